// The printer factory: what it hands the new printer (the control's own
// buffer and line index, its text colour and display settings) and the
// font state it leaves on the caller's graphics.
#include <gtest/gtest.h>

#include "editor/paint/CodeEditorPrinter.h"
#include "editor/paint/RecordingGraphics.h"
#include "LanguageTestSupport.h"

namespace vornic::editor {
namespace {

TEST(PrinterFactoryTest, HandsOverTheControlsTextAndSettings) {
    for (bool flags : {false, true}) {
        testing::LangFixture f;
        auto& e = *f.editor;
        e.setText("select a\nend");
        e.setTextFont("Monaco");
        e.setTextSize(14);
        e.setTextColor(Color(0x123456));
        e.setDisplayInvisibleCharacters(flags);
        e.setModesOnly(flags, false);

        RecordingGraphics g;
        g.setTextFont("Other");
        g.setTextSize(9);
        g.setBold(true);
        g.setItalic(true);
        g.setUnderline(true);
        const auto printer = e.CodeEditorPrinter(g);
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(g.TextFont(), "Monaco");
        EXPECT_EQ(g.TextSize(), 14);
        EXPECT_FALSE(g.Bold());
        EXPECT_FALSE(g.Italic());
        EXPECT_FALSE(g.Underline());

        EXPECT_EQ(printer->g, &g);
        EXPECT_EQ(&printer->TextStorage, e.TextStorage().get()) << "the same buffer, not a copy";
        EXPECT_EQ(&printer->lines, e.lines().get());
        EXPECT_EQ(printer->defaultColor, Color(0x123456));
        EXPECT_EQ(printer->displayInvisible, flags);
        EXPECT_EQ(printer->indentVisually, flags);

        // The printer reads the text when it draws.
        e.setText("project b");
        EXPECT_NE(printer->DrawHTMLBlock(false).find("project"), std::string::npos);
        EXPECT_EQ(printer->DrawHTMLBlock(false).find("select"), std::string::npos);
    }
}

}  // namespace
}  // namespace vornic::editor
