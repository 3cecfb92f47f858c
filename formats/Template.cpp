// Text templates: splitting into sections, the display values, and the
// per-row expansion with group headers and footers.
#include "Template.h"

#include "ColumnFormats.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "expression/Errors.h"
#include "expression/TextExtensions.h"

namespace vornic {

namespace {

constexpr int64_t kProgressStep = 4000;
constexpr std::string_view kGroup = "group ";

bool isGroupTag(std::string_view tag) { return tag.starts_with(kGroup); }

[[noreturn]] void tooLong() {
    throw XPError("Template output too long (at most " + std::to_string(kMaxGeneratedLength) + " bytes)",
                  errnum::kTooLarge);
}

// Every occurrence of needle in text, left to right without overlaps,
// replaced by value; the inserted text is not searched again by this call.
void replaceAll(std::string& text, std::string_view needle, std::string_view value) {
    size_t at = text.find(needle);
    if (at == std::string::npos) return;
    std::string out;
    size_t from = 0;
    do {
        out.append(text, from, at - from);
        out += value;
        // A value may carry placeholders of later columns, which are filled
        // in turn; the cap keeps such chains from growing without bound.
        if (out.size() > static_cast<size_t>(kMaxGeneratedLength)) tooLong();
        from = at + needle.size();
        at = text.find(needle, from);
    } while (at != std::string::npos);
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// The display values of a relation: stored values, except in columns with
// a format, whose values are computed once per row before any output.
class DisplayRows {
public:
    DisplayRows(const Relation& r, const std::vector<const Tuple*>& rows) : header_(*r.header), rows_(rows) {
        formatOf_.assign(header_.size(), -1);
        for (size_t c = 0; c < header_.size(); ++c) {
            if (const std::string* f = r.formats.find(header_[c])) {
                formatOf_[c] = static_cast<int>(formats_.size());
                formats_.push_back(f);
            }
        }
        const int64_t n = static_cast<int64_t>(rows.size());
        RelationNotifier* notifier = n - 1 > kProgressStep ? r.Notifier.get() : nullptr;
        values_.reserve(rows.size() * formats_.size());
        for (int64_t i = 0; i < n; ++i) {
            // The first half of the progress range; the expansion fills the second.
            if (notifier != nullptr && i % kProgressStep == 0) notifier->SetMessage(i * 50 / n);
            for (size_t c = 0; c < header_.size(); ++c) {
                if (formatOf_[c] < 0) continue;
                const std::string_view stored = rows[static_cast<size_t>(i)]->ValueIn(header_, c);
                values_.push_back(format2(TextExtensions::toNumber(stored), *formats_[formatOf_[c]]));
                yieldPoint();
            }
            yieldPoint();
        }
    }

    // The display value of column c of row i.
    std::string_view value(size_t i, size_t c) const {
        if (formatOf_[c] < 0) return rows_[i]->ValueIn(header_, c);
        return values_[i * formats_.size() + static_cast<size_t>(formatOf_[c])];
    }

    // The display value of row i's field name into out; false when the row
    // has no such field. A row read from JSON may lack some of the columns;
    // a formatted column is in every display row, since its formatted value
    // is set for each.
    bool field(size_t i, std::string_view name, std::string_view& out) const {
        const size_t c = header_.indexOf(name);
        if (c == Header::npos || (formatOf_[c] < 0 && !rows_[i]->HasKey(name))) return false;
        out = value(i, c);
        return true;
    }

private:
    const Header& header_;
    const std::vector<const Tuple*>& rows_;
    std::vector<int> formatOf_;  // per column: its index among formats_, or -1
    std::vector<const std::string*> formats_;
    std::vector<std::string> values_;  // row-major, formats_.size() per row
};

// Whether a group section emits for row j: where the group's column value
// differs from the previous row's (a header) or the next row's (a footer).
bool groupEmits(const DisplayRows& display, size_t j, size_t n, std::string_view column, bool footer) {
    std::string_view current;
    if (!display.field(j, column, current)) return false;
    const size_t edge = footer ? n - 1 : 0;
    if (j == edge) return true;
    std::string_view neighbour;
    const size_t other = footer ? j + 1 : j - 1;
    return !display.field(other, column, neighbour) || neighbour != current;
}

}  // namespace

std::vector<TemplateSection> TemplateSections(std::string_view text) {
    std::vector<TemplateSection> sections;
    size_t search = 0;
    size_t textStart = 0;
    std::string_view lastGroup;
    for (;;) {
        const size_t open = text.find("{{", search);
        if (open == std::string_view::npos) break;
        const size_t close = text.find("}}", open);
        if (close == std::string_view::npos) {
            search = open + 2;
            yieldPoint();
            continue;
        }
        const std::string_view tag = text.substr(open + 2, close - open - 2);
        std::string_view stored;
        bool section = true;
        if (isGroupTag(tag)) {
            lastGroup = tag;
            stored = tag;
        } else if (tag == "group") {
            stored = lastGroup;
        } else if (tag == "first" || tag == "each" || tag == "last" || tag == "end") {
            stored = tag;
        } else {
            section = false;
        }
        if (section) {
            if (!sections.empty()) {
                sections.back().text = CaseMapping::trim(text.substr(textStart, open - textStart));
            }
            sections.push_back({std::string(stored), {}});
            textStart = close + 2;
        }
        search = close + 2;
        yieldPoint();
    }
    if (!sections.empty()) sections.back().text = text.substr(textStart);
    return sections;
}

std::string ToTemplate(const Relation& r, std::string_view text) {
    const std::vector<TemplateSection> sections = TemplateSections(text);
    std::vector<const Tuple*> rows;
    rows.reserve(static_cast<size_t>(r.Cardinality()));
    for (const TupleRef& row : r.tuples) rows.push_back(row.get());
    const DisplayRows display(r, rows);

    const Header& header = *r.header;
    std::vector<std::string> placeholders;
    for (const std::string& name : header) placeholders.push_back("{{" + name + "}}");
    // The group column of each section: what follows "group ", trimmed.
    std::vector<std::string_view> groupColumn(sections.size());
    for (size_t k = 0; k < sections.size(); ++k) {
        if (isGroupTag(sections[k].tag)) {
            groupColumn[k] = CaseMapping::trim(std::string_view(sections[k].tag).substr(kGroup.size()));
        }
    }

    const size_t n = rows.size();
    RelationNotifier* notifier = static_cast<int64_t>(n) - 1 > kProgressStep ? r.Notifier.get() : nullptr;
    std::string out;
    std::string emitted;
    for (size_t j = 0; j < n; ++j) {
        if (notifier != nullptr && j % kProgressStep == 0) {
            notifier->SetMessage(50 + static_cast<int64_t>(j) * 50 / static_cast<int64_t>(n));
        }
        bool afterEach = false;
        for (size_t k = 0; k < sections.size(); ++k) {
            const std::string& tag = sections[k].tag;
            bool emit = false;
            if (tag == "first") {
                emit = j == 0;
            } else if (tag == "each") {
                emit = true;
            } else if (tag == "last") {
                emit = j == n - 1;
            } else if (isGroupTag(tag)) {
                emit = groupEmits(display, j, n, groupColumn[k], afterEach);
            }
            if (tag == "each") afterEach = true;
            yieldPoint();
            if (!emit) continue;

            emitted = sections[k].text;
            for (size_t c = 0; c < header.size(); ++c) {
                // Once no "{{" is left, no placeholder can appear any more.
                if (emitted.find("{{") == std::string::npos) break;
                replaceAll(emitted, placeholders[c], display.value(j, c));
                yieldPoint();
            }
            if (out.size() + emitted.size() > static_cast<size_t>(kMaxGeneratedLength)) tooLong();
            out += emitted;
        }
        yieldPoint();
    }
    return out;
}

}  // namespace vornic
