// QtGraphics: the editor's Graphics over a QPainter: the back buffer of the
// editor, an off-screen picture, or a printer's page at 72 units per inch.
// Font sizes are pixels; "Monaco" and "Andale Mono" (which Linux lacks)
// are drawn with DejaVu Sans Mono, "System" with the application's font.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <optional>

#include "editor/paint/Graphics.h"

class QPainter;

namespace vornic::editor {

class QtGraphics final : public Graphics {
public:
    // width and height: the logical size of what the painter draws on (a
    // back buffer's size divided by its device pixel ratio; a page's
    // printable size in its units).
    QtGraphics(QPainter& painter, double width, double height);

    double Width() const override { return mWidth; }
    double Height() const override { return mHeight; }
    double StringWidth(std::string_view text) override;
    double TextHeight() override;
    double TextAscent() override;

    void DrawString(std::string_view text, double x, double y) override;
    void FillRect(double x, double y, double width, double height) override;
    void FillRoundRect(double x, double y, double width, double height, double arcWidth, double arcHeight) override;
    void DrawRoundRect(double x, double y, double width, double height, double arcWidth, double arcHeight) override;
    void DrawLine(double x1, double y1, double x2, double y2) override;
    void DrawRect(double x, double y, double width, double height) override;
    void DrawPictureStretched(const Picture& picture, double x, double y, double width, double height) override;
    void SetClip(double x, double y, double width, double height) override;
    void ClearClip() override;
    void DrawPicture(const Picture& picture, double x, double y) override;
    double PictureWidth(const Picture& picture) const override;
    double PictureHeight(const Picture& picture) const override;
    Color HighlightColor() const override;

    // The font the current state stands for (for tests and the host).
    const QFont& currentFont();
    // The family drawn for a font name of the editor.
    static QString familyFor(const std::string& name);

private:
    struct FontKey {
        FontName name;
        int pixels;
        bool bold, italic, underline;
        bool operator==(const FontKey&) const = default;
    };
    const QFontMetricsF& metrics();

    QPainter& mPainter;
    double mWidth, mHeight;
    std::optional<FontKey> mKey;
    QFont mFont;
    std::optional<QFontMetricsF> mMetrics;
    int mClipDepth = 0;
};

}  // namespace vornic::editor
