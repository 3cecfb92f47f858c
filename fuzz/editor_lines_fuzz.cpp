// Fuzz target of the gap buffer and the line index: the input is a script of
// edits, folds and row questions. After each step the buffer must equal a
// plain std::u32string, the lines a fresh division of that text, and the
// row maps a count over the shown flags; any difference aborts.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/buffer/BufferErrors.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/Scanner.h"
#include "editor/lines/LineManager.h"
#include "editor_lines_division.h"

namespace {

using namespace vornic::editor;

void check(bool ok) {
    if (!ok) std::abort();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int64_t upTo(int64_t limit) { return limit <= 0 ? 0 : static_cast<int64_t>((byte() << 8 | byte()) % (limit + 1)); }
    std::u32string text(int64_t maxLength) {
        static const char32_t kAlphabet[] = {U'a', U'\r', U'\n', U' ', U'\t', U'\u00e9', U'\U0001F600', U'b'};
        std::u32string s;
        for (int64_t n = upTo(maxLength); n > 0; --n) s += kAlphabet[byte() % 8];
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void checkLines(LineManager& lines, const std::u32string& text) {
    check(dividesAfresh(lines, text));
    int64_t shown = 0;
    for (int64_t i = 0; i < lines.Count(); ++i) {
        const bool visible = lines.getLine(i)->visible;
        if (visible && lines.invisibleLines() > 0) check(lines.getNumberOfLinesNeededToView(shown) == i);
        shown += visible ? 1 : 0;
        // A hidden line has the row of the nearest shown line above it.
        check(lines.getNumberOfVisibleLinesUpToLine(i) == (lines.invisibleLines() > 0 ? shown - 1 : i));
    }
    check(lines.invisibleLines() == lines.Count() - shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    auto buffer = std::make_shared<GapBuffer>();
    LineManager lines(buffer, 4);
    std::u32string model = in.text(64);
    buffer->setText32(model);
    lines.setText(buffer->Length());
    const TextLine::Rule rule = std::make_shared<Scanner>();
    while (!in.done()) {
        const int64_t length = static_cast<int64_t>(model.size());
        const int64_t offset = in.upTo(length);
        switch (in.byte() % 8) {
            case 0:
            case 1: {
                const std::u32string text = in.text(in.byte() % 2 ? 1 : 12);
                const int64_t removed = in.upTo(4);
                buffer->replace32(offset, removed, text);
                lines.replace(offset, removed, text, true);
                model.replace(offset, std::min(removed, length - offset), text);
                break;
            }
            case 2: {
                const int64_t removed = in.upTo(6);
                if (buffer->remove(offset, removed)) {
                    lines.remove(offset, removed);
                    model.erase(offset, std::min(removed, length - offset));
                }
                break;
            }
            case 3: {  // block markers on a line
                const TextLinePtr line = lines.getLine(in.upTo(lines.Count() - 1));
                const uint8_t kind = in.byte() % 3;
                line->setBlockState(kind == 0 ? 1 : 0, kind == 0 ? rule : nullptr, kind == 1, kind == 1 ? rule : nullptr);
                break;
            }
            case 4: lines.toggleLineFolding(in.upTo(lines.Count() - 1)); break;
            case 5: lines.foldAll(); break;
            case 6: lines.unfoldAll(); break;
            default: lines.revealLine(in.upTo(lines.Count() - 1)); break;
        }
        check(buffer->getText32(0, buffer->Length()) == model);
        checkLines(lines, model);
    }
    return 0;
}
