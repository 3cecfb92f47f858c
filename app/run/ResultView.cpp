// The result view (see ResultView.h): its page, its profile with the
// request interceptor, the file road for large pages, and the queue that
// lets one print run at a time and knows when every print has ended.
#include "ResultView.h"

#include <unistd.h>

#include <atomic>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include "editor/support/CallbackGuard.h"

namespace vornic::app {

namespace {

std::atomic<int> gRefused{0};

// Lets the page load only what lies on this machine or inside it: its own
// inline or file load, local files beside it, resources. Everything with a
// network scheme (http, https, ftp, ws …) is refused.
class RemoteRequestBlocker final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme().toLower();
        if (scheme == u"file" || scheme == u"data" || scheme == u"qrc" || scheme == u"about" ||
            scheme == u"blob")
            return;
        ++gRefused;
        info.block(true);
    }
};

// Follows only the view's own loads; a clicked link goes to the opener
// (an anchor within the page still scrolls), a form is never submitted.
class ResultWebPage final : public QWebEnginePage {
public:
    ResultWebPage(QWebEngineProfile* profile, QObject* parent, ResultView::UrlOpener opener)
        : QWebEnginePage(profile, parent), opener_(std::move(opener)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (type == NavigationTypeFormSubmitted) return false;
        if (type != NavigationTypeLinkClicked) return true;
        if (url.hasFragment() && isMainFrame &&
            url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment))
            return true;
        if (opener_) editor::runGuarded([&] { opener_(url); });
        return false;
    }
    // Pages of results have no business opening windows.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    ResultView::UrlOpener opener_;
};

// The prints of every view, one at a time. A print runs from the engine's
// print() until the thread it was drawn on has ended, or, when no thread
// drew it (the page gave no PDF), until its printFinished. It also knows
// the views kept for their prints after their windows went, and tells
// those who wait for every print to end.
class PrintQueue final : public QObject {
public:
    static PrintQueue& instance() {
        static PrintQueue* queue = new PrintQueue(QCoreApplication::instance());
        return *queue;
    }
    void add(ResultView* view, ResultView::PagePrinter* printer) {
        waiting_.push_back({view, printer, printer->paintingThread()});
        startNext();
    }
    int waiting() const { return static_cast<int>(waiting_.size()); }

    void keep(ResultView* view) {
        if (!kept_.insert(view).second) return;
        connect(view, &QObject::destroyed, this, [this, view] {
            kept_.erase(view);
            tellIfEnded();
        });
    }
    bool underWay() const { return running_ || !waiting_.empty() || !kept_.empty(); }
    void whenEnded(QObject* context, std::function<void()> then) {
        enders_.push_back({context, std::move(then)});
        tellIfEnded();
    }

private:
    using QObject::QObject;
    struct Print {
        QPointer<ResultView> view;
        ResultView::PagePrinter* printer;
        std::shared_ptr<ResultView::ThreadNote> thread;
    };

    void startNext() {
        while (!running_ && !waiting_.empty()) {
            const Print next = waiting_.front();
            waiting_.pop_front();
            if (!next.view) continue;  // gone with its window, its printer with it
            running_ = std::make_shared<bool>(false);
            const std::shared_ptr<bool> run = running_;
            const auto drawn = [this, run, thread = next.thread] { whenDrawn(run, thread->thread()); };
            connect(next.view, &QWebEngineView::printFinished, this, drawn, Qt::SingleShotConnection);
            // A view that goes without telling the end leaves its thread to end.
            connect(next.view, &QObject::destroyed, this, drawn, Qt::SingleShotConnection);
            next.view->print(next.printer);
        }
    }

