// IgnoreFileSizeSignal, in a child process under a file-size limit with the
// limit's signal at its default action (as after "ulimit -f"): a write past
// the limit fails with EFBIG and the process goes on, and the one writer
// then keeps the old file, leaves no temporary file and says "File too
// large". Without the call the same write ends the child by the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/FileSizeLimit.h"

namespace vornic {
namespace {

namespace fs = std::filesystem;

constexpr rlim_t kLimit = 4096;

// What the child found, as its exit status.
enum Finding { kAsExpected = 0, kWriteWentThrough, kOtherError, kOldFileChanged, kLeftBehind, kToldOtherwise };

// In a child: SIGXFSZ at its default, the limit set, then (when ignore) the
// program's own call; then a write past the limit to the file at path,
// once plainly and once through the one writer. How the child ended.
int childAtTheLimit(const fs::path& folder, bool ignore) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (ignore) IgnoreFileSizeSignal();
    const std::string past(2 * kLimit, 'x');
    {
        const int fd = ::open((folder / "plain").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const ssize_t first = ::write(fd, past.data(), past.size());  // up to the limit
        const ssize_t second = ::write(fd, past.data(), past.size());
        const int err = errno;
        ::close(fd);
        if (first < 0 || second >= 0) ::_exit(kWriteWentThrough);
        if (err != EFBIG) ::_exit(kOtherError);
    }
    try {
        WriteFileAtomically((folder / "kept").string(), past);
        ::_exit(kWriteWentThrough);
    } catch (const std::system_error& e) {
        if (std::string(e.what()).find(std::strerror(EFBIG)) == std::string::npos || e.code().value() != EFBIG) {
            ::_exit(kToldOtherwise);
        }
    }
    std::ifstream in(folder / "kept", std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), {}) != "old") ::_exit(kOldFileChanged);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
    ::_exit(entries == 2 ? kAsExpected : kLeftBehind);
}

TEST(FileSizeLimit, AWritePastTheLimitFailsWithEFBIGOnceTheSignalIsIgnored) {
    const fs::path folder = fs::temp_directory_path() / ("vornic-fsize-" + std::to_string(::getpid()));
    for (const bool ignore : {true, false}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "kept") << "old";
        const int status = childAtTheLimit(folder, ignore);
        if (ignore) {
            EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, kAsExpected);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
                << "the limit's signal ends a process that does not ignore it";
        }
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vornic
