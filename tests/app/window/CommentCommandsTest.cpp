// Program > Comment and Uncomment through the window on the selection of
// its editor, in CR, LF and CR+LF documents; bookmarks from gutter clicks.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/window/CommentText.h"

namespace vornic::app::testing {
namespace {

class CommentCommands : public FreshWindow {};

TEST_F(CommentCommands, EveryKindOfLineBreakIsKept) {
    struct Case {
        const char* text;
        int64_t start, length;
        const char* commented;
    } cases[] = {
        {"a\rb\rc", 0, 3, "// a\r// b\rc"},
        {"a\nb\nc", 0, 3, "// a\n// b\nc"},
        {"a\r\nb\r\nc", 0, 4, "// a\r\n// b\r\nc"},
        // A selection ending with its break comments the line after it.
        {"a\nb\nc", 0, 4, "// a\n// b\n// c"},
        {"a\r\nb\r\nc", 0, 6, "// a\r\n// b\r\n// c"},
        // Inside one line the prefix lands in the middle.
        {"select x", 7, 1, "select // x"},
        // Nothing selected: nothing inserted, but one edit all the same.
        {"a\nb", 1, 0, "a\nb"},
    };
    for (const Case& c : cases) {
        editor::CodeEditor& e = w->TestField();
        e.setText(c.text);
        e.ResetUndo();
        select(*w, c.start, c.length);
        const std::string selected = e.SelText();
        EXPECT_TRUE(w->_ProgramComment_Action());
        EXPECT_EQ(e.Text(), c.commented) << c.text;
        EXPECT_EQ(e.SelLength(), 0);
        EXPECT_TRUE(e.CanUndo());
        EXPECT_TRUE(w->isWindowModified());
        // Uncomment of what Comment put in brings the selection back.
        const int64_t added = static_cast<int64_t>(CommentLines(selected).size() - selected.size());
        select(*w, c.start, c.length + added);
        w->_ProgramUncomment_Action();
        EXPECT_EQ(e.Text(), c.text) << c.text;
        e.Undo();
        EXPECT_EQ(e.Text(), c.commented) << "one undo step each";
        e.Undo();
        EXPECT_EQ(e.Text(), c.text);
    }
}

TEST_F(CommentCommands, UncommentTakesOnlyTheExactPrefixAtALineStart) {
    struct Case {
        const char* text;
        const char* uncommented;
    } cases[] = {
        {"// a\n//b\n  // c\n\t// d\n// e", "a\n//b\n  // c\n\t// d\ne"},
        // Every break the control is given becomes the document's line
        // ending (its first, CR+LF here).
        {"// a\r\n// b\r// c", "a\r\nb\r\nc"},
        {"x // a", "x // a"},
    };
    for (const Case& c : cases) {
        editor::CodeEditor& e = w->TestField();
        e.setText(c.text);
        select(*w, 0, e.TextLength());
        w->_ProgramUncomment_Action();
        EXPECT_EQ(e.Text(), c.uncommented) << c.text;
    }
}

TEST_F(CommentCommands, GutterClicksNearTheEdgeToggleTheClickedLinesBookmark) {
    editor::CodeEditor& e = w->TestField();
    e.setText("a\nb\nc\nd");
    auto click = [&](int64_t line, int x) {
        e.SelectLine(line, false);  // the editor selects the clicked line first
        e.Events.GutterClicked(line, x, 3);
    };
    click(2, 9);
    click(0, 0);
    EXPECT_EQ(w->bookmarkIndexes, (std::vector<int64_t>{0, 2}));
    click(1, 10);  // only selects the line
    EXPECT_EQ(w->bookmarkIndexes, (std::vector<int64_t>{0, 2}));
    click(2, 5);
    EXPECT_EQ(w->bookmarkIndexes, (std::vector<int64_t>{0}));
    EXPECT_EQ(e.BookmarkList(), (std::vector<int64_t>{0}));
}

}  // namespace
}  // namespace vornic::app::testing
