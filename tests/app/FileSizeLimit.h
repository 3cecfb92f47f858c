// What the test process may write to a file, limited while this lives, as
// "ulimit -f" limits the program: a write past the limit fails with EFBIG,
// as a write to a disk that fills fails part way. The test programs ignore
// the limit's signal from their start as the program does (main.cpp calls
// the program's own IgnoreFileSizeSignal), so the limit ends no test.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace vornic::app::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether this process ignores the limit's signal, as the program does.
    static bool signalIgnored() {
        struct sigaction now {};
        return ::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
    }

private:
    rlimit old_{};
};

}  // namespace vornic::app::testing
