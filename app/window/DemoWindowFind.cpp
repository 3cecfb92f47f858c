// The Edit > Find commands of the window: they act on the focused editor
// through the find window's class-wide operations, open or not.
#include "app/find/FindWindow.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"

namespace vornic::app {

bool DemoWindow::_FindFind_Action() {
    FindWindow& w = FindWindow::instance();
    w.show();
    w.raise();
    w.activateWindow();
    // In front for the menus at once, not only once the system activates it.
    MenuDispatch::instance().bringToFront(&w);
    return true;
}

bool DemoWindow::_FindFindNext_Action() {
    FindWindow::findNext();
    return true;
}

bool DemoWindow::_FindReplace_Action() {
    FindWindow::replace();
    return true;
}

bool DemoWindow::_FindReplaceFindNext_Action() {
    FindWindow::replaceAndFind();
    return true;
}

}  // namespace vornic::app
