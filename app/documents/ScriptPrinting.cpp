// PrintScript. The painter covers the whole sheet (full-page mode) and is
// scaled to points, so the box is the printable area as the page settings
// report it and the editor's pixel sizes print as points.
#include "app/documents/ScriptPrinting.h"

#include <QPainter>
#include <QPrinter>
#include <stdexcept>

#include "app/documents/PageSetup.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/qt/QtGraphics.h"

namespace vornic::app {

namespace {
const editor::Color kPen = editor::Color::fromRGB(0xCC, 0xCC, 0xCC);
}

int64_t PrintScript(QPrinter& printer, const EditorPrinterFactory& factory, bool lineNumbers) {
    // The box comes from the settings' margins; then the painter is given
    // the whole sheet (in full-page mode the layout's paint rectangle is the
    // sheet), so the box is drawn where the settings put it.
    const QPageLayout layout = printer.pageLayout();
    const PrintableArea box = PrintableAreaOf(layout);
    const QSizeF paper = layout.fullRectPoints().size();
    printer.setFullPage(true);

    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("The printer could not be started.");
    const double scale = printer.resolution() / 72.0;
    painter.scale(scale, scale);
    editor::QtGraphics g(painter, paper.width(), paper.height());

    std::unique_ptr<editor::CodeEditorPrinter> pages = factory(g);
    g.setTextFont("Andale Mono");
    g.setForeColor(kPen);
    // PrintPages resumes each page where the last one stopped (a line's
    // rows that did not fit come first), so every page advances.
    const int64_t count = pages->PrintPages(
        static_cast<int64_t>(box.left), static_cast<int64_t>(box.top), static_cast<int64_t>(box.width),
        static_cast<int64_t>(box.height), true, lineNumbers, [&] {
            printer.newPage();
            g.setForeColor(kPen);
        });
    painter.end();
    return count;
}

}  // namespace vornic::app
