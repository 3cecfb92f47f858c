// SplitterHandle: the "|||" label between the editor's scroll bars that
// moves the border between the editor and the result view. It only turns
// mouse events into calls on its window (Label1_* handlers).
#pragma once

#include <QLabel>
#include <functional>

namespace vornic::app {

class SplitterHandle final : public QLabel {
public:
    explicit SplitterHandle(QWidget* parent);

    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;
    std::function<bool(int x, int y)> MouseDown;
    std::function<void(int x, int y)> MouseDrag;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool dragging_ = false;
};

}  // namespace vornic::app
