// The find window: its fixed layout, the eleven controls in tab order,
// the copying of every field and option into the shared state, Return and
// Enter as Next, restoring and saving its place, and File > Close.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/find/FindWindow.h"
#include "app/services/MenuBar1.h"
#include "app/services/MenuDispatch.h"
#include "editor/support/CallbackGuard.h"

namespace vornic::app {

namespace {

// Where a client may not place its windows, a restored position would be
// ignored or fought over; there the platform places the window.
bool clientPlacesWindows() { return QGuiApplication::platformName() != QLatin1String("wayland"); }

}  // namespace

// The new window is not stored here: its constructor ends in Event_Open, which puts the window
// into CurrentFindWindow, so the pointer is set by the time it is dereferenced. Event_Close clears
// it, so the next call after a close builds a fresh window.
FindWindow& FindWindow::instance() {
    Shared& s = shared();
    if (s.CurrentFindWindow == nullptr) new FindWindow();
    return *s.CurrentFindWindow;
}

// The order matters: Event_Open fills the fields and boxes, so _CreateControls0 must have made and
// wired them first. Deletion on close means the window must be created with new, as instance()
// does, and no pointer to it may be kept past its closing.
FindWindow::FindWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    _CreateControls0();
    AddMenuHandlers();
    joinWindowList();
    show();
    Event_Open();
}

// Covers a window deleted without a close event, which would otherwise leave CurrentFindWindow
// dangling; after a normal close closed_ is set and the place is not saved twice.
FindWindow::~FindWindow() {
    if (!closed_) Event_Close();
}

QString FindWindow::Title() const { return windowTitle(); }

void FindWindow::Layout() {
    setModal(false);
    setWindowTitle("Find");
    // A window with a title and a close button, nothing else.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The controls are placed by hand, so the size is fixed: the fields end at 123 + 384 = 507 and
    // Next at 427 + 80 = 507, which leaves 20 free at the right edge of 527.
    setFixedSize(527, 154);
    setSizeGripEnabled(false);
}

void FindWindow::_CreateControls0() {
    auto label = [this](const char* name, QRect geometry, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setGeometry(geometry);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        return l;
    };
    auto combo = [this](const char* name, QRect geometry) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->setGeometry(geometry);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);  // only the histories add rows
        // An editable combo box completes typed text from its list by default; that would put an
        // old term into the shared state that the user did not type in full.
        c->setCompleter(nullptr);
        c->installEventFilter(this);
        c->lineEdit()->installEventFilter(this);
        return c;
    };
    auto check = [this](const char* name, QRect geometry, const QString& text) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(name);
        b->setGeometry(geometry);
        b->setChecked(true);
        return b;
    };
    auto button = [this](const char* name, QRect geometry, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(geometry);
        b->setToolTip(tip);
        // In a dialog a push button is auto-default unless told otherwise, and the focused one
        // would take the default role from Next.
        b->setAutoDefault(false);
        return b;
    };
    StaticText1_ = label("StaticText1", {18, 14, 100, 20}, "Find:");
    StaticText2_ = label("StaticText2", {18, 46, 100, 20}, "Replace With:");
    txtToFind_ = combo("txtToFind", {123, 15, 384, 20});
    txtToReplace_ = combo("txtToReplace", {123, 47, 384, 20});
    ignoreCase_ = check("ignoreCase", {123, 79, 100, 20}, "Ignore Case");
    wrapAround_ = check("wrapAround", {235, 79, 110, 20}, "Wrap Around");
    btnReplaceAll_ = button("btnReplaceAll", {100, 114, 93, 20}, "Replace All",
                            "Replace all occurrences of the find text");
    btnReplace_ = button("btnReplace", {205, 114, 80, 20}, "Replace",
                         "Replace selected text with the replacement text");
    // "&&" is how a caption shows one "&".
    btnReplaceAndFind_ = button("btnReplaceAndFind", {297, 114, 118, 20}, "Replace && Find",
                                "Replace selected text and find next occurrence of the find text");
    btnNext_ = button("btnNext", {427, 114, 80, 20}, "Next", "find next occurrence of the find text");
    btnNext_->setDefault(true);
    results_ = label("results", {357, 79, 150, 20}, "");
    results_->setStyleSheet("color: #888888;");
    for (QLabel* l : {StaticText1_, StaticText2_}) l->setStyleSheet("color: black;");
    setTabOrder(txtToFind_, txtToReplace_);
    setTabOrder(txtToReplace_, ignoreCase_);
    setTabOrder(ignoreCase_, wrapAround_);
    setTabOrder(wrapAround_, btnReplaceAll_);
    setTabOrder(btnReplaceAll_, btnReplace_);
    setTabOrder(btnReplace_, btnReplaceAndFind_);
    setTabOrder(btnReplaceAndFind_, btnNext_);

    // Wiring, after every setting.
    using editor::guarded;
    connect(txtToFind_, &QComboBox::currentTextChanged, this, guarded([this] { txtToFind_TextChanged(); }));
    connect(txtToReplace_, &QComboBox::currentTextChanged, this, guarded([this] { txtToReplace_TextChanged(); }));
    connect(ignoreCase_, &QCheckBox::toggled, this, guarded([this] { ignoreCase_Action(); }));
    connect(wrapAround_, &QCheckBox::toggled, this, guarded([this] { wrapAround_Action(); }));
    connect(btnReplaceAll_, &QPushButton::clicked, this, guarded([] { replaceAll(); }));
    connect(btnReplace_, &QPushButton::clicked, this, guarded([] { replace(); }));
    connect(btnReplaceAndFind_, &QPushButton::clicked, this, guarded([] { replaceAndFind(); }));
    connect(btnNext_, &QPushButton::clicked, this, guarded([] { findNext(); }));
}

