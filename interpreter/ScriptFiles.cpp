// POSIX file calls for the read, import, include, template and write
// commands. Writing goes through a temporary file and rename(2), so a
// reader (or a crash) sees either the old file or the new one, never a
// half-written one.
#include "ScriptFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/RunControl.h"

namespace vornic {

namespace {

std::string describe(const char* what, std::string_view name, int err) {
    return std::string(what).append(name).append(" (").append(std::strerror(err)).append(")");
}

// Removes the temporary file unless the rename has taken it over; runs on
// every way out, RunStopped included.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int& fd() { return fd_; }
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace

std::string FileState::version() const {
    return std::to_string(mtimeNs) + "|" + std::to_string(size) + "|" + std::to_string(inode);
}

std::optional<FileState> StatFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileState s;
    s.regular = S_ISREG(st.st_mode);
    s.size = static_cast<uint64_t>(st.st_size);
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.inode = static_cast<uint64_t>(st.st_ino);
    return s;
}

namespace {

// A regular file open for reading, closed with the object.
class FileBytes final : public ByteSource {
public:
    FileBytes(const std::string& path, std::string_view name) : name_(name) {
        // O_NONBLOCK: a FIFO put in place of the checked file cannot hang the run.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) throw std::runtime_error(describe("File not read ", name, errno));
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int err = errno ? errno : EINVAL;
            ::close(fd_);
            throw std::runtime_error(describe("File not read ", name, err));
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
            if (errno != EINTR) throw std::runtime_error(describe("File not read ", name_, errno));
        }
    }

    void Rewind() override {
        if (::lseek(fd_, 0, SEEK_SET) != 0) throw std::runtime_error(describe("File not read ", name_, errno));
    }

private:
    std::string name_;
    int fd_ = -1;
    size_t size_ = 0;  // at the opening
};

}  // namespace

std::string ReadWholeFile(const std::string& path, std::string_view name) {
    FileBytes file(path, name);
    std::string bytes;
    bytes.resize(file.size());
    size_t done = 0;
    while (true) {
        if (done == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew
        const size_t n = file.Read(bytes.data() + done, bytes.size() - done);
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

std::unique_ptr<ByteSource> OpenFileBytes(const std::string& path, std::string_view name) {
    return std::make_unique<FileBytes>(path, name);
}

void WriteFileAtomically(const std::string& path, std::string_view text, std::string_view name) {
    static std::atomic<uint64_t> serial{0};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

    // A hidden name that no script can give (a script's file name never
    // begins with a dot), unique within the process and the machine.
    TempFile temp(folder + "." + base + ".vornic-" + std::to_string(::getpid()) + "-" +
                  std::to_string(serial.fetch_add(1)));
    temp.fd() = ::open(temp.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.fd() < 0) throw std::runtime_error(describe("File not saved ", name, errno));

    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(temp.fd(), old.st_mode & 07777);
    }
    // Written in slices so that a stop lands between two of them.
    constexpr size_t kSlice = size_t{1} << 22;
    size_t done = 0;
    while (done < text.size()) {
        const size_t want = std::min(kSlice, text.size() - done);
        const ssize_t n = ::write(temp.fd(), text.data() + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(describe("File not saved ", name, errno));
        }
        done += static_cast<size_t>(n);
        yieldPoint();
    }
    if (::fsync(temp.fd()) != 0) throw std::runtime_error(describe("File not saved ", name, errno));
    const int fd = temp.fd();
    temp.fd() = -1;
    if (::close(fd) != 0) throw std::runtime_error(describe("File not saved ", name, errno));
    if (::rename(temp.path().c_str(), path.c_str()) != 0) {
        throw std::runtime_error(describe("File not saved ", name, errno));
    }
    temp.keep();
    // Makes the rename itself durable; a failure here changes nothing the
    // script could see, so it is not reported.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace vornic
