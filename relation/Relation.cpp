// Constructing relations, their columns, the empty row, cloning, and the
// column-name rules (ValidName with bounded indirection, CleanColumn).
#include "Relation.h"

#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "base/Utf8.h"
#include "relation_internal.h"

namespace vornic {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The name rule: a letter or "_" first, then letters, digits and "_". Any
// byte outside ASCII fails, so letters beyond a-z never pass.
bool isPlainName(std::string_view s) {
    if (s.empty() || !(isLetter(s[0]) || s[0] == '_')) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        if (!(isLetter(s[i]) || isDigit(s[i]) || s[i] == '_')) return false;
    }
    return true;
}

}  // namespace

Relation::Relation() : header(Header::Empty()) {}

Relation::Relation(Relation&& o) noexcept
    : header(std::exchange(o.header, Header::Empty())),
      tuples(std::move(o.tuples)),
      globals(std::move(o.globals)),
      formats(std::exchange(o.formats, TextDict())),
      aggregators(std::move(o.aggregators)),
      functions(std::move(o.functions)),
      Notifier(std::move(o.Notifier)),
      labels(std::exchange(o.labels, TextDict())) {}

Relation& Relation::operator=(Relation&& o) noexcept {
    if (this != &o) {
        Relation taken(std::move(o));
        std::swap(header, taken.header);
        std::swap(tuples, taken.tuples);
        std::swap(globals, taken.globals);
        std::swap(formats, taken.formats);
        std::swap(aggregators, taken.aggregators);
        std::swap(functions, taken.functions);
        std::swap(Notifier, taken.Notifier);
        std::swap(labels, taken.labels);
    }
    return *this;
}

Relation Relation::FromList(const std::vector<std::string>& names, std::shared_ptr<TextDict> globals) {
    Relation r;
    r.globals = std::move(globals);
    for (const std::string& name : names) r.AddColumn(CaseMapping::trim(name));
    return r;
}

Relation Relation::FromText(std::string_view names, std::shared_ptr<TextDict> globals) {
    std::vector<std::string> list;
    if (!names.empty()) {
        for (std::string_view piece : splitAt(names, ',')) list.emplace_back(piece);
    }
    return FromList(list, std::move(globals));
}

TupleRef Relation::EmptyTuple() const {
    const std::vector<std::string_view> values(header->size());
    return Tuple::Make(header, values);
}

void Relation::AddColumn(std::string_view name) {
    std::string valid = ValidName(name);
    if (valid.empty()) throw RelationError("Invalid name", 102);
    if (header->contains(valid)) return;
    header = header->With(std::move(valid));
}

Relation Relation::Clone() const {
    Relation copy;
    copy.header = header;
    copy.tuples = tuples.Clone();
    copy.globals = globals;
    copy.formats = formats;
    copy.labels = labels;
    copy.functions = functions;
    return copy;
}

std::string Relation::ValidName(std::string_view name) const {
    std::string current(name);
    std::vector<std::string> followed;
    while (!current.empty() && current.back() == '^' && globals != nullptr) {
        std::string base = current.substr(0, current.size() - 1);
        const std::string* value = globals->find(base);
        if (value == nullptr) break;  // tested as it stands, and fails on the "^"
        for (const std::string& seen : followed) {
            if (seen == base) throw RelationError("Invalid name (circular reference through " + base + "^)", 102);
        }
        if (static_cast<int>(followed.size()) >= kMaxIndirection) {
            throw RelationError("Invalid name (indirection deeper than " + std::to_string(kMaxIndirection) +
                                    " steps at " + std::string(name) + ")",
                                102);
        }
        followed.push_back(std::move(base));
        current = *value;
    }
    return isPlainName(current) ? current : std::string();
}

std::string Relation::CleanColumn(std::string_view text) {
    // Only ASCII counts as a clean character. The lookup of the rule ignores
    // letter case, which folds two compatibility characters (KELVIN SIGN,
    // LONG S) onto k and s; kept as they are they would make an invalid
    // name, so they are replaced like every other character outside a-z.
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) ++i;
        else utf8::decode(text, i);
        const char c = static_cast<char>(b);
        const bool clean = b < 0x80 && (isLetter(c) || (!first && (isDigit(c) || c == '_')));
        if (clean) out.push_back(c);
        else if (!first) out.push_back('_');
        first = false;
    }
    return out;
}

}  // namespace vornic
