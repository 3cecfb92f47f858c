// End to end: every example script of scripts/ that has an .expected file
// runs through the headless harness, whose output must equal the file.
// Scripts without one (included files) only serve the others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path scriptFolder() { return fs::path(VORNIC_SCRIPTS_DIR); }

std::vector<std::string> scriptNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scriptFolder())) {
        const fs::path& p = entry.path();
        if (p.extension() == ".vnx" && fs::exists(fs::path(p).replace_extension(".expected"))) {
            names.push_back(p.stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string runHarness(const std::string& arguments) {
    const std::string command = std::string(VORNIC_RUN_PATH) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "<cannot start the harness>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

class ExampleScript : public ::testing::TestWithParam<std::string> {};

// A copy of the script folder per script, so that scripts that write files
// leave the sources as they are and cannot disturb each other.
class FolderCopy {
public:
    FolderCopy() {
        path_ = fs::temp_directory_path() /
                ("vornic-scripts-" + std::to_string(::getpid()) + "-" + std::to_string(serial_++));
        fs::remove_all(path_);
        fs::copy(scriptFolder(), path_, fs::copy_options::recursive);
    }
    ~FolderCopy() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    FolderCopy(const FolderCopy&) = delete;
    FolderCopy& operator=(const FolderCopy&) = delete;
    const fs::path& path() const { return path_; }

private:
    static inline int serial_ = 0;
    fs::path path_;
};

TEST_P(ExampleScript, OutputIsAsExpected) {
    const FolderCopy copy;
    const fs::path script = copy.path() / (GetParam() + ".vnx");
    EXPECT_EQ(runHarness(std::string("'").append(script.string()) + "'"),
              readFile(scriptFolder() / (GetParam() + ".expected")));
}

INSTANTIATE_TEST_SUITE_P(Scripts, ExampleScript, ::testing::ValuesIn(scriptNames()),
                         [](const auto& info) { return info.param; });

TEST(Harness, HtmlFlagConvertsTheWikitext) {
    const std::string html = runHarness("--html '" + (scriptFolder() / "hello.vnx").string() + "'");
    EXPECT_NE(html.find("<p>Hello, world!</p>"), std::string::npos) << html;
    EXPECT_EQ(html.find("{{error}}"), std::string::npos);
}

TEST(Harness, MissingScript) {
    EXPECT_EQ(runHarness("/nonexistent/x.vnx"), "");
}

}  // namespace
