// A stand-in for the code editor as the find operations see it: a UTF-32
// text with a selection, folded lines, a read-only switch, a replacement
// that fails on request, repaint suppression, undo records grouped as the
// editor groups them, and one alert counter shared with the operations'
// own alerts. Its Find searches
// literally by simple case folding, character by character, independent of
// the regex engine that Replace All scans with.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/find/FindTarget.h"
#include "base/CaseMapping.h"
#include "base/Utf8.h"

namespace vornic::app::test {

class StandInEditor : public FindTarget {
public:
    explicit StandInEditor(std::u32string t, int* alertCounter) : text(std::move(t)), alerts(alertCounter) {}

    std::u32string text;
    int64_t selStart = 0;
    int64_t selLength = 0;
    bool readOnly = false;
    int ignoreRepaint = 0;
    int redraws = 0;
    std::set<int64_t> hiddenLines;       // lines folded away
    std::set<int64_t> modifiedLines;     // lines an edit touched
    int* alerts;
    int finds = 0;
    int replaces = 0;
    // The replacement (counted from 1) that raises instead of changing the
    // text, as a host can fail; 0: none does.
    int failAtReplace = 0;

    struct Record {
        int64_t offset;
        std::u32string removed;
        int64_t insertedLength;
        int64_t group;
        int64_t selStart, selLength;
        std::set<int64_t> marksBefore;
    };
    std::vector<Record> undo;
    int64_t nextGroup = 1'000'000;  // SelText's own groups

    std::string utf8() const { return utf8::fromUtf32(text); }

    int64_t lineOf(int64_t offset) const {
        int64_t line = 0;
        for (int64_t i = 0; i < offset && i < static_cast<int64_t>(text.size()); ++i) line += text[i] == U'\n';
        return line;
    }

    static bool sameChar(char32_t a, char32_t b, bool ignoreCase) {
        return a == b || (ignoreCase && CaseMapping::fold(a) == CaseMapping::fold(b));
    }

    int64_t search(const std::u32string& term, bool ignoreCase, int64_t from) const {
        const int64_t n = static_cast<int64_t>(text.size()), m = static_cast<int64_t>(term.size());
        for (int64_t i = std::max<int64_t>(from, 0); i + m <= n; ++i) {
            int64_t k = 0;
            while (k < m && sameChar(text[i + k], term[k], ignoreCase)) ++k;
            if (k == m) return i;
        }
        return -1;
    }

    int64_t Find(const std::string& term8, bool ignoreCase, bool wrapAround, bool redraw, int64_t start) override {
        ++finds;
        return find(term8, ignoreCase, wrapAround, redraw, start);
    }
    int64_t find(const std::string& term8, bool ignoreCase, bool wrapAround, bool redraw, int64_t start) {
        const std::u32string term = utf8::toUtf32(term8);
        if (term.empty()) return -1;
        if (start < 0) start = selStart + selLength;
        const int64_t at = search(term, ignoreCase, start);
        if (at >= 0) {
            hiddenLines.erase(lineOf(at));
            selStart = at;
            selLength = static_cast<int64_t>(term.size());
            if (redraw) Redraw(false);
            return selStart;
        }
        if (wrapAround) {
            ++*alerts;
            return find(term8, ignoreCase, false, redraw, 0);
        }
        return -1;
    }
    int64_t SelStart() override { return selStart; }
    int64_t SelLength() override { return selLength; }
    int64_t CaretPos() override { return selStart + selLength; }
    void SetSelText(const std::string& t) override { private_replace(selStart, selLength, t, nextGroup++); }
    RepaintHold SuppressRepaint() override {
        ++ignoreRepaint;
        return RepaintHold(nullptr, [this](void*) {
            if (ignoreRepaint > 0) --ignoreRepaint;
        });
    }
    void Redraw(bool force) override {
        if (ignoreRepaint == 0 || force) ++redraws;
    }
    void private_replace(int64_t offset, int64_t length, const std::string& t, int64_t group) override {
        if (readOnly) {
            ++*alerts;
            return;
        }
        if (++replaces == failAtReplace) throw std::runtime_error("replacement failed");
        const std::u32string inserted = utf8::toUtf32(t);
        undo.push_back({offset, text.substr(offset, length), static_cast<int64_t>(inserted.size()), group, selStart,
                        selLength, modifiedLines});
        text.replace(offset, length, inserted);
        const int64_t first = lineOf(offset);
        const int64_t last = lineOf(offset + static_cast<int64_t>(inserted.size()));
        for (int64_t l = first; l <= last; ++l) modifiedLines.insert(l);
        selStart = offset + static_cast<int64_t>(inserted.size());
        selLength = 0;
    }
    bool ReadOnly() override { return readOnly; }
    void RevealOffset(int64_t offset) override { hiddenLines.erase(lineOf(offset)); }
    std::u32string_view Text32() override { return text; }
    void Alert() override { ++*alerts; }

    // Takes back the top undo group in one step.
    bool Undo() {
        if (undo.empty()) return false;
        const int64_t group = undo.back().group;
        while (!undo.empty() && undo.back().group == group) {
            const Record r = undo.back();
            undo.pop_back();
            text.replace(r.offset, r.insertedLength, r.removed);
            selStart = r.selStart;
            selLength = r.selLength;
            modifiedLines = r.marksBefore;
        }
        return true;
    }
};

}  // namespace vornic::app::test
