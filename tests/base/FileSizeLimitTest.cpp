// IgnoreFileSizeSignal, in a child process under a file-size limit with the
// limit's signal at its default action (as after "ulimit -f"): a write past
// the limit fails with EFBIG and the process goes on, and the one writer
// then keeps the old file, leaves no temporary file and says "File too
// large". Without the call the same write ends the child by the signal.
// And on the roads that write a file in place (a second hard link, a folder
// that takes no new name, another user's file the group may write), a text
// past the limit is refused before a byte changes: every name of the file
// keeps the old text.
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
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "PlainUser.h"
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

// ---- the roads that write in place ----

// The entries of a folder and the text of a file, for the in-place roads.
std::set<std::string> limitNamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

std::string limitTextOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The exit status of a child that could not take on the plain user's ids.
constexpr int kNoPlainUser = 255;
// The exit status of a child whose write raised something else than a system_error.
constexpr int kRaisedOtherwise = 254;

// In a child under the limit, its signal ignored as the program ignores
// it, and as user where given: text written to path by the one writer. The
// errno the write raised is the exit status (0 where it was written).
int childWritesInPlace(const fs::path& path, const std::string& text, const test::PlainUser* user) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        return status;
    }
    rlimit limit{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    IgnoreFileSizeSignal();
    std::optional<test::AsPlainUser> as;
    if (user != nullptr) {
        as.emplace(*user);
        if (!as->ok()) ::_exit(kNoPlainUser);
    }
    try {
        WriteFileAtomically(path.string(), text);
        ::_exit(0);
    } catch (const std::system_error& e) {
        ::_exit(e.code().value());
    } catch (...) {
        ::_exit(kRaisedOtherwise);
    }
}

// Each road that writes a file in place, under the limit: a text past it
// fails with EFBIG and every name of the file keeps the whole old text
// (the in-place write went up to the limit, cutting the new text off
// there, and the old text was gone); a text that just fits is written.
TEST(FileSizeLimit, AnInPlaceWritePastTheLimitLeavesEveryNameOld) {
    const test::PlainUser user = test::FindPlainUser();
    struct Road {
        const char* name;
        bool asPlainUser;
        // Makes folder/kept and what makes it a file written in place; the
        // names that lead to it.
        std::function<std::vector<std::string>(const fs::path&)> setUp;
    };
    std::vector<Road> roads{
        {"a file with a second link", false,
         [](const fs::path& folder) {
             fs::create_hard_link(folder / "kept", folder / "kept-link");
             return std::vector<std::string>{"kept", "kept-link"};
         }},
        {"a file of a folder that takes no new name", true,
         [&user](const fs::path& folder) {
             user.own(folder.string());
             user.own((folder / "kept").string());
             ::chmod(folder.c_str(), 0555);
             return std::vector<std::string>{"kept"};
         }},
    };
    if (user.canGiveFilesAway() && user.otherGroup) {
        roads.push_back({"another user's file that the group may write", true, [&user](const fs::path& folder) {
                             user.own(folder.string());
                             (void)::chown((folder / "kept").c_str(), 0, *user.otherGroup);
                             ::chmod((folder / "kept").c_str(), 0664);
                             return std::vector<std::string>{"kept"};
                         }});
    }
    const std::string old = "id,text\n1,the old text\n";
    const fs::path folder = fs::temp_directory_path() / ("vornic-fsize-inplace-" + std::to_string(::getpid()));
    for (const Road& road : roads) {
        for (const size_t size : {2 * kLimit, kLimit}) {
            const bool fits = size <= kLimit;
            const std::string label =
                std::string(road.name) + (fits ? ", a text that fits" : ", a text past the limit");
            fs::remove_all(folder);
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 0755);
            std::ofstream(folder / "kept") << old;
            const std::vector<std::string> names = road.setUp(folder);
            const std::set<std::string> before = limitNamesIn(folder);
            const std::string text(size, 'x');

            const int status = childWritesInPlace(folder / "kept", text, road.asPlainUser ? &user : nullptr);
            ::chmod(folder.c_str(), 0755);
            ASSERT_TRUE(WIFEXITED(status)) << label << ": ended by " << status;
            if (WEXITSTATUS(status) == kNoPlainUser) {
                std::cout << label << ": skipped, this system refuses root the ids of a plain user\n";
                continue;
            }
            EXPECT_EQ(WEXITSTATUS(status), fits ? 0 : EFBIG) << label;
            for (const std::string& name : names) {
                const std::string now = limitTextOf(folder / name);
                EXPECT_TRUE(now == (fits ? text : old))
                    << label << ": " << name << " holds " << now.size() << " bytes, \"" << now.substr(0, 24) << "...\"";
            }
            EXPECT_EQ(limitNamesIn(folder), before) << label << ": nothing of the write is left";
        }
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vornic
