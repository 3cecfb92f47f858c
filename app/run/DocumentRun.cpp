// A document window's runs (see DocumentRun.h). The main thread prepares
// everything a run needs (interpreter, read cache, folder, a snapshot of
// the text and its line count) before the worker starts, so the worker
// never reads a control; the worker only posts UI updates and replaces the
// two sources under their lock.
#include "DocumentRun.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ErrorIcon.h"
#include "ResultPage.h"
#include "base/RunControl.h"

namespace vornic::app {

namespace {

double steadyMicroseconds() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// A value as a number: the integer; a text (never posted for these keys) is 0.
int64_t numberOf(const std::variant<int64_t, std::string>& value) {
    if (const int64_t* n = std::get_if<int64_t>(&value)) return *n;
    return 0;
}

// A piece of "errortext" as a line index: its numeric value, truncated; a
// piece that is no number counts as 0.
int64_t lineOfPiece(std::string_view piece) {
    double number = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    (void)end;
    if (error != std::errc() || !(number == number)) return 0;
    if (number >= 9.0e18) return INT64_MAX;
    if (number <= -9.0e18) return INT64_MIN;
    return static_cast<int64_t>(number);
}

const std::shared_ptr<const std::string>& emptyText() {
    static const auto empty = std::make_shared<const std::string>();
    return empty;
}

}  // namespace

// Holds the run's interpreter, and with it the records its transactions
// hold, for as long as the view may still show the run's page: the view
// keeps it with the waiter it was given. Dropped uncalled, it lets go of
// the interpreter, whose records then stay for the next run in the folder.
struct DocumentRun::PageHold {
    PageHold(std::shared_ptr<LineHandler> held, std::weak_ptr<DocumentRun*> owner)
        : lh(std::move(held)), run(std::move(owner)) {}
    ~PageHold() {
        if (!lh) return;
        if (const std::shared_ptr<DocumentRun*> owner = run.lock()) (*owner)->letGo(lh.get());
    }
    PageHold(const PageHold&) = delete;
    PageHold& operator=(const PageHold&) = delete;

