// LoadScriptDocument over the interpreter's file operations, which open with
// O_NONBLOCK as well, so a FIFO swapped in after the check cannot hang; and
// WhyNoPlainFile, which only looks.
#include "app/documents/ScriptDocumentFile.h"

#include <filesystem>
#include <system_error>

#include "app/documents/DocumentText.h"
#include "interpreter/ScriptFiles.h"

namespace vornic::app {

std::optional<ScriptDocument> LoadScriptDocument(const std::string& path) {
    const std::optional<FileState> state = StatFile(path);
    if (!state || !state->regular) return std::nullopt;
    const size_t slash = path.rfind('/');
    std::string bytes = ReadWholeFile(path, slash == std::string::npos ? path : path.substr(slash + 1));
    ScriptDocument document;
    document.byteCount = bytes.size();
    document.guess = GuessEncoding(bytes);
    document.text = DecodeDocument(std::move(bytes), document.guess);
    return document;
}

std::string WhyNoPlainFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (status.type() == std::filesystem::file_type::directory) return "a folder";
    if (error) return error.message();
    return "not a plain file";
}

}  // namespace vornic::app
