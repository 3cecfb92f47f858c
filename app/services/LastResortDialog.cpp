// The last-resort dialog: its text (LastResortExplanation, which the test
// fakes record as what the dialog shows) and the dialog itself, fitted to
// the screen it shows on.
#include "app/services/LastResortDialog.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/services/Services.h"

namespace vornic::app {
namespace {

// The platform's line ending, one choice for every place that names it.
constexpr char kLineEnding[] = "\n";
constexpr char kRequest[] = "Please send this information to the developer.";

// The room kept around the dialog for the window frame a window manager
// draws (title bar and borders), which the dialog cannot measure before
// it is shown.
constexpr int kFrameRoomHeight = 48;
constexpr int kFrameRoomWidth = 16;
// The dialog at least this wide, and the call stack's area at least this
// many lines tall where the screen has the room.
constexpr int kMinWidth = 420;
constexpr int kMinStackLines = 4;

// The height the layout asks at width.
int heightAt(QLayout& box, int width) {
    box.invalidate();
    return box.hasHeightForWidth() ? box.totalHeightForWidth(width) : box.totalSizeHint().height();
}

// The height of a text area's frame and margins around its lines.
int chromeHeight(const QAbstractScrollArea& area, qreal documentMargin) {
    return 2 * area.frameWidth() + 2 * static_cast<int>(documentMargin);
}

// What the dialog tells, as its two areas show it: the message and the
// request above, the frames below, one a line.
struct Told {
    QString explanation;
    QString frames;
};

Told toldOf(const QString& message, const QStringList& callStack) {
    return {message + kLineEnding + kLineEnding + kRequest, callStack.join(kLineEnding)};
}

// The screen a dialog without a parent is to show on: the active window's,
// where the user works, else the one under the cursor.
QScreen& screenToShowOn(const QWidget& dialog) {
    const QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != &dialog) return *active->screen();
    QScreen* underCursor = QGuiApplication::screenAt(QCursor::pos());
    return underCursor != nullptr ? *underCursor : *QGuiApplication::primaryScreen();
}

}  // namespace

QString LastResortExplanation(const QString& message, const QStringList& callStack) {
    const Told told = toldOf(message, callStack);
    return told.explanation + kLineEnding + told.frames;
}

LastResortDialog::LastResortDialog(const QString& message, const QStringList& callStack) {
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Oops??", this));

    // The message and the request, as a label shows them but wrapped even
    // inside a word (a path, a long number) and scrolling when too long.
    explanation_ = new QTextEdit(this);
    explanation_->setReadOnly(true);
    const Told told = toldOf(message, callStack);
    explanation_->setPlainText(told.explanation);
    explanation_->document()->setDocumentMargin(0);
    explanation_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    explanation_->setFrameShape(QFrame::NoFrame);
    explanation_->viewport()->setAutoFillBackground(false);
    explanation_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    explanation_->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(explanation_);

    // The frames, one a line, never wrapped: they scroll both ways.
    callStack_ = new QPlainTextEdit(this);
    callStack_->setReadOnly(true);
    callStack_->setLineWrapMode(QPlainTextEdit::NoWrap);
    callStack_->setPlainText(told.frames);
    callStack_->setFocusPolicy(Qt::ClickFocus);
    callStack_->setVisible(!callStack.isEmpty());
    layout->addWidget(callStack_, 1);

    auto* buttons = new QDialogButtonBox(this);
    quit_ = buttons->addButton("Quit", QDialogButtonBox::AcceptRole);
    continue_ = buttons->addButton("Continue", QDialogButtonBox::RejectRole);
    quit_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    quit_->setFocus();
}

void LastResortDialog::setVisible(bool visible) {
    if (visible && !isVisible()) fitToScreen(screenToShowOn(*this));
    QDialog::setVisible(visible);
}

void LastResortDialog::fitToScreen(QScreen& screen) {
    setScreen(&screen);
    const QRect available = screen.availableGeometry();
    const QSize most(available.width() - kFrameRoomWidth, available.height() - kFrameRoomHeight);
    QLayout* box = layout();
    const QMargins margins = box->contentsMargins();
    const bool frames = !callStack_->isHidden();
    const QFontMetrics metrics(callStack_->font());

    // As wide as the longest frame asks, within reach.
    int width = kMinWidth;
    if (frames) {
        int longest = 0;
        for (const QString& line : callStack_->toPlainText().split(kLineEnding)) {
            longest = std::max(longest, metrics.horizontalAdvance(line));
        }
        width = std::max(width, longest + chromeHeight(*callStack_, callStack_->document()->documentMargin()) +
                                    callStack_->verticalScrollBar()->sizeHint().width() + margins.left() +
                                    margins.right());
    }
    width = std::min(width, most.width());

    // What the title, the buttons and the spacing take; the two text areas
    // share the rest, the message first but never more than it leaves the
    // frames (at least a third of it) where the frames need more.
    explanation_->setFixedHeight(0);
    callStack_->setFixedHeight(0);
    const int room = std::max(0, most.height() - heightAt(*box, width));

    // Measured on a copy: the area lays its own document out again at the
    // width it has now.
    const std::unique_ptr<QTextDocument> text(explanation_->document()->clone());
    text->setDefaultFont(explanation_->font());
    text->setTextWidth(width - margins.left() - margins.right() - 2 * explanation_->frameWidth() -
                       explanation_->verticalScrollBar()->sizeHint().width());
    const int textWanted =
        static_cast<int>(std::ceil(text->size().height())) + 2 * explanation_->frameWidth();
    const int stackChrome = chromeHeight(*callStack_, callStack_->document()->documentMargin()) +
                            callStack_->horizontalScrollBar()->sizeHint().height();
    const int stackWanted = frames ? callStack_->document()->blockCount() * metrics.lineSpacing() + stackChrome : 0;
    const int stackLeast = frames ? kMinStackLines * metrics.lineSpacing() + stackChrome : 0;
    const int textMost = frames ? std::max(room / 3, room - std::max(stackWanted, stackLeast)) : room;
    const int textHeight = std::min(textWanted, textMost);
    explanation_->setFixedHeight(textHeight);
    if (frames) {
        const int left = room - textHeight;
        callStack_->setFixedHeight(std::clamp(stackWanted, std::min(left, stackLeast), left));
    }
    setMaximumSize(most);
    resize(width, std::min(heightAt(*box, width), most.height()));
    // Centred, its frame counted; placed, it stays on this screen (Qt
    // would place a dialog without a parent on the one under the cursor).
    const QSize fitted = size();
    move(available.x() + (available.width() - kFrameRoomWidth - fitted.width()) / 2,
         available.y() + (available.height() - kFrameRoomHeight - fitted.height()) / 2);
}

}  // namespace vornic::app
