// The document window's layout: the controls at their pixel places, the
// edges they keep when the window is resized, the splitter drag (kept
// inside the window), the size limits.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "../services/AppTestSupport.h"
#include "app/window/DemoWindow.h"
#include "app/window/SplitterHandle.h"

namespace vornic::app::testing {
namespace {

struct Place {
    const char* name;
    QRect at;
};

void expectPlaces(DemoWindow& w, const std::vector<Place>& places) {
    for (const Place& p : places) {
        auto* control = w.content()->findChild<QWidget*>(p.name);
        ASSERT_NE(control, nullptr) << p.name;
        EXPECT_EQ(control->geometry(), p.at) << p.name;
    }
}

// The content area keeps exactly the size asked for (the menu bar is
// outside it).
void resizeContent(DemoWindow& w, int width, int height) {
    w.resize(width, height + (w.height() - w.content()->height()));
    spin();
}

TEST(DemoWindowLayout, ControlsSitAtTheirPlacesAndFollowTheirEdges) {
    auto* w = new DemoWindow();
    w->show();
    spin();
    EXPECT_EQ(w->content()->size(), QSize(1179, 592));
    expectPlaces(*w, {{"verticalSB", {360, 0, 16, 560}},
                      {"horizontalSB", {0, 560, 360, 16}},
                      {"Notebook", {378, 0, 800, 576}},
                      {"fieldInfo", {0, 576, 360, 16}},
                      {"ProgressBar1", {73, 573, 100, 20}},
                      {"TestField", {0, 0, 360, 560}},
                      {"Label1", {360, 560, 16, 16}},
                      {"ProgressBar2", {183, 573, 100, 20}}});
    EXPECT_FALSE(w->ProgressBar1()->isVisible());
    EXPECT_FALSE(w->ProgressBar2()->isVisible());
    EXPECT_EQ(w->Label1()->text(), "|||");
    // 100 wider and taller: heights and the view follow, the bottom row
    // keeps its distance to the bottom, no left-column width changes.
    resizeContent(*w, 1279, 692);
    expectPlaces(*w, {{"verticalSB", {360, 0, 16, 660}},
                      {"horizontalSB", {0, 660, 360, 16}},
                      {"Notebook", {378, 0, 900, 676}},
                      {"fieldInfo", {0, 676, 360, 16}},
                      {"ProgressBar1", {73, 673, 100, 20}},
                      {"TestField", {0, 0, 360, 660}},
                      {"Label1", {360, 660, 16, 16}},
                      {"ProgressBar2", {183, 673, 100, 20}}});
    // It cannot get smaller than 500 by 560.
    resizeContent(*w, 300, 300);
    EXPECT_EQ(w->content()->size(), QSize(500, 560));
    closeAllWindows();
}

void drag(SplitterHandle* handle, int fromX, int toX) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(fromX, 8), handle->mapToGlobal(QPointF(fromX, 8)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    if (toX != fromX) {
        QMouseEvent move(QEvent::MouseMove, QPointF(toX, 8), handle->mapToGlobal(QPointF(toX, 8)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(toX, 8), handle->mapToGlobal(QPointF(toX, 8)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

TEST(DemoWindowLayout, SplitterDragMovesTheBorderAndStaysInsideTheWindow) {
    auto* w = new DemoWindow();
    w->show();
    spin();
    // A press without a move changes nothing.
    drag(w->Label1(), 0, 0);
    expectPlaces(*w, {{"TestField", {0, 0, 360, 560}}, {"Notebook", {378, 0, 800, 576}}});
    drag(w->Label1(), 0, 100);  // 100 pixels right
    expectPlaces(*w, {{"Label1", {460, 560, 16, 16}},
                      {"TestField", {0, 0, 460, 560}},
                      {"horizontalSB", {0, 560, 460, 16}},
                      {"verticalSB", {460, 0, 16, 560}},
                      {"Notebook", {476, 0, 703, 576}},
                      {"fieldInfo", {0, 576, 360, 16}},
                      {"ProgressBar1", {73, 573, 100, 20}},
                      {"ProgressBar2", {183, 573, 100, 20}}});
    // Resizing after a drag keeps the view on the right edge and the left
    // column's widths.
    resizeContent(*w, 1279, 592);
    expectPlaces(*w, {{"TestField", {0, 0, 460, 560}}, {"Notebook", {476, 0, 803, 576}}});
    // Far past either edge the handle stops at the window's edges.
    drag(w->Label1(), 0, 5000);
    expectPlaces(*w, {{"Label1", {1263, 560, 16, 16}}, {"TestField", {0, 0, 1263, 560}}, {"Notebook", {1279, 0, 0, 576}}});
    drag(w->Label1(), 0, -5000);
    expectPlaces(*w, {{"Label1", {0, 560, 16, 16}}, {"TestField", {0, 0, 0, 560}}, {"Notebook", {16, 0, 1263, 576}}});
    closeAllWindows();
}

TEST(DemoWindowLayout, HandleStopsTheFocusTimerWhileThePointerRestsOnIt) {
    auto* w = new DemoWindow();
    EXPECT_TRUE(w->keepFocusInTextfieldTimer()->isActive());
    EXPECT_EQ(w->keepFocusInTextfieldTimer()->interval(), 500);
    EXPECT_FALSE(w->Redrawtimer()->isActive());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w->Label1(), &enter);
    EXPECT_FALSE(w->keepFocusInTextfieldTimer()->isActive());
    EXPECT_EQ(w->Label1()->cursor().shape(), Qt::SplitHCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w->Label1(), &leave);
    EXPECT_TRUE(w->keepFocusInTextfieldTimer()->isActive());
    closeAllWindows();
}

}  // namespace
}  // namespace vornic::app::testing
