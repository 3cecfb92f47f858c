// POSIX file calls for the read, import, include and template commands.
// Writing is base/AtomicFile's.
#include "ScriptFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/AtomicFile.h"
#include "base/RunControl.h"

namespace vornic {

std::string FileErrorMessage(const char* what, std::string_view name, int err) {
    return std::string(what).append(name).append(" (").append(std::strerror(err)).append(")");
}

std::string FileState::version() const {
    return std::to_string(mtimeNs) + "|" + std::to_string(size) + "|" + std::to_string(inode);
}

namespace {

FileState stateOf(const struct stat& st) {
    FileState s;
    s.regular = S_ISREG(st.st_mode);
    s.size = static_cast<uint64_t>(st.st_size);
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.inode = static_cast<uint64_t>(st.st_ino);
    return s;
}

// A regular file open for reading, closed with the object.
class FileBytes final : public ByteSource {
public:
    // O_NONBLOCK: a FIFO put in place of the checked file cannot hang the
    // run; O_NOFOLLOW: nor can a link put there lead elsewhere.
    static constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

    FileBytes(const std::string& path, std::string_view name) : FileBytes(::open(path.c_str(), kFlags), name) {}
    FileBytes(int folder, const std::string& entry, std::string_view name)
        : FileBytes(::openat(folder, entry.c_str(), kFlags | O_NOFOLLOW), name) {}

    // fd: what the open gave (-1 with errno set when it failed). What is no
    // regular file is refused with the writer's errno for it, not with
    // whatever errno an earlier call left: the fstat that told its type
    // did not fail.
    FileBytes(int fd, std::string_view name) : name_(name), fd_(fd) {
        if (fd_ < 0) {
            // A socket (or a device with nothing behind it) put there.
            throw std::runtime_error(
                FileErrorMessage("File not read ", name, errno == ENXIO ? kNotARegularFile : errno));
        }
        struct stat st {};
        int err = 0;
        if (::fstat(fd_, &st) != 0) {
            err = errno;
        } else if (!S_ISREG(st.st_mode)) {
            err = S_ISDIR(st.st_mode) ? EISDIR : kNotARegularFile;
        }
        if (err != 0) {
            ::close(fd_);
            throw std::runtime_error(FileErrorMessage("File not read ", name, err));
        }
        size_ = static_cast<size_t>(st.st_size);
    }
    ~FileBytes() override { ::close(fd_); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    size_t size() const { return size_; }

    size_t Read(char* buffer, size_t size) override {
        while (true) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) throw std::runtime_error(FileErrorMessage("File not read ", name_, errno));
        }
    }

    void Rewind() override {
        if (::lseek(fd_, 0, SEEK_SET) != 0) throw std::runtime_error(FileErrorMessage("File not read ", name_, errno));
    }

private:
    std::string name_;
    int fd_ = -1;
    size_t size_ = 0;  // at the opening
};

// Every byte of file. Read a slice at a time, so that a stop ends the
// reading of a large file soon (reading and faulting in 16 MiB takes some
// 10 ms).
std::string readWhole(FileBytes& file) {
    constexpr size_t kSlice = size_t{16} << 20;
    std::string bytes;
    // A byte of room past the size, so that the read that meets the end
    // has room and the text is not grown (copied whole) just to find it.
    bytes.resize(file.size() + 1);
    size_t done = 0;
    while (true) {
        if (done == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew
        const size_t n = file.Read(bytes.data() + done, std::min(kSlice, bytes.size() - done));
        if (n == 0) break;
        done += n;
        yieldPoint();
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

std::optional<FileState> StatFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return stateOf(st);
}

std::optional<FileState> StatFile(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return stateOf(st);
}

std::string ReadWholeFile(const std::string& path, std::string_view name) {
    FileBytes file(path, name);
    return readWhole(file);
}

std::string ReadWholeFile(int folder, const std::string& entry, std::string_view name) {
    FileBytes file(folder, entry, name);
    return readWhole(file);
}

std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path, std::string_view name) {
    return std::make_unique<FileBytes>(path, name);
}

std::unique_ptr<ByteSource> OpenFileBytes(int folder, const std::string& entry, std::string_view name) {
    return std::make_unique<FileBytes>(folder, entry, name);
}

}  // namespace vornic
