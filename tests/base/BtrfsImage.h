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
    // mixed: data and metadata share their chunks, as a small disk is
    // often made, so that its last megabytes go to either.
    explicit BtrfsImage(bool mixed = false) {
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
        const std::string command = "truncate -s 128M '" + image + "' && mkfs.btrfs -q -f " +
                                    (mixed ? "--mixed '" : "'") + image + "' >/dev/null 2>&1 && mount -o loop '" +
                                    image + "' '" + mount().string() + "' >/dev/null 2>&1";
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

    // Fills the disk with a file "fill" (made, or added to) until no byte
    // more fits, then frees free bytes: about that much stays free. (A spare file made first is
    // removed for part of them: where data and metadata share the last
    // chunks, a full disk has no room left even to cut a file.)
    void fillLeaving(size_t free) const {
        const std::filesystem::path fill = mount() / "fill";
        const std::filesystem::path spare = mount() / "spare";
        const std::string block(size_t{1} << 20, 'f');
        const size_t spared = std::min(free, block.size() * 4);
        {
            const Descriptor fd(::open(spare.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            for (size_t left = spared; left > 0;) {
                const ssize_t n = ::write(fd.get(), block.data(), std::min(left, block.size()));
                if (n <= 0) break;
                left -= static_cast<size_t>(n);
            }
            ::fsync(fd.get());
        }
        {
            const Descriptor fd(::open(fill.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
            while (::write(fd.get(), block.data(), block.size()) > 0) {
            }
            ::fsync(fd.get());
        }
        std::filesystem::remove(spare);
        // (This file system's alone: a sync of every one waits on other
        // programs' writes.)
        const Descriptor disk(::open(mount().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ::syncfs(disk.get());
        if (free > spared) {
            std::filesystem::resize_file(
                fill, std::filesystem::file_size(fill) - std::min(free - spared, std::filesystem::file_size(fill)));
            ::syncfs(disk.get());
        }
    }

private:
    std::filesystem::path root_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace vornic::test
