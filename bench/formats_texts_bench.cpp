// The relation texts and the imports at scale: writing and reading 1M rows
// of 5 columns as tab-separated, CSV and JSON text, and flattening a JSON
// and an XML document of 1M scalars and a wiki page of 100k fields.
// Run: ./build/bench/formats_texts_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/ImportModule.h"
#include "formats/RelationText.h"
#include "relation/Relation.h"

namespace vornic {
namespace {

constexpr int64_t kRows = 1'000'000;

const Relation& table() {
    static const Relation r = [] {
        Relation r = Relation::FromText("id,name,city,qty,note", nullptr);
        std::vector<std::string> values(5);
        for (int64_t i = 0; i < kRows; ++i) {
            values[0] = std::to_string(i);
            values[1] = "name \"" + std::to_string(i % 977) + "\"";
            values[2] = "city" + std::to_string(i % 101);
            values[3] = std::to_string(i % 50) + ".5";
            values[4] = "some note text";
            r.tuples.SetValue(Tuple::Make(r.header, values));
        }
        return r;
    }();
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
void BM_FlattenJSON(benchmark::State& state) {
    std::string text = "{\"items\": [";
    for (int i = 0; i < 200'000; ++i) {
        if (i > 0) text += ',';
        text += "{\"id\": " + std::to_string(i) + ", \"name\": \"n" + std::to_string(i % 977) +
                "\", \"ok\": true, \"price\": 12.50, \"tags\": [\"a\"]}";
    }
    text += "]}";
    for (auto _ : state) benchmark::DoNotOptimize(ImportModule::FlattenJSONContent(text).size());
    state.SetItemsProcessed(state.iterations() * 1'000'000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FlattenJSON)->Unit(benchmark::kMillisecond);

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
