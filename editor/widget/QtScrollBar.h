// QtScrollBar: the control's ScrollBar over a QScrollBar that the host
// owns. A negative maximum (the vertical range with folding on) becomes 0
// here, since QScrollBar would lower its minimum with it. Setting a value
// makes the bar report the change synchronously; the host's handler writes
// it back into the control, which sees no change and stops there.
#pragma once

#include <QPointer>
#include <QScrollBar>

#include "editor/control/ControlSeams.h"

namespace vornic::editor {

class QtScrollBar final : public ScrollBar {
public:
    explicit QtScrollBar(QScrollBar* bar);

    void setValue(int64_t value) override;
    void setMaximum(int64_t maximum) override;
    void setPageStep(int64_t step) override;
    void setLineStep(int64_t step) override;
    void setEnabled(bool enabled) override;

    QScrollBar* bar() const { return mBar; }

private:
    QPointer<QScrollBar> mBar;  // gone with its widget: then nothing is set
};

}  // namespace vornic::editor
