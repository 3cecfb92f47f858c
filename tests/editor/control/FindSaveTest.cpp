// Find (literal, caseless on request, stepping from match to match,
// wrapping with one beep, characters not bytes, unfolding) and Save
// (exact bytes, created when missing, encodings without a byte-order mark,
// a failure keeping the old file and the modified state).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "EditTestSupport.h"
#include "editor/highlight/Scanner.h"

namespace vornic::editor::testing {
namespace {

namespace fs = std::filesystem;

// Checks Find and Save on a control made by open(): by returned offset, selection, beep count and
// text for Find, by bytes on disk and modified marks for Save. SetUp gives every test its own
// folder, and TearDown lifts whatever write protection a test put on it before deleting it. Calls
// within a test build on each other, since a Find with start -1 goes on from the selection the
// previous one left.
class FindSave : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        // Process id and test name keep parallel runs apart; clearing the folder first drops
        // leftovers of a run that had the same id.
        folder = fs::temp_directory_path() / ("vornic-findsave-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // The order matters: an immutable folder refuses a permission change and the removal of
        // its entries, so its flag goes first, then the owner's rights return, then the files are
        // freed.
        setImmutable(folder, false);
        fs::permissions(folder, fs::perms::owner_all, ignored);
        for (const auto& entry : fs::directory_iterator(folder, ignored)) setImmutable(entry.path(), false);
        fs::remove_all(folder, ignored);
        EditTest::TearDown();
    }
    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& file, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the control touches it.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // A folder nobody may write into: read-only bits, and for root (whom
    // the bits do not stop) the file system's immutable flag. False when
    // the file system cannot make it so.
    // The folder, and a file of it that would still be written in place.
    static bool makeReadOnly(const fs::path& dir, const fs::path& file) {
        // Permissions come before the flags, because an immutable file or folder no longer accepts
        // a change of mode.
        fs::permissions(file, fs::perms::owner_read);
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        return ::geteuid() != 0 || (setImmutable(file, true) && setImmutable(dir, true));
    }
    static bool setImmutable(const fs::path& dir, bool on) {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        // The current flags are read first so that only the immutable bit changes and the others
        // survive.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    fs::path folder;
};

TEST_F(FindSave, SearchTextsAreLiteral) {
    auto e = open("a.b (c) [d] x?y a+b \\ end $^| {e}*");
    struct Case {
        const char* term;
        int64_t expected;
    };
    // Several terms would act differently as patterns: "." would match at 0 instead of 1, and "c)"
    // has an unbalanced parenthesis. "a." at 0 also shows that the start offset itself is
    // searched.
    for (const Case c : {Case{".", 1}, Case{"(c)", 4}, Case{"[d]", 8}, Case{"x?y", 12}, Case{"a+b", 16},
                         Case{"\\", 20}, Case{"$^|", 26}, Case{"{e}*", 30}, Case{"a.", 0}, Case{"ab", -1},
                         Case{"c)", 5}}) {
        EXPECT_EQ(e->Find(c.term, false, false, false, 0), c.expected) << c.term;
        if (c.expected >= 0) {
            EXPECT_EQ(e->SelLength(), static_cast<int64_t>(std::string(c.term).size()));
        }
    }
}

TEST_F(FindSave, LetterCase) {
    auto e = open("say Hello");
    EXPECT_EQ(e->Find("hello", false, false, false, 0), -1);
    EXPECT_EQ(e->Find("hello", true, false, false, 0), 4);
    auto u = open("größe STRASSE Ärger");
    // Five letters, a space, seven letters and a space put Ä at 14; counted in UTF-8 bytes it
    // would be 16, as ö and ß take two each.
    EXPECT_EQ(u->Find("ärger", true, false, false, 0), 14);
    EXPECT_EQ(u->Find("ärger", false, false, false, 0), -1);
}

TEST_F(FindSave, StepsFromMatchToMatchAndWrapsOnce) {
    auto e = open("ab ab ab");
    EXPECT_EQ(e->Find("ab", false, true, false, -1), 0);
    EXPECT_EQ(e->Find("ab", false, true, false, -1), 3);
    EXPECT_EQ(e->Find("ab", false, true, false, -1), 6);
    EXPECT_EQ(beeps(), 0);
    // The last match is selected and wrapping is off, so the search ends at the end of the text,
    // without a beep.
    EXPECT_EQ(e->Find("ab", false, false, false, -1), -1);
    EXPECT_EQ(selection(*e), "6+2@6") << "no match keeps the selection";
    EXPECT_EQ(e->Find("ab", false, true, false, -1), 0);
    EXPECT_EQ(beeps(), 1);
    // The wrap itself beeps, whether or not the second pass finds anything.
    EXPECT_EQ(e->Find("zz", false, true, false, -1), -1);
    EXPECT_EQ(beeps(), 2);
    EXPECT_EQ(e->Find("", false, true, false, -1), -1);
    EXPECT_EQ(beeps(), 2) << "an empty search text searches nothing";
    EXPECT_EQ(e->Find("ab", false, false, false, 99), -1);
}

TEST_F(FindSave, OffsetsAreCharacters) {
    auto e = open("héllo wörld 𝄞 wörld");
    EXPECT_EQ(e->Find("wörld", false, false, true, 0), 6);
    EXPECT_EQ(selection(*e), "6+5@6");
    // The second word starts at 14 with 𝄞 counted as one character; UTF-16 units would give 15 and
    // UTF-8 bytes 19.
    EXPECT_EQ(e->Find("WÖRLD", true, false, false, -1), 14);
    EXPECT_EQ(e->SelText(), "wörld");
}

TEST_F(FindSave, AMatchInAFoldedBlockIsShown) {
    auto e = open("if\n  needle\nend if\nrest");
    auto rule = std::make_shared<Scanner>();
    // The block marks are set by hand, with one rule object on both lines so that the opener and
    // the closer pair up.
    e->lines()->getLine(0)->setBlockState(1, rule, false, nullptr);
    e->lines()->getLine(2)->setBlockState(0, nullptr, true, rule);
    ASSERT_EQ(e->lines()->toggleLineFolding(0), 0);
    ASSERT_FALSE(e->lines()->getLine(1)->visible);
    e->setEnableLineFoldings(true);
    EXPECT_EQ(e->Find("needle", false, false, false, 0), 5);
    EXPECT_TRUE(e->lines()->getLine(1)->visible);
    EXPECT_EQ(selection(*e), "5+6@5");
}

TEST_F(FindSave, SavingWritesExactlyTheText) {
    auto e = open("héllo\nwörld");
    const fs::path file = folder / "script.vnx";
    // The new text takes 15 bytes, so a save that failed to cut the file would leave x's behind
    // it.
    write(file, std::string(100, 'x'));  // an older, longer file
    e->Insert(0, "> ");
    ASSERT_TRUE(e->IsDirty());
    EXPECT_TRUE(e->Save(file, "UTF-8"));
    EXPECT_EQ(bytesOf(file), "> héllo\nwörld");
    EXPECT_FALSE(e->IsDirty());
    for (int64_t i = 0; i < e->LineCount(); ++i) EXPECT_FALSE(e->lines()->getLine(i)->isDirty);

    const fs::path fresh = folder / "new.vnx";
    EXPECT_TRUE(e->Save(fresh, "Text", ""));
    EXPECT_EQ(bytesOf(fresh), "> héllo\nwörld") << "no encoding: UTF-8, no byte-order mark";
    EXPECT_FALSE(e->Save(fs::path(), "UTF-8"));
}

TEST_F(FindSave, OtherEncodings) {
    auto e = open("é!");
    const fs::path file = folder / "out.txt";
    EXPECT_TRUE(e->Save(file, "ISO-8859-1"));
    EXPECT_EQ(bytesOf(file), "\xE9!");
    EXPECT_TRUE(e->Save(file, "UTF-16"));
    // The explicit length is needed because the expected bytes begin with a zero, where a plain C
    // string would end.
    EXPECT_EQ(bytesOf(file), std::string("\x00\xE9\x00!", 4)) << "big-endian, no byte-order mark";

    // A character the encoding lacks: nothing is written, nothing is lost.
    auto euro = open("5 €");
    // The edit makes the control modified, so the check after the failed save has a state to lose.
    euro->Insert(0, ">");
    EXPECT_THROW(euro->Save(file, "ISO-8859-1"), std::runtime_error);
    EXPECT_EQ(bytesOf(file), std::string("\x00\xE9\x00!", 4));
    EXPECT_TRUE(euro->IsDirty());
    EXPECT_THROW(euro->Save(file, "NO-SUCH-ENCODING"), std::runtime_error);
}

TEST_F(FindSave, AFailedSaveKeepsTheOldFileAndTheModifiedState) {
    auto e = open("new text");
    e->Insert(0, "!");
    // Save does not create missing parent folders.
    EXPECT_THROW(e->Save(folder / "missing" / "a.vnx", "UTF-8"), std::system_error);
    EXPECT_TRUE(e->IsDirty());

    const fs::path file = folder / "kept.vnx";
    write(file, "old text");
    // Both are locked, so neither writing in place nor putting a new file in its place can work. A
    // skip leaves the test here, and TearDown still lifts any flag already set.
    if (!makeReadOnly(folder, file)) GTEST_SKIP() << "this file system cannot refuse root a write";
    EXPECT_THROW(e->Save(file, "UTF-8"), std::system_error);
    EXPECT_EQ(bytesOf(file), "old text");
    EXPECT_TRUE(e->IsDirty());
    EXPECT_TRUE(e->lines()->getLine(0)->isDirty);
}

}  // namespace
}  // namespace vornic::editor::testing
