// One line's row of the gutter, the second half of the paint pass's line
// loop: the fold column, the number area (darker and bold on the caret
// line), the modified-line bar, the bookmark, the line's icon or its
// number, and the fold marker. A picture that is missing is not drawn.
#include <string>

#include "editor/control/CodeEditor.h"
#include "editor/support/EditorGlobals.h"
#include "editor/control/PaintPass.h"

namespace vornic::editor {

namespace {

// A picture's size: its own for a drawable picture (the markers), the
// target's reading for an icon the host made.
double widthOf(Graphics& g, const Picture& picture) {
    const auto* drawable = dynamic_cast<const DrawablePicture*>(&picture);
    return drawable ? static_cast<double>(drawable->Width()) : g.PictureWidth(picture);
}
double heightOf(Graphics& g, const Picture& picture) {
    const auto* drawable = dynamic_cast<const DrawablePicture*>(&picture);
    return drawable ? static_cast<double>(drawable->Height()) : g.PictureHeight(picture);
}

}  // namespace

void CodeEditor::paintLineGutter(PaintPass& p) {
    // Only when line numbers were shown as the pass began: a host that
    // switched them on meanwhile has no gutter graphics yet.
    if (!DisplayLineNumbers() || p.gutter == nullptr) return;
    Graphics& g = *p.gutter;
    const int64_t index = p.lineIndex;
    TextLine& line = *p.line;
    const double top = p.lineTop();
    const double rowHeight = TextHeight();
    const auto gutter = static_cast<double>(LineNumOffset());
    const auto fold = static_cast<double>(FoldingOffset());

    if (EnableLineFoldings()) {
        g.setForeColor(EditorGlobals::LighterColor(GutterBackgroundColor(), 10));
        g.FillRect(gutter - fold - 1, top, fold, rowHeight);
    }

    if (index == CaretLine()) {
        g.setForeColor(EditorGlobals::DarkerColor(GutterBackgroundColor(), 20));
        g.FillRect(0, top, gutter - 1 - fold, rowHeight);
        g.setBold(true);
    } else {
        g.setForeColor(GutterBackgroundColor());
        g.FillRect(0, top, gutter - 1 - fold, rowHeight);
    }

    if (DisplayDirtyLines() && line.isDirty) {
        g.setForeColor(DirtyLinesColor());
        g.FillRect(gutter - 2, top, 1, rowHeight);
    }

    if (BookmarkTable()->contains(index)) {
        IconHandle picture;
        if (Events.UseBookmarkIconForLine) picture = Events.UseBookmarkIconForLine(index);
        if (!picture) picture = BookmarkImage();
        if (picture) g.DrawPicture(*picture, 0, top + (p.fontHeight() - heightOf(g, *picture)) / 2);
    }

    if (const IconHandle& icon = line.icon()) {
        g.DrawPicture(*icon, static_cast<double>(p.gutterWidth) - widthOf(g, *icon) - 2 - fold,
                      top + (p.fontHeight() - heightOf(g, *icon)) / 2);
    } else {
        g.setForeColor(LineNumbersColor());
        g.setTextFont(LineNumbersTextFont());
        g.setTextSize(static_cast<double>(LineNumbersTextSize()));
        const std::string number = std::to_string(index + 1);
        // Right-aligned one pixel left of the number area's end, measured in
        // the number font with the bold state of this row.
        const double x = gutter - 2 - g.StringWidth(number) - fold;
        const double y = p.lineBottom - (rowHeight - g.TextAscent()) / 2;
        g.DrawString(number, x, y);
        g.setTextSize(static_cast<double>(TextSize()));
        g.setTextFont(TextFont());
    }

    if (EnableLineFoldings()) {
        DrawablePicturePtr marker;
        if (line.isBlockStart(nullptr))
            marker = line.folded ? BlockFoldedImage() : BlockStartImage();
        else if (line.isBlockEnd(nullptr))
            marker = BlockEndImage();
        if (marker) {
            g.DrawPicture(*marker, gutter - widthOf(g, *marker) - 2,
                          (p.lineBottom - rowHeight) + (rowHeight - heightOf(g, *marker)) / 2 + 1);
        }
    }

    g.setBold(false);
}

}  // namespace vornic::editor
