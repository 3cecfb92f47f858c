// RepaintSuppression: one level of the control's repaint suppression
// (IgnoreRepaint) for the length of an input operation. release() lowers it
// where the operation says; an exception on the way lowers it too, so a
// failed edit never leaves the control unable to repaint.
#pragma once

#include "editor/control/CodeEditor.h"

namespace vornic::editor {

class RepaintSuppression {
public:
    explicit RepaintSuppression(CodeEditor& editor) : editor_(editor) { editor_.setIgnoreRepaint(true); }
    ~RepaintSuppression() { release(); }
    RepaintSuppression(const RepaintSuppression&) = delete;
    RepaintSuppression& operator=(const RepaintSuppression&) = delete;

    void release() {
        if (released_) return;
        released_ = true;
        editor_.setIgnoreRepaint(false);
    }

private:
    CodeEditor& editor_;
    bool released_ = false;
};

}  // namespace vornic::editor