    // The end of the print is told: the queue moves on once its thread
    // has ended. The engine deletes the thread (deleteLater) once it has
    // ended, and whatever ran in a slot before this one (a modal message,
    // a nested loop) may have let that happen: a thread gone has ended.
    // Here, on the thread the object belongs to, it cannot go meanwhile.
    void whenDrawn(const std::shared_ptr<bool>& run, const QPointer<QThread>& thread) {
        if (*run) return;  // told twice (finished, then the view went)
        *run = true;
        if (thread.isNull()) return release(run);
        // Connected before the look, so that an end in between is not missed.
        connect(
            thread, &QThread::finished, this, [this, run] { release(run); }, Qt::SingleShotConnection);
        if (thread->isFinished()) release(run);
    }

    void release(const std::shared_ptr<bool>& run) {
        if (running_ != run) return;
        running_.reset();
        startNext();
        tellIfEnded();
    }

    // Each call is queued, not made here: the end may be found inside a
    // view's destruction or the engine's signal.
    void tellIfEnded() {
        if (underWay() || enders_.empty()) return;
        for (Ender& ender : std::exchange(enders_, {}))
            if (ender.context)
                QMetaObject::invokeMethod(ender.context, editor::guarded(std::move(ender.then)), Qt::QueuedConnection);
    }

    struct Ender {
        QPointer<QObject> context;
        std::function<void()> then;
    };

    std::deque<Print> waiting_;
    std::shared_ptr<bool> running_;  // the print that runs, until its thread ended
    std::set<const QObject*> kept_;  // views kept for their prints, until they go
    std::vector<Ender> enders_;      // who waits for every print to end
};

// The engine's longest URL (Chromium's url::kMaxURLChars), less room for
// the "data:text/html;charset=UTF-8," before the page.
constexpr size_t kInlineLimit = 2 * 1024 * 1024 - 64;

}  // namespace

void ResultView::prepareProcess() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QWebEngineProfile* ResultView::sharedProfile() {
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance());  // off the record
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setUrlRequestInterceptor(new RemoteRequestBlocker(p));
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        return p;
    }();
    return profile;
}

int ResultView::refusedRequests() { return gRefused.load(); }

void ResultView::ThreadNote::note(QThread* thread) {
    // Taken on the painting thread, while its object surely lives.
    const std::lock_guard<std::mutex> hold(lock_);
    thread_ = thread;
}

QPointer<QThread> ResultView::ThreadNote::thread() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return thread_;
}

QPaintEngine* ResultView::PagePrinter::paintEngine() const {
    QThread* current = QThread::currentThread();
    if (const QCoreApplication* app = QCoreApplication::instance(); app && current != app->thread())
        painting_->note(current);
    return QPrinter::paintEngine();
}

void ResultView::printPage(PagePrinter* printer) { PrintQueue::instance().add(this, printer); }

int ResultView::waitingPrints() { return PrintQueue::instance().waiting(); }

void ResultView::keepUntilPrinted() {
    hide();
    setParent(nullptr);
    connect(this, &QWebEngineView::printFinished, this, &QObject::deleteLater);
    PrintQueue::instance().keep(this);
}

bool ResultView::printsUnderWay() { return PrintQueue::instance().underWay(); }

void ResultView::whenPrintsEnded(QObject* context, std::function<void()> then) {
    PrintQueue::instance().whenEnded(context, std::move(then));
}

ResultView::ResultView(QWidget* parent, UrlOpener opener) : QWebEngineView(parent) {
    if (!opener) opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    setPage(new ResultWebPage(sharedProfile(), this, std::move(opener)));
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(page(), &QWebEnginePage::loadFinished, this,
            [this](bool ok) { editor::runGuarded([&] { onLoadEnded(ok); }); });
    // A renderer gone ends its load with it.
    connect(page(), &QWebEnginePage::renderProcessTerminated, this,
            [this] { editor::runGuarded([&] { onLoadEnded(false); }); });
}

ResultView::~ResultView() = default;

bool ResultView::FitsInline(const std::string& html) {
    // QUrl's percent-encoding keeps only the unreserved characters as they are.
    size_t size = 0;
    for (const unsigned char c : html) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        size += plain ? 1 : 3;
        if (size > kInlineLimit) return false;
    }
    return true;
}

