// Graphics: the drawing context that painting, printing and measuring work
// through. Qt-free: the Qt version (editor/qt/QtGraphics) draws with a
// QPainter, the recording fake (RecordingGraphics) logs every call with
// fixed character widths so that pixel rules are checked exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/support/Color.h"
#include "editor/support/FontName.h"
#include "editor/support/TextLineAttributes.h"

namespace vornic::editor {

// The state (colour, styles, font) lives here; an implementation reads it
// when it measures or draws. Texts are UTF-8; positions and sizes are
// pixels (on paper, units of 1/72 inch). Strings are drawn at a baseline,
// never wrapped.
class Graphics {
public:
    virtual ~Graphics() = default;

    Color ForeColor() const { return mForeColor; }
    void setForeColor(Color c) { mForeColor = c; }
    bool Bold() const { return mBold; }
    void setBold(bool on) { mBold = on; }
    bool Italic() const { return mItalic; }
    void setItalic(bool on) { mItalic = on; }
    bool Underline() const { return mUnderline; }
    void setUnderline(bool on) { mUnderline = on; }
    const std::string& TextFont() const { return mTextFont.str(); }
    // The same name interned, for the width caches of segments.
    const FontName& TextFontName() const { return mTextFont; }
    void setTextFont(std::string_view name) { mTextFont = FontName(name); }
    // Pixels. Width caches key on the whole-number part (TextSizeKey).
    double TextSize() const { return mTextSize; }
    void setTextSize(double size) { mTextSize = size; }
    int64_t TextSizeKey() const { return static_cast<int64_t>(mTextSize); }
    // The pen of DrawLine and DrawRect, in whole pixels (1 by default).
    int PenWidth() const { return mPenWidth; }
    void setPenWidth(int width) { mPenWidth = width; }
    int PenHeight() const { return mPenHeight; }
    void setPenHeight(int height) { mPenHeight = height; }

    // The drawing area's logical size.
    virtual double Width() const = 0;
    virtual double Height() const = 0;

    // Measures in the current font and styles.
    virtual double StringWidth(std::string_view text) = 0;
    // One row of text: the font's height plus one pixel.
    virtual double TextHeight() = 0;
    // The font's own height, without the row's extra pixel: where a row's
    // text, gutter marks and pictures are placed from.
    double FontHeight() { return TextHeight() - 1; }
    virtual double TextAscent() = 0;

    // Draws text with its baseline at y, in the foreground colour.
    virtual void DrawString(std::string_view text, double x, double y) = 0;
    virtual void FillRect(double x, double y, double width, double height) = 0;
    // Rounded rectangles whose corner arcs are arcWidth wide, arcHeight high.
    virtual void FillRoundRect(double x, double y, double width, double height, double arcWidth,
                               double arcHeight) = 0;
    virtual void DrawRoundRect(double x, double y, double width, double height, double arcWidth,
                               double arcHeight) = 0;
    // A line in the foreground colour. The pen hangs right of and below the
    // path: a vertical line from (x, y1) with PenWidth 2 covers the columns
    // x and x + 1, ends included. A context that only measures may ignore
    // this and the next two.
    virtual void DrawLine(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/) {}
    // The outline of a rectangle, one pen inside its edges: a frame of
    // (0, 0, W, H) covers columns 0 and W - 1, rows 0 and H - 1.
    virtual void DrawRect(double /*x*/, double /*y*/, double /*width*/, double /*height*/) {}
    // The whole of a picture stretched into the rectangle.
    virtual void DrawPictureStretched(const Picture& /*picture*/, double /*x*/, double /*y*/, double /*width*/,
                                      double /*height*/) {}
    // Drawing is limited to the rectangle until ClearClip.
    virtual void SetClip(double x, double y, double width, double height) = 0;
    virtual void ClearClip() = 0;
    // A picture at its natural size with its top left corner at (x, y);
    // the size of a picture that this context cannot draw is 0 by 0.
    virtual void DrawPicture(const Picture& picture, double x, double y) = 0;
    virtual double PictureWidth(const Picture& picture) const = 0;
    virtual double PictureHeight(const Picture& picture) const = 0;

    // The system's highlight colour (invisible-character glyphs are a
    // darker shade of it).
    virtual Color HighlightColor() const = 0;

private:
    Color mForeColor;
    bool mBold = false;
    bool mItalic = false;
    bool mUnderline = false;
    FontName mTextFont = "System";
    double mTextSize = 12;
    int mPenWidth = 1;
    int mPenHeight = 1;
};

}  // namespace vornic::editor
