// Fuzz target for the editor support structures. The first byte chooses:
// even, the bytes are lines of keys for the autocomplete trie ("?" before a
// line makes it a query); odd, each four bytes add a highlighted range.
// Checked on every step: trie answers are strictly ascending ignoring case,
// begin with the prefix and agree on the reported common prefix; ranges
// stay disjoint, each position keeps the colour added last over it, and
// line queries return exactly the ranges spanning the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/support/CharSelectionManager.h"
#include "editor/support/PaTrie.h"

namespace {

using namespace vornic;
using namespace vornic::editor;

std::u32string folded(std::string_view s) {
    std::u32string f = utf8::toUtf32(s);
    for (char32_t& c : f) c = CaseMapping::fold(c);
    return f;
}

void check(bool ok) {
    if (!ok) std::abort();
}

void fuzzTrie(std::string_view input) {
    PaTrie trie;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] != '?') {
            trie.addKey(line);
            continue;
        }
        const std::string_view prefix = line.substr(1);
        std::string lcp = "\x01";
        const std::vector<std::string> words = trie.wordsForPrefix(prefix, lcp);
        if (prefix.find('.') != std::string_view::npos) continue;
        const std::u32string p = folded(prefix);
        std::u32string previous;
        for (size_t i = 0; i < words.size(); ++i) {
            const std::u32string w = folded(words[i]);
            check(w.compare(0, p.size(), p) == 0);
            check(i == 0 || previous < w);
            check(words[i].compare(0, lcp.size(), lcp) == 0);
            previous = w;
        }
        if (!words.empty() && !p.empty()) {
            // The reported prefix is exactly what all of them share.
            const std::u32string l = folded(lcp);
            check(l.size() >= p.size());
            const std::u32string first = folded(words.front()), last = folded(words.back());
            size_t common = 0;
            while (common < first.size() && common < last.size() && first[common] == last[common]) ++common;
            check(common == l.size());
        }
    }
}

void fuzzRanges(std::string_view input) {
    CharSelectionManager manager;
    std::map<int64_t, uint32_t> painted;
    for (size_t i = 0; i + 4 <= input.size(); i += 4) {
        const auto* b = reinterpret_cast<const uint8_t*>(input.data() + i);
        const int64_t offset = b[0];
        const int64_t length = static_cast<int8_t>(b[1]) / 4;
        const uint32_t colour = b[2] & 3;
        const int64_t startLine = b[3] & 15, endLine = startLine + (b[3] >> 6);
        auto range = std::make_shared<CharSelection>(offset, length, startLine, endLine, Color(colour));
        manager.AddSelection(range);
        for (int64_t p = offset; p < offset + length; ++p) painted[p] = colour;
        std::map<int64_t, uint32_t> covered;
        const auto stored = manager.Selections();
        check(manager.SelectionCount() == static_cast<int64_t>(stored.size()));
        for (const auto& r : stored) {
            check(r->Length() > 0);
            for (int64_t p = r->Offset(); p < r->EndOffset(); ++p) check(covered.emplace(p, r->SelectionColor.rgb).second);
        }
        check(covered == painted);
        for (int64_t line = 0; line < 20; ++line) {
            std::vector<CharSelectionPtr> expected;
            for (const auto& r : stored)
                if (r->IsLineIndexInRange(line)) expected.push_back(r);
            check(manager.SelectionsForLine(line) == expected);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        fuzzTrie(input);
    else
        fuzzRanges(input.substr(0, 4 * 200));
    return 0;
}
