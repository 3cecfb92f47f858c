// The window's document pages and printing: Syntax, About, Show Wikitext
// and Website (viewer pages), Page Setup, Print and Print HTML. Dialogs and
// the browser go through the application's document seams. A print to a
// file is drawn beside it and put in its place only when whole (PrintFile).
// A print that fails (a printer that does not start, a file that cannot be
// written, a disk that fills) is an ordinary failure: the user is told, as
// for a save, and the window goes on.
#include <QPrinter>
#include <optional>
#include <stdexcept>

#include "app/documents/DocumentSeams.h"
#include "app/documents/PageSetup.h"
#include "app/documents/PrintFile.h"
#include "app/documents/ScriptPrinting.h"
#include "app/documents/ViewerPages.h"
#include "app/run/ResultView.h"
#include "app/services/AppServices.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/support/CallbackGuard.h"

namespace vornic::app {

namespace {

constexpr int kHtmlPrintDpi = 300;

// The engine tells only that its print failed, not why: its printer did not
// start, or it could not draw the page.
constexpr char kPageNotPrintedReason[] = "The printer could not be started, or the page could not be drawn.";

// A failed print in the form of a failed save: "WHAT not printed NAME (why)".
QString NotPrintedText(const QString& what, const QString& name, const QString& why) {
    return QString("%1 not printed %2 (%3)").arg(what, name, why);
}

std::shared_ptr<const std::string> utf8Of(const QString& page) {
    return std::make_shared<const std::string>(page.toStdString());
}

// A printer kept alive for the view's print job, released with it, and
// the temporary file it prints into (removed with it unless put in place).
class PrintJob : public QObject {
public:
    PrintJob(std::unique_ptr<ResultView::PagePrinter> printer, QObject* owner)
        : QObject(owner), printer_(std::move(printer)), file_(*printer_) {}
    ResultView::PagePrinter* printer() const { return printer_.get(); }
    PrintFile& file() { return file_; }

private:
    std::unique_ptr<ResultView::PagePrinter> printer_;
    PrintFile file_;
};

}  // namespace

// ---- Viewer pages ----

bool DemoWindow::_SyntaxMenu_Action() {
    Notebook_->Load(utf8Of(SyntaxHelpPage()), QUrl());
    return true;
}

bool DemoWindow::_AboutMenu_Action(int) {
    Notebook_->Load(utf8Of(AboutPage()), QUrl());
    return true;
}

bool DemoWindow::_MenuWikitext_Action() {
    const QUrl base = file ? QUrl::fromLocalFile(QString::fromStdString(file->string())) : QUrl();
    Notebook_->Load(utf8Of(WikitextPage(wikisource())), base);
    return true;
}

bool DemoWindow::_MenuWebsite_Action() {
    AppServices::current()->urlOpener().Open(DocumentationUrl());
    return true;
}

// ---- Page setup and printing ----

bool DemoWindow::_FilePageSetup_Action() {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSetupString(PrinterSetupString, printer);
    if (!AppServices::current()->documentDialogs().PageSetup(printer)) return true;
    PrinterSetupString = vornic::app::PrinterSetupString(printer);
    editor_->setRightMarginAtPixel(static_cast<int64_t>(PrintableAreaOf(printer.pageLayout()).width));
    return true;
}

bool DemoWindow::_FilePrint_Action() {
    print();
    return true;
}

void DemoWindow::print() {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSetupString(PrinterSetupString, printer);
    if (!AppServices::current()->documentDialogs().Print(printer)) return;
    std::optional<QString> why;
    try {
        PrintFile file(printer);
        PrintScript(
            printer, [this](editor::Graphics& g) { return editor_->CodeEditorPrinter(g); },
            editor_->DisplayLineNumbers());
        why = file.putInPlace();
    } catch (const std::runtime_error& e) {
        why = QString::fromUtf8(e.what());
    }
    if (why) AppServices::current()->dialogs().failure(this, NotPrintedText("Script", title_, *why));
}

bool DemoWindow::_FilePrintHTML_Action() {
    // The view prints one page at a time: a second print meanwhile is refused.
    if (htmlPrint_) {
        AppServices::current()->Beep2("C", this);
        return true;
    }
    auto printer = std::make_unique<ResultView::PagePrinter>(QPrinter::HighResolution);
    ApplyPrinterSetupString(PrinterSetupString, *printer);
    if (!AppServices::current()->documentDialogs().Print(*printer)) return true;
    // The engine paints every sheet as one picture at the printer's
    // resolution: at the high resolution a sheet is many megabytes. 300 dpi
    // keeps the text sharp on paper and the print job small.
    printer->setResolution(kHtmlPrintDpi);
    // The view prints in the background and the printer must outlive the
    // job. The view owns it, so a window closed while its page prints ends
    // both together, and nothing waits here for the job to end.
    PrintJob* job = nullptr;
    try {
        job = new PrintJob(std::move(printer), Notebook_);
    } catch (const std::runtime_error& e) {
        AppServices::current()->dialogs().failure(this, NotPrintedText("Page", title_, QString::fromUtf8(e.what())));
        return true;
    }
    htmlPrint_ = job;
    QObject::connect(Notebook_, &QWebEngineView::printFinished, job, &QObject::deleteLater);
    QObject::connect(Notebook_, &QWebEngineView::printFinished, this,
                     editor::guarded([this] { htmlPrint_ = nullptr; }));
    // A print the engine made is put in place once found whole. A failure
    // is told after the slot above, when the window takes prints again,
    // and also when the window has closed meanwhile (the message then
    // stands alone). Once only: a finished job, deleted later, may still be
    // there when the next print ends.
    QObject::connect(Notebook_, &QWebEngineView::printFinished, job,
                     editor::guarded([job, window = QPointer<QWidget>(this), name = title_](bool success) {
                         const std::optional<QString> why =
                             success ? job->file().putInPlace() : std::optional<QString>(kPageNotPrintedReason);
                         if (!why) return;
                         AppServices::current()->dialogs().failure(window, NotPrintedText("Page", name, *why));
                     }),
                     Qt::SingleShotConnection);
    // Through the queue: the prints of all windows run one at a time.
    Notebook_->printPage(job->printer());
    return true;
}

void DemoWindow::keepPrintingView() {
    if (!htmlPrint_ || !Notebook_) return;
    // The engine fails when a page goes away while it prints: the view
    // leaves the window, hidden and answering no menu, and goes once its
    // job has ended. The program waits for it before it ends.
    MenuDispatch::instance().registerControl(Notebook_, nullptr);
    Notebook_->keepUntilPrinted();
    Notebook_ = nullptr;
}

}  // namespace vornic::app
