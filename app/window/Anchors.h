// Anchors: keeps child controls at fixed distances to the edges of their
// parent, the way the document window's controls are anchored: an edge
// anchored on both sides of an axis stretches the control, one anchored
// on the far side only moves it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace vornic::app {

enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

class Anchors {
public:
    // Records control's distances to the edges of a parent of parentSize.
    void add(QWidget* control, int edges, QSize parentSize);
    // Records them again from the control's current geometry (after the
    // splitter moved it).
    void update(QWidget* control, QSize parentSize);
    // Places every control for the new parent size.
    void apply(QSize parentSize);

private:
    struct Entry {
        QPointer<QWidget> control;
        int edges;
        int left, top, right, bottom;  // distances to the parent's edges
        int width, height;
    };
    std::vector<Entry> entries_;
};

}  // namespace vornic::app
