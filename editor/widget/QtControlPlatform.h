// QtControlPlatform: the control's platform side over the QWidget that
// hosts it: opening's settings become widget attributes, the selection
// colour comes from the application's palette, the page width from a
// QPageLayout of the locale's default page (computed once, never by asking
// a printer), ticks from the steady clock (or a clock a test sets), the
// alert from QApplication.
// Made while no picture factory is installed, it installs the Qt pictures
// (installQtPictures), so a control on screen can measure.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "editor/control/ControlSeams.h"

namespace vornic::editor {

class QtControlPlatform final : public ControlPlatform {
public:
    explicit QtControlPlatform(QWidget* widget);

    void setEraseBackground(bool on) override;
    void setDoubleBuffer(bool on) override;
    void setMouseCursor(MouseCursor cursor) override;
    void setAcceptFocus(bool on) override;
    void setAcceptTabs(bool on) override;
    void acceptTextDrop() override;
    void acceptRawDataDrop(std::string_view type) override;
    Color systemHighlightColor() const override;
    int64_t defaultPageWidth() override;
    int64_t ticks() const override;
    void beep() override;
    void screenPosition(double& x, double& y) const override;

    // Whether the control keeps the Tab key, and the raw drop types it
    // takes besides text (the widget's event handling reads them).
    bool acceptsTabs() const { return mAcceptTabs; }
    bool acceptsText() const { return mAcceptText; }
    const QStringList& rawDropTypes() const { return mRawTypes; }

    // The default page's printable width at 72 units per inch.
    static int64_t defaultPagePrintableWidth();

    // Puts a clock in place of the steady clock, in ticks (tests move time
    // by hand); an empty one gives the steady clock back.
    void setTicksForTests(std::function<int64_t()> ticks) { mTicks = std::move(ticks); }

private:
    QPointer<QWidget> mWidget;
    bool mAcceptTabs = false;
    bool mAcceptText = false;
    QStringList mRawTypes;
    std::function<int64_t()> mTicks;
};

}  // namespace vornic::editor
