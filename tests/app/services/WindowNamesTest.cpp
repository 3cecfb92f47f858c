// Telling windows of one title apart: a table of window lists and what
// each window adds to its title. Only file windows of a shared title add
// anything, and each adds no more folders than it takes to differ from
// every other file of that title.
#include <gtest/gtest.h>

#include <vector>

#include "app/services/WindowNames.h"

namespace vornic::app::testing {
namespace {

struct Window {
    const char* title;
    const char* file;  // nullptr: no file
};

// The two lists run in parallel: distinctions[i] is what windows[i] must add to its title, and an
// empty string means that the title stays as it is.
struct Case {
    const char* name;
    std::vector<Window> windows;
    std::vector<QString> distinctions;
};

// Builds the input in the table's order, since the expected distinctions are matched by position.
std::vector<NamedWindow> named(const std::vector<Window>& windows) {
    std::vector<NamedWindow> out;
    for (const Window& w : windows) {
        // The null check has to come first, because a path cannot be built from a null pointer; a
        // window without a file gets an empty optional, not an empty path.
        out.push_back({QString::fromUtf8(w.title), w.file ? std::optional<std::filesystem::path>(w.file) : std::nullopt});
    }
    return out;
}

TEST(WindowNames, OnlyFileWindowsOfASharedTitleAddTheFoldersThatTellThemApart) {
    // In the row with three "report.vnx", one folder gives work, work, other: "other" is already
    // unique and stops there, while the two "work" take one folder more and become "a/work" and
    // "b/work". A leading slash, as in "/work", marks a path used up to its root.
    const Case cases[] = {
        {"unique titles keep their plain title",
         {{"report.vnx", "/home/u/work/report.vnx"}, {"notes.vnx", "/home/u/work/notes.vnx"}, {"Untitled1.vnx", nullptr}},
         {"", "", ""}},
        {"two folders",
         {{"report.vnx", "/home/u/work/report.vnx"}, {"report.vnx", "/home/u/other/report.vnx"}},
         {"work", "other"}},
        {"a file named like the untitled window",
         {{"Untitled1.vnx", nullptr}, {"Untitled1.vnx", "/home/u/work/Untitled1.vnx"}},
         {"", "work"}},
        {"a file named like the find window",
         {{"Find", "/home/u/work/Find"}, {"Find", nullptr}},
         {"work", ""}},
        {"folders of one name: as many folders as it takes, each on its own",
         {{"report.vnx", "/a/work/report.vnx"}, {"report.vnx", "/b/work/report.vnx"}, {"report.vnx", "/b/other/report.vnx"}},
         {"a/work", "b/work", "other"}},
        {"one path inside the other's folders: the whole path",
         {{"r.vnx", "/work/r.vnx"}, {"r.vnx", "/x/work/r.vnx"}},
         {"/work", "x/work"}},
        {"a file at the root",
         {{"r.vnx", "/r.vnx"}, {"r.vnx", "/x/r.vnx"}},
         {"/", "x"}},
        {"paths are read normalised",
         {{"r.vnx", "/a/./one/../work/r.vnx"}, {"r.vnx", "/a/other//r.vnx"}},
         {"work", "other"}},
        {"titles compare case-sensitively, folders too",
         {{"Report.vnx", "/a/work/Report.vnx"}, {"report.vnx", "/b/work/report.vnx"},
          {"report.vnx", "/b/Work/report.vnx"}},
         {"", "work", "Work"}},
        {"the titles decide, not the file names",
         {{"report.vnx", "/a/one.vnx"}, {"report.vnx", "/b/two.vnx"}, {"one.vnx", "/c/one.vnx"}},
         {"a", "b", ""}},
    };
    for (const Case& c : cases) {
        // Comparing whole vectors checks count and order too; a mismatch names its row and the
        // loop goes on.
        EXPECT_EQ(WindowDistinctions(named(c.windows)), c.distinctions) << c.name;
    }
}

TEST(WindowNames, TheShownNameJoinsTitleAndDistinction) {
    // With nothing to add, no dash or space may trail the title.
    EXPECT_EQ(DistinguishedName("report.vnx", ""), "report.vnx");
    EXPECT_EQ(DistinguishedName("report.vnx", "work"), QString::fromUtf8("report.vnx \u2014 work"));
}

}  // namespace
}  // namespace vornic::app::testing
