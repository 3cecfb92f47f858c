// The wiki fields of a page ([[key::value::value]]) laid out as rows, and the
// one-pass scanner that finds the links they stand in.
#include "ImportModule.h"
#include "WikiFieldScanner.h"
#include "base/RunControl.h"
#include "expression/Errors.h"

namespace vornic {

std::optional<WikiLink> WikiFieldScanner::next(size_t from) {
    const size_t n = text_.size();
    size_t p = from;
    for (;;) {
        p = text_.find("[[", p);
        if (p == std::string_view::npos) return std::nullopt;
        // Group 1 takes the whole run before "]" or "|" if anything can
        // follow it: a shorter group 1 leaves the rest of the run to ".*?",
        // which meets the same first "]]" over a longer stretch, so it
        // succeeds only where the whole run does.
        size_t e = p + 2;
        while (e < n && text_[e] != ']' && text_[e] != '|') ++e;
        if (!closeKnown_ || closeFrom_ > e || (close_ != std::string_view::npos && close_ < e)) {
            close_ = text_.find("]]", e);
            closeFrom_ = e;
            closeKnown_ = true;
        }
        if (close_ == std::string_view::npos) return std::nullopt;  // no "]]" from here on
        if (!newlineKnown_ || newlineFrom_ > e || (newline_ != std::string_view::npos && newline_ < e)) {
            newline_ = text_.find('\n', e);
            newlineFrom_ = e;
            newlineKnown_ = true;
        }
        if (newline_ == std::string_view::npos || newline_ > close_) {
            const size_t bar = e < n && text_[e] == '|' ? 1 : 0;
            return WikiLink{text_.substr(p + 2, e - p - 2), text_.substr(e, bar),
                            text_.substr(e + bar, close_ - e - bar), close_ + 2};
        }
        // Every start inside this run ends the run at the same place and
        // fails the same way; the next start can only lie past it.
        p = e;
    }
}

namespace ImportModule {

namespace {

std::vector<std::string_view> splitAtPair(std::string_view text, std::string_view sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::string_view::npos; start = at + sep.size()) {
        out.push_back(text.substr(start, at - start));
    }
    out.push_back(text.substr(start));
    return out;
}

}  // namespace

std::vector<TextDict> ImportWikiFields(std::string_view text) {
    OrderedMap<std::vector<std::string>> fields;
    size_t rows = 0;
    WikiFieldScanner scanner(text);
    size_t from = 0;
    while (const std::optional<WikiLink> link = scanner.next(from)) {
        from = link->end;
        const size_t sep = link->group1.find("::");
        if (sep != std::string_view::npos) {
            const std::string_view inner = link->inner(text);
            const std::string_view key = inner.substr(0, sep);
            std::vector<std::string>* values = fields.find(key);
            if (values == nullptr) {
                fields.set(key, {});
                values = fields.find(key);
            }
            // Splitting the empty rest gives one empty value, so every key
            // has a last value to repeat.
            for (std::string_view value : splitAtPair(inner.substr(sep + 2), "::")) {
                values->emplace_back(value);
                yieldPoint();
            }
            rows = std::max(rows, values->size());
        }
        yieldPoint();
    }

    if (rows != 0 && fields.size() > kMaxWikiCells / rows) {
        throw XPError("Wiki fields: too many values for one table", errnum::kTooLarge);
    }
    std::vector<TextDict> result(rows);
    for (size_t i = 0; i < rows; ++i) {
        TextDict& row = result[i];
        for (const auto& [key, values] : fields) {
            row.set(key, values[std::min(i, values.size() - 1)]);
        }
        yieldPoint();
    }
    return result;
}

}  // namespace ImportModule
}  // namespace vornic
