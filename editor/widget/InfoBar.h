// EditorInfoBar: the thin status strip under the editor. From left to
// right: the selection text the host supplies, a small square icon for the
// type of the declaration around the caret, and the duration of the last
// run ("… ms") flush right. A notice from the host (a run that waits) takes
// the place of the selection text and the icon while it is set. The host
// drives it entirely; it draws through the editor's Graphics (QtGraphics),
// in pixel font sizes.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/highlight/SymbolsDefinition.h"

namespace vornic::editor {

class Graphics;

class EditorInfoBar : public QWidget {
public:
    explicit EditorInfoBar(QWidget* parent = nullptr);

    // The declaration whose type icon is shown; none leaves the icon out.
    // Setting it asks for a repaint of the whole bar.
    const std::optional<DocumentSymbol>& currentSymbol() const { return mCurrentsymbol; }
    void setCurrentSymbol(std::optional<DocumentSymbol> symbol);

    // The selection text at the left ("1:0" on a new bar); setting it asks
    // for a repaint.
    const std::string& TextSelectionInfo() const { return mTextselectioninfo; }
    void setTextSelectionInfo(std::string text);

    // The text drawn after the icon: always empty.
    std::string Text() const { return {}; }

    // A notice, empty for none ("" on a new bar). It is drawn from the left
    // edge up to the duration, shortened with "…" when the bar is too
    // narrow for it; the whole text is the bar's tooltip. Setting it asks
    // for a repaint.
    const std::string& notice() const { return mNotice; }
    void setNotice(std::string text);

    // The last run's duration in milliseconds. Setting it asks for no
    // repaint: the host refreshes the bar itself.
    int64_t lastduration = 0;

    // Declared for the host; the bar raises neither.
    std::function<std::vector<DocumentSymbol>()> GetSymbols;
    std::function<void(const DocumentSymbol&)> SymbolSelected;

    // The widths the last paint measured: the selection-text area (where
    // the symbol area begins) and the symbol area. 0 before the first paint.
    int64_t selectionInfoWidth() const { return SelectionInfoWidth; }
    int64_t symbolsWidth() const { return SymbolsWidth; }

    // Draws the whole bar on g, whose size is the bar's.
    void repaint(Graphics& g);
    // The 11 x 11 icon of a symbol type: a square in the type's colour
    // with the type's first letter in white, made anew on every call.
    static QImage ImageForSymbol(const std::string& type);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // The click test: a press inside the symbol area (both ends included)
    // is taken; the y coordinate does not count.
    bool handleMouseDown(int64_t x, int64_t y);
    // Takes the click and does nothing else.
    bool showSymbolMenu() { return true; }

private:
    std::optional<DocumentSymbol> mCurrentsymbol;
    std::string mTextselectioninfo = "1:0";
    std::string mNotice;
    int64_t SelectionInfoWidth = 0;
    int64_t SymbolsWidth = 0;
};

}  // namespace vornic::editor