    std::shared_ptr<LineHandler> lh;  // null once shown or let go of
    std::weak_ptr<DocumentRun*> run;
};

DocumentRun::DocumentRun(RunWindow& window, ScriptRunner runner, Clock clock)
    : window_(window),
      runner_(runner ? std::move(runner)
                     : ScriptRunner([](LineHandler& lh, const std::string& code) { return lh.Run(code); })),
      clock_(clock ? std::move(clock) : Clock(steadyMicroseconds)),
      htmlsource_(emptyText()),
      wikisource_(emptyText()),
      self_(std::make_shared<DocumentRun*>(this)),
      thread_([this](uint64_t generation) { onUpdates(generation); },
              [this](uint64_t generation) { onFinished(generation); }) {}

DocumentRun::~DocumentRun() {
    Close();
    self_.reset();
}

void DocumentRun::Close() {
    dropPendingPage();
    if (!thread_.IsRunning()) return;
    thread_.Stop();
    selectionFirstLine_.reset();
    window_.DropPendingMelodies();
}

std::string DocumentRun::FolderOf(const std::string& filePath) {
    if (filePath.empty()) return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(filePath, error);
    if (error) path = std::filesystem::absolute(filePath, error);
    std::string folder = path.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

QUrl DocumentRun::BaseUrl() const {
    const std::string path = window_.FilePath();
    if (path.empty()) return {};
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

std::shared_ptr<const std::string> DocumentRun::htmlsource() const {
    const std::lock_guard<std::mutex> lock(sourcesMutex_);
    return htmlsource_;
}

std::shared_ptr<const std::string> DocumentRun::wikisource() const {
    const std::lock_guard<std::mutex> lock(sourcesMutex_);
    return wikisource_;
}

void DocumentRun::SetSources(std::shared_ptr<const std::string> html, std::shared_ptr<const std::string> wiki) {
    const std::lock_guard<std::mutex> lock(sourcesMutex_);
    if (html) htmlsource_ = std::move(html);
    if (wiki) wikisource_ = std::move(wiki);
}

bool DocumentRun::RunMethod() {
    std::string text = window_.EditorText();
    if (thread_.IsRunning() || text.empty()) {
        window_.Beep2("C");
        return true;
    }
    if (!readcache_) readcache_ = std::make_shared<ReadCache>();
    // Before the new run looks at the folder: the records the last run
    // holds for its page are then free for it to name.
    dropPendingPage();
    const std::shared_ptr<RunReports> reports = thread_.Prepare();
    auto lh = std::make_shared<LineHandler>("HTML");
    reports->lh = lh;
    lh->readcache = readcache_;
    reports->starttime = clock_();
    lh->currentpath = FolderOf(window_.FilePath());
    lh->mythread = reports.get();
    const int64_t lineCount = window_.EditorLineCount();
    selectionFirstLine_.reset();
    thread_.Start([this, text = std::move(text), lineCount](RunReports& r) { runBody(r, text, lineCount); });
    window_.RunStateChanged();
    return false;
}

// The run body, on the worker: three posts around the script's run, the
// page built and stored in one assignment between the first two.
void DocumentRun::runBody(RunReports& reports, const std::string& text, int64_t lineCount) {
    LineHandler& lh = *reports.lh;
    const double start = reports.starttime;  // set before the worker started
    const int64_t maxvalue = lineCount * 100;
    reports.AddUserInterfaceUpdate({"visible", int64_t{1}});
    reports.AddUserInterfaceUpdate({"maxvalue", maxvalue});
    reports.AddUserInterfaceUpdate({"value", int64_t{0}});

    auto wiki = std::make_shared<const std::string>(runner_(lh, text));
    SetSources(nullptr, wiki);
    auto page = std::make_shared<const std::string>(BuildResultPage(*wiki));
    SetSources(std::move(page), nullptr);
    const auto lastduration = static_cast<int64_t>((clock_() - start) / 1000.0);

    reports.AddUserInterfaceUpdate({"maxvalue", maxvalue});
    reports.AddUserInterfaceUpdate({"value", int64_t{0}});
    reports.AddUserInterfaceUpdate({"lastduration", lastduration});

    std::string errortext;
    for (const int64_t line : lh.errors) {
        if (!errortext.empty()) errortext += ' ';
        errortext += std::to_string(line);
        yieldPoint();
    }
    reports.AddUserInterfaceUpdate({"maxvalue", maxvalue});
    reports.AddUserInterfaceUpdate({"value", lineCount - 1});
    reports.AddUserInterfaceUpdate({"lastduration", lastduration});
    if (!errortext.empty()) reports.AddUserInterfaceUpdate({"errortext", std::move(errortext)});
    lh.mythread = nullptr;
}

void DocumentRun::onUpdates(uint64_t generation) {
    RunReports* reports = thread_.reports();
    if (generation != thread_.generation() || reports == nullptr) return;
    LineHandlerThread1_UserInterfaceUpdate(reports->TakeUpdates());
}

void DocumentRun::LineHandlerThread1_UserInterfaceUpdate(const std::vector<UIUpdate>& batch) {
    RunReports* reports = thread_.reports();
    for (const UIUpdate& update : batch) {
        if (reports != nullptr && reports->starttime != 0) {
            window_.SetInfoDuration(static_cast<int64_t>((clock_() - reports->starttime) / 1000.0));
            window_.RepaintInfo();
        }
        const std::string& key = update.key;
        // A waiting run reports nothing until its wait ends, so whatever it
        // reports after its notice means the wait is over: the notice goes,
        // and the line bar comes back unless the run has ended.
        if (key != "notice" && noticeShown_) {
            clearNotice();
            if (key != "lastduration" && key != "errortext") window_.SetLineBarVisible(true);
        }
        if (key == "notice") {
            const std::string* text = std::get_if<std::string>(&update.value);
            if (text == nullptr || text->empty()) continue;
            // The bars lie over the info bar and would hide the notice;
            // while the run waits they have nothing to tell.
            window_.SetLineBarVisible(false);
            window_.SetRelationBarVisible(false);
            window_.SetInfoNotice(*text);
            noticeShown_ = true;
        } else if (key == "beep") {
            if (const std::string* melody = std::get_if<std::string>(&update.value)) window_.Beep2(*melody);
        } else if (key == "visible") {
            window_.SetLineBarVisible(true);
            window_.SetEditorEnabled(false);
            window_.RedrawEditor(false);
        } else if (key == "maxvalue") {
            window_.SetLineBarMaximum(numberOf(update.value));
        } else if (key == "value") {
            const int64_t v = numberOf(update.value);
            window_.SetRelationBarVisible(false);
            window_.SetLineBarValue((static_cast<double>(v) + 1.0) * 100.0);
            const int64_t line = std::min<int64_t>(window_.EditorLineCount() - 1, std::max<int64_t>(0, v));
            if (line >= 0) window_.SelectEditorLine(line);
            window_.InvalidateEditor();
        } else if (key == "relationvalue") {
            window_.SetRelationBarVisible(true);
            window_.SetRelationBarValue(static_cast<double>(numberOf(update.value)));
        } else if (key == "lastduration") {
            window_.SetInfoDuration(numberOf(update.value));
            if (reports != nullptr) reports->starttime = 0;
            window_.SetEditorEnabled(true);
            window_.SetLineBarVisible(false);
            window_.SetRelationBarVisible(false);
            window_.ClearLineIcons();
            window_.RepaintInfo();
        } else if (key == "errortext") {
            window_.ClearLineIcons();
            window_.SetLineBarVisible(false);
            window_.SetRelationBarVisible(false);
            window_.SetEditorEnabled(true);
            const std::string* text = std::get_if<std::string>(&update.value);
            std::string_view rest = text != nullptr ? std::string_view(*text) : std::string_view();
            const int64_t count = window_.EditorLineCount();
            while (text != nullptr) {
                const size_t blank = rest.find(' ');
                const int64_t line = lineOfPiece(rest.substr(0, blank));
                if (line >= 0 && line < count) window_.SetLineIcon(line, rowicondata());
                if (blank == std::string_view::npos) break;
                rest.remove_prefix(blank + 1);
            }
            window_.InvalidateEditor();
        }
    }
    window_.LoadPage(htmlsource(), BaseUrl(), {});
}

void DocumentRun::onFinished(uint64_t generation) {
    if (generation != thread_.generation()) return;
    const std::exception_ptr failure = thread_.Join();
    if (RunReports* reports = thread_.reports()) {
        std::vector<UIUpdate> rest = reports->TakeUpdates();
        if (!rest.empty()) LineHandlerThread1_UserInterfaceUpdate(rest);
    }
    if (failure) {
        selectionFirstLine_.reset();
        resetDisplay();
    } else if (selectionFirstLine_) {
        finishSelection();
    } else if (RunReports* reports = thread_.reports()) {
        // The last batch asked for this page already: this waits for it.
        showPage(htmlsource(), BaseUrl(), reports->lh);
    }
    window_.RunStateChanged();
    if (failure) window_.ReportException(failure);
}

void DocumentRun::showPage(std::shared_ptr<const std::string> html, const QUrl& base, std::shared_ptr<LineHandler> lh) {
    if (!lh) return window_.LoadPage(std::move(html), base, {});
    auto hold = std::make_shared<PageHold>(std::move(lh), self_);
    pendingPage_ = hold;
    window_.LoadPage(std::move(html), base, [hold] {
        if (const std::shared_ptr<LineHandler> shown = std::exchange(hold->lh, nullptr)) shown->ResultShown();
    });
}

void DocumentRun::letGo(const LineHandler* lh) {
    RunReports* reports = thread_.reports();
    if (reports != nullptr && reports->lh.get() == lh && !thread_.IsRunning()) reports->lh.reset();
}

void DocumentRun::dropPendingPage() {
    const std::shared_ptr<PageHold> pending = pendingPage_.lock();
    if (!pending || !pending->lh) return;
    const std::shared_ptr<LineHandler> lh = std::exchange(pending->lh, nullptr);
    letGo(lh.get());
}

void DocumentRun::resetDisplay() {
    if (RunReports* reports = thread_.reports()) reports->starttime = 0;
    clearNotice();
    window_.SetEditorEnabled(true);
    window_.SetLineBarVisible(false);
    window_.SetRelationBarVisible(false);
}

void DocumentRun::clearNotice() {
    if (!noticeShown_) return;
    noticeShown_ = false;
    window_.SetInfoNotice({});
}

bool DocumentRun::StopMethod() {
    if (!thread_.IsRunning()) return true;
    std::exception_ptr failure;
    const std::shared_ptr<RunReports> stopped = thread_.Stop(&failure);
    selectionFirstLine_.reset();
    window_.DropPendingMelodies();
    window_.Beep2("C");
    window_.SetLineBarVisible(false);
    clearNotice();
    const std::string_view result = stopped && stopped->lh ? std::string_view(stopped->lh->Result) : std::string_view();
    showPage(std::make_shared<const std::string>(StoppedPage(result)), QUrl(), stopped ? stopped->lh : nullptr);
    window_.SetEditorEnabled(true);
    window_.FocusEditor();
    window_.RunStateChanged();
    if (failure) window_.ReportException(failure);
    return true;
}

bool DocumentRun::RunSelectedMethod() {
    if (thread_.IsRunning()) {
        window_.Beep2("C");
        return true;
    }
    std::string text = window_.EditorSelText();
    selectionFirstLine_ = window_.EditorSelectionFirstLine();
    dropPendingPage();
    const std::shared_ptr<RunReports> reports = thread_.Prepare();
    auto lh = std::make_shared<LineHandler>("HTML");
    reports->lh = lh;  // Stop shows its output; no starttime: no live time
    lh->currentpath = FolderOf(window_.FilePath());
    const double start = clock_();
    thread_.Start([this, text = std::move(text), start](RunReports& r) {
        auto output = std::make_shared<const std::string>(runner_(*r.lh, text));
        SetSources(std::move(output), nullptr);
        selectionMilliseconds_ = static_cast<int64_t>((clock_() - start) / 1000.0);
    });
    window_.RunStateChanged();
    return true;
}

// The selection run's end, on the window's thread after its worker joined.
void DocumentRun::finishSelection() {
    const int64_t first = *selectionFirstLine_;
    selectionFirstLine_.reset();
    window_.SetInfoDuration(selectionMilliseconds_);
    window_.RepaintInfo();
    window_.ClearLineIcons();
    const int64_t count = window_.EditorLineCount();
    RunReports* reports = thread_.reports();
    if (reports != nullptr && reports->lh) {
        for (const int64_t error : reports->lh->errors) {
            const int64_t line = first + error;
            if (line >= 0 && line < count) window_.SetLineIcon(line, rowicondata());
        }
    }
    showPage(htmlsource(), BaseUrl(), reports != nullptr ? reports->lh : nullptr);
    window_.RedrawEditor(false);
}

}  // namespace vornic::app
