// CommandWindow: what the menu dispatch needs of a window: its handler
// table, its enabling step, its title. The document window and the find
// window are CommandWindows; the window list of the application holds them.
#pragma once

#include <QString>

#include "app/services/MenuHandlers.h"

class QWidget;

namespace vornic::app {

class CommandWindow {
public:
    virtual ~CommandWindow();

    // The QWidget that is this window.
    virtual QWidget* widget() = 0;
    // The window's title as the program knows it (without the edited mark).
    virtual QString Title() const = 0;
    // The window's enabling step, run on the menu bar's items while this
    // is the front window, after autoenable.
    virtual void EnableMenuItems() {}

    MenuHandlers& menuHandlers() { return handlers_; }
    const MenuHandlers& menuHandlers() const { return handlers_; }

protected:
    // Joins the application's window list (front); call once the widget
    // exists. The destructor leaves the list.
    void joinWindowList();

private:
    MenuHandlers handlers_;
};

}  // namespace vornic::app
