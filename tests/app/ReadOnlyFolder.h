// A folder that nothing may be written into, for the tests of failed
// saves: without write permission, and as root (who ignores permissions)
// also marked immutable. A file of the folder that may be written is still
// written in place, so the files a test means to keep are locked the same
// way. Undone by the destructor.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace vornic::app::testing {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path dir, std::vector<std::filesystem::path> files = {})
        : dir_(std::move(dir)), files_(std::move(files)) {
        for (const auto& file : files_) {
            std::filesystem::permissions(file, std::filesystem::perms::owner_read);
            if (::geteuid() == 0) immutable_ = setImmutable(file, true);
        }
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        if (::geteuid() == 0) immutable_ = setImmutable(dir_, true) && (files_.empty() || immutable_);
    }
    ~ReadOnlyFolder() {
        setImmutable(dir_, false);
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        for (const auto& file : files_) {
            setImmutable(file, false);
            std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Whether writes into the folder (and its locked files) really fail for
    // this process.
    bool holds() const { return ::geteuid() != 0 || immutable_; }

private:
    static bool setImmutable(const std::filesystem::path& path, bool on) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::filesystem::path dir_;
    std::vector<std::filesystem::path> files_;
    bool immutable_ = false;
};

}  // namespace vornic::app::testing
