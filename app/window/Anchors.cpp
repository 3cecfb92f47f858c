// Edge anchoring of the document window's controls.
#include "app/window/Anchors.h"

namespace vornic::app {

// The entry starts with zero distances and update fills them in, so the control must already have
// its geometry within parentSize.
void Anchors::add(QWidget* control, int edges, QSize parentSize) {
    entries_.push_back({control, edges, 0, 0, 0, 0, 0, 0});
    update(control, parentSize);
}

void Anchors::update(QWidget* control, QSize parentSize) {
    for (Entry& e : entries_) {
        if (e.control != control) continue;
        QRect g = control->geometry();
        e.left = g.x();
        e.top = g.y();
        // The result view at x 378, 800 wide in a parent of 1179, gets right = 1.
        e.right = parentSize.width() - (g.x() + g.width());
        e.bottom = parentSize.height() - (g.y() + g.height());
        e.width = g.width();
        e.height = g.height();
    }
}

// Works from the recorded distances and never rewrites them, so a control squeezed to nothing
// regains its size when the parent grows.
void Anchors::apply(QSize parentSize) {
    for (const Entry& e : entries_) {
        // The QPointer turns null once its widget is destroyed; the entry stays and is skipped.
        if (!e.control) continue;
        int x = e.left, w = e.width, y = e.top, h = e.height;
        if ((e.edges & AnchorLeft) && (e.edges & AnchorRight)) {
            w = parentSize.width() - e.left - e.right;
        } else if (e.edges & AnchorRight) {
            x = parentSize.width() - e.right - e.width;
        }
        if ((e.edges & AnchorTop) && (e.edges & AnchorBottom)) {
            h = parentSize.height() - e.top - e.bottom;
        } else if (e.edges & AnchorBottom) {
            y = parentSize.height() - e.bottom - e.height;
        }
        // A parent smaller than the two distances together would give a negative size.
        e.control->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
    }
}

}  // namespace vornic::app
