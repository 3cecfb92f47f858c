// Batches of UI updates against what the window shows: bars, editor state,
// the selected line, error icons, the notice of a wait, the view's page and
// base. Each case starts from a window in the middle of things (bars shown,
// an old icon).
#include <gtest/gtest.h>

#include <set>

#include "RecordingRunWindow.h"
#include "app/run/DocumentRun.h"
#include "app/run/ErrorIcon.h"
#include "editor/qt/QtPicture.h"

namespace vornic::app {
namespace {

using test::RecordingRunWindow;

// Feeds batches of key and value updates to a DocumentRun and compares what a recording window
// holds afterwards. Each table row gets a fresh window that is already mid-run, so a row shows
// both what its batch changes and what it must leave alone. A separate test checks the order of
// the calls, which the end state cannot show. The last test looks at the error icon's own pixels,
// the same icon the table test compares the window's icons with.
struct Case {
    const char* name;
    std::vector<UIUpdate> batch;
    int64_t lineCount;
    // Expected afterwards.
    bool lineBar;
    bool relationBar;
    bool editorEnabled;
    int64_t selectedLine;  // -1: none selected
    std::set<int64_t> icons;
    // The rows expect (value + 1) * 100, so value 2 gives 300 and -3 gives -200, unclamped. Such
    // results are multiples of 100, so -1 is free to mean unchanged.
    double lineBarValue;   // -1: unchanged (7)
    int64_t lineBarMaximum;
    const char* notice = "";  // on the info bar
};

UIUpdate I(const char* key, int64_t v) { return {key, v}; }
UIUpdate T(const char* key, const char* v) { return {key, std::string(v)}; }

const Case kCases[] = {
    {"visible", {I("visible", 1)}, 5, true, true, false, -1, {3}, -1, 100},
    {"first post", {I("visible", 1), I("maxvalue", 500), I("value", 0)}, 5, true, false, false, 0, {3}, 100, 500},
    {"value past the end", {I("value", 7)}, 5, true, false, false, 4, {3}, 800, 100},
    {"negative value", {I("value", -3)}, 5, true, false, false, 0, {3}, -200, 100},
    {"relationvalue", {I("value", 1), I("relationvalue", 40)}, 5, true, true, false, 1, {3}, 200, 100},
    {"value hides the relation bar", {I("relationvalue", 40), I("value", 2)}, 5, true, false, false, 2, {3}, 300, 100},
    {"lastduration", {I("lastduration", 123)}, 5, false, false, true, -1, {}, -1, 100},
    {"errortext", {T("errortext", "1 4")}, 10, false, false, true, -1, {1, 4}, -1, 100},
    {"errortext past the end", {T("errortext", "99")}, 10, false, false, true, -1, {}, -1, 100},
    {"second and third post in one batch",
     {I("maxvalue", 1000), I("value", 0), I("lastduration", 5), I("maxvalue", 1000), I("value", 9),
      I("lastduration", 5), T("errortext", "0 9")},
     10, false, false, true, 9, {0, 9}, 1000, 1000},
    // A waiting run's notice hides the bars, which lie over it; whatever
    // the run reports next takes it away.
    {"notice", {T("notice", "Wait")}, 5, false, false, false, -1, {3}, -1, 100, "Wait"},
    {"empty notice", {T("notice", "")}, 5, true, true, false, -1, {3}, -1, 100},
    {"second notice", {T("notice", "Wait"), T("notice", "More")}, 5, false, false, false, -1, {3}, -1, 100, "More"},
    {"notice then value", {T("notice", "Wait"), I("value", 2)}, 5, true, false, false, 2, {3}, 300, 100},
    {"notice then relationvalue", {T("notice", "Wait"), I("relationvalue", 3)}, 5, true, true, false, -1, {3}, -1, 100},
    {"notice then beep", {T("notice", "Wait"), T("beep", "C")}, 5, true, false, false, -1, {3}, -1, 100},
    {"notice then lastduration", {T("notice", "Wait"), I("lastduration", 9)}, 5, false, false, true, -1, {}, -1, 100},
    {"notice then errortext", {T("notice", "Wait"), T("errortext", "1")}, 5, false, false, true, -1, {1}, -1, 100},
    {"unknown key", {I("html", 1)}, 5, true, true, false, -1, {3}, -1, 100},
    {"empty batch", {}, 5, true, true, false, -1, {3}, -1, 100},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case; a
// failing row is then reported by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class UserInterfaceUpdate : public ::testing::TestWithParam<Case> {};

TEST_P(UserInterfaceUpdate, BatchAgainstTheDisplay) {
    const Case& c = GetParam();
    RecordingRunWindow window;
    window.lineCount = c.lineCount;
    window.filePath = "/some/folder/script.vnx";
    window.lineBarVisible = true;
    window.relationBarVisible = true;
    window.editorEnabled = false;
    // Not a multiple of 100, so a bar left alone cannot be mistaken for one a value update has
    // set.
    window.lineBarValue = 7;
    window.icons[3] = rowicondata();
    DocumentRun run(window);
    run.LineHandlerThread1_UserInterfaceUpdate(c.batch);
    EXPECT_EQ(window.lineBarVisible, c.lineBar);
    EXPECT_EQ(window.relationBarVisible, c.relationBar);
    EXPECT_EQ(window.editorEnabled, c.editorEnabled);
    EXPECT_EQ(window.selectedLine, c.selectedLine);
    std::set<int64_t> icons;
    for (const auto& [line, icon] : window.icons) {
        icons.insert(line);
        EXPECT_EQ(icon, rowicondata()) << "one shared error icon";
    }
    EXPECT_EQ(icons, c.icons);
    EXPECT_EQ(window.lineBarValue, c.lineBarValue == -1 ? 7.0 : c.lineBarValue);
    EXPECT_EQ(window.lineBarMaximum, c.lineBarMaximum);
    EXPECT_EQ(window.infoNotice, c.notice);
    // The count is exact: the empty batch loads the view too, and a batch of seven updates loads
    // it no more than once.
    EXPECT_EQ(window.viewLoads, 1) << "every batch ends with the view";
    EXPECT_EQ(window.view(), "") << "htmlsource before any run";
    EXPECT_EQ(window.viewBase, QUrl("file:///some/folder/script.vnx"));
}

INSTANTIATE_TEST_SUITE_P(Batches, UserInterfaceUpdate, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique: "empty batch" becomes "empty_batch", so two
                             // rows must not differ in punctuation alone.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(UserInterfaceUpdateOrder, LastdurationThenErrortextClearsOldIconsOnce) {
    RecordingRunWindow window;
    window.lineCount = 10;
    DocumentRun run(window);
    run.LineHandlerThread1_UserInterfaceUpdate({I("lastduration", 42), T("errortext", "2")});
    // The last clearing must come before "icon 2", or the new icon would be wiped with the old
    // ones. Invalidate and load close the batch, after both updates.
    EXPECT_EQ(window.log, (std::vector<std::string>{"info 42", "enable", "clear icons", "clear icons", "enable",
                                                    "icon 2", "invalidate", "load"}));
    EXPECT_EQ(window.infoDuration, 42);
}

TEST(ErrorIcon, IsMaskedAndShared) {
    const editor::IconHandle& icon = rowicondata();
    ASSERT_NE(icon, nullptr);
    // Compares addresses, not values, so an equal copy would fail; for this the icon above must be
    // bound by reference.
    EXPECT_EQ(&icon, &rowicondata());
    const QPixmap* pixmap = editor::pixmapOf(icon);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_FALSE(pixmap->isNull());
    const QImage image = pixmap->toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the mask's white corner is clear";
    const QPoint centre(image.width() / 2 - 3, image.height() / 2);
    // Together with the clear corner this catches a mask applied the wrong way round, which would
    // swap the two alphas.
    EXPECT_EQ(qAlpha(image.pixel(centre)), 255);
    EXPECT_GT(qRed(image.pixel(centre)), 150);
    // QPixmap needs a mask of the same size as the picture it is set on.
    EXPECT_EQ(rowiconmask().size(), pixmap->size());
}

}  // namespace
}  // namespace vornic::app
