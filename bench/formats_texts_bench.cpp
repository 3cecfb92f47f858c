// The relation texts and the imports at scale: writing and reading 1M rows
// of 5 columns as tab-separated, CSV and JSON text, and flattening a JSON
// and an XML document of 1M scalars and a wiki page of 100k fields; the
// JSON import, and JSON's cost per input byte against CSV's.
// Run: ./build/bench/formats_texts_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "formats/Import.h"
#include "formats/ImportModule.h"
#include "formats/RelationText.h"
#include "relation/Relation.h"
#include "relation/RowFreer.h"

namespace vornic {
namespace {

constexpr int64_t kRows = 1'000'000;

Relation makeTable(int64_t rows) {
    Relation r = Relation::FromText("id,name,city,qty,note", nullptr);
    std::vector<std::string> values(5);
    for (int64_t i = 0; i < rows; ++i) {
        values[0] = std::to_string(i);
        values[1] = "name \"" + std::to_string(i % 977) + "\"";
        values[2] = "city" + std::to_string(i % 101);
        values[3] = std::to_string(i % 50) + ".5";
        values[4] = "some note text";
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

const Relation& table() {
    static const Relation r = makeTable(kRows);
    return r;
}

template <std::string (*Write)(const Relation&)>
void BM_Write(benchmark::State& state) {
    const Relation& r = table();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = Write(r);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Write<Tab>)->Name("WriteTab1M")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write<CSV>)->Name("WriteCSV1M")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write<JSON>)->Name("WriteJSON1M")->Unit(benchmark::kMillisecond);

template <std::string (*Write)(const Relation&), void (*Assign)(Relation&, std::string_view)>
void BM_Read(benchmark::State& state) {
    const std::string text = Write(table());
    for (auto _ : state) {
        Relation r;
        Assign(r, text);
        benchmark::DoNotOptimize(r.Cardinality());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Read<Tab, AssignTab>)->Name("ReadTab1M")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read<CSV, AssignCSV>)->Name("ReadCSV1M")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read<JSON, AssignJSON>)->Name("ReadJSON1M")->Unit(benchmark::kMillisecond);

// 200k objects of five members: a million scalars.
std::string itemsJSON() {
    std::string text = "{\"items\": [";
    for (int i = 0; i < 200'000; ++i) {
        if (i > 0) text += ',';
        text += "{\"id\": " + std::to_string(i) + ", \"name\": \"n" + std::to_string(i % 977) +
                "\", \"ok\": true, \"price\": 12.50, \"tags\": [\"a\"]}";
    }
    text += "]}";
    return text;
}

void BM_FlattenJSON(benchmark::State& state) {
    const std::string text = itemsJSON();
    for (auto _ : state) benchmark::DoNotOptimize(ImportModule::FlattenJSONContent(text).size());
    state.SetItemsProcessed(state.iterations() * 1'000'000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FlattenJSON)->Unit(benchmark::kMillisecond);

// The import command over text, a file name ending in ".json", with scalars
// in it. The rows the freer's thread releases after each import are waited
// for, untimed: the next import would otherwise make its rows while they go
// back to the pool, and meet them at its lock.
void importJSON(benchmark::State& state, const std::string& text, const char* name, int64_t scalars) {
    for (auto _ : state) {
        {
            Relation r;
            Import(r, text, name);
            benchmark::DoNotOptimize(r.Cardinality());
        }
        state.PauseTiming();
        RowFreer::Drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * scalars);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The import command over the JSON text of 100k rows: 500k scalars.
void BM_ImportJSON(benchmark::State& state) { importJSON(state, JSON(makeTable(100'000)), "rows.json", 500'000); }
BENCHMARK(BM_ImportJSON)->Unit(benchmark::kMillisecond);

// The import command over the million scalars of BM_FlattenJSON's document:
// a row for every 14 bytes of text.
void BM_ImportJSONItems(benchmark::State& state) { importJSON(state, itemsJSON(), "items.json", 1'000'000); }
BENCHMARK(BM_ImportJSONItems)->Unit(benchmark::kMillisecond);

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The same 200k rows read as CSV, read as JSON and imported as JSON, the
// three in turn in every iteration, and BM_FlattenJSON's document (a scalar
// every 14 bytes) imported after them; the counters are the medians of the
// processor time per input byte and the JSON figures over CSV's. Each
// reading is timed on its own thread with its relation dropped, and the
// freer's thread is waited for after it, untimed: no reading then makes its
// rows while the last one's go back to the pool, whose lock the two would
// share.
void BM_JSONAgainstCSV(benchmark::State& state) {
    const Relation rows = makeTable(200'000);
    const std::string csv = CSV(rows);
    const std::string json = JSON(rows);
    const std::string items = itemsJSON();
    std::vector<double> csvRead, jsonRead, jsonImport, itemsImport;
    auto timed = [](std::vector<double>& into, size_t bytes, auto&& work) {
        const double start = threadSeconds();
        work();
        into.push_back((threadSeconds() - start) * 1e9 / static_cast<double>(bytes));
        RowFreer::Drain();
    };
    for (auto _ : state) {
        timed(csvRead, csv.size(), [&] {
            Relation r;
            AssignCSV(r, csv);
            benchmark::DoNotOptimize(r.Cardinality());
        });
        timed(jsonRead, json.size(), [&] {
            Relation r;
            AssignJSON(r, json);
            benchmark::DoNotOptimize(r.Cardinality());
        });
        timed(jsonImport, json.size(), [&] {
            Relation r;
            Import(r, json, "rows.json");
            benchmark::DoNotOptimize(r.Cardinality());
        });
        timed(itemsImport, items.size(), [&] {
            Relation r;
            Import(r, items, "items.json");
            benchmark::DoNotOptimize(r.Cardinality());
        });
    }
    const double csvNs = median(csvRead);
    state.counters["csv_ns_per_byte"] = csvNs;
    state.counters["json_read_ns_per_byte"] = median(jsonRead);
    state.counters["json_import_ns_per_byte"] = median(jsonImport);
    state.counters["read_over_csv"] = median(jsonRead) / csvNs;
    state.counters["import_over_csv"] = median(jsonImport) / csvNs;
    state.counters["items_import_ns_per_byte"] = median(itemsImport);
    state.counters["items_import_over_csv"] = median(itemsImport) / csvNs;
}
BENCHMARK(BM_JSONAgainstCSV)->Iterations(9)->Unit(benchmark::kMillisecond);

// 200k elements with an attribute and four children: a million entries.
void BM_FlattenXML(benchmark::State& state) {
    std::string text = "<items>";
    for (int i = 0; i < 200'000; ++i) {
        text += "<item id=\"" + std::to_string(i) + "\"><name>n" + std::to_string(i % 977) +
                "</name><ok>true</ok><price> 12.50 </price><tag>a</tag></item>";
    }
    text += "</items>";
    for (auto _ : state) benchmark::DoNotOptimize(ImportModule::FlattenXMLContent(text).size());
    state.SetItemsProcessed(state.iterations() * 1'000'000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FlattenXML)->Unit(benchmark::kMillisecond);

// 100k fields over ten keys among ordinary links and prose.
void BM_WikiFields(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 100'000; ++i) {
        text += "Some prose with a [[Link]] and a field [[key" + std::to_string(i % 10) +
                "::value " + std::to_string(i) + "|label]].\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(ImportModule::ImportWikiFields(text).size());
    state.SetItemsProcessed(state.iterations() * 100'000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WikiFields)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vornic

BENCHMARK_MAIN();
