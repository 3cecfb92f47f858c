// The dialogs and the URL opener that opening, the viewer pages and printing
// go through: small interfaces with a Qt version here and recording fakes in
// the tests, so every road runs headless.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class QPrinter;

namespace vornic::app {

class DocumentDialogs {
public:
    virtual ~DocumentDialogs() = default;
    // The open dialog, not attached to a window, filtered by one file type:
    // its name and its extension list without dots ("Text/vnx", "vnx").
    // The chosen file's path, or nothing when the user cancelled.
    virtual std::optional<QString> OpenFile(const QString& typeName, const QString& extensions) = 0;
    // The page setup dialog for printer, free of any window; true when the
    // user confirmed (printer then holds the new settings).
    virtual bool PageSetup(QPrinter& printer) = 0;
    // The print dialog; true when the user chose to print on printer. A
    // file to print to where there is something other than a plain file (a
    // FIFO, a device, a folder) is refused in the dialog, unopened, with why.
    virtual bool Print(QPrinter& printer) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens url in the system's web browser.
    virtual void Open(const QUrl& url) = 0;
};

// The Qt versions: QFileDialog, QPageSetupDialog, QPrintDialog, and
// QDesktopServices::openUrl.
class QtDocumentDialogs final : public DocumentDialogs {
public:
    std::optional<QString> OpenFile(const QString& typeName, const QString& extensions) override;
    bool PageSetup(QPrinter& printer) override;
    bool Print(QPrinter& printer) override;
};

class QtUrlOpener final : public UrlOpener {
public:
    void Open(const QUrl& url) override;
};

}  // namespace vornic::app
