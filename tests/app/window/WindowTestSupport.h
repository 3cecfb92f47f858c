// A document window over the editor stand-in, and what the tests read of
// it.
#pragma once

#include <gtest/gtest.h>

#include <QAction>

#include "../AppTestSupport.h"
#include "app/shell/MenuBar1.h"
#include "app/shell/MenuDispatch.h"
#include "app/window/DemoWindow.h"
#include "EditorDouble.h"

namespace vornic::app::testing {

// Every window made while it lives gets the stand-in editor.
class WithEditorDouble {
public:
    WithEditorDouble() : saved_(DemoWindow::editorFactory()) {
        DemoWindow::editorFactory() = [](QWidget* parent) { return std::make_unique<EditorDouble>(parent); };
    }
    ~WithEditorDouble() { DemoWindow::editorFactory() = saved_; }

private:
    HostedEditorFactory saved_;
};

// A fresh document window over the editor stand-in, the only window open.
class WindowOverDouble : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        w = new DemoWindow();
        spin();
    }
    void TearDown() override { closeAllWindows(); }
    WithEditorDouble editorDouble;
    DemoWindow* w = nullptr;
};

inline EditorDouble& editorOf(DemoWindow& w) { return dynamic_cast<EditorDouble&>(w.TestField()); }

// The item's enabled state after an enabling pass.
inline bool enabled(const char* name) {
    MenuDispatch::instance().refreshNow();
    return MenuBar1::instance().item(name)->isEnabled();
}

}  // namespace vornic::app::testing
