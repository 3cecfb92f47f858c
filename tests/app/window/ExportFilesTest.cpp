// The export texts byte for byte, the suggested names, and the write that
// keeps the old file when it fails and a link pointing at its file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "../ReadOnlyFolder.h"
#include "app/window/ExportFiles.h"

namespace vornic::app {
namespace {

namespace fs = std::filesystem;

// Binary mode and stream-buffer iterators keep each byte, white space and CR included. A file that
// cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ExportTexts, WikitextHtmlWithCodeAndSuggestedNames) {
    EXPECT_EQ(WikitextExport("", "stack"), "\n\n<code>stack</code>\n");
    // The code goes in as it is, with neither its markup escaped nor its CR+LF changed.
    EXPECT_EQ(WikitextExport("== A ==\nx", "a\r\n<b>&</b>"), "== A ==\nx\n\n<code>a\r\n<b>&</b></code>\n");
    // Only the first marker is replaced; a second one stays in the page, and without a marker the
    // listing is left out.
    EXPECT_EQ(HtmlWithCode("<html><body><!-- code here -->\n<p>x</p><!-- code here -->", "<div>L</div>"),
              "<html><body><div>L</div>\n<p>x</p><!-- code here -->");
    EXPECT_EQ(HtmlWithCode("<p>no marker</p>", "<div>L</div>"), "<p>no marker</p>");
    EXPECT_EQ(HtmlWithCode("", "<div>L</div>"), "");
    EXPECT_EQ(SuggestedExportName("Untitled1.vnx", "html"), "Untitled1.html");
    // The first ".vnx" is the one replaced, even when another ends the name.
    EXPECT_EQ(SuggestedExportName("a.vnx.vnx", "txt"), "a.txt.vnx");
    EXPECT_EQ(SuggestedExportName("notes", "txt"), "notes");
}

class WriteWholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("vornic-export-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Write permission comes back first, since entries cannot be removed from a read-only
        // folder.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(WriteWholeFileTest, ReplacesTheWholeFileWithExactBytes) {
    const fs::path target = dir / "page.html";
    {
        // The old text is longer, so a write that failed to cut the file would leave a tail
        // behind.
        std::ofstream(target) << "an older and much longer text than the new one";
    }
    WriteWholeFile(target, std::string("caf\xC3\xA9\r\n", 7));
    EXPECT_EQ(readFile(target), std::string("caf\xC3\xA9\r\n", 7));
}

TEST_F(WriteWholeFileTest, ALinkKeepsPointingAtItsFile) {
    const fs::path real = dir / "real.txt";
    const fs::path link = dir / "link.txt";
    {
        std::ofstream(real) << "old";
    }
    fs::create_symlink(real, link);
    WriteWholeFile(link, "new");
    // Renaming a new file over the link would turn it into a plain file, so both the link and its
    // target are checked.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "new");
}

TEST_F(WriteWholeFileTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    const fs::path target = dir / "keep.txt";
    {
        std::ofstream(target) << "old text";
    }
    testing::ReadOnlyFolder readOnly(dir, {target});
    // Root may write regardless of permission bits, in which case the failure cannot be provoked.
    if (!readOnly.holds()) GTEST_SKIP() << "cannot make a folder read-only for root here";
    try {
        WriteWholeFile(target, "new text");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // rfind from position 0 tests only the beginning, because the reason in the brackets
        // depends on the system.
        EXPECT_EQ(std::string(e.what()).rfind("File not saved keep.txt (", 0), 0u) << e.what();
    }
    EXPECT_EQ(readFile(target), "old text");
}

}  // namespace
}  // namespace vornic::app
