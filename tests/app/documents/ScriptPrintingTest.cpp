// Printing a script to PDF and reading it back: the page count by pdfinfo,
// every line number once and in order by pdftotext; an empty script gives
// one page; a line longer than a page goes on and the next line follows.
// With VORNIC_PDF_IMAGES=<folder> the pages are also rendered to PNG
// (pdftoppm) for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "../ToolOutput.h"
#include "app/documents/PageSetup.h"
#include "app/documents/ScriptPrinting.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/paint/Graphics.h"

namespace vornic::app {
namespace {

using testing::toolOutput;

// The editor's text as the printer factory hands it over: its buffer and
// lines, its font and size put on the graphics first.
struct Script {
    explicit Script(std::string_view text) {
        buffer->setText(text);
        lines = std::make_shared<editor::LineManager>(buffer, 4);
        lines->setText(buffer->Length());
    }
    EditorPrinterFactory factory() {
        return [this](editor::Graphics& g) {
            g.setTextFont("Monaco");
            g.setTextSize(10);
            g.setBold(false);
            return std::make_unique<editor::CodeEditorPrinter>(&g, *buffer, *lines, editor::Color(), false, false);
        };
    }
    std::shared_ptr<editor::GapBuffer> buffer = std::make_shared<editor::GapBuffer>();
    std::shared_ptr<editor::LineManager> lines;
};

class ScriptPrintingTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdfinfo = QStandardPaths::findExecutable("pdfinfo");
        pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdfinfo.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    }

    // Prints to a PDF with the page settings of setup; the pdfinfo page count.
    int printToPdf(Script& script, const QString& name, const QString& setup, int64_t& pages, bool numbers = true) {
        file = dir.filePath(name + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        ApplyPrinterSetupString(setup, printer);
        pages = PrintScript(printer, script.factory(), numbers);
        const QString info = toolOutput(pdfinfo, {file});
        const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
        const QString images = qEnvironmentVariable("VORNIC_PDF_IMAGES");
        if (!images.isEmpty()) {
            QDir().mkpath(images);
            toolOutput("pdftoppm", {"-png", "-r", "60", file, images + "/" + name});
        }
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QString text() { return toolOutput(pdftotext, {"-layout", file, "-"}); }

    QTemporaryDir dir;
    QString pdfinfo, pdftotext, file;
};

const QString kA5 = PrinterSetupString(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait,
                                                   QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter),
                                       "");

TEST_F(ScriptPrintingTest, EveryLineOnceInOrderOverSeveralPages) {
    std::string source;
    for (int i = 1; i <= 200; ++i) source += "select line" + std::to_string(i) + " = " + std::to_string(i * 7) + "\n";
    source += "print";
    Script script(source);
    int64_t pages = 0;
    const int pdfPages = printToPdf(script, "lines", kA5, pages);
    EXPECT_GT(pages, 1);
    EXPECT_EQ(pdfPages, pages);
    const QString out = text();
    EXPECT_EQ(out.split('\f', Qt::SkipEmptyParts).size(), pages);
    // Each line's number stands before it, every number once, in order.
    qsizetype at = 0;
    for (int i = 1; i <= 201; ++i) {
        const QString line = i <= 200 ? QString("select line%1 = %2").arg(i).arg(i * 7) : QString("print");
        const QRegularExpression numbered(QString("(^|\\n)\\s*%1\\s+%2\\b").arg(i).arg(QRegularExpression::escape(line)));
        const auto m = numbered.match(out, at);
        ASSERT_TRUE(m.hasMatch()) << "line " << i << " not found after offset " << at;
        at = m.capturedEnd();
        if (i <= 200) {
            EXPECT_EQ(out.count(QString("line%1 ").arg(i)), 1) << i;
        }
    }
}

TEST_F(ScriptPrintingTest, WithoutLineNumbersTheTextStartsAtTheBoxEdge) {
    Script script("alpha\nbeta\n");
    int64_t pages = 0;
    EXPECT_EQ(printToPdf(script, "plain", kA5, pages, false), 1);
    const QString out = text();
    EXPECT_TRUE(out.contains("alpha"));
    EXPECT_FALSE(out.contains(QRegularExpression("\\b1\\s+alpha"))) << out.toStdString();
}

TEST_F(ScriptPrintingTest, AnEmptyScriptPrintsOneEmptyPage) {
    for (const char* source : {"", "\n"}) {
        Script script(source);
        int64_t pages = 0;
        EXPECT_EQ(printToPdf(script, "empty", kA5, pages), 1) << '"' << source << '"';
        EXPECT_EQ(pages, 1);
    }
}

TEST_F(ScriptPrintingTest, ALineLongerThanAPageGoesOnAndTheNextFollows) {
    // 9000 characters wrap to far more rows than one A5 page holds.
    std::string source = "first\n";
    for (int i = 0; i < 900; ++i) source += "word" + std::to_string(i % 10) + "xxxxx";
    source += "\nlast line\n";
    Script script(source);
    int64_t pages = 0;
    const int pdfPages = printToPdf(script, "long", kA5, pages);
    EXPECT_GE(pages, 3);
    EXPECT_EQ(pdfPages, pages);
    const QString out = text();
    EXPECT_EQ(QString(out).remove(QRegularExpression("[^x]")).size(), 900 * 5) << "every character once";
    EXPECT_EQ(out.count("last line"), 1);
    EXPECT_GT(out.indexOf("last line"), out.lastIndexOf("word9xxxxx"));
}

TEST_F(ScriptPrintingTest, WithoutPageSettingsThePrintersDefaultsApply) {
    Script script("select a\n");
    int64_t pages = 0;
    EXPECT_EQ(printToPdf(script, "defaults", "", pages), 1);
    EXPECT_TRUE(text().contains("select a"));
}

}  // namespace
}  // namespace vornic::app
