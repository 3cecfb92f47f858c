// The window's document pages and printing: Syntax, About, Show Wikitext
// and Website (viewer pages), Page Setup, Print and Print HTML. Dialogs and
// the browser go through the application's document seams.
#include <QEventLoop>
#include <QPrinter>

#include "app/documents/DocumentSeams.h"
#include "app/documents/PageSetup.h"
#include "app/documents/ScriptPrinting.h"
#include "app/documents/ViewerPages.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "app/run/ResultView.h"
#include "app/shell/App.h"
#include "app/window/DemoWindow.h"

namespace vornic::app {

namespace {

std::shared_ptr<const std::string> utf8Of(const QString& page) {
    return std::make_shared<const std::string>(page.toStdString());
}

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
    App::instance()->urlOpener().Open(DocumentationUrl());
    return true;
}

// ---- Page setup and printing ----

bool DemoWindow::_FilePageSetup_Action() {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSetupString(PrinterSetupString, printer);
    if (!App::instance()->documentDialogs().PageSetup(printer)) return true;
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
    if (!App::instance()->documentDialogs().Print(printer)) return;
    PrintScript(
        printer, [this](editor::Graphics& g) { return editor_->CodeEditorPrinter(g); },
        editor_->DisplayLineNumbers());
}

bool DemoWindow::_FilePrintHTML_Action() {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSetupString(PrinterSetupString, printer);
    if (!App::instance()->documentDialogs().Print(printer)) return true;
    // The view prints in the background; the printer must outlive it.
    QEventLoop wait;
    const auto done = QObject::connect(Notebook_, &QWebEngineView::printFinished, &wait, [&wait] { wait.quit(); });
    Notebook_->print(&printer);
    wait.exec();
    QObject::disconnect(done);
    return true;
}

}  // namespace vornic::app
