// The exports' texts (the code listing drawn by the control's printer) and
// the atomic write behind every save of the window.
#include "app/window/ExportFiles.h"

#include <QImage>
#include <QPainter>
#include <stdexcept>
#include <system_error>

#include "base/AtomicFile.h"
#include "editor/control/CodeEditor.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/qt/QtGraphics.h"

namespace vornic::app {

QString SuggestedExportName(const QString& title, const QString& extension) {
    QString name = title;
    const qsizetype at = name.indexOf(".vnx");
    if (at >= 0) name.replace(at, 4, "." + extension);
    return name;
}

std::string WikitextExport(std::string_view wikisource, std::string_view script) {
    std::string out;
    out.reserve(wikisource.size() + script.size() + 32);
    out.append(wikisource).append(kLineEnding).append(kLineEnding);
    out.append("<code>").append(script).append("</code>").append(kLineEnding);
    return out;
}

std::string HtmlWithCode(std::string_view htmlsource, std::string_view listing) {
    std::string out(htmlsource);
    const size_t at = out.find(kCodeMarker);
    if (at != std::string::npos) out.replace(at, kCodeMarker.size(), listing);
    return out;
}

std::string HtmlListing(editor::CodeEditor& control) {
    // A small picture serves only for its graphics context, in the
    // control's font and size.
    QImage picture(16, 16, QImage::Format_ARGB32);
    QPainter painter(&picture);
    editor::QtGraphics g(painter, 16, 16);
    return control.CodeEditorPrinter(g)->DrawHTMLBlock(true);
}

std::string FileNotSavedText(const std::filesystem::path& path, const std::system_error& error) {
    return WriteFailureText(path.filename().string(), error);
}

std::string FileHeldText(const std::filesystem::path& path, const std::string& holder) {
    return std::string("File not saved ")
        .append(path.filename().string())
        .append(" (it is open in the window \"")
        .append(holder)
        .append("\"; close that window first)");
}

std::optional<std::string> WriteRefusalText(const std::filesystem::path& path) {
    const int refused = WriteRefusal(path.string());
    if (refused == 0) return std::nullopt;
    return FileNotSavedText(path, std::system_error(refused, std::generic_category()));
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    try {
        // The writer follows links itself: the file a link names is replaced.
        WriteFileAtomically(path.string(), bytes);
    } catch (const std::system_error& e) {
        throw std::runtime_error(FileNotSavedText(path, e));
    }
}

}  // namespace vornic::app
