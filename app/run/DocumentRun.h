// The running of scripts in one document window: Program > Run (RunMethod)
// starts the run body on the window's worker thread, the run's UI updates
// come back in batches to LineHandlerThread1_UserInterfaceUpdate on the
// window's thread, Program > Stop ends a run at its next yield and shows its
// output so far, and RunSelectedMethod runs the editor's selection through
// the same machinery (so Stop reaches it too). The window reaches all of it
// through RunWindow; htmlsource and wikisource live here, under a lock,
// since the worker replaces them while the window may read them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LineHandlerThread1.h"
#include "RunWindow.h"
#include "interpreter/LineHandler.h"
#include "interpreter/RunReports.h"

namespace vornic::app {

class DocumentRun {
public:
    // What runs a script: the interpreter's Run with an empty name, no
    // arguments and no variables. Tests put a scripted one in its place.
    using ScriptRunner = std::function<std::string(LineHandler& lh, const std::string& code)>;
    // The microsecond clock; called on both threads.
    using Clock = std::function<double()>;

    explicit DocumentRun(RunWindow& window, ScriptRunner runner = {}, Clock clock = {});
    // Ends a run still going (closing the window) at its next yield.
    ~DocumentRun();
    DocumentRun(const DocumentRun&) = delete;
    DocumentRun& operator=(const DocumentRun&) = delete;

    // Program > Run: starts a run and returns false; refuses with the
    // melody "C" (and returns true) while a run is going or the editor is
    // empty.
    bool RunMethod();
    // Program > Stop: ends the run, shows its output so far followed by
    // "Stopped by user", re-enables the editor. Returns true.
    bool StopMethod();
    // Runs the editor's selection: no progress, no beeps, no read cache;
    // its raw wikitext output becomes htmlsource. Refused with "C" while a
    // run is going (the window has one worker). Returns true.
    bool RunSelectedMethod();
    // Closing the window: ends a run still going and waits for it. The
    // last run's page, if still on its way to the view, will not be seen:
    // that run's records stay for the next run in the folder.
    void Close();

    // Whether a run (or a selection run) is going: Run off, Stop on.
    bool IsRunning() const { return thread_.IsRunning(); }

    // Handles one batch of UI updates, oldest first, then reloads the view
    // from htmlsource.
    void LineHandlerThread1_UserInterfaceUpdate(const std::vector<UIUpdate>& batch);

    // The result page of the last completed run (or a selection's raw
    // output), and the last completed run's wikitext. Never null.
    std::shared_ptr<const std::string> htmlsource() const;
    std::shared_ptr<const std::string> wikisource() const;
    // Replaces either under the lock (null keeps it as it is).
    void SetSources(std::shared_ptr<const std::string> html, std::shared_ptr<const std::string> wiki);

    // The thread control (its reports hold starttime and lh).
    LineHandlerThread1& thread() { return thread_; }
    // The window's read cache: none until the first run, then the same one.
    const std::shared_ptr<ReadCache>& readcache() const { return readcache_; }

    // The URL of the window's file, empty without one: the base of the page.
    QUrl BaseUrl() const;
    // The canonical folder of a script file, ending in "/"; "" for none.
    static std::string FolderOf(const std::string& filePath);

private:
    void runBody(RunReports& reports, const std::string& text, int64_t lineCount);
    void onUpdates(uint64_t generation);
    void onFinished(uint64_t generation);
    void finishSelection();
    // The window as "lastduration" leaves it, for a run that failed.
    void resetDisplay();
    // Takes the notice of a wait off the info bar, if one shows.
    void clearNotice();
    // A run's interpreter, held while the run's page is on its way to the
    // view (showPage).
    struct PageHold;
    // Shows the page of the run whose interpreter is lh (may be null). Once
    // that very page is in the view, the records lh's transactions kept to
    // name the texts they kept go (ResultShown); where it never gets there
    // (it cannot be shown, its load fails, another page or run comes first,
    // the window goes), lh is let go of without, and its records stay in
    // their folders, unlocked, for the next run there to name those texts.
    void showPage(std::shared_ptr<const std::string> html, const QUrl& base, std::shared_ptr<LineHandler> lh);
    // The page of lh's run will not be seen: the last run's reports let go
    // of lh too, so that its records are free for the next run at once.
    void letGo(const LineHandler* lh);
    // The page still on its way to the view will not be seen (a new run, the
    // window closing): its run's interpreter is let go of.
    void dropPendingPage();

    RunWindow& window_;
    ScriptRunner runner_;
    Clock clock_;
    std::shared_ptr<ReadCache> readcache_;

    mutable std::mutex sourcesMutex_;
    std::shared_ptr<const std::string> htmlsource_;
    std::shared_ptr<const std::string> wikisource_;

    // The selection run under way: the editor line its text starts on.
    std::optional<int64_t> selectionFirstLine_;
    int64_t selectionMilliseconds_ = 0;  // written by its worker, read after the join
    // A run's notice of a wait is on the info bar (and the bars are hidden
    // for it).
    bool noticeShown_ = false;

    // The last run's page on its way to the view, until it is in it.
    std::weak_ptr<PageHold> pendingPage_;
    // This object for the holds the view keeps, which may outlive it; gone
    // first when it goes.
    std::shared_ptr<DocumentRun*> self_;

    LineHandlerThread1 thread_;  // last: its worker stops before the rest goes
};

}  // namespace vornic::app