std::string ResultView::WithBase(const std::string& html, const QUrl& base) {
    const std::string element = "<base href=\"" + base.toEncoded().toStdString() + "\">";
    constexpr std::string_view kDoctype = "<!DOCTYPE html>";
    size_t at = 0;
    if (html.size() >= kDoctype.size() &&
        QByteArray::fromRawData(html.data(), kDoctype.size()).compare(kDoctype.data(), Qt::CaseInsensitive) == 0)
        at = kDoctype.size();
    std::string out;
    out.reserve(html.size() + element.size());
    out.append(html, 0, at).append(element).append(html, at, std::string::npos);
    return out;
}

void ResultView::Load(std::shared_ptr<const std::string> html, const QUrl& base, Shown shown) {
    if (!html) html = std::make_shared<const std::string>();
    if (shown_ && base == shownBase_ && (shown_ == html || *shown_ == *html)) {
        if (!shown) return;
        if (state_ == PageState::Loading) waiting_.push_back(std::move(shown));
        if (state_ == PageState::Loaded) shown();
        return;
    }
    // Whoever waited for the page before will not see it.
    notShown();
    shown_ = std::move(html);
    shownBase_ = base;
    ++loads_;
    state_ = PageState::Loading;
    if (shown) waiting_.push_back(std::move(shown));
    // One load at a time: the engine may drop a load asked for while
    // another is under way (the later one never starts, and the view keeps
    // the earlier page), and tell the end of the earlier one as though it
    // were the later's. A page given meanwhile waits for that end; only the
    // last one given is loaded then.
    if (engineLoading_) {
        startAfter_ = true;
        return;
    }
    startLoad();
}

void ResultView::startLoad() {
    engineLoading_ = true;
    startAfter_ = false;
    if (FitsInline(*shown_)) {
        pageDir_.reset();
        setHtml(QString::fromUtf8(shown_->data(), static_cast<qsizetype>(shown_->size())), shownBase_);
        return;
    }
    // A new folder per load: the engine may still read the previous file.
    // Only in the temporary folder the user named: where $TMPDIR names no
    // folder, the toolkit's temporary path is empty, and the folder would
    // be made at the root.
    auto dir = QDir::tempPath().isEmpty() ? nullptr : std::make_unique<QTemporaryDir>();
    QFile file(dir ? dir->filePath(QStringLiteral("result.html")) : QString());
    const std::string bytes = shownBase_.isEmpty() ? std::string() : WithBase(*shown_, shownBase_);
    const std::string& page = shownBase_.isEmpty() ? *shown_ : bytes;
    if (!dir || !dir->isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(page.data(), static_cast<qint64>(page.size())) != static_cast<qint64>(page.size())) {
        // No room for the file: show what fits rather than nothing. The
        // page itself is not shown, so its waiters go uncalled.
        notShown();
        setHtml(QStringLiteral("<p class='error'>The result page could not be shown.</p>"));
        return;
    }
    file.close();
    ++fileLoads_;
    load(QUrl::fromLocalFile(file.fileName()));
    pageDir_ = std::move(dir);
}

// The end of the one load under way: that of the page given last, unless
// another was given since (which is loaded now), or the page could not be
// shown at all.
void ResultView::onLoadEnded(bool ok) {
    if (!engineLoading_) return;  // (no load of ours: a move inside the page)
    engineLoading_ = false;
    if (startAfter_) return startLoad();
    if (state_ != PageState::Loading) return;
    if (!ok) return notShown();
    state_ = PageState::Loaded;
    for (Shown& told : std::exchange(waiting_, {})) told();
}

void ResultView::notShown() {
    state_ = PageState::NotShown;
    // Taken out first: what a waiter lets go of when it is dropped may
    // load another page.
    std::vector<Shown>(std::exchange(waiting_, {})).clear();
}

}  // namespace vornic::app
