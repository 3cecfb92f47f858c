// Another program at a moment no seam of the writer's stands at: just
// before or just after one of the process's own pwrite calls, after the
// writer's last look (RacerAtPwrite.cpp stands in for the C library's
// pwrite in the interpreter's test program). The writer's fault seam stops
// before its look at the file; this stops where a program stopped at the
// system call itself would be.
#pragma once

#include <sys/types.h>

#include <functional>

namespace vornic::test {

class RacerAtPwrite {
public:
    enum class When { Before, After };
    // act runs once, at the first pwrite of the file dev:ino (who it is,
    // whatever names it has), just before the call or just after it
    // returns. While this object lives.
    RacerAtPwrite(dev_t dev, ino_t ino, When when, std::function<void()> act);
    ~RacerAtPwrite();
    RacerAtPwrite(const RacerAtPwrite&) = delete;
    RacerAtPwrite& operator=(const RacerAtPwrite&) = delete;

    // Whether act ran.
    bool reached() const { return reached_; }

    // For the stand-in pwrite: runs act where fd is the file and the
    // moment is when.
    void at(int fd, When when);

private:
    dev_t dev_;
    ino_t ino_;
    When when_;
    std::function<void()> act_;
    bool reached_ = false;
};

}  // namespace vornic::test
