// Find and Save. Find looks for a plain text (no pattern: every character
// stands for itself), letter case ignored on request, straight in the gap
// buffer, so offsets are characters with no conversion and a search copies
// no text. Save writes the whole text in the encoding asked for (no
// byte-order mark) through the program's one atomic writer: a failure
// leaves the old file and the modified state as they were.
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <string>

#include "base/AtomicFile.h"
#include "base/Regex.h"
#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/lines/LineManager.h"
#include "editor/support/UndoManager.h"

namespace vornic::editor {

namespace {

// The one search object of Find, shared by every control (main thread):
// its pattern is replaced at each call, and its target never outlives it.
RegexMatcher32& scanner() {
    static RegexMatcher32 matcher;
    return matcher;
}

// ASCII letters, digits and '-' compared without case and without the
// separators that names of one encoding differ by ("utf8", "UTF-8").
std::string encodingKey(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key.push_back(c);
    }
    return key;
}

// text (UTF-8) in the encoding named, through iconv. UTF-16 and UTF-32
// without a stated byte order are written big-endian, so no byte-order
// mark is written. A character the encoding lacks, or an encoding iconv
// does not know, raises: saving never drops characters silently.
std::string encodeText(const std::string& text, std::string_view encoding) {
    const std::string key = encodingKey(encoding);
    if (key.empty() || key == "UTF8") return text;
    std::string target(encoding);
    if (key == "UTF16") target = "UTF-16BE";
    if (key == "UTF32") target = "UTF-32BE";
    iconv_t cd = iconv_open(target.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("The text encoding \"" + std::string(encoding) + "\" is not known.");
    struct Close {
        iconv_t cd;
        ~Close() { iconv_close(cd); }
    } closer{cd};
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            const size_t used = out.size() - outLeft;
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        throw std::runtime_error("The text cannot be written in the encoding \"" + std::string(encoding) + "\".");
    }
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

int64_t CodeEditor::Find(std::string_view term, bool ignoreCase, bool wrapAround, bool redraw, int64_t startOffset) {
    if (term.empty()) return -1;
    std::shared_ptr<GapBuffer> buffer = TextStorage();
    if (startOffset < 0) startOffset = SelStart() + SelLength();
    startOffset = std::min(startOffset, buffer->Length());

    RegexMatcher32& matcher = scanner();
    matcher.setPattern(Regex32::cached(utf8::toUtf32(term), {.caseSensitive = !ignoreCase, .literal = true}));
    // The text-change core stores scalar values only, so the buffer needs
    // no check (which would read the whole text at every call).
    matcher.setWellFormedTarget(buffer->viewFrom32(startOffset));
    const bool found = matcher.find(OnMatchLimit::Raise);
    const int64_t start = found ? startOffset + static_cast<int64_t>(matcher.start()) : -1;
    const int64_t length = found ? static_cast<int64_t>(matcher.end() - matcher.start()) : 0;
    matcher.setWellFormedTarget({});

    if (!found) {
        if (!wrapAround) return -1;
        platform().beep();
        return Find(term, ignoreCase, false, redraw, 0);
    }
    RevealCharPos(start);
    changeSelection(start, length, false);
    if (redraw) Redraw(false);
    return SelStart();
}

std::u32string_view CodeEditor::TextView32() { return TextStorage()->viewFrom32(0); }

void CodeEditor::RevealCharPos(int64_t offset) {
    std::shared_ptr<LineManager> index = lines();
    const int64_t lineNumber = index->getLineNumberForOffset(offset, 0);
    if (TextLinePtr line = index->getLine(lineNumber); line && !line->visible) index->revealLine(lineNumber);
}

bool CodeEditor::Save(const std::filesystem::path& file, std::string_view fileType, std::string_view encoding) {
    (void)fileType;  // what is written does not depend on it
    if (file.empty()) return false;
    WriteFileAtomically(file.string(), encodeText(Text(), encoding));
    UndoMgr()->ResetDirtyFlag();
    ClearDirtyLines();
    return true;
}

bool CodeEditor::Save(const std::filesystem::path& file, std::string_view encoding) {
    return Save(file, "Text", encoding);
}

}  // namespace vornic::editor