void FindWindow::AddMenuHandlers() {
    // The shared items' shortcuts work while this window is in front; File >
    // Close then closes this window only.
    MenuBar1::instance().addActionsTo(this);
    menuHandlers().add("FileClose", [this] { return _FileClose_Action(); });
}

// With no focused editor targetTakesEdits returns true, so the buttons stay enabled. They are only
// a hint: the replacing operations ask ReadOnly themselves, so a button state gone stale does not
// let a read-only editor be changed.
void FindWindow::EnableMenuItems() {
    const bool replaceable = targetTakesEdits();
    for (QPushButton* button : {btnReplaceAll_, btnReplace_, btnReplaceAndFind_}) button->setEnabled(replaceable);
}

void FindWindow::txtToFind_TextChanged() { shared().lastSearchTerm = txtToFind_->currentText().toStdString(); }

void FindWindow::txtToReplace_TextChanged() {
    shared().lastReplaceTerm = txtToReplace_->currentText().toStdString();
}

void FindWindow::ignoreCase_Action() { shared().lastIgnoreCaseValue = ignoreCase_->isChecked(); }

void FindWindow::wrapAround_Action() { shared().lastWrapAroundValue = wrapAround_->isChecked(); }

bool FindWindow::KeyDown(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    btnNext_->click();
    return true;
}

void FindWindow::keyPressEvent(QKeyEvent* event) {
    if (KeyDown(event->key())) return;
    // No button cancels: Escape leaves the window open.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift and the keypad flag are masked out, so Shift+Return and the keypad's Enter still
        // search, while Ctrl+Return leaves a bit set and goes to the default handling.
        if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return QDialog::eventFilter(watched, event);
        if (KeyDown(key->key())) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FindWindow::Event_Open() {
    Shared& s = shared();
    if (!s.findTerms) s.findTerms.emplace();
    if (!s.replaceTerms) s.replaceTerms.emplace();
    s.CurrentFindWindow = this;
    // The fields' own handlers copy them back, unchanged.
    const std::string search = s.lastSearchTerm;
    const std::string replacement = s.lastReplaceTerm;
    txtToFind_->setEditText(QString::fromStdString(search));
    txtToReplace_->setEditText(QString::fromStdString(replacement));
    // Both boxes start out checked, so a remembered false fires the handler, which writes false
    // back. Each handler writes only its own option, so setting this box cannot overwrite the
    // other's value before it is read.
    wrapAround_->setChecked(s.lastWrapAroundValue);
    ignoreCase_->setChecked(s.lastIgnoreCaseValue);
    if (clientPlacesWindows()) {
        QPoint at = pos();
        // Each coordinate is restored by itself and a negative one is skipped: a window last
        // closed at x = -40, y = 200 comes back at the platform's x and y = 200.
        if (s.lastLeft >= 0) at.setX(static_cast<int>(s.lastLeft));
        if (s.lastTop >= 0) at.setY(static_cast<int>(s.lastTop));
        if (at != pos()) move(at);
    }
    // Filling a list must not change the field's text.
    for (const auto& [term, value] : *s.findTerms) {
        const QSignalBlocker quiet(txtToFind_);
        // The first row added to an empty combo box becomes current and replaces the field's text:
        // with "a" in the history and "b" as the term, the field would show "a". The text is
        // therefore put back after each row, with signals blocked so the shared term does not
        // follow the change.
        txtToFind_->addItem(QString::fromStdString(term));
        txtToFind_->setEditText(QString::fromStdString(search));
    }
    for (const auto& [term, value] : *s.replaceTerms) {
        const QSignalBlocker quiet(txtToReplace_);
        txtToReplace_->addItem(QString::fromStdString(term));
        txtToReplace_->setEditText(QString::fromStdString(replacement));
    }
}

void FindWindow::Event_Close() {
    Shared& s = shared();
    s.lastLeft = x();
    s.lastTop = y();
    if (s.CurrentFindWindow == this) s.CurrentFindWindow = nullptr;
    closed_ = true;
}

void FindWindow::closeEvent(QCloseEvent* event) {
    // Deletion after a close is deferred, so a second close event can still arrive; closed_ keeps
    // it from saving the place and calling removeWindow again.
    if (!closed_) {
        Event_Close();
        MenuDispatch::instance().removeWindow(this);
    }
    event->accept();
}

bool FindWindow::_FileClose_Action() {
    // The call runs closeEvent before it returns, but the deletion waits for the event loop, so
    // this object still exists when the handler returns.
    close();
    return true;
}

}  // namespace vornic::app
