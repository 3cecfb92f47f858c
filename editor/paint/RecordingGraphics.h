// RecordingGraphics: a Graphics for tests that draws nothing and records
// every drawing call with the state it was made in. Every character (code
// point) is 10 px wide in every font and style, the font is 12 px high with
// an ascent of 9, so a row (TextHeight) is 13 px: pixel rules can be
// checked exactly.
#pragma once

#include <string>
#include <vector>

#include "editor/paint/Graphics.h"

namespace vornic::editor {

class RecordingGraphics final : public Graphics {
public:
    static constexpr double kCharWidth = 10;
    static constexpr double kFontHeight = 12;
    static constexpr double kAscent = 9;

    struct Call {
        enum Kind { String, Rect, FillRound, OutlineRound, Picture, Clip, Unclip, Line, Frame, Stretched } kind;
        std::string text;  // String only
        double x = 0, y = 0, width = 0, height = 0, arcWidth = 0, arcHeight = 0;
        double x2 = 0, y2 = 0;  // Line: its end (x, y is its start)
        int penWidth = 1, penHeight = 1;
        const vornic::editor::Picture* picture = nullptr;  // Picture, Stretched
        Color color;
        bool bold = false, italic = false, underline = false;
        std::string font;
        int64_t size = 0;
    };

    RecordingGraphics(double width = 800, double height = 600) : mWidth(width), mHeight(height) {}

    double Width() const override { return mWidth; }
    double Height() const override { return mHeight; }
    double StringWidth(std::string_view text) override;
    double TextHeight() override { return kFontHeight + 1; }
    double TextAscent() override { return kAscent; }

    void DrawString(std::string_view text, double x, double y) override;
    void FillRect(double x, double y, double width, double height) override;
    void FillRoundRect(double x, double y, double width, double height, double arcWidth, double arcHeight) override;
    void DrawRoundRect(double x, double y, double width, double height, double arcWidth, double arcHeight) override;
    void DrawLine(double x1, double y1, double x2, double y2) override;
    void DrawRect(double x, double y, double width, double height) override;
    void DrawPictureStretched(const vornic::editor::Picture& picture, double x, double y, double width,
                              double height) override;
    void SetClip(double x, double y, double width, double height) override;
    void ClearClip() override;
    void DrawPicture(const vornic::editor::Picture& picture, double x, double y) override;
    // Pictures of the fake measure 12 by 8.
    double PictureWidth(const vornic::editor::Picture&) const override { return 12; }
    double PictureHeight(const vornic::editor::Picture&) const override { return 8; }
    Color HighlightColor() const override { return kHighlight; }
    static constexpr Color kHighlight = Color(0x3399FF);

    std::vector<Call> calls;
    // How many times StringWidth ran (a repaint of unchanged lines measures
    // nothing).
    int64_t measureCount = 0;
    // How many characters those calls were given: the work of measuring,
    // which grows with the text measured.
    int64_t measuredCharacters = 0;

    // The texts of the String calls, in order.
    std::vector<std::string> strings() const;

private:
    Call make(Call::Kind kind, double x, double y, double w, double h) const;
    double mWidth, mHeight;
};

}  // namespace vornic::editor
