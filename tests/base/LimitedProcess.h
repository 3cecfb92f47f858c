// A program of ours started as a user starts it after "ulimit -f": with a
// file-size limit, and with SIGXFSZ at its default action and unblocked
// whatever the test program does with it, so that only the program itself
// can keep a write past the limit from ending it. Everything the child
// does between fork and exec is a plain system call (the test programs run
// threads); its environment is built before the fork.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace vornic::testsupport {

// The environment of this process with each "NAME=value" of set in place
// of (or beside) its own; a bare "NAME" of set takes NAME out.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& set) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& s : set) replaced = replaced || s.substr(0, s.find('=')) == name;
        if (!replaced) out.push_back(entry);
    }
    for (const std::string& s : set) {
        if (s.find('=') != std::string::npos) out.push_back(s);
    }
    return out;
}

// Starts argv[0] (a path) with argv under a limit of bytes on every file it
// writes, in the folder cwd (empty: this one), its two output streams to
// the descriptor output, and set in its environment. The process id, or -1.
inline pid_t startUnderFileSizeLimit(const std::vector<std::string>& argv, rlim_t bytes, int output,
                                     const std::vector<std::string>& set = {}, const std::string& cwd = {}) {
    std::vector<std::string> env = environmentWith(set);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    rlimit limit{};
    limit.rlim_cur = bytes;
    limit.rlim_max = bytes;
    if (::sigaction(SIGXFSZ, &byDefault, nullptr) != 0 || ::sigprocmask(SIG_UNBLOCK, &xfsz, nullptr) != 0 ||
        ::setrlimit(RLIMIT_FSIZE, &limit) != 0 || (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ||
        ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0) {
        ::_exit(126);
    }
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
}

struct Ended {
    int status = 0;      // as waitpid gives it
    std::string output;  // both streams
};

// Runs argv to its end under a limit of bytes (as startUnderFileSizeLimit),
// reading what it writes to its output streams.
inline Ended runUnderFileSizeLimit(const std::vector<std::string>& argv, rlim_t bytes,
                                   const std::vector<std::string>& set = {}, const std::string& cwd = {}) {
    Ended ended;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        ended.status = -1;
        return ended;
    }
    const pid_t pid = startUnderFileSizeLimit(argv, bytes, pipe[1], set, cwd);
    ::close(pipe[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n > 0) {
            ended.output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe[0]);
    if (pid < 0 || ::waitpid(pid, &ended.status, 0) != pid) ended.status = -1;
    return ended;
}

// How a process ended, for a failure message: "status N" or "signal N".
inline std::string endOf(int status) {
    if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "no end (" + std::to_string(status) + ")";
}

}  // namespace vornic::testsupport
