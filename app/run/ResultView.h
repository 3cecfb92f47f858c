// Notebook, the window's HTML view of results: a QWebEngineView that runs
// no JavaScript, loads nothing remote (a request interceptor refuses it),
// and hands a clicked link to the system browser instead of following it.
// Script output reaches the page unescaped, as intended, so the view is
// what keeps it inert. A page too large for the engine's inline load (it
// becomes a data: URL, limited to 2 MB) is loaded from a private temporary
// file with the same base; a load of what is already shown does nothing.
// Whoever must know that a page is before the user (a run whose records
// wait for it) learns it from Load, once that very load has ended well.
// Its page prints one print at a time in the whole program (printPage).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineView>

class QThread;
class QWebEngineProfile;

namespace vornic::app {

class ResultView : public QWebEngineView {
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl&)>;
    // Told once a page is in the view (Load).
    using Shown = std::function<void()>;

    // opener receives every clicked link (default: the system browser).
    explicit ResultView(QWidget* parent = nullptr, UrlOpener opener = {});
    ~ResultView() override;

    // Shows html with base as the base of its relative links (empty: none).
    // Nothing happens when html and base are what the view shows already.
    // shown (may be empty) is called once, on this thread, when the engine
    // has loaded this very page; it is dropped uncalled where the page
    // cannot be shown (no room for its file), its load fails or stops, or
    // another page is loaded before it ended. Given with the page the view
    // shows or loads already, it waits for that load, or is called at once
    // where that load has ended well. The engine offers no sign that a
    // page is painted: the end of its load is the nearest. The engine
    // loads one page at a time: one given while another loads waits for
    // that load's end, and only the last one given is loaded then.
    void Load(std::shared_ptr<const std::string> html, const QUrl& base, Shown shown = {});
    // Whether a load of the engine's is under way (tests: the engine
    // answers questions about the page it has once that load has ended).
    bool loading() const { return engineLoading_; }
    // What the view was last given (tests, exports of what is shown).
    const std::shared_ptr<const std::string>& shownHtml() const { return shown_; }
    const QUrl& shownBase() const { return shownBase_; }
    // How many loads actually reached the engine, and how many went
    // through a temporary file.
    int loadCount() const { return loads_; }
    int fileLoadCount() const { return fileLoads_; }

    // The thread the engine painted a printer from, held by a guarded
    // pointer: the engine deletes that thread once it has ended, and a
    // modal dialog or a nested loop in a slot of printFinished may let that
    // happen before the queue looks at it. Set on the painting thread, read
    // on the application's.
    class ThreadNote {
    public:
        void note(QThread* thread);
        // The thread noted last; null before that or once it has gone.
        QPointer<QThread> thread() const;

    private:
        mutable std::mutex lock_;
        QPointer<QThread> thread_;
    };

    // A printer for printPage. It notes the thread the engine paints it
    // from, which the next print waits for.
    class PagePrinter : public QPrinter {
    public:
        using QPrinter::QPrinter;
        QPaintEngine* paintEngine() const override;
        // The last thread other than the application's that asked to paint
        // on it. Shared, so it outlives the printer.
        const std::shared_ptr<ThreadNote>& paintingThread() const { return painting_; }

    private:
        std::shared_ptr<ThreadNote> painting_ = std::make_shared<ThreadNote>();
    };

    // Prints the page on printer in the background, as print() does; the
    // view's printFinished tells its end. The engine draws each print on a
    // thread of its own through a PDF library that two threads must never
    // use at once, and tells the end of a print a little before that thread
    // has let go of the library. So one print runs at a time in the
    // program: a print asked for meanwhile, by this view or another, starts
    // once the thread of the one before has ended. printer must live until
    // printFinished; a view that goes first takes its waiting print along.
    void printPage(PagePrinter* printer);
    // How many prints wait for the one running to end.
    static int waitingPrints();
    // Keeps the view, whose print runs or waits, after its window has gone:
    // the engine fails when a page goes away while it prints. The view
    // leaves its parent, hidden, and goes once its print has ended.
    void keepUntilPrinted();
    // Whether a print is under way in the program: one running (until the
    // thread it was drawn on has ended), one waiting, or a view kept for
    // its print that has not gone yet. The web engine must not be torn
    // down before all have ended: its print thread would run on in it.
    static bool printsUnderWay();
    // Calls then from the event loop once no print is under way (at the
    // loop's next turn when none is), unless context has gone first.
    static void whenPrintsEnded(QObject* context, std::function<void()> then);

    // Settles, before the QApplication exists, what the engine needs of the
    // process: shared OpenGL contexts, and no sandbox when it runs as root.
    // The sandbox cannot run for root and its renderer would refuse to
    // start, leaving no view; the view runs no scripts and loads nothing
    // remote, so root gets it without the sandbox. A sandbox setting in the
    // environment is left as it is.
    static void prepareProcess();

    // The profile every result view shares: off the record, scripts off,
    // no remote loads.
    static QWebEngineProfile* sharedProfile();
    // How many requests the shared profile's interceptor has refused.
    static int refusedRequests();

    // Whether html, percent-encoded as the inline load does, fits the URL
    // limit of the engine.
    static bool FitsInline(const std::string& html);
    // html with a base element naming base put right after its doctype (or
    // at its start): how a page loaded from a file keeps its base.
    static std::string WithBase(const std::string& html, const QUrl& base);

private:
    // Where the page last given to Load stands.
    enum class PageState { Loading, Loaded, NotShown };
    // Has the engine load the page last given to Load.
    void startLoad();
    // The engine ended the load under way, well or not.
    void onLoadEnded(bool ok);
    // The page last given to Load will not be shown: its waiters go uncalled.
    void notShown();

    std::shared_ptr<const std::string> shown_;
    QUrl shownBase_;
    PageState state_ = PageState::NotShown;
    bool engineLoading_ = false;  // a load of ours is under way
    bool startAfter_ = false;     // another page was given meanwhile
    std::vector<Shown> waiting_;
    std::unique_ptr<QTemporaryDir> pageDir_;
    int loads_ = 0;
    int fileLoads_ = 0;
};

}  // namespace vornic::app
