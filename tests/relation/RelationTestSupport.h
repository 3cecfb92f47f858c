// Small builders shared by the relation tests: a relation from a header text
// and rows, the rows of a relation read back as value lists, the error an
// operation raises, a snapshot of everything an operator may change, a
// progress recorder and a user function that records its calls.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "expression/XPFunction.h"
#include "relation/Relation.h"

namespace vornic::testing {

using Rows = std::vector<std::vector<std::string>>;

inline Relation makeRelation(std::string_view header, const Rows& rows,
                             std::shared_ptr<TextDict> globals = nullptr) {
    Relation r = Relation::FromText(header, std::move(globals));
    for (const auto& values : rows) r.tuples.SetValue(Tuple::Make(r.header, values));
    return r;
}

// Every row's values in header order, rows in store order.
inline Rows rowsOf(const Relation& r) {
    Rows out;
    for (const TupleRef& t : r.tuples) {
        std::vector<std::string> values;
        for (size_t i = 0; i < r.header->size(); ++i) values.emplace_back(t->ValueIn(*r.header, i));
        out.push_back(std::move(values));
    }
    return out;
}

// One column's values in store order.
inline std::vector<std::string> columnOf(const Relation& r, std::string_view column) {
    std::vector<std::string> out;
    for (const TupleRef& t : r.tuples) out.emplace_back(t->Value(column));
    return out;
}

// The message and number of an error of class E that f raises; "(no error)"
// when it raises none. Errors of other classes pass to the test.
struct Raised {
    std::string message;
    int64_t number = -1;
    bool operator==(const Raised&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Raised& r) {
        return os << '"' << r.message << "\" (" << r.number << ')';
    }
};

// An expected error in a table of cases. Tables hold it rather than Raised:
// GCC 12 at -O3 misreads the destruction of a const array of aggregates with
// string members and warns (-Wmaybe-uninitialized) where nothing is wrong.
struct Expected {
    const char* message;
    int64_t number;
    Raised raised() const { return {message, number}; }
};

template <typename E = ScriptError, typename F>
Raised raised(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return {e.what(), e.number()};
    }
    return {"(no error)", -1};
}

// What an operator may change: the header, the very row objects in order,
// the formats, labels and notifier. Equal snapshots mean "exactly as before".
struct Snapshot {
    std::vector<std::string> names;
    std::vector<const Tuple*> rows;
    Rows values;
    std::vector<std::pair<std::string, std::string>> formats;
    const RelationNotifier* notifier = nullptr;
    bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshot(const Relation& r) {
    Snapshot s{r.header->names(), {}, rowsOf(r), {}, r.Notifier.get()};
    for (const TupleRef& t : r.tuples) s.rows.push_back(t.get());
    for (const auto& [k, v] : r.formats) s.formats.emplace_back(k, v);
    return s;
}

struct ProgressRecorder : RelationNotifier {
    void SetMessage(int64_t percent) override { calls.push_back(percent); }
    std::vector<int64_t> calls;
};

// A user function of one argument that records each argument it gets and
// returns a fixed result: shows which rows an operator evaluates, in which
// order, and that the relation's user functions reach the evaluator.
class Probe : public XPFunction {
public:
    explicit Probe(std::string result = "1") : XPFunction(":probe", 1), result_(std::move(result)) {}
    mutable std::vector<std::string> seen;

protected:
    void pRun(XPStack& stack) const override {
        seen.push_back(popEntry(stack));
        stack.push_back(result_);
    }

private:
    std::string result_;
};

// A functions dictionary holding one probe, and the probe.
inline std::pair<std::shared_ptr<const FunctionDict>, std::shared_ptr<Probe>> withProbe(std::string result = "1") {
    auto probe = std::make_shared<Probe>(std::move(result));
    auto dict = std::make_shared<FunctionDict>();
    dict->set("probe", probe);
    return {dict, probe};
}

}  // namespace vornic::testing
