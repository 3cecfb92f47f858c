// Fuzz target: the text forms of the relation operators on a small relation.
// Each input line is one command: its first byte picks the operator, the
// rest is the operator's text. After every command the relation must be
// whole (every row over exactly the header's columns, each row once, the
// store's count and walk agreeing), and a command that fails must leave it
// exactly as it was; a clone taken before a command is never changed by it.
// A watchdog stops an input that runs too long, as the
// Stop command would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FuzzWatchdog.h"
#include "expression/Errors.h"
#include "relation/Relation.h"

namespace {

using namespace vornic;

[[noreturn]] void broken() { std::abort(); }

// Everything a command may change, to compare before and after a failure.
struct State {
    std::vector<std::string> names;
    std::vector<const Tuple*> rows;
    bool operator==(const State&) const = default;
};

State stateOf(const Relation& r) {
    State s{r.header->names(), {}};
    for (const TupleRef& t : r.tuples) s.rows.push_back(t.get());
    return s;
}

// The relation is whole: each row over exactly the header's names, found
// again by identity, counted as walked, and reachable by position.
void checkWhole(const Relation& r) {
    const TupleRef empty = r.EmptyTuple();
    int64_t walked = 0;
    for (const TupleRef& t : r.tuples) {
        if (!t->SameFamily(*empty)) broken();
        if (r.tuples.Lookup(*t) != t.get()) broken();
        if (r.tuples.Value(walked).get() != t.get()) broken();
        ++walked;
    }
    if (walked != r.Cardinality()) broken();
    for (const std::string& name : r.header->names()) {
        if (r.ValidName(name) != name) broken();
    }
}

// After an order: each row goes with or after the one before it by the
// plain comparison (which the sort, comparing every neighbour, would have
// made fail), and rows that tie keep the order they had.
void checkOrdered(const Relation& r, const State& before) {
    std::unordered_map<const Tuple*, size_t> was;
    for (size_t i = 0; i < before.rows.size(); ++i) was[before.rows[i]] = i;
    const Tuple* last = nullptr;
    for (const TupleRef& t : r.tuples) {
        if (last != nullptr) {
            int64_t c = 0;
            try {
                c = r.tuples.DictCompare(*last, *t);
            } catch (const ScriptError&) {
                broken();
            }
            if (c > 0 || (c == 0 && was.at(last) > was.at(t.get()))) broken();
        }
        last = t.get();
    }
}

Relation sample() {
    auto globals = std::make_shared<TextDict>(TextDict{
        {"col", "name"}, {"n", "2"}, {"big", "1e400"}, {"loop", "loop^"}, {"hop", "col^"}, {"key", "value"}});
    Relation r = Relation::FromText("name,age,city", globals);
    r.Insert(std::vector<std::string>{"ann", "30", "rome"});
    r.Insert(std::vector<std::string>{"bob", "41", ""});
    r.Insert(std::vector<std::string>{"cy", "30", "rome"});
    r.Insert(std::vector<std::string>{"", "-2.5", "oslo 1"});
    return r;
}

// One command on r; its errors are the script's errors.
void command(Relation& r, unsigned op, std::string_view text) {
    switch (op % 14) {
        case 0: r.Rename(text); break;
        case 1: r.Order(text); break;
        case 2: r.Limit(text); break;
        case 3: r.Parse(text); break;
        case 4: r.Update(text); break;
        case 5: r.Extend(text); break;
        case 6: (void)r.Assert(text); break;
        case 7: r.Serialize(); break;
        case 8: r.Deserialize(); break;
        case 9: r.Select1(text); break;
        case 10: r.Insert(text); break;
        case 11: {
            const Relation other = r.Clone();
            r.Union(other);
            r.Rename(text);
            r.Difference(other);
            break;
        }
        case 12: {
            Relation other = r.Clone();
            other.Limit(text);
            r.intersection(other);
            break;
        }
        default: r.Delete(text); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const fuzz::WatchedInput watched;
    try {
        Relation r = sample();
        size_t start = 0;
        for (int commands = 0; start < input.size() && commands < 16; ++commands) {
            size_t end = input.find('\n', start);
            if (end == std::string_view::npos) end = input.size();
            const std::string_view line = input.substr(start, end - start);
            start = end + 1;
            if (line.empty()) continue;
            // Multi-step commands (11, 12) are not atomic as a whole.
            const unsigned op = static_cast<unsigned char>(line[0]);
            const bool single = op % 14 != 11 && op % 14 != 12;
            const State before = stateOf(r);
            // Every other command runs on a relation whose rows a clone
            // shares (as the read cache's does): the clone must come out
            // exactly as it was, whatever the command did.
            std::optional<Relation> shadow;
            if (commands % 2 == 0) shadow = r.Clone();
            bool failed = false;
            try {
                command(r, op, line.substr(1));
            } catch (const ScriptError&) {
                failed = true;
                if (single && stateOf(r) != before) broken();
            }
            if (op % 14 == 1 && !failed) checkOrdered(r, before);
            checkWhole(r);
            if (shadow) {
                if (stateOf(*shadow) != before) broken();
                checkWhole(*shadow);
            }
            if (r.Cardinality() > 5000) break;
        }
    } catch (const RunStopped&) {
    }
    return 0;
}
