// Differential fuzz target for the row layout: the same values built as a
// plain row and as a chain of derived rows (Widen, as extend and the
// widening joins build them, chains past the depth limit included), and
// plain over a header of the same names in another order. Values are picked
// around the 255 and 65,535 byte limits of the end offsets. Every reading
// (Value, ValueAt, ValueIn, Fields, Hash, SameRow) must agree, and the set
// operations, extend and a natural join must give the same rows in the same
// order whichever form a relation holds, and every row an operator builds
// must read as its plain copy.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWatchdog.h"
#include "relation_rows.h"
#include "base/Errors.h"
#include "relation/Relation.h"

namespace {

using namespace vornic;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "MISMATCH %s\n", what);
    std::abort();
}

const std::string& valueOf(size_t pick) {
    static const std::vector<std::string> kValues = [] {
        std::vector<std::string> v = {"", "a", "ab", "b", "bc", "c", "1", "2", "10"};
        for (size_t n : {size_t{100}, size_t{154}, size_t{155}, size_t{254}, size_t{255}, size_t{256}}) {
            v.push_back(std::string(n, 'x'));
        }
        for (size_t n : {size_t{65279}, size_t{65534}, size_t{65535}, size_t{65536}}) v.push_back(std::string(n, 'y'));
        v.push_back(std::string(255, 'x') + "z");
        return v;
    }();
    return kValues[pick % kValues.size()];
}

// Big values are picked less often, so most rows stay small.
size_t pickValue(FuzzedDataProvider& in) {
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, 40);
    if (pick < 9) return pick;
    if (pick < 30) return pick % 9;
    return 9 + (pick - 30);
}

struct Rows {
    std::vector<std::string> names;                 // the columns, chain order
    std::vector<size_t> steps;                      // columns added at each step (first: the plain row's)
    std::vector<std::vector<size_t>> values;        // value picks per row, chain order
};

// A row of picks as a chain of derived rows over headers that grow by the
// step sizes; the last step's header is top.
TupleRef derived(const Rows& rows, const std::vector<size_t>& picks, const std::vector<HeaderRef>& headers) {
    std::vector<std::string_view> values;
    size_t at = 0;
    TupleRef row;
    for (size_t s = 0; s < rows.steps.size(); ++s) {
        values.clear();
        for (size_t k = 0; k < rows.steps[s]; ++k) values.emplace_back(valueOf(picks[at + k]));
        at += rows.steps[s];
        row = s == 0 ? Tuple::Make(headers[0], values) : Tuple::Widen(headers[s], row, values);
    }
    return row;
}

TupleRef plain(const HeaderRef& header, const std::vector<std::string>& names, const std::vector<size_t>& picks) {
    std::vector<std::string_view> values(header->size());
    for (size_t c = 0; c < names.size(); ++c) values[header->indexOf(names[c])] = valueOf(picks[c]);
    return Tuple::Make(header, values);
}

void checkSameRow(const Tuple& a, const Tuple& b, const std::vector<std::string>& names) {
    if (a.Arity() != b.Arity()) broken("arity");
    for (const std::string& n : names) {
        if (a.Value(n) != b.Value(n)) broken("Value");
    }
    if (a.Value("absent") != b.Value("absent") || !a.Value("absent").empty()) broken("Value of an absent name");
    for (size_t i = 0; i < a.header().size(); ++i) {
        if (a.ValueIn(a.header(), i) != a.ValueAt(i)) broken("ValueIn own header");
        if (b.ValueIn(a.header(), i) != a.ValueAt(i)) broken("ValueIn other header");
    }
    if (a.Hash() != b.Hash()) broken("Hash");
    if (!Tuple::SameRow(a, b) || !Tuple::SameRow(b, a)) broken("SameRow");
    const TextDict fa = a.Fields();
    const TextDict fb = b.Fields();
    if (fa.size() != fb.size()) broken("Fields size");
    for (const auto& [name, value] : fa) {
        const std::string* other = fb.find(name);
        if (other == nullptr || *other != value) broken("Fields");
    }
}

struct Model {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool operator==(const Model&) const = default;
};

Model modelOf(const Relation& r) { return {r.header->names(), rowsOf(r)}; }

