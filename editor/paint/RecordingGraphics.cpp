// The recording fake's measuring and logging.
#include "editor/paint/RecordingGraphics.h"

#include "base/Utf8.h"

namespace vornic::editor {

// Counts code points, not bytes: "né" is three bytes but two characters, so 20 px. Font, size and
// styles play no part. An empty text still counts as one call, with no characters.
double RecordingGraphics::StringWidth(std::string_view text) {
    ++measureCount;
    const int64_t length = static_cast<int64_t>(utf8::length(text));
    measuredCharacters += length;
    return kCharWidth * static_cast<double>(length);
}

// Snapshots the pen, colour, styles and font, so later setter calls leave logged entries alone.
// The initializer is positional: its values must follow the order of Call's fields. The four zeros
// stand for arcWidth, arcHeight, x2 and y2, which callers fill in afterwards where they apply.
RecordingGraphics::Call RecordingGraphics::make(Call::Kind kind, double x, double y, double w, double h) const {
    Call c{kind, {}, x, y, w, h, 0, 0, 0, 0, PenWidth(), PenHeight(), nullptr, ForeColor(), Bold(), Italic(),
           Underline(), TextFont(), TextSizeKey()};
    return c;
}

void RecordingGraphics::DrawString(std::string_view text, double x, double y) {
    Call c = make(Call::String, x, y, 0, 0);
    // The log needs its own copy, since the view's characters may be gone by the time a test reads
    // it.
    c.text = std::string(text);
    calls.push_back(std::move(c));
}

void RecordingGraphics::FillRect(double x, double y, double width, double height) {
    calls.push_back(make(Call::Rect, x, y, width, height));
}

void RecordingGraphics::FillRoundRect(double x, double y, double width, double height, double arcWidth,
                                      double arcHeight) {
    Call c = make(Call::FillRound, x, y, width, height);
    c.arcWidth = arcWidth;
    c.arcHeight = arcHeight;
    calls.push_back(std::move(c));
}

void RecordingGraphics::DrawRoundRect(double x, double y, double width, double height, double arcWidth,
                                      double arcHeight) {
    Call c = make(Call::OutlineRound, x, y, width, height);
    c.arcWidth = arcWidth;
    c.arcHeight = arcHeight;
    calls.push_back(std::move(c));
}

void RecordingGraphics::DrawLine(double x1, double y1, double x2, double y2) {
    Call c = make(Call::Line, x1, y1, 0, 0);
    c.x2 = x2;
    c.y2 = y2;
    calls.push_back(std::move(c));
}

void RecordingGraphics::DrawRect(double x, double y, double width, double height) {
    calls.push_back(make(Call::Frame, x, y, width, height));
}

void RecordingGraphics::DrawPictureStretched(const vornic::editor::Picture& picture, double x, double y,
                                             double width, double height) {
    Call c = make(Call::Stretched, x, y, width, height);
    // Only the address is kept, so the picture must outlive any use of this pointer.
    c.picture = &picture;
    calls.push_back(std::move(c));
}

// Logged only: later calls are recorded whole, even outside the rectangle.
void RecordingGraphics::SetClip(double x, double y, double width, double height) {
    calls.push_back(make(Call::Clip, x, y, width, height));
}

void RecordingGraphics::ClearClip() { calls.push_back(make(Call::Unclip, 0, 0, 0, 0)); }

void RecordingGraphics::DrawPicture(const vornic::editor::Picture& picture, double x, double y) {
    // The same 12 by 8 that PictureWidth and PictureHeight report; change them together.
    Call c = make(Call::Picture, x, y, 12, 8);
    c.picture = &picture;
    calls.push_back(std::move(c));
}

std::vector<std::string> RecordingGraphics::strings() const {
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (c.kind == Call::String) out.push_back(c.text);
    return out;
}

}  // namespace vornic::editor
