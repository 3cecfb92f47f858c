// Program > Comment and Uncomment over the selected lines, and the
// bookmark toggle of a click at the gutter's left edge.
#include "app/window/CommentText.h"
#include "app/window/DemoWindow.h"

namespace vornic::app {

bool DemoWindow::_ProgramComment_Action() {
    // An empty selection is still replaced (by nothing): one undo step.
    editor_->setSelText(CommentLines(editor_->SelText()));
    return true;
}

bool DemoWindow::_ProgramUncomment_Action() {
    editor_->setSelText(UncommentLines(editor_->SelText()));
    return true;
}

void DemoWindow::toggleBookmark() {
    const int64_t line = editor_->CaretLine();
    if (editor_->LineHasBookmark(line)) {
        editor_->ClearBookmark(line);
    } else {
        editor_->AddBookmark(line);
    }
    reloadBookmarks();
}

void DemoWindow::reloadBookmarks() { bookmarkIndexes = editor_->BookmarkList(); }

}  // namespace vornic::app
