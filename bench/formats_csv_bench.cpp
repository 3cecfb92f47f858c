// Reading CSV into a relation: a generated text of 1M data lines of 8
// columns (about 60 MB, LF line ends), one column quoted with a separator
// inside, read from the whole text and from a list of lines; and a text
// whose quoted fields each run over 1000 lines (one pass per field); and the
// text as a file streamed through ReadCSV at several chunk sizes (the read
// command's path: two passes of read(2), the first counting lines).
// Run: ./build/bench/formats_csv_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/CsvReader.h"
#include "relation/Relation.h"

namespace vornic {
namespace {

constexpr int64_t kLines = 1'000'000;

const std::string& csvText() {
    static const std::string text = [] {
        std::string t = "id,name,city,qty,price,code,note,flag\n";
        t.reserve(62'000'000);
        for (int64_t i = 0; i < kLines; ++i) {
            t += std::to_string(i);
            t += ",name";
            t += std::to_string(i % 977);
            t += ",\"City, ";
            t += std::to_string(i % 101);
            t += "\",";
            t += std::to_string(i % 50);
            t += ',';
            t += std::to_string(i % 1000);
            t += ".25,C";
            t += std::to_string(i * 7 % 10007);
            t += ",some note text";
            t += i % 2 == 0 ? ",yes\n" : ",no\n";
        }
        return t;
    }();
    return text;
}

void BM_ReadCsvText(benchmark::State& state) {
    const std::string& text = csvText();
    for (auto _ : state) {
        Relation r;
        SetCSV(r, text, false);
        benchmark::DoNotOptimize(r.Cardinality());
        state.PauseTiming();
        r = Relation();  // freeing the rows is not part of reading
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadCsvText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadCsvLines(benchmark::State& state) {
    std::vector<std::string> lines;
    for (std::string_view line : CsvLines(csvText())) lines.emplace_back(line);
    for (auto _ : state) {
        Relation r;
        SetCSV(r, lines, false);
        benchmark::DoNotOptimize(r.Cardinality());
        state.PauseTiming();
        r = Relation();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadCsvLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The text in a file of the temporary folder, written once.
const std::string& csvFile() {
    static const std::string path = [] {
        std::string p = "/tmp/vornic_csv_bench_" + std::to_string(::getpid()) + ".csv";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f == nullptr || std::fwrite(csvText().data(), 1, csvText().size(), f) != csvText().size()) std::abort();
        std::fclose(f);
        std::atexit([] { std::remove(csvFile().c_str()); });
        return p;
    }();
    return path;
}

class FdSource final : public ByteSource {
public:
    explicit FdSource(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) std::abort();
    }
    ~FdSource() override { ::close(fd_); }
    size_t Read(char* buffer, size_t size) override {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n < 0) std::abort();
        return static_cast<size_t>(n);
    }
    void Rewind() override { ::lseek(fd_, 0, SEEK_SET); }

private:
    int fd_;
};

void BM_ReadCsvFileStreamed(benchmark::State& state) {
    const std::string& path = csvFile();
    for (auto _ : state) {
        Relation r;
        FdSource source(path);
        ReadCSV(r, source, TextEncoding::Utf8, false, static_cast<size_t>(state.range(0)));
        benchmark::DoNotOptimize(r.Cardinality());
        state.PauseTiming();
        r = Relation();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(csvText().size()));
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadCsvFileStreamed)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A data file as an export gives it: 1M lines of 8 columns, no field
// quoted but a tenth of the last ones (a text with a separator, a few with
// a doubled quote), streamed from a file in the default chunk.
const std::string& factsFile() {
    static const std::string path = [] {
        std::string t = "id,customer,region,product,qty,price,date,note\n";
        const char* const regions[] = {"north", "south", "coast", "hills", "islands"};
        const char* const notes[] = {"", "gift", "return small", "bulk", "\"spare, promo\"", "\"a \"\"slow\"\" one\""};
        for (int64_t i = 1; i <= kLines; ++i) {
            t += std::to_string(i) + ",C" + std::to_string(100000 + i * 7919 % 900000) + ',' + regions[i % 5] + ",P" +
                 std::to_string(1000 + i % 9000) + ',' + std::to_string(1 + i % 9) + ',' + std::to_string(10 + i % 490) +
                 '.' + std::to_string(10 + i % 90) + ",2024-" + std::to_string(10 + i % 3) + '-' + std::to_string(10 + i % 19) +
                 ',' + notes[i % 10 < 9 ? i % 4 : 4 + i / 10 % 2] + '\n';
        }
        std::string p = "/tmp/vornic_facts_bench_" + std::to_string(::getpid()) + ".csv";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f == nullptr || std::fwrite(t.data(), 1, t.size(), f) != t.size()) std::abort();
        std::fclose(f);
        std::atexit([] { std::remove(factsFile().c_str()); });
        return p;
    }();
    return path;
}

void BM_ReadFactsFile(benchmark::State& state) {
    const std::string& path = factsFile();
    for (auto _ : state) {
        Relation r;
        FdSource source(path);
        ReadCSV(r, source, TextEncoding::Utf8, false);
        benchmark::DoNotOptimize(r.Cardinality());
        state.PauseTiming();
        r = Relation();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadFactsFile)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

// 1000 rows whose second field runs over 1000 lines each: linear in the
// text, where parsing each row again at every line end would be quadratic.
void BM_ReadCsvMultiLineFields(benchmark::State& state) {
    std::string text = "id,body\n";
    for (int row = 0; row < 1000; ++row) {
        text += std::to_string(row) + ",\"";
        for (int line = 0; line < 1000; ++line) text += "line " + std::to_string(line) + " of the body\n";
        text += "end\"\n";
    }
    for (auto _ : state) {
        Relation r;
        SetCSV(r, text, false);
        benchmark::DoNotOptimize(r.Cardinality());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadCsvMultiLineFields)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vornic

BENCHMARK_MAIN();
