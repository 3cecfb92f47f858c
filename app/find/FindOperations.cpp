// The class-wide find state, the two histories and the five operations
// behind the find window's buttons and the Edit > Find commands.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/find/FindMatches.h"
#include "app/find/FindWindow.h"
#include "base/Utf8.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::app {

namespace {

FindWindow::TargetProvider& provider() {
    static FindWindow::TargetProvider p;
    return p;
}

std::function<void()>& alertWithoutEditor() {
    static std::function<void()> a;
    return a;
}

void alert(FindTarget* target) {
    if (target != nullptr) {
        target->Alert();
    } else if (alertWithoutEditor()) {
        alertWithoutEditor()();
    }
}

// A target that may not be edited refuses a replacing operation before it
// starts: its alert, and nothing else changes (text, selection, histories,
// status).
bool refusesEdits(FindTarget* target) {
    if (target == nullptr || !target->ReadOnly()) return false;
    target->Alert();
    return true;
}

void setResults(const QString& text) {
    if (FindWindow* w = FindWindow::shared().CurrentFindWindow) w->results()->setText(text);
}

// Step 1 of Find Next and Replace: the status label emptied and the check
// boxes copied into the shared options, while the window is open.
void takeWindowOptions() {
    FindWindow::Shared& s = FindWindow::shared();
    if (FindWindow* w = s.CurrentFindWindow) {
        w->results()->setText(QString());
        s.lastIgnoreCaseValue = w->ignoreCase()->isChecked();
        s.lastWrapAroundValue = w->wrapAround()->isChecked();
    }
}

// Records term in history and, with the window open, as the last row of its
// field's list (the field's text stays as it is).
void record(std::optional<OrderedMap<std::string>>& history, const std::string& term,
            QComboBox* (FindWindow::*field)() const) {
    if (!history) history.emplace();
    if (history->contains(term)) return;
    history->set(term, std::string());
    if (FindWindow* w = FindWindow::shared().CurrentFindWindow) {
        QComboBox* box = (w->*field)();
        const QString text = box->currentText();
        const QSignalBlocker quiet(box);
        box->addItem(QString::fromStdString(term));
        box->setEditText(text);
    }
}

}  // namespace

FindWindow::Shared& FindWindow::shared() {
    static Shared s;
    return s;
}

void FindWindow::resetForTests() {
    if (FindWindow* w = shared().CurrentFindWindow) {
        w->close();
        delete w;
    }
    shared() = Shared();
    provider() = nullptr;
    alertWithoutEditor() = nullptr;
}

void FindWindow::setCurrentFocusedField(TargetProvider p) { provider() = std::move(p); }

std::shared_ptr<FindTarget> FindWindow::CurrentFocusedField() {
    return provider() ? provider()() : nullptr;
}

void FindWindow::setAlertWithoutEditor(std::function<void()> a) { alertWithoutEditor() = std::move(a); }

void FindWindow::addFindTerm() { record(shared().findTerms, shared().lastSearchTerm, &FindWindow::txtToFind); }

void FindWindow::addReplaceTerm() {
    record(shared().replaceTerms, shared().lastReplaceTerm, &FindWindow::txtToReplace);
}

bool FindWindow::findNext() {
    takeWindowOptions();
    Shared& s = shared();
    if (FindWindow* w = s.CurrentFindWindow; w != nullptr && w->txtToFind()->currentText().isEmpty()) {
        alert(CurrentFocusedField().get());
        return false;
    }
    return findNext(s.lastIgnoreCaseValue, s.lastWrapAroundValue, true, -1);
}

bool FindWindow::findNext(bool ignoreCase, bool wrapAround, bool redraw, int64_t startOffset) {
    const std::shared_ptr<FindTarget> target = CurrentFocusedField();
    if (!target) return false;
    addFindTerm();
    if (target->Find(shared().lastSearchTerm, ignoreCase, wrapAround, redraw, startOffset) >= 0) return true;
    alert(target.get());
    setResults("Not Found");
    return false;
}

bool FindWindow::targetTakesEdits() {
    const std::shared_ptr<FindTarget> target = CurrentFocusedField();
    return !target || !target->ReadOnly();
}

void FindWindow::replace() {
    const std::shared_ptr<FindTarget> target = CurrentFocusedField();
    if (refusesEdits(target.get())) return;
    takeWindowOptions();
    if (!target) return;
    addReplaceTerm();
    target->SetSelText(shared().lastReplaceTerm);
    target->Redraw(false);
}

void FindWindow::replaceAndFind() {
    // Refused whole: no search moves the selection of a target that refused.
    if (refusesEdits(CurrentFocusedField().get())) return;
    replace();
    findNext();
}

// Replace All gives what searching from the start, replacing the match and
// searching on from the caret gives, until a search fails. The text right
// of the caret is always the untouched rest of the original text, so those
// searches find exactly the non-overlapping matches of the original, left
// to right: one scan finds them all, and the replacements are applied in
// order, each shifted by what the ones before it changed.
void FindWindow::replaceAll() {
    const std::shared_ptr<FindTarget> target = CurrentFocusedField();
    if (!target || refusesEdits(target.get())) return;
    Shared& s = shared();
    // Unique and rising, so two Replace Alls never share one Undo.
    const int64_t group = editor::EditorGlobals::NewUndoEventID();
    addFindTerm();
    addReplaceTerm();
    // Lowered on every way out: a scan past the regex engine's limits or a
    // change that fails must not leave the editor unable to repaint.
    FindTarget::RepaintHold suppression = target->SuppressRepaint();
    const std::u32string term = utf8::toUtf32(s.lastSearchTerm);
    const auto matches = FindAllMatches(target->Text32(), term, s.lastIgnoreCaseValue);
    int64_t count = 0;
    int64_t shift = 0;  // where the edited text stands against the original
    for (const auto& [offset, length] : matches) {
        const int64_t at = offset + shift;
        target->RevealOffset(at);
        target->private_replace(at, length, s.lastReplaceTerm, group);
        ++count;
        shift = target->CaretPos() - (offset + length);
    }
    // The search after the last match fails: its alert and status.
    alert(target.get());
    setResults("Not Found");
    suppression.reset();
    target->Redraw(false);
    if (count >= 1) setResults(QString::number(count) + " Replaced");
}

}  // namespace vornic::app
