// Helpers of the interpreter tests: a host that records what the
// interpreter reports, and a folder of its own for scripts that touch files.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/LineHandler.h"

namespace vornic::test {

class RecordingHost : public LineHandlerThread {
public:
    void Progress(int64_t line) override { posts.emplace_back("value", std::to_string(line)); }
    void RelationProgress(int64_t percent) override {
        posts.emplace_back("relationvalue", std::to_string(percent));
    }
    void Beep(const std::string& melody) override { posts.emplace_back("beep", melody); }
    void Sleep(int64_t ms) override { posts.emplace_back("sleep", std::to_string(ms)); }
    void Notice(const std::string& text) override { posts.emplace_back("notice", text); }

    std::vector<std::pair<std::string, std::string>> posts;
};

// A host that raises the stop flag at its first beep, so that the next
// yield point stops the run.
class StoppingHost : public RecordingHost {
public:
    std::atomic<bool> stop{false};
    void Beep(const std::string& melody) override {
        RecordingHost::Beep(melody);
        stop.store(true);
    }
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}
    // A new folder inside parent (a mount of another file system, say).
    explicit TempFolder(const std::filesystem::path& parent) {
        static int serial = 0;
        path_ = parent / ("vornic-interp-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder as the interpreter takes it: ending in "/".
    std::string currentpath() const { return path_.string() + "/"; }
    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

}  // namespace vornic::test
