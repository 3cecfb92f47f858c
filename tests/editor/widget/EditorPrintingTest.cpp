// The editor's printer factory on a real printer: a script of many lines
// printed to a PDF over several pages and read back with pdftotext (every
// line once, in order), and the font state the factory leaves on the
// printer's graphics.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "../../base/HangCeiling.h"
#include "editor/control/CodeEditor.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/qt/QtGraphics.h"
#include "editor/qt/QtPicture.h"
#include "editor/qt/QtTimer.h"

namespace vornic::editor {
namespace {

TEST(EditorPrintingTest, EveryLineOnceInOrderOverSeveralPages) {
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath("script.pdf");

    installQtTimers();
    installQtPictures();
    auto editor = CodeEditor::create();
    std::string text;
    for (int i = 1; i <= 150; ++i) text += "select line" + std::to_string(i) + " = " + std::to_string(i * 3) + "\n";
    editor->setText(text);
    editor->setTextFont("Monaco");
    editor->setTextSize(11);

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // At 72 dots per inch one device pixel is one point, so the paint rectangle in points below
    // also serves as the pixel size for the graphics and for PrintPages.
    printer.setResolution(72);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(30, 30, 30, 30),
                                      QPageLayout::Point));
    // A5 is 420 by 595 points; less 30 on each side this leaves 360 by 535. 150 lines of 11-pixel
    // text need roughly 1650, so they cannot fit on one page.
    const QRectF page = printer.pageLayout().paintRect(QPageLayout::Point);
    int64_t pages = 0;
    {
        // The painter lives in its own block because its destructor ends the painting and so
        // completes the PDF, which must happen before pdftotext reads the file.
        QPainter painter(&printer);
        QtGraphics g(painter, page.width(), page.height());
        // Each of these settings differs from the editor's, so the checks after the factory call
        // show that it overwrites them all.
        g.setTextFont("arial");
        g.setTextSize(20);
        g.setBold(true);
        g.setItalic(true);
        g.setUnderline(true);
        const auto print = editor->CodeEditorPrinter(g);
        EXPECT_EQ(g.TextFont(), "Monaco");
        EXPECT_EQ(g.TextSize(), 11);
        EXPECT_FALSE(g.Bold() || g.Italic() || g.Underline());
        // The graphics reports the font name it was asked for, while the QFont beneath carries the
        // mapped family, so both are checked.
        const QFont& font = g.currentFont();
        EXPECT_EQ(font.family(), QtGraphics::familyFor("Monaco"));
        EXPECT_EQ(font.pixelSize(), 11);
        EXPECT_FALSE(font.bold() || font.italic() || font.underline());
        pages = print->PrintPages(0, 0, static_cast<int64_t>(page.width()), static_cast<int64_t>(page.height()), false,
                                  false, [&] { printer.newPage(); });
    }
    EXPECT_GE(pages, 2);
    QProcess run;
    run.start(pdftotext, {"-layout", file, "-"});
    ASSERT_TRUE(run.waitForFinished(testsupport::kHangCeilingMs));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    // pdftotext ends each page with a form feed; skipping empty parts drops the piece after the
    // last one, which leaves one part for each page.
    EXPECT_EQ(out.split('\f', Qt::SkipEmptyParts).size(), pages);
    qsizetype at = 0;
    for (int i = 1; i <= 150; ++i) {
        const QString line = QStringLiteral("select line%1 = %2").arg(i).arg(i * 3);
        const qsizetype found = out.indexOf(line, at);
        ASSERT_GE(found, 0) << "line " << i << " missing or out of order";
        // The next search starts after this match, so a line printed too early is not found and
        // the assertion above fails.
        at = found + line.size();
        // The blank after the number keeps "line1 " from also matching "line10 " or "line150 ". A
        // count of one rules out a line repeated across a page break.
        EXPECT_EQ(out.count(QStringLiteral("line%1 ").arg(i)), 1) << i;
    }
    editor->Event_Close();
}

}  // namespace
}  // namespace vornic::editor
