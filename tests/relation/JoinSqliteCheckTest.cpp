// Joins and grouped aggregates checked against an independent engine: a
// generated data set (duplicate keys, keys without partner, empty keys and
// empty values) is loaded into SQLite through its command-line program, the
// same joins and aggregates are asked for in SQL, and the row sets compared.
// Empty values are NULL for SQL's aggregates, as the accumulators skip them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::Rows;
using testing::rowsOf;

struct Data {
    Rows facts;  // id, k, g, v
    Rows keys;   // k, w
};

// A prefix and a number as one text.
std::string tag(std::string prefix, int n) {
    prefix += std::to_string(n);
    return prefix;
}

Data generate() {
    std::mt19937 rng(20261212);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Data d;
    for (int i = 0; i < 2000; ++i) {
        const int k = pick(120);
        std::string key = k == 0 ? "" : tag("k", k);  // some empty keys
        std::string value = pick(10) == 0 ? "" : std::to_string(pick(2001) - 1000);
        d.facts.push_back({tag("r", i), key, tag("g", pick(40)), value});
    }
    // Keys 0 to 99 (so 100-119 have no partner), some twice or three times,
    // and keys that no fact has.
    for (int k = 0; k < 140; ++k) {
        if (k >= 100 && k < 130) continue;
        const int copies = 1 + pick(3);
        for (int c = 0; c < copies; ++c) {
            d.keys.push_back({k == 0 ? "" : tag("k", k), tag(tag("w", k) + "_", c)});
        }
    }
    return d;
}

std::string sqlValue(const std::string& v, bool emptyIsNull) {
    if (v.empty() && emptyIsNull) return "NULL";
    return "'" + v + "'";
}

// Runs the statements in SQLite over the data and returns each query's rows
// (queries separated by a marker row), values as text, NULL as "".
std::vector<Rows> sqlite(const Data& d, const std::vector<std::string>& queries) {
    const auto dir = std::filesystem::temp_directory_path() / tag("vornic-sqlite-", static_cast<int>(::getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "check.sql";
    {
        std::ofstream out(script);
        out << ".mode list\n.separator \"\\t\"\n.nullvalue ''\n";
        out << "CREATE TABLE facts(id TEXT, k TEXT, g TEXT, v INTEGER);\n";
        out << "CREATE TABLE keys(k TEXT, w TEXT);\nBEGIN;\n";
        for (const auto& r : d.facts) {
            out << "INSERT INTO facts VALUES(" << sqlValue(r[0], false) << "," << sqlValue(r[1], false) << ","
                << sqlValue(r[2], false) << "," << sqlValue(r[3], true) << ");\n";
        }
        for (const auto& r : d.keys) out << "INSERT INTO keys VALUES('" << r[0] << "','" << r[1] << "');\n";
        out << "COMMIT;\n";
        for (const std::string& q : queries) out << q << ";\nSELECT '----';\n";
    }
    const std::string command = "sqlite3 :memory: < '" + script.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << "cannot run sqlite3 (scripts/setup.sh installs it)";
    std::string output;
    if (pipe != nullptr) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << output.substr(0, 500);
    }
    std::filesystem::remove_all(dir);

    std::vector<Rows> results(1);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line == "----") {
            results.emplace_back();
            continue;
        }
        std::vector<std::string> row;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            row.push_back(line.substr(start, tab - start));
        }
        row.push_back(line.substr(start));
        results.back().push_back(std::move(row));
    }
    results.pop_back();  // after the last marker
    EXPECT_EQ(results.size(), queries.size()) << output.substr(0, 500);
    return results;
}

Rows sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Numbers compare by value (the aggregates' display and SQLite's differ in
// form, "2.5" against "2.5" but "4.833333333333" against "4.83333333333333"),
// everything else as text.
bool sameValue(const std::string& a, const std::string& b) {
    if (a == b) return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    if (a.empty() || b.empty() || *endA != '\0' || *endB != '\0') return false;
    return std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(y));
}

