// What the document window's File commands write: the texts of the three
// exports, the names its save dialogs suggest, and the one way a file is
// written (atomically: a failure leaves the old file whole).
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vornic::editor {
class CodeEditor;
}

namespace vornic::app {

// The platform's line ending, one choice for every place that names it.
inline constexpr std::string_view kLineEnding = "\n";
// Where the result page takes the code listing (end of its first line).
inline constexpr std::string_view kCodeMarker = "<!-- code here -->";

// The window title with its first ".vnx" replaced by "." + extension; a
// title without ".vnx" unchanged.
QString SuggestedExportName(const QString& title, const QString& extension);

// Save Wikitext: the wikitext, two line endings, "<code>", the script
// unescaped, "</code>", one line ending.
std::string WikitextExport(std::string_view wikisource, std::string_view script);

// Save HTML with code: the page with its first code marker replaced by the
// listing; a page without the marker unchanged.
std::string HtmlWithCode(std::string_view htmlsource, std::string_view listing);

// The listing Save HTML with code puts in: the control's whole text as HTML
// with line numbers (its printer's HTML block, in the control's font).
std::string HtmlListing(editor::CodeEditor& control);

// The text a failed write shows: "File not saved NAME (reason)", or, for a
// file written in place whose old text could not be put back, what it
// holds and where its old text is kept (WriteFailureText).
std::string FileNotSavedText(const std::filesystem::path& path, const std::system_error& error);
// The text of a Save As refused because another window holds the file:
// "File not saved NAME (it is open in the window "HOLDER"; close that
// window first)", HOLDER being the name that window is shown by.
std::string FileHeldText(const std::filesystem::path& path, const std::string& holder);
// The text of a write that the writer would refuse before writing anything
// (WriteRefusal: a read-only file, another user's, whatever else it
// refuses up front), the same a failed save of it shows; nothing where the
// file may be written or is not there.
std::optional<std::string> WriteRefusalText(const std::filesystem::path& path);

// Replaces the file at path by bytes, or leaves it as it was; a link keeps
// pointing at the file it names. Raises std::runtime_error "File not saved
// NAME (reason)" on failure.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vornic::app
