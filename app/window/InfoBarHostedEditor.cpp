// The window's info bar texts, symbol and duration on the editor's bar.
#include "app/window/InfoBarHostedEditor.h"

#include "editor/widget/InfoBar.h"

namespace vornic::app {

// Passes the window's calls straight to one bar widget, a child of parent that Qt deletes with it,
// converting text between QString and UTF-8 std::string on the way.
InfoBarHostedEditor::InfoBarHostedEditor(QWidget* parent) : info_(new editor::EditorInfoBar(parent)) {}

QWidget* InfoBarHostedEditor::infoWidget() { return info_; }

void InfoBarHostedEditor::setTextSelectionInfo(const QString& text) { info_->setTextSelectionInfo(text.toStdString()); }

QString InfoBarHostedEditor::TextSelectionInfo() { return QString::fromStdString(info_->TextSelectionInfo()); }

void InfoBarHostedEditor::setCurrentSymbol(std::optional<editor::DocumentSymbol> symbol) {
    info_->setCurrentSymbol(std::move(symbol));
}

std::optional<editor::DocumentSymbol> InfoBarHostedEditor::currentSymbol() { return info_->currentSymbol(); }

void InfoBarHostedEditor::setLastDuration(int64_t milliseconds) { info_->lastduration = milliseconds; }

// update() only queues a paint event, so several calls before control returns to the event loop
// merge into one repaint.
void InfoBarHostedEditor::repaintInfo() { info_->update(); }

}  // namespace vornic::app
