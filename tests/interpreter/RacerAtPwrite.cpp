// The stand-in for the C library's pwrite in the interpreter's test
// program: the system call itself, with the racer of a RacerAtPwrite, while
// one lives, just before or just after it.
#include "RacerAtPwrite.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace vornic::test {
namespace {

std::atomic<RacerAtPwrite*> racerAtPwrite{nullptr};

}  // namespace

RacerAtPwrite::RacerAtPwrite(dev_t dev, ino_t ino, When when, std::function<void()> act)
    : dev_(dev), ino_(ino), when_(when), act_(std::move(act)) {
    racerAtPwrite.store(this);
}

RacerAtPwrite::~RacerAtPwrite() { racerAtPwrite.store(nullptr); }

void RacerAtPwrite::at(int fd, When when) {
    struct stat st {};
    if (reached_ || when != when_ || ::fstat(fd, &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) return;
    reached_ = true;
    act_();
}

}  // namespace vornic::test

using vornic::test::RacerAtPwrite;

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    RacerAtPwrite* racer = vornic::test::racerAtPwrite.load();
    if (racer != nullptr) racer->at(fd, RacerAtPwrite::When::Before);
    const ssize_t n = ::syscall(SYS_pwrite64, fd, buffer, count, offset);
    if (racer != nullptr && n >= 0) {
        const int saved = errno;
        racer->at(fd, RacerAtPwrite::When::After);
        errno = saved;
    }
    return n;
}
