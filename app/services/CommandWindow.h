// CommandWindow: what the menu dispatch needs of a window: its handler
// table, its enabling step, its title and file. The document window and the
// find window are CommandWindows; the window list of the application holds
// them, and tells apart those that bear one title (WindowNames).
#pragma once

#include <QString>
#include <filesystem>
#include <optional>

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
    // The file the window holds; none for an untitled window and for a
    // window that holds no document.
    virtual std::optional<std::filesystem::path> DocumentFile() const { return std::nullopt; }
    // The window's enabling step, run on the menu bar's items while this
    // is the front window, after autoenable.
    virtual void EnableMenuItems() {}

    // What tells the window apart from the others of its title ("work" for
    // "report.vnx — work"), empty while its title is unique; the window
    // list sets it whenever a window opens, closes or changes its title.
    const QString& Distinction() const { return distinction_; }
    void setDistinction(const QString& distinction);

    MenuHandlers& menuHandlers() { return handlers_; }
    const MenuHandlers& menuHandlers() const { return handlers_; }

protected:
    // Joins the application's window list (front); call once the widget
    // exists. The destructor leaves the list.
    void joinWindowList();
    // Shows a new Distinction() (in the window's title).
    virtual void distinctionChanged() {}

private:
    MenuHandlers handlers_;
    QString distinction_;
};

}  // namespace vornic::app
