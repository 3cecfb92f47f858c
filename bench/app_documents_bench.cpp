// Script documents: the encoding guess over 5 MB texts (the slowest shape
// walks all three passes), decoding a 5 MB document in each encoding,
// opening a 100k-line file (read, guess, decode; into the model, and into the
// editor control), and printing a 10k-line script to PDF. Run by hand:
// ./build/bench/app_documents_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/documents/DocumentText.h"
#include "app/documents/EncodingGuess.h"
#include "app/documents/ScriptDocumentFile.h"
#include "app/documents/ScriptPrinting.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/ControlSeams.h"
#include "editor/paint/RecordingPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/paint/Graphics.h"

namespace {

using namespace vornic::app;

// 100k script lines, about 5 MB: ASCII with one accented word per 100
// lines (so the guess walks all three passes and ends at UTF-8).
std::string scriptText(size_t lines = 100000) {
    std::string s;
    s.reserve(lines * 52);
    for (size_t i = 0; i < lines; ++i) {
        s += "extend total" + std::to_string(i) + " = price * quantity + 17 // line ";
        s += i % 100 == 0 ? "caf\xC3\xA9\n" : "cafe\n";
    }
    return s;
}

std::string toWindows1252(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\xC3' && i + 1 < s.size() && s[i + 1] == '\xA9') out += '\xE9', ++i;
        else out += s[i];
    }
    return out;
}

std::string toUtf16le(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3) c = 0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        out += static_cast<char>(c), out += '\0';
    }
    return out;
}

void BM_GuessEncoding(benchmark::State& state) {
    const std::string utf8 = scriptText();
    const std::string text = state.range(0) == 0 ? utf8 : state.range(0) == 1 ? toWindows1252(utf8) : toUtf16le(utf8);
    for (auto _ : state) benchmark::DoNotOptimize(GuessEncoding(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(EncodingName(GuessEncoding(text).encoding) + std::string(" ") +
                   std::to_string(text.size() >> 20) + " MB");
}
BENCHMARK(BM_GuessEncoding)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DecodeDocument(benchmark::State& state) {
    const std::string utf8 = scriptText();
    const std::string text = state.range(0) == 0 ? utf8 : state.range(0) == 1 ? toWindows1252(utf8) : toUtf16le(utf8);
    const EncodingGuess guess = GuessEncoding(text);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeDocument(text, guess));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel(EncodingName(guess.encoding));
}
BENCHMARK(BM_DecodeDocument)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Opening up to the editor model: read, guess, decode, then the text
// buffer and the line index that the editor's Text assignment rebuilds.
void BM_OpenDocumentIntoTheModel(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("big.vnx").toStdString();
    std::ofstream(path, std::ios::binary) << scriptText();
    for (auto _ : state) {
        std::optional<ScriptDocument> doc = LoadScriptDocument(path);
        auto buffer = std::make_shared<vornic::editor::GapBuffer>();
        buffer->setText(doc->text);
        vornic::editor::LineManager lines(buffer, 4);
        lines.setText(buffer->Length());
        benchmark::DoNotOptimize(lines.Count());
    }
    state.SetLabel(std::to_string(std::filesystem::file_size(path) >> 20) + " MB, 100k lines");
}
BENCHMARK(BM_OpenDocumentIntoTheModel)->Unit(benchmark::kMillisecond);

// Opening into the editor control: read, guess, decode, then the control's
// whole-text assignment (text buffer, line index, undo reset). Colouring
// runs afterwards in timer slices, so the text shows once this is done.
void BM_OpenDocumentIntoTheControl(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("big.vnx").toStdString();
    std::ofstream(path, std::ios::binary) << scriptText();
    vornic::editor::ManualEventLoop loop;
    loop.install();
    auto pictures = std::make_shared<vornic::editor::RecordingPictureFactory>();
    vornic::editor::EditorGlobals::setPictureFactory(pictures);
    auto control = vornic::editor::CodeEditor::create(std::make_shared<vornic::editor::HeadlessPlatform>());
    control->setSize(360, 560);
    control->Event_Open();
    for (auto _ : state) {
        std::optional<ScriptDocument> doc = LoadScriptDocument(path);
        control->setText(doc->text);
        benchmark::DoNotOptimize(control->LineCount());
    }
    state.SetLabel(std::to_string(control->LineCount()) + " lines");
    control->Event_Close();
    vornic::editor::EditorGlobals::resetForTests();
}
BENCHMARK(BM_OpenDocumentIntoTheControl)->Unit(benchmark::kMillisecond);

void BM_PrintToPdf(benchmark::State& state) {
    QTemporaryDir dir;
    auto buffer = std::make_shared<vornic::editor::GapBuffer>();
    buffer->setText(scriptText(static_cast<size_t>(state.range(0))));
    auto lines = std::make_shared<vornic::editor::LineManager>(buffer, 4);
    lines->setText(buffer->Length());
    int64_t pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("out.pdf"));
        pages = PrintScript(
            printer,
            [&](vornic::editor::Graphics& g) {
                g.setTextFont("Monaco");
                g.setTextSize(10);
                return std::make_unique<vornic::editor::CodeEditorPrinter>(&g, *buffer, *lines,
                                                                          vornic::editor::Color(), false, false);
            },
            true);
    }
    state.SetLabel(std::to_string(state.range(0)) + " lines, " + std::to_string(pages) + " pages, " +
                   std::to_string(std::filesystem::file_size(dir.filePath("out.pdf").toStdString()) >> 10) + " KB");
}
BENCHMARK(BM_PrintToPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
