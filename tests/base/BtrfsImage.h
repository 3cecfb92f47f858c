// A btrfs file system of its own on an image file, loop-mounted, for the
// tests of a file written in place on a full copy-on-write disk (where each
// byte written over needs new room). Root only; where it cannot be made
// here, skipped() says why. Unmounted and removed with the object.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/Descriptor.h"

namespace vornic::test {

class BtrfsImage {
public:
    BtrfsImage() {
        if (::geteuid() != 0) {
            why_ = "only root mounts a disk image here";
            return;
        }
        if (std::system("command -v mkfs.btrfs >/dev/null 2>&1") != 0) {
            why_ = "mkfs.btrfs is not installed";
            return;
        }
        root_ = std::filesystem::temp_directory_path() / ("vornic-btrfs-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "mount");
        const std::string image = (root_ / "disk.img").string();
        const std::string command = "truncate -s 128M '" + image + "' && mkfs.btrfs -q -f '" + image +
                                    "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mount().string() +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            why_ = "a btrfs image could not be loop-mounted here";
            return;
        }
        mounted_ = true;
    }
    ~BtrfsImage() {
        if (mounted_) ::umount2(mount().c_str(), MNT_DETACH);
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    BtrfsImage(const BtrfsImage&) = delete;
    BtrfsImage& operator=(const BtrfsImage&) = delete;

    const std::string& skipped() const { return why_; }
    std::filesystem::path mount() const { return root_ / "mount"; }

    // Fills the disk with a file "fill" until no byte more fits, then cuts
    // it by free bytes: about that much stays free.
    void fillLeaving(size_t free) const {
        const std::filesystem::path fill = mount() / "fill";
        {
            const Descriptor fd(::open(fill.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            const std::string block(size_t{1} << 20, 'f');
            while (::write(fd.get(), block.data(), block.size()) > 0) {
            }
            ::fsync(fd.get());
        }
        std::filesystem::resize_file(
            fill, std::filesystem::file_size(fill) - std::min(free, std::filesystem::file_size(fill)));
        ::sync();
    }

private:
    std::filesystem::path root_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace vornic::test
