// One line's row of the text area, the first half of the paint pass's line
// loop: the row background (the host may colour it), the highlighted
// ranges, word backgrounds and selection in four shapes, the host's
// painting below and above the text, the text, the closing line of a
// folded block after the trail picture, and the inline autocomplete
// suggestion on the caret line.
#include <vector>

#include "editor/control/CodeEditor.h"
#include "editor/control/PaintPass.h"
#include "editor/lines/LineManager.h"
#include "editor/support/CharSelectionManager.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

namespace {

// Clears a line's italic flag however the painting of it ends.
struct ItalicFor {
    explicit ItalicFor(TextLine& l) : line(l) { line.Italic = true; }
    ~ItalicFor() { line.Italic = false; }
    TextLine& line;
};

}  // namespace

void CodeEditor::paintLineText(PaintPass& p) {
    Graphics& g = p.g;
    const int64_t index = p.lineIndex;
    TextLine& line = *p.line;
    const double rowHeight = TextHeight();
    const auto gutter = static_cast<double>(LineNumOffset());

    // Row background: the host's colour when it says so, else BackColor
    // (whatever it wrote into the colour).
    Color colour = BackColor();
    bool handled = false;
    if (Events.UseBackgroundColorForLine) handled = Events.UseBackgroundColorForLine(index, colour);
    if (!handled) colour = BackColor();
    g.setForeColor(colour);
    g.FillRect(gutter, p.lineTop(), g.Width() - gutter, rowHeight);

    // Ranges, later ones over earlier ones: the highlighted ranges of this
    // line (an index, not a walk of all ranges), the word backgrounds, the
    // selection.
    std::vector<CharSelectionPtr> ranges = HighlightedRanges()->SelectionsForLine(index);
    line.AppendHighlightedWords(ranges, index);
    ranges.push_back(p.selection);
    for (const CharSelectionPtr& range : ranges) {
        if (!range || !range->IsLineIndexInRange(index)) continue;
        paintRange(p, *range);
    }

    const auto belowAbove = [&](const auto& event) {
        if (!event) return;
        event(index, g, LineNumOffset(), static_cast<int64_t>(p.lineTop()),
              static_cast<int64_t>(g.Width() - gutter - 1), static_cast<int64_t>(TextHeight()));
    };
    belowAbove(Events.PaintBelowLine);
    line.Paint(*TextStorage(), g, p.textX, p.baseline(), TextColor(), DisplayInvisibleCharacters(), SelStart(),
               SelLength(), true, IndentVisually());
    belowAbove(Events.PaintAboveLine);

    // A folded block: its closing line follows the trail picture, in
    // italics, without invisibles and without its leading white space.
    if (line.folded) {
        const int64_t endIndex = lines()->nextBlockEndLine(index, false);
        if (const TextLinePtr endLine = lines()->getLine(endIndex)) {
            const IconHandle& trail = EditorGlobals::BlockFoldedTrailImage();
            const double trailWidth = trail ? g.PictureWidth(*trail) : 0;  // none installed: no room
            const double x = p.textX + static_cast<double>(line.TotalWidth()) + trailWidth + 6;
            ItalicFor italic(*endLine);
            endLine->Paint(*TextStorage(), g, x, p.baseline(), TextColor(), false, SelStart(), SelLength(), false,
                           IndentVisually());
        }
    }

    // The rest of an autocomplete suggestion after the caret, in grey.
    if (SelLength() == 0 && index == CaretLine() && !trailingSuggestion.empty()) {
        g.setForeColor(Color(0xAAAAAA));
        g.DrawString(trailingSuggestion, AutocompleteSuggestionInsertionX, p.baseline());
    }
}

void CodeEditor::paintRange(PaintPass& p, const CharSelection& range) {
    Graphics& g = p.g;
    const int64_t index = p.lineIndex;
    const double top = p.lineTop();
    const double rowHeight = TextHeight();
    const auto gutter = static_cast<double>(LineNumOffset());
    const bool dimmed = !hasFocus && range.LosesFocus;
    g.setForeColor(dimmed ? EditorGlobals::DarkerColor(BackColor(), 30) : range.SelectionColor);
    const auto xAt = [&](int64_t offset) {
        double x = 0, y = 0;
        XYAtCharPos(offset, index, x, y);
        return x;
    };
    if (range.StartLine < index && index < range.EndLine) {
        // A middle row: its width is the target's less the line's indent,
        // rounded or not.
        g.FillRect(gutter, top, g.Width() - static_cast<double>(p.line->VisualIndent(IndentVisually())), rowHeight);
    } else if (index == range.StartLine && range.EndLine != range.StartLine) {
        const double xs = xAt(range.Offset());
        if (range.Rounded)
            g.FillRoundRect(xs, top, g.Width() - xs + 10, rowHeight, 8, 8);
        else
            g.FillRect(xs, top, g.Width() - xs, rowHeight);
    } else if (index == range.EndLine && range.EndLine != range.StartLine) {
        const double xe = xAt(range.Offset() + range.Length());
        if (range.Rounded)
            g.FillRoundRect(gutter - 10, top, xe - gutter + 10, rowHeight, 8, 8);
        else
            g.FillRect(gutter, top, xe - gutter, rowHeight);
    } else {
        const double xs = xAt(range.Offset());
        const double xe = xAt(range.Offset() + range.Length());
        if (range.Rounded)
            g.FillRoundRect(xs, top, xe - xs, rowHeight, 8, 8);
        else
            g.FillRect(xs, top, xe - xs, rowHeight);
    }
}

}  // namespace vornic::editor
