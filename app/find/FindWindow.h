// FindWindow: the one find and replace window that every document window
// shares, and the class-wide find state behind it: the two terms, the two
// options, the window's last position and the histories of both terms
// (insertion-ordered, so a reopened list keeps the order of first
// recording). The five operations (findNext in two forms, replace,
// replaceAll, replaceAndFind) are class-wide too: the Edit > Find commands
// use them whether the window is open or not. They act on the editor that
// last had the keyboard focus (CurrentFocusedField), through FindTarget.
//
//   FindWindow.cpp        the window: layout, controls, keys, open, close
//   FindOperations.cpp    the shared state, the histories, the operations
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/find/FindTarget.h"
#include "app/services/CommandWindow.h"
#include "base/OrderedMap.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vornic::app {

class FindWindow final : public QDialog, public CommandWindow {
public:
    // ---- Class-wide state ----
    struct Shared {
        FindWindow* CurrentFindWindow = nullptr;  // the open find window
        std::string lastSearchTerm;
        std::string lastReplaceTerm;
        bool lastIgnoreCaseValue = true;
        bool lastWrapAroundValue = true;
        int64_t lastLeft = -1;  // negative: no position known
        int64_t lastTop = -1;
        // The histories: every recorded term once, as a key, in the order
        // of first recording; created on first use.
        std::optional<OrderedMap<std::string>> findTerms;
        std::optional<OrderedMap<std::string>> replaceTerms;
    };
    // One for the process: the terms, options, position and histories
    // belong to the find window as a class, so they outlive it and are the
    // same for the Edit > Find commands of every document window.
    static Shared& shared();
    // Back to the state at start-up (the window, if open, is closed first).
    static void resetForTests();

    // The editor that last had the keyboard focus and has not closed since,
    // or null; the application points it at the editor's CurrentFocusedField.
    using TargetProvider = std::function<std::shared_ptr<FindTarget>()>;
    static void setCurrentFocusedField(TargetProvider provider);
    static std::shared_ptr<FindTarget> CurrentFocusedField();
    // The alert when there is no editor to sound it.
    static void setAlertWithoutEditor(std::function<void()> alert);

    // The accessor: the find window that exists, or a new one (visible at
    // once, its Event_Open run).
    static FindWindow& instance();

    // ---- Histories ----
    static void addFindTerm();
    static void addReplaceTerm();

    // ---- Operations ----
    // Whether the replacing operations may change their target: not while
    // it is read-only (a run holds its editor). Their buttons and menu items
    // are off then, and the operations refuse with the target's alert,
    // changing nothing. True without a target (they do nothing then).
    static bool targetTakesEdits();
    static bool findNext();
    static bool findNext(bool ignoreCase, bool wrapAround, bool redraw, int64_t startOffset);
    static void replace();
    static void replaceAll();
    static void replaceAndFind();

    // ---- The window ----
    QWidget* widget() override { return this; }
    QString Title() const override;
    // The window's enabling step: the replacing buttons follow
    // targetTakesEdits().
    void EnableMenuItems() override;

    QLabel* StaticText1() const { return StaticText1_; }
    QLabel* StaticText2() const { return StaticText2_; }
    QComboBox* txtToFind() const { return txtToFind_; }
    QComboBox* txtToReplace() const { return txtToReplace_; }
    QCheckBox* ignoreCase() const { return ignoreCase_; }
    QCheckBox* wrapAround() const { return wrapAround_; }
    QPushButton* btnReplaceAll() const { return btnReplaceAll_; }
    QPushButton* btnReplace() const { return btnReplace_; }
    QPushButton* btnReplaceAndFind() const { return btnReplaceAndFind_; }
    QPushButton* btnNext() const { return btnNext_; }
    QLabel* results() const { return results_; }

    void txtToFind_TextChanged();
    void txtToReplace_TextChanged();
    void ignoreCase_Action();
    void wrapAround_Action();
    // Return and Enter (in either field or the window) press Next; true
    // when the key was taken.
    bool KeyDown(int key);
    void Event_Open();
    void Event_Close();
    bool _FileClose_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FindWindow();
    ~FindWindow() override;
    void Layout();
    void _CreateControls0();
    void AddMenuHandlers();

    QLabel* StaticText1_ = nullptr;
    QLabel* StaticText2_ = nullptr;
    QComboBox* txtToFind_ = nullptr;
    QComboBox* txtToReplace_ = nullptr;
    QCheckBox* ignoreCase_ = nullptr;
    QCheckBox* wrapAround_ = nullptr;
    QPushButton* btnReplaceAll_ = nullptr;
    QPushButton* btnReplace_ = nullptr;
    QPushButton* btnReplaceAndFind_ = nullptr;
    QPushButton* btnNext_ = nullptr;
    QLabel* results_ = nullptr;
    bool closed_ = false;
};

}  // namespace vornic::app