void checkStore(const Relation& r) {
    for (const TupleRef& t : r.tuples) {
        if (r.tuples.Lookup(*t) != t.get()) broken("a stored row is not found again");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const fuzz::WatchedInput watched;
    try {
        // The chain's shape: a plain row of 0-3 columns, then 0-6 steps of
        // 0-2 columns each.
        Rows rows;
        const size_t stepCount = in.ConsumeIntegralInRange<size_t>(1, 7);
        for (size_t s = 0; s < stepCount; ++s) {
            const size_t add = in.ConsumeIntegralInRange<size_t>(0, s == 0 ? 3 : 2);
            rows.steps.push_back(add);
            for (size_t k = 0; k < add; ++k) rows.names.push_back("c" + std::to_string(rows.names.size()));
        }
        if (rows.names.empty()) return 0;
        // The plain row's columns in a shuffled order of names.
        if (in.ConsumeBool() && rows.steps[0] > 1) std::swap(rows.names[0], rows.names[1]);
        const size_t rowCount = in.ConsumeIntegralInRange<size_t>(1, 24);
        for (size_t r = 0; r < rowCount; ++r) {
            std::vector<size_t> picks;
            for (size_t c = 0; c < rows.names.size(); ++c) picks.push_back(pickValue(in));
            rows.values.push_back(std::move(picks));
        }

        const auto globals = std::make_shared<TextDict>();
        Relation asDerived = Relation::FromList(rows.names, globals);
        Relation asPlain = Relation::FromList(rows.names, globals);
        std::vector<std::string> shuffled = rows.names;
        std::reverse(shuffled.begin(), shuffled.end());
        if (shuffled.size() > 2 && in.ConsumeBool()) std::swap(shuffled[0], shuffled[shuffled.size() / 2]);
        Relation other = Relation::FromList(shuffled, globals);

        std::vector<HeaderRef> headers;
        std::vector<std::string> prefix;
        size_t at = 0;
        for (size_t s = 0; s < rows.steps.size(); ++s) {
            for (size_t k = 0; k < rows.steps[s]; ++k) prefix.push_back(rows.names[at + k]);
            at += rows.steps[s];
            headers.push_back(s + 1 == rows.steps.size() ? asDerived.header : Header::Make(prefix));
        }

        for (const std::vector<size_t>& picks : rows.values) {
            const TupleRef d = derived(rows, picks, headers);
            const TupleRef p = plain(asPlain.header, rows.names, picks);
            const TupleRef o = plain(other.header, rows.names, picks);
            if (d->Depth() > Tuple::kMaxDepth) broken("chain deeper than the limit");
            checkSameRow(*d, *p, rows.names);
            checkSameRow(*p, *d, rows.names);
            checkSameRow(*d, *o, rows.names);
            checkSameRow(*o, *p, rows.names);
            // One value changed: no longer the same row, in any form.
            std::vector<size_t> changed = picks;
            const size_t c = in.ConsumeIntegralInRange<size_t>(0, changed.size() - 1);
            changed[c] = pickValue(in);
            if (valueOf(changed[c]) != valueOf(picks[c])) {
                const TupleRef dc = derived(rows, changed, headers);
                if (Tuple::SameRow(*d, *dc) || Tuple::SameRow(*dc, *p) || Tuple::SameRow(*o, *dc)) broken("changed row");
            }
            asDerived.tuples.SetValue(d);
            asPlain.tuples.SetValue(p);
            if (in.ConsumeBool()) other.tuples.SetValue(o);
            else if (in.ConsumeBool()) other.tuples.SetValue(plain(other.header, rows.names, changed));
        }
        if (!(modelOf(asDerived) == modelOf(asPlain))) broken("stores differ");
        checkStore(asDerived);
        // Rows of one form are found in a store of the other.
        for (const TupleRef& t : asPlain.tuples) {
            if (asDerived.tuples.Lookup(*t) == nullptr) broken("a plain row is not found among derived rows");
        }

        // An operator sequence on both forms; the results must not differ.
        const unsigned ops = in.ConsumeIntegralInRange(1u, 4u);
        for (unsigned k = 0; k < ops; ++k) {
            const int op = in.ConsumeIntegralInRange(0, 5);
            for (Relation* r : {&asDerived, &asPlain}) {
                switch (op) {
                    case 0: r->Union(other); break;
                    case 1: r->Difference(other); break;
                    case 2: r->intersection(other); break;
                    case 3:
                        if (!r->header->contains("e" + std::to_string(k))) {
                            r->Extend("e" + std::to_string(k), rows.names[0] + " . \"!\"");
                        }
                        break;
                    case 4: {
                        // Widens by one column: each row's derived output.
                        Relation lookup = Relation::FromList({rows.names[0], "j" + std::to_string(k)}, globals);
                        for (size_t v = 0; v < 9; ++v) {
                            lookup.tuples.SetValue(Tuple::Make(lookup.header, {valueOf(v), valueOf(v + 1)}));
                            lookup.tuples.SetValue(Tuple::Make(lookup.header, {valueOf(v), valueOf(v + 2)}));
                        }
                        r->Join(lookup, k % 2 == 0 ? "natural" : "left");
                        break;
                    }
                    default: {
                        Relation copy = Relation::FromList(r->header->names(), globals);
                        copy.Union(*r);
                        r->Difference(copy);
                        r->Union(copy);
                        break;
                    }
                }
            }
            if (!(modelOf(asDerived) == modelOf(asPlain))) broken("operator results differ");
            checkStore(asDerived);
            checkStore(asPlain);
            // Whatever layout an operator built (derived, joined with a
            // partner row, copied), the row reads as its plain copy does.
            for (const TupleRef& t : asDerived.tuples) {
                std::vector<std::string_view> values;
                for (size_t i = 0; i < t->header().size(); ++i) values.push_back(t->ValueAt(i));
                const TupleRef copy = Tuple::Make(t->headerRef(), values);
                checkSameRow(*t, *copy, t->header().names());
                checkSameRow(*copy, *t, t->header().names());
                if (asDerived.tuples.Lookup(*copy) != t.get()) broken("a plain copy is not found in the store");
            }
            if (op == 3 || op == 4) {
                // other no longer has the same columns: set operations would fail.
                other = Relation::FromList(asDerived.header->names(), globals);
                for (const TupleRef& t : asPlain.tuples) {
                    if (in.ConsumeBool()) other.tuples.SetValue(t);
                }
            }
        }
    } catch (const RunStopped&) {
    }
    return 0;
}