void expectSameRows(const Rows& ours, const Rows& theirs, const std::string& what) {
    const Rows a = sorted(ours), b = sorted(theirs);
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].size(), b[i].size()) << what << " row " << i;
        for (size_t c = 0; c < a[i].size(); ++c) {
            EXPECT_TRUE(sameValue(a[i][c], b[i][c])) << what << " row " << i << " column " << c << ": \"" << a[i][c]
                                                     << "\" against SQLite's \"" << b[i][c] << '"';
        }
    }
}

TEST(JoinSqliteCheck, JoinsAndGroupedAggregatesMatchSqlite) {
    const Data d = generate();
    const Relation facts = makeRelation("id,k,g,v", d.facts);
    const Relation keys = makeRelation("k,w", d.keys);
    ASSERT_EQ(facts.Cardinality(), 2000);

    struct Check {
        std::string name;
        std::function<void(Relation&)> op;
        std::string sql;
    };
    const std::string f = "SELECT f.id, f.k, f.g, IFNULL(f.v, '')";
    const std::vector<Check> checks = {
        {"natural", [&](Relation& r) { r.Join(keys, "natural"); },
         f + ", k.w FROM facts f JOIN keys k ON f.k = k.k"},
        {"left", [&](Relation& r) { r.Join(keys, "left"); },
         f + ", IFNULL(k.w, '') FROM facts f LEFT JOIN keys k ON f.k = k.k"},
        {"leftsemi", [&](Relation& r) { r.Join(keys, "leftsemi"); },
         f + " FROM facts f WHERE EXISTS (SELECT 1 FROM keys k WHERE k.k = f.k)"},
        {"leftanti", [&](Relation& r) { r.Join(keys, "leftanti"); },
         f + " FROM facts f WHERE NOT EXISTS (SELECT 1 FROM keys k WHERE k.k = f.k)"},
        {"right", [&](Relation& r) { r.Join(keys, "right"); },
         "SELECT k.k, k.w, IFNULL(f.id, ''), IFNULL(f.g, ''), IFNULL(f.v, '') FROM keys k LEFT JOIN facts f ON f.k = k.k"},
        {"outer", [&](Relation& r) { r.Join(keys, "outer"); },
         "SELECT IFNULL(f.id, ''), COALESCE(f.k, k.k), IFNULL(f.g, ''), IFNULL(f.v, ''), IFNULL(k.w, '') "
         "FROM facts f FULL OUTER JOIN keys k ON f.k = k.k"},
        // The condition join keeps this side's key and puts it first.
        {"condition", [&](Relation& r) { r.Join(keys, "k_1 == k_2 and v > 500"); },
         "SELECT DISTINCT f.k, f.id, f.g, f.v, k.w FROM facts f JOIN keys k ON f.k = k.k WHERE f.v > 500"},
        {"grouped", [&](Relation& r) { r.Project("g, v count, v sum, v avg, v min, v max"); },
         "SELECT g, COUNT(v), SUM(v), AVG(v), MIN(v), MAX(v) FROM facts GROUP BY g"},
        {"two keys", [&](Relation& r) { r.Project("k, g, v count, v sum"); },
         "SELECT k, g, COUNT(v), IFNULL(SUM(v), 0) FROM facts GROUP BY k, g"},
        {"inline", [&](Relation& r) { r.Project("inline g, v sum"); },
         f + ", SUM(f.v) OVER (PARTITION BY f.g) FROM facts f"},
    };
    std::vector<std::string> queries;
    for (const Check& c : checks) queries.push_back(c.sql);
    const std::vector<Rows> expected = sqlite(d, queries);
    ASSERT_EQ(expected.size(), checks.size());
    for (size_t i = 0; i < checks.size(); ++i) {
        Relation r = facts.Clone();
        checks[i].op(r);
        ASSERT_GT(expected[i].size(), 0u) << checks[i].name;
        expectSameRows(rowsOf(r), expected[i], checks[i].name);
    }
}

}  // namespace
}  // namespace vornic
