// A document window for a test, and what the tests read of it.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>
#include <functional>
#include <vector>

#include "../WaitFor.h"
#include "../services/AppTestSupport.h"
#include "app/services/MenuBar1.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"

namespace vornic::app::testing {

// A fresh document window, the only window open.
class FreshWindow : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        w = new DemoWindow();
        spin();
    }
    void TearDown() override { closeAllWindows(); }
    DemoWindow* w = nullptr;
};

// The window's roads that write a file named in a save dialog, or its own
// file: Save, Save As and the three exports.
struct WriteRoad {
    const char* name;
    const char* file;  // null: the window's own file, doc.vnx
    std::function<void()> write;
};
inline std::vector<WriteRoad> writeRoadsOf(DemoWindow& w) {
    return {
        {"Save", nullptr, [&w] { EXPECT_TRUE(w._FileSave_Action()); }},
        {"Save As", "as.vnx", [&w] { EXPECT_TRUE(w._FileSaveAs_Action()); }},
        {"Save HTML", "r.html", [] { MenuDispatch::instance().choose("FileSaveHTMLMenu", 0); }},
        {"Save HTML with code", "c.html", [] { MenuDispatch::instance().choose("FileSaveHTMLCode", 0); }},
        {"Save Wikitext", "w.txt", [] { MenuDispatch::instance().choose("FileSaveWikitext", 0); }},
    };
}

// Waits until the window's focus timer has given its editor the focus, as
// it does once, half a second after the window was built: a test that
// moves the focus itself then does not race it.
inline bool focusTimerDone(DemoWindow& w) {
    return waitFor([&] { return !w.keepFocusInTextfieldTimer()->isActive(); });
}

// Selects length characters from start in the window's editor.
inline void select(DemoWindow& w, int64_t start, int64_t length) {
    w.TestField().setSelStart(start);
    w.TestField().setSelLength(length);
}

// Puts text in place of the editor's selection as one edit, the caret
// after it (as a paste does).
inline void type(DemoWindow& w, const std::string& text) { w.TestField().setSelText(text); }

// The item's enabled state after an enabling pass.
inline bool enabled(const char* name) {
    MenuDispatch::instance().refreshNow();
    return MenuBar1::instance().item(name)->isEnabled();
}

}  // namespace vornic::app::testing
