// LinePrintCursor: how far the printing of one line has got. A line is
// printed within a width, wrapped onto further rows or cut at the right
// edge; a line longer than a page is printed a page of rows at a time, and
// each call goes on from the piece and row where the last one stopped, so
// the line is laid out once however many pages it spans. It works on
// copies of the line's segments and leaves the line's own width caches
// alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/lines/TextSegment.h"
#include "editor/support/Color.h"

namespace vornic::editor {

class GapBuffer;
class Graphics;
class TextLine;
class TextPlaceholder;

class LinePrintCursor {
public:
    // Nothing is laid out yet; line and buffer must outlive the cursor and
    // stay unchanged while it is used.
    LinePrintCursor(TextLine& line, const GapBuffer& buffer, int64_t width, Color color, bool displayInvisible,
                    bool wrap, bool indentVisually);

    // Lays the line out on from where the last call stopped (its first row
    // on the first call) until it ends or reaches row stopRow, drawing rows
    // firstRow .. firstRow + rowCount - 1 with row firstRow on baseline y.
    // Rows start at x truncated; the first row at x itself. Every call of
    // one cursor takes the same x. Returns the rows the line is known to
    // take: all of them once Done(), else Row() + 1.
    int64_t Print(Graphics& g, double x, double y, int64_t firstRow, int64_t rowCount, int64_t stopRow = INT64_MAX);

    // The line is laid out to its end.
    bool Done() const { return done_; }
    // The row the next call goes on at.
    int64_t Row() const { return row_; }

private:
    // A copy of a segment being printed and the placeholder it stands for.
    struct Piece {
        TextSegment segment;
        const TextPlaceholder* placeholder;
    };

    // Sets the colour and styles the piece is drawn in.
    void setStyle(Graphics& g, const TextSegment& segment) const;
    // The text the piece is measured and drawn by.
    std::string textOf(const Piece& piece) const;
    // Measures the piece into its Width. A text longer than a row is
    // measured only as far as shows it overflows the row (room pixels
    // left) and is wider than a whole row: it is cut before it is drawn,
    // and measuring all of a long word at every row would take time in the
    // square of its length. Returns the text when it was read whole.
    std::optional<std::string> measure(Graphics& g, Piece& piece, double room) const;

    TextLine& line_;
    const GapBuffer& buffer_;
    const int64_t width_;
    const Color color_;
    const bool displayInvisible_;
    const bool wrap_;
    const bool indentVisually_;

    std::vector<Piece> pieces_;
    size_t next_ = 0;  // the piece being laid out
    // What is left of the piece being laid out after the cuts that made
    // it fit a row, the last cut first.
    std::vector<TextSegment> rests_;
    int64_t row_ = 0;    // the row being laid out, 0 for the line's first
    double offset_ = 0;  // where on that row the next piece goes, from the row's start
    bool started_ = false;
    bool done_ = false;
};

}  // namespace vornic::editor
