// The info bar's drawing, its type icons and its click test. Texts are
// measured in the bar's own graphics, so the layout follows whatever font
// stands in for "Monaco"; nothing is clipped, and only a notice too long for
// the bar is shortened.
#include "editor/widget/InfoBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "base/Utf8.h"
#include "editor/qt/QtGraphics.h"
#include "editor/qt/QtPicture.h"

namespace vornic::editor {

namespace {

// The bar's one text style.
constexpr const char* kFont = "Monaco";
constexpr double kFontSize = 10;
const Color kTextColor(0x444444);

// The icon's fill by symbol type; types compare case-sensitively, like
// every other system text.
Color symbolColor(const std::string& type) {
    if (type == "class") return Color(0x9393C0);
    if (type == "method") return Color(0x82A3D5);
    return Color(0x888888);
}

// text as it fits in width: whole, or shortened to what fits with "…" after
// it: its longest start of whole words, or of whole code points when not
// even its first word fits (the ellipsis alone at the least).
std::string fitted(Graphics& g, const std::string& text, double width) {
    if (g.StringWidth(text) <= width) return text;
    const std::u32string wide = utf8::toUtf32(text);
    const std::string ellipsis = "\xE2\x80\xA6";  // …
    // Starts of so many code points: one that fits with the ellipsis, one
    // that does not.
    size_t fits = 0;
    size_t tooMany = wide.size();
    while (tooMany - fits > 1) {
        const size_t middle = fits + (tooMany - fits) / 2;
        if (g.StringWidth(utf8::fromUtf32(wide.substr(0, middle)) + ellipsis) <= width) {
            fits = middle;
        } else {
            tooMany = middle;
        }
    }
    // A word cut short reads as another word; the blanks before the
    // ellipsis go too.
    size_t end = fits;
    if (wide[end] != U' ') {
        const size_t blank = wide.find_last_of(U' ', end);
        if (blank != std::u32string::npos) end = blank;
    }
    while (end > 0 && wide[end - 1] == U' ') --end;
    if (end == 0) end = fits;
    return utf8::fromUtf32(wide.substr(0, end)) + ellipsis;
}

// The first character of text (a whole code point), empty for none.
std::string firstCharacter(const std::string& text) {
    if (text.empty()) return {};
    const std::u32string wide = utf8::toUtf32(text);
    return utf8::fromUtf32(wide.substr(0, 1));
}

}  // namespace

EditorInfoBar::EditorInfoBar(QWidget* parent) : QWidget(parent) {
    // A repaint request erases the background first; the bar paints only
    // its texts and icon over it.
    setAutoFillBackground(true);
}

void EditorInfoBar::setCurrentSymbol(std::optional<DocumentSymbol> symbol) {
    mCurrentsymbol = std::move(symbol);
    update();
}

void EditorInfoBar::setTextSelectionInfo(std::string text) {
    mTextselectioninfo = std::move(text);
    update();
}

void EditorInfoBar::setNotice(std::string text) {
    mNotice = std::move(text);
    setToolTip(QString::fromStdString(mNotice));
    update();
}

void EditorInfoBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtGraphics g(painter, width(), height());
    repaint(g);
}

void EditorInfoBar::repaint(Graphics& g) {
    g.setTextFont(kFont);
    g.setTextSize(kFontSize);
    g.setBold(false);
    g.setItalic(false);
    g.setUnderline(false);
    g.setForeColor(kTextColor);
    // Every text sits on one baseline, centred in the bar's height.
    const double baseline = (g.TextAscent() + g.Height()) / 2 - 1;

    // The areas are measured with or without a notice over them, so the
    // click test stays the same.
    const bool noticed = !mNotice.empty();
    if (!noticed) g.DrawString(mTextselectioninfo, 5, baseline);
    SelectionInfoWidth = static_cast<int64_t>(g.StringWidth(mTextselectioninfo) + 10);
    const std::string text = Text();
    SymbolsWidth = static_cast<int64_t>(g.StringWidth(text) + 10);

    if (mCurrentsymbol) {
        const QImage image = ImageForSymbol(mCurrentsymbol->Type);
        SymbolsWidth += image.width() + 2;
        if (!noticed) {
            const QtPicture icon(QPixmap::fromImage(image));
            // On whole pixels, so the square keeps its flat colour.
            const auto top = static_cast<int64_t>((g.Height() - image.height()) / 2);
            g.DrawPicture(icon, static_cast<double>(SelectionInfoWidth + 5), static_cast<double>(top));
            g.DrawString(text, static_cast<double>(SelectionInfoWidth + 5 + image.width() + 4), baseline);
        }
    } else if (!noticed) {
        g.DrawString(text, static_cast<double>(SelectionInfoWidth + 5), baseline);
    }

    const std::string duration = std::to_string(lastduration) + " ms";
    const double durationLeft = g.Width() - g.StringWidth(duration) - 2;
    g.DrawString(duration, durationLeft, baseline);
    // The notice starts where the selection text does and keeps the gap
    // that follows a selection text from the duration.
    if (noticed) g.DrawString(fitted(g, mNotice, durationLeft - 5 - 10), 5, baseline);
}

QImage EditorInfoBar::ImageForSymbol(const std::string& type) {
    // ARGB keeps the fill colours exact (a 16-bit picture would shift them).
    QImage image(11, 11, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QtGraphics g(painter, image.width(), image.height());
        g.setForeColor(symbolColor(type));
        g.FillRect(0, 0, image.width(), image.height());
        g.setForeColor(Color(0xFFFFFF));
        g.setTextFont("arial");
        g.setTextSize(10);
        const std::string letter = firstCharacter(type);
        if (!letter.empty()) {
            g.DrawString(letter, (image.width() - g.StringWidth(letter)) / 2,
                         (g.TextAscent() + image.height()) / 2 - 1);
        }
    }
    return image;
}

void EditorInfoBar::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (handleMouseDown(at.x(), at.y())) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool EditorInfoBar::handleMouseDown(int64_t x, int64_t) {
    if (SelectionInfoWidth <= x && x <= SelectionInfoWidth + SymbolsWidth) return showSymbolMenu();
    return false;
}

}  // namespace vornic::editor
