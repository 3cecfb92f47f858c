// Lines drawn through the Qt graphics: a placeholder box on an offscreen
// picture, probed where its fill is flat; and the whole text printed to PDF
// at 72 units per inch, read back with pdftotext.
#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "../base/HangCeiling.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/TextPlaceholder.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/qt/QtGraphics.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {
namespace {

// Paints and prints editor text through QtGraphics and checks the result, as pixels in one test
// and as extracted text in the other. Both build a document from a string: the buffer takes the
// text first, then the line manager on that buffer is given its length. The painting test
// highlights the line before drawing it, because the box colour is read from the placeholder that
// highlighting finds. The printing test ends its painter before another program reads the PDF.
struct Doc {
    explicit Doc(std::string_view text) {
        buffer->setText(text);
        lines = std::make_shared<LineManager>(buffer, 4);
        lines->setText(buffer->Length());
    }
    std::shared_ptr<GapBuffer> buffer = std::make_shared<GapBuffer>();
    std::shared_ptr<LineManager> lines;
};

QRgb rgb(Color c) { return qRgb(c.red(), c.green(), c.blue()); }

TEST(LineDrawingQtTest, PlaceholderBoxesShowTheirColourAndDarkenWhenSelected) {
    HighlightDefinition def;
    ASSERT_TRUE(def.LoadFromXml(R"(<highlightDefinition version="1.4">
        <placeholders highlightColor="#000000">&lt;#(\w*)#&gt;</placeholders>
        <contexts defaultColor="#000000"></contexts></highlightDefinition>)"));
    Doc doc("<#name#>");
    TextLine& line = *doc.lines->getLine(0);
    line.Highlight(&def, *doc.buffer, nullptr, Color());
    ASSERT_EQ(line.placeholders.size(), 1u);
    const Color box = line.placeholders[0]->placeholderBackgroundColor;
    for (bool selected : {false, true}) {
        QImage image(200, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block destroys the graphics and then the painter, so drawing has ended
            // before the image's pixels are read.
            QPainter painter(&image);
            QtGraphics g(painter, 200, 40);
            g.setTextFont("Monaco");
            g.setTextSize(16);
            // Selecting from 0 to 8 covers the whole eight-character placeholder; 0 to 0 selects
            // nothing.
            line.Paint(*doc.buffer, g, 10, 25, Color(), false, 0, selected ? 8 : 0, true, false);
        }
        // The two blanks before the label: flat box colour.
        const QRgb probe = image.pixel(10 + 8, 20) | 0xFF000000u;
        EXPECT_EQ(probe, rgb(EditorGlobals::DarkerColor(box, selected ? 50 : 0))) << selected;
        EXPECT_EQ(image.pixel(5, 20) | 0xFF000000u, qRgb(255, 255, 255)) << "nothing left of the box";
    }
}

TEST(LineDrawingQtTest, PrintingToPdfPutsEveryLineOnItsPage) {
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath("text.pdf");
    std::string text;
    for (int i = 1; i <= 70; ++i) text += "row" + std::to_string(i) + " select x\n";
    text += std::string(300, 'w');  // one line that wraps over several rows
    Doc doc(text);

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // At 72 dots per inch one device unit is one point, so the page size taken in points below
    // also serves as the drawing size. A4 is 595 by 842 points, and margins of 36 leave about 523
    // by 770.
    printer.setResolution(72);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                                      QPageLayout::Point));
    const QRectF page = printer.pageLayout().paintRect(QPageLayout::Point);
    int64_t pages = 0;
    {
        // Leaving this block ends the painter, which completes the PDF; pdftotext must not read
        // the file sooner.
        QPainter painter(&printer);
        QtGraphics g(painter, page.width(), page.height());
        g.setTextFont("Andale Mono");
        g.setTextSize(10);
        CodeEditorPrinter print(&g, *doc.buffer, *doc.lines, Color(), false, false);
        pages = print.PrintPages(0, 0, static_cast<int64_t>(page.width()), static_cast<int64_t>(page.height()), true,
                                 true, [&] { printer.newPage(); });
    }
    EXPECT_GE(pages, 2);
    QProcess run;
    run.start(pdftotext, {"-layout", file, "-"});
    ASSERT_TRUE(run.waitForFinished(testsupport::kHangCeilingMs));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    if (qEnvironmentVariableIsSet("DUMP_PDF_TEXT")) fprintf(stderr, "%s", out.toUtf8().constData());
    // pdftotext ends a page with a form feed, so the empty piece after the last one has to be
    // skipped for the count to match.
    const QStringList pageTexts = out.split('\f', Qt::SkipEmptyParts);
    EXPECT_EQ(pageTexts.size(), pages);
    for (int i = 1; i <= 70; ++i) {
        const QString row = QStringLiteral("row%1 select x").arg(i);
        // The blank after the number keeps row1 from matching inside row10, so a count of 1 means
        // the row was neither lost nor repeated.
        EXPECT_EQ(out.count(row), 1) << row.toStdString();
        // arg fills both marks: for 7 the pattern wants a 7, blanks, then row7. The leading group
        // keeps the end of 17 from passing for 7.
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("(^|\\s)%1\\s+row%1 ").arg(i))))
            << "the number stands before its line " << i;
    }
    // Counting only w ignores the breaks that wrapping adds: 300 from the long line and one from
    // each of the 70 rows make 370.
    EXPECT_EQ(QString(out).remove(QRegularExpression("[^w]")).size(), 300 + 70)
        << "every character of the long line (and the w of each row)";
}

}  // namespace
}  // namespace vornic::editor
