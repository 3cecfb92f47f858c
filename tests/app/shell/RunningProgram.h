// The program itself, started in the background as a user starts it (see
// LimitedProcess.h), its two output streams to a log file, for a test that
// watches it run: whether it has ended, whether it listens for later
// launches, and its end at the test's.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../base/LimitedProcess.h"

namespace vornic::app::testing {

class RunningProgram {
public:
    // Started in folder under a limit of bytes on every file it writes,
    // with set in its environment, writing to the file log.
    RunningProgram(std::string log, rlim_t bytes, const std::vector<std::string>& set, const std::string& folder)
        : log_(std::move(log)) {
        const int output = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (output < 0) return;
        pid_ = testsupport::startUnderFileSizeLimit({VORNIC_PATH}, bytes, output, set, folder);
        ::close(output);
        ended_ = pid_ <= 0;
    }
    ~RunningProgram() { (void)stop(); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Whether it has ended, asked of the kernel (once it has, its status
    // is kept).
    bool hasEnded() {
        ended_ = ended_ || ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return ended_;
    }
    // Whether it was seen to end, by the last hasEnded.
    bool ended() const { return ended_; }
    // How it ended, as waitpid gives it.
    int status() const { return status_; }
    // What it wrote so far.
    std::string log() const {
        std::ifstream in(log_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Ends it with SIGTERM where it was not seen to end, and waits for it;
    // how it ended.
    int stop() {
        if (!ended_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, &status_, 0);
            ended_ = true;
        }
        return status_;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = true;
};

// Whether a running program listens for later launches in folder: a socket
// of its name there.
inline bool ListensIn(const std::string& folder) {
    for (const QFileInfo& entry :
         QDir(QString::fromStdString(folder)).entryInfoList({"vornic-documents-*"}, QDir::System)) {
        struct stat st {};
        if (::stat(entry.filePath().toLocal8Bit().constData(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    }
    return false;
}

}  // namespace vornic::app::testing
