// Runs of a document window through a scripted interpreter and the window
// double: the exact UI updates a run posts, the page it stores, refusals,
// Stop (its page, and nothing handled after it), a failure escaping the
// run, a wait's notice, the selection run, one run of the real
// interpreter, and the transaction's record that stays until the page is
// shown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../WaitFor.h"
#include "RecordingRunWindow.h"
#include "app/run/DocumentRun.h"
#include "app/run/ErrorIcon.h"
#include "app/run/ResultPage.h"
#include "base/RunControl.h"
#include "wikitext/WikitextModule.h"

namespace vornic::app {
namespace {

using test::RecordingRunWindow;
using testing::deliverPosted;
using testing::waitFor;
namespace fs = std::filesystem;

// A clock the test moves by hand (microseconds), readable on any thread.
struct FakeClock {
    // Starts at one second, not at zero, so a start time read from it differs from the starttime
    // of 0 that the tests expect once a run is over. It is atomic because run bodies move it on
    // the worker while the test's thread reads it.
    std::atomic<double> now{1'000'000};
    DocumentRun::Clock fn() {
        // The function keeps a pointer to this clock, so a test declares its clock before the
        // DocumentRun that reads it.
        return [this] { return now.load(); };
    }
};

// Keeps a scripted run inside its body until the test lets it go; the
// body stops there like the interpreter does, at a yield, and the gate
// notes that it did. A run nobody stops or lets go would hold its test
// for good: past the hang ceiling the gate gives up (and notes that too).
struct Gate {
    // These flags are how the worker and the test's thread talk: the body sets entered,
    // stoppedAtYield and gaveUp, the test sets open. A test waits for entered before it acts, so
    // that it knows the run is inside its body.
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
    std::atomic<bool> stoppedAtYield{false};
    std::atomic<bool> gaveUp{false};
    void wait() {
        entered = true;
        try {
            // Each poll passes a yield point first. When the run has been stopped, yieldPoint
            // throws RunStopped, which leaves pollUntil and is caught below; otherwise the poll
            // ends once open is set, or returns false at the ceiling.
            if (!testsupport::pollUntil([this] {
                    yieldPoint();
                    return open.load();
                }))
                gaveUp = true;
        } catch (const RunStopped&) {
            stoppedAtYield = true;
            // Thrown on, so that the worker sees the stop just as it would from the interpreter;
            // swallowing it here would let the body go on as if it had been let through.
            throw;
        }
    }
};

// The run's updates, taken from its queue until done says they are all.
std::vector<UIUpdate> takeUntil(DocumentRun& run, const std::function<bool(const std::vector<UIUpdate>&)>& done) {
    std::vector<UIUpdate> all;
    // Each poll adds what has arrived since the last one, so done judges the whole sequence so
    // far. If the polling gives up, the updates gathered until then are returned and the caller's
    // expectation fails on them. What is taken here is gone from the queue, so a test that also
    // wants the window to handle it must pass it on itself.
    testsupport::pollUntil([&] {
        if (RunReports* r = run.thread().reports()) {
            for (UIUpdate& u : r->TakeUpdates()) all.push_back(std::move(u));
        }
        return done(all);
    });
    return all;
}

UIUpdate U(const char* key, int64_t v) { return {key, v}; }
UIUpdate textUpdate(const char* key, const char* v) { return {key, std::string(v)}; }

// The expected list is the run's first post (visible, maxvalue, value 0), the three updates the
// body makes itself, then two closing posts. Three lines give a maxvalue of 300, a hundred for
// each line, and the last value is 2, the index of the last line.
TEST(DocumentRun, ACompletedRunPostsExactlyItsThreePostsAroundTheInterpreters) {
    RecordingRunWindow window;
    FakeClock clock;
    DocumentRun run(window, [&](LineHandler& lh, const std::string& code) {
        EXPECT_EQ(code, "line 1\nline 2\nline 3");
        lh.mythread->Progress(1);
        lh.mythread->RelationProgress(40);
        lh.mythread->Beep("E");
        lh.Result = "abc\n";
        lh.errors = {1, 4};
        // The clock moves only inside the body, so the duration is exactly 25,400 microseconds,
        // which must arrive as 25 whole milliseconds: the fraction is cut off.
        clock.now = clock.now + 25'400;  // 25.4 ms later
        return lh.Result;
    }, clock.fn());
    ASSERT_FALSE(run.RunMethod());
    EXPECT_TRUE(run.IsRunning());
    // With error lines, errortext is the last update of the run, so seeing it at the end means
    // that the list is complete.
    const auto updates = takeUntil(run, [](const auto& u) { return !u.empty() && u.back().key == "errortext"; });
    EXPECT_EQ(updates, (std::vector<UIUpdate>{U("visible", 1), U("maxvalue", 300), U("value", 0),
                                              U("value", 1), U("relationvalue", 40), {"beep", std::string("E")},
                                              U("maxvalue", 300), U("value", 0), U("lastduration", 25),
                                              U("maxvalue", 300), U("value", 2), U("lastduration", 25),
                                              textUpdate("errortext", "1 4")}));
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
    EXPECT_EQ(run.thread().reports()->lh->mythread, nullptr) << "the interpreter lets go of the thread";
    EXPECT_EQ(*run.wikisource(), "abc\n");
    // One change as the run starts and one as it ends.
    EXPECT_EQ(window.runStateChanges, 2);
}

TEST(DocumentRun, NoErrorLinesNoErrortextAndTheLineCountIsTheSnapshots) {
    RecordingRunWindow window;
    window.lineCount = 5;
    DocumentRun run(window, [&](LineHandler&, const std::string&) {
        // Were the count read again at the end, the updates would show 900 and 8 instead of the
        // 500 and 4 expected below.
        window.lineCount = 9;  // the editor changes meanwhile; the run keeps its snapshot
        return std::string();
    });
    ASSERT_FALSE(run.RunMethod());
    // There is no errortext to wait for here, so the wait goes by number: three updates at the
    // start and two closing groups of three make nine. The body posts none of its own.
    const auto updates = takeUntil(run, [](const auto& u) { return u.size() >= 9; });
    ASSERT_EQ(updates.size(), 9u);
    EXPECT_EQ(updates[1], U("maxvalue", 500));
    EXPECT_EQ(updates[7], U("value", 4));
    EXPECT_EQ(updates[8].key, "lastduration");
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
}

TEST(DocumentRun, ThePageFramesTheConvertedOutputByteForByte) {
    const std::string head = "<!DOCTYPE html><meta charset=\"UTF-8\"><html><body><!-- code here -->";
    // The bytes C2 A0 are a no-break space in UTF-8. The page is compared byte for byte, so an
    // ordinary space in their place would fail the test.
    const std::string style =
        "<style>.error {color:red; } table.datatable {\xC2\xA0max-width: 100% } table.datatable, "
        "table.datatable th, table.datatable td { margin-bottom: 5px; padding: 5px; border: 1px solid black; "
        "border-collapse: collapse} ul {margin-block-start: 0em; margin-block-end: 0em;}</style>";
    ASSERT_EQ(head.size(), 67u);
    // The empty output is a case of its own: the frame must be whole even when there is nothing to
    // convert. The other one has a table and bold text, so that the conversion has work to do.
    for (const std::string& output : {std::string(), std::string("{| class=\"datatable\"\n! a\n|-\n| 1\n|}\n'''x'''\n")}) {
        RecordingRunWindow window;
        // Sets Result and returns the same text, as the other scripted bodies do: the handler's
        // field and the return value agree.
        DocumentRun run(window, [&](LineHandler& lh, const std::string&) { return lh.Result = output; });
        ASSERT_FALSE(run.RunMethod());
        ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
        const std::string expected = head + "\n" + style + WikitextModule::Wiki2HTML(output, true) + "\n</body></html>";
        EXPECT_EQ(*run.htmlsource(), expected);
        EXPECT_EQ(window.view(), expected) << "the last batch shows the new page";
    }
}

TEST(DocumentRun, RunIsRefusedWithCOnAnEmptyEditorAndWhileARunGoes) {
    RecordingRunWindow window;
    window.text = "";
    Gate gate;
    int runs = 0;
    DocumentRun run(window, [&](LineHandler&, const std::string&) {
        ++runs;
        gate.wait();
        return std::string("done");
    });
    // RunMethod returns true when it refuses and false when it has started a run. The refusal on
    // an empty editor plays "C" and changes no run state, so the window is not told of a run that
    // never was.
    EXPECT_TRUE(run.RunMethod());
    EXPECT_FALSE(run.IsRunning());
    EXPECT_EQ(window.melodies, std::vector<std::string>{"C"});
    EXPECT_EQ(window.runStateChanges, 0);

    window.text = "x";
    ASSERT_FALSE(run.RunMethod());
    // The second RunMethod must meet a run that is under way, so the test first waits until the
    // body is inside the gate.
    ASSERT_TRUE(waitFor([&] { return gate.entered.load(); }));
    EXPECT_TRUE(run.RunMethod()) << "refused while running";
    EXPECT_EQ(window.melodies, (std::vector<std::string>{"C", "C"}));
    gate.open = true;
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
    // The counter is read after the run has ended, when the worker no longer touches it. One means
    // that neither refused call reached the interpreter.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(*run.wikisource(), "done") << "the running script went on";
}

TEST(DocumentRun, StopShowsTheOutputSoFarAndHandlesNothingAfterwards) {
    RecordingRunWindow window;
    Gate gate;
    bool endless = false;
    DocumentRun run(window, [&](LineHandler& lh, const std::string&) {
        // One body serves both runs: the first completes and leaves a stored page, the second sets
        // its Result before it blocks, and that "abc" is the output so far that Stop has to show.
        lh.Result = endless ? "abc" : "first";
        if (endless) {
            lh.mythread->Progress(2);
            lh.mythread->RelationProgress(50);
            lh.mythread->Beep("C D E");
            gate.wait();
        }
        return lh.Result;
    });
    ASSERT_FALSE(run.RunMethod());
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
    const auto firstPage = run.htmlsource();

    endless = true;
    ASSERT_FALSE(run.RunMethod());
    ASSERT_TRUE(waitFor([&] { return gate.entered.load(); }));
    // The relation bar appears once the run's updates have been handled in the window, so the
    // state checked next is that of a run in full swing. The log is cleared after that, and then
    // holds Stop's own steps alone.
    ASSERT_TRUE(waitFor([&] { return window.relationBarVisible; }));
    EXPECT_TRUE(window.lineBarVisible);
    EXPECT_FALSE(window.editorEnabled);
    window.log.clear();

    EXPECT_TRUE(run.StopMethod());
    EXPECT_FALSE(run.IsRunning());
    // The stopped page is the raw output so far with a fixed tail; it has neither the head nor the
    // style of a completed page, and no base address.
    EXPECT_EQ(window.view(), "abc<p class='error'>Stopped by user</p></body></html>");
    EXPECT_TRUE(window.viewBase.isEmpty());
    // The order matters: the melodies still waiting are dropped before the "C" is asked for, so
    // that the "C" is not dropped along with them.
    EXPECT_EQ(window.log, (std::vector<std::string>{"drop melodies", "beep C", "load", "enable", "focus"}));
    EXPECT_FALSE(window.lineBarVisible);
    EXPECT_TRUE(window.relationBarVisible) << "Stop leaves the relation bar as it is";
    // The stopped output goes to the view only. The stored page and its source remain those of the
    // last run that completed.
    EXPECT_EQ(run.htmlsource(), firstPage);
    EXPECT_EQ(*run.wikisource(), "first");

    EXPECT_TRUE(gate.stoppedAtYield);
    // Stop joined the worker, so whatever it queued for this thread is
    // queued by now: delivered, none of it may reach the window.
    const size_t logged = window.log.size();
    deliverPosted();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.log.size(), logged) << "nothing of the stopped run is handled after Stop";
    // Two runs, each with one change at its start and one at its end. The stopped run reports its
    // end once, with no second report from what was delivered later.
    EXPECT_EQ(window.runStateChanges, 4);
}

TEST(DocumentRun, StopBeforeAnyRunDoesNothing) {
    RecordingRunWindow window;
    DocumentRun run(window);
    // Stop answers true even with nothing to stop. The empty log shows that it did not play, load
    // or focus anything either.
    EXPECT_TRUE(run.StopMethod());
    EXPECT_TRUE(window.log.empty());
}

TEST(DocumentRun, AFailureEscapingTheRunReachesTheDialogAndTheWindowIsReset) {
    RecordingRunWindow window;
    // The return type is written out because the body has no return statement: it would be deduced
    // as void, which does not fit the interpreter's signature. The progress call before the throw
    // makes the relation bar appear, so that there is something for the reset to hide.
    DocumentRun run(window, [&](LineHandler& lh, const std::string&) -> std::string {
        lh.mythread->RelationProgress(10);
        throw std::runtime_error("boom");
    });
    ASSERT_FALSE(run.RunMethod());
    ASSERT_TRUE(waitFor([&] { return !window.failures.empty(); }));
    EXPECT_FALSE(run.IsRunning());
    try {
        std::rethrow_exception(window.failures.front());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    EXPECT_TRUE(window.editorEnabled);
    EXPECT_FALSE(window.lineBarVisible);
    // Here the relation bar is hidden too, whereas Stop leaves it as it is.
    EXPECT_FALSE(window.relationBarVisible);
    EXPECT_EQ(run.thread().reports()->starttime, 0);
    EXPECT_EQ(window.runStateChanges, 2);
    // The second run throws like the first; what counts is that a failed run does not leave the
    // window refusing new ones.
    EXPECT_FALSE(run.RunMethod()) << "the window runs again";
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
}

TEST(DocumentRun, ElapsedTimeCountsUntilTheRunsDurationArrives) {
    RecordingRunWindow window;
    FakeClock clock;
    Gate gate;
    DocumentRun run(window, [&](LineHandler&, const std::string&) {
        // The body moves the clock only after the gate opens, so the reading of 250 below cannot
        // be disturbed by the end of the run.
        gate.wait();
        clock.now = 1'300'700;
        return std::string();
    }, clock.fn());
    ASSERT_FALSE(run.RunMethod());
    clock.now = 1'250'000;
    ASSERT_TRUE(waitFor([&] { return window.lineBarVisible; }));
    // The run started at 1,000,000 and the clock stands at 1,250,000: 250,000 microseconds are 250
    // ms.
    EXPECT_EQ(window.infoDuration, 250);
    gate.open = true;
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
    // The body left the clock at 1,300,700, so the run took 300.7 ms, shown as 300.
    EXPECT_EQ(window.infoDuration, 300);
    EXPECT_EQ(run.thread().reports()->starttime, 0);
    clock.now = 9'000'000;
    // An update handed in by hand after the run. Counted live from the old start it would show
    // 8000 ms, but starttime is 0 by now and the final duration stays.
    run.LineHandlerThread1_UserInterfaceUpdate({U("value", 1)});
    EXPECT_EQ(window.infoDuration, 300) << "no live time once the duration came";
}

// However the waiting run ends, its notice leaves the info bar with it.
TEST(DocumentRun, AWaitsNoticeShowsUntilTheRunEnds) {
    const std::string waiting = "Waiting for another run's transaction in this folder to end";
    enum class End { Completes, Stopped, Fails };
    for (const End end : {End::Completes, End::Stopped, End::Fails}) {
        SCOPED_TRACE(static_cast<int>(end));
        RecordingRunWindow window;
        Gate gate;
        DocumentRun run(window, [&](LineHandler& lh, const std::string&) {
            lh.mythread->Notice(waiting);
            gate.wait();
            // The failure comes after the gate, so the notice is up in all three cases before the
            // run ends.
            if (end == End::Fails) throw std::runtime_error("boom");
            return std::string();
        });
        ASSERT_FALSE(run.RunMethod());
        ASSERT_TRUE(waitFor([&] { return window.infoNotice == waiting; }));
        EXPECT_FALSE(window.lineBarVisible) << "the bar would cover the notice";
        EXPECT_FALSE(window.editorEnabled);
        if (end == End::Stopped) {
            // The gate stays closed here: the run leaves by the stop at its yield, not by being
            // let through.
            EXPECT_TRUE(run.StopMethod());
        } else {
            gate.open = true;
            ASSERT_TRUE(waitFor([&] { return !run.IsRunning() && window.runStateChanges == 2; }));
        }
        EXPECT_EQ(window.infoNotice, "");
        // The notice is taken away exactly once, whichever way the run ended.
        EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "no notice"), 1);
        EXPECT_FALSE(window.lineBarVisible);
        EXPECT_TRUE(window.editorEnabled);
        EXPECT_EQ(window.failures.size(), end == End::Fails ? 1u : 0u);
    }
}

TEST(DocumentRun, EveryRunOfAWindowSharesOneReadCacheAndRunsInTheFilesFolder) {
    // The process number keeps test programs that run at the same time apart; the removal clears
    // what an earlier run under the same number may have left.
    const fs::path dir = fs::temp_directory_path() / ("vornic-run-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    RecordingRunWindow window;
    std::vector<std::pair<ReadCache*, std::string>> seen;
    DocumentRun run(window, [&](LineHandler& lh, const std::string&) {
        EXPECT_EQ(lh.mode, "HTML");
        EXPECT_NE(lh.mythread, nullptr);
        // Notes the cache's address and the folder as the body sees them, to be compared after
        // both runs.
        seen.emplace_back(lh.readcache.get(), lh.currentpath);
        return std::string();
    });
    // The window has no cache until its first run; from then on its runs share that one.
    EXPECT_EQ(run.readcache(), nullptr);
    ASSERT_FALSE(run.RunMethod());
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
    EXPECT_TRUE(window.viewBase.isEmpty()) << "no file, no base";
    // The file itself is not created: only its path matters, and it leads through the symbolic
    // link.
    window.filePath = (dir / "link" / "s.vnx").string();
    ASSERT_FALSE(run.RunMethod());
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].first, nullptr);
    EXPECT_EQ(seen[0].first, seen[1].first);
    EXPECT_EQ(seen[0].second, "");
    // The run's folder is the real one, with the link resolved and a slash at the end, while the
    // view's base below keeps the path just as the window gave it.
    EXPECT_EQ(seen[1].second, fs::canonical(dir / "real").string() + "/");
    EXPECT_EQ(window.viewBase, QUrl::fromLocalFile(QString::fromStdString(window.filePath)));
    fs::remove_all(dir);
}

TEST(DocumentRun, ClosingTheWindowEndsARunAtItsNextYield) {
    RecordingRunWindow window;
    Gate gate;
    // Held by pointer so that the test can destroy it in the middle of a run. Window and gate are
    // declared before it, since the worker uses them until the destructor has joined it.
    auto run = std::make_unique<DocumentRun>(window, [&](LineHandler&, const std::string&) {
        gate.wait();
        return std::string();
    });
    ASSERT_FALSE(run->RunMethod());
    ASSERT_TRUE(waitFor([&] { return gate.entered.load(); }));
    run.reset();  // returns once the worker has left
    EXPECT_TRUE(gate.stoppedAtYield) << "the run ended at its next yield";
    EXPECT_FALSE(gate.gaveUp) << "closing waited for a run that was not stopped";
    // Nobody opened the gate, so the stop alone ended the body.
    EXPECT_FALSE(gate.open);
    EXPECT_EQ(window.droppedMelodies, 1);
}

TEST(DocumentRun, TheSelectionRunsThroughTheWorkerWithoutReportsOrCache) {
    RecordingRunWindow window;
    window.lineCount = 10;
    window.selText = "a\nb\nc";
    window.selectionFirstLine = 5;
    window.filePath = "/tmp/sel.vnx";
    // An icon left from before, on a line outside the selection. It must be gone afterwards, which
    // the count of two below shows.
    window.icons[9] = rowicondata();
    FakeClock clock;
    DocumentRun run(window, [&](LineHandler& lh, const std::string& code) {
        EXPECT_EQ(code, "a\nb\nc");
        EXPECT_EQ(lh.mythread, nullptr) << "no progress, no beeps";
        EXPECT_EQ(lh.readcache, nullptr) << "reads uncached";
        EXPECT_EQ(lh.currentpath, "/tmp/");
        lh.Result = "{| class=\"datatable\"\n|}\n";
        lh.errors = {0, 2, 7};
        clock.now = clock.now + 7'900;
        return lh.Result;
    }, clock.fn());
    // Unlike RunMethod, RunSelectedMethod returns true when it starts a run, so its result does
    // not tell a start from a refusal; IsRunning does.
    EXPECT_TRUE(run.RunSelectedMethod());
    EXPECT_TRUE(run.IsRunning()) << "Stop reaches a selection run";
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
    EXPECT_EQ(*run.htmlsource(), "{| class=\"datatable\"\n|}\n") << "raw wikitext, no page";
    EXPECT_EQ(*run.wikisource(), "");
    EXPECT_EQ(window.view(), *run.htmlsource());
    EXPECT_EQ(window.viewBase, QUrl::fromLocalFile("/tmp/sel.vnx"));
    // 7,900 microseconds, cut to whole milliseconds.
    EXPECT_EQ(window.infoDuration, 7);
    ASSERT_EQ(window.icons.size(), 2u) << "the selection's own lines; 12 names no line";
    EXPECT_EQ(window.icons.count(5), 1u);
    EXPECT_EQ(window.icons.count(7), 1u);
    EXPECT_EQ(window.icons[5], rowicondata());
    EXPECT_FALSE(window.lineBarVisible);
    EXPECT_TRUE(window.editorEnabled);
    EXPECT_EQ(window.log.back(), "redraw");
    EXPECT_TRUE(window.melodies.empty());
}

TEST(DocumentRun, AnEndlessSelectionStopsAndAnEmptyOneStillRuns) {
    RecordingRunWindow window;
    Gate gate;
    DocumentRun run(window, [&](LineHandler& lh, const std::string& code) {
        lh.Result = "so far";
        // Only a selection with text blocks, so the one body can play both the endless script and
        // the empty selection that ends at once.
        if (!code.empty()) gate.wait();
        return lh.Result;
    });
    window.selText = "while 1";
    EXPECT_TRUE(run.RunSelectedMethod());
    ASSERT_TRUE(waitFor([&] { return gate.entered.load(); }));
    // A refused call returns true as well, so the "C" is what shows the refusal. It is checked
    // before Stop, which plays a "C" of its own.
    EXPECT_TRUE(run.RunSelectedMethod());
    EXPECT_EQ(window.melodies, std::vector<std::string>{"C"}) << "one worker per window";
    EXPECT_TRUE(run.StopMethod());
    EXPECT_EQ(window.view(), "so far<p class='error'>Stopped by user</p></body></html>");
    window.selText = "";
    window.icons[1] = rowicondata();
    EXPECT_TRUE(run.RunSelectedMethod());
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
    EXPECT_EQ(window.view(), "so far");
    // The empty selection ran without errors, and the icon set before it is cleared all the same.
    EXPECT_TRUE(window.icons.empty());
}

// The real interpreter: an included file's read reports its own line, the
// page holds the table, the error line gets its icon.
TEST(DocumentRun, TheRealInterpreterEndToEnd) {
    const fs::path dir = fs::temp_directory_path() / ("vornic-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "data.csv") << "name,qty\napple,3\npear,5\n";
    std::ofstream(dir / "inc.vnx") << "// loads the data\n\n\n\n\n\n\nread \"data.csv\"\n";
    RecordingRunWindow window;
    window.text = "include \"inc.vnx\"\nprint\nnosuchcommand\n";
    window.lineCount = 4;
    window.filePath = (dir / "main.vnx").string();
    DocumentRun run(window);
    ASSERT_FALSE(run.RunMethod());
    const auto updates = takeUntil(run, [](const auto& u) { return !u.empty() && u.back().key == "errortext"; });
    ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); }));
    EXPECT_NE(std::find(updates.begin(), updates.end(), U("value", 7)), updates.end())
        << "the read posts its line in the included text";
    // "nosuchcommand" is the third line of the main text, index 2.
    EXPECT_EQ(updates.back(), textUpdate("errortext", "2"));
    // takeUntil has emptied the queue, so the window has not seen these updates; they are handed
    // over here to let it set its icon and selection.
    run.LineHandlerThread1_UserInterfaceUpdate(updates);
    EXPECT_EQ(window.icons.size(), 1u);
    EXPECT_EQ(window.icons.count(2), 1u);
    EXPECT_EQ(window.selectedLine, 3);
    EXPECT_NE(run.htmlsource()->find("<td>apple</td>"), std::string::npos) << *run.htmlsource();
    EXPECT_NE(run.htmlsource()->find("class=\"error\""), std::string::npos);
    EXPECT_EQ(window.viewBase, QUrl::fromLocalFile(QString::fromStdString(window.filePath)));
    fs::remove_all(dir);
}

// A transaction that keeps a file of the user's (found under its temporary
// name) leaves its record, which names that file, until the run's page is
// in the view: then it goes, whether the run ended or was stopped.
TEST(DocumentRun, TheRecordThatNamesAKeptTextGoesOnceThePageIsShown) {
    const struct {
        const char* label;
        bool stopped;
    } cases[] = {{"ended", false}, {"stopped", true}};
    for (const auto& c : cases) {
        const fs::path dir = fs::temp_directory_path() / ("vornic-kept-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "a.csv") << "old";
        // The user's file already has the name that the transaction wants for its temporary file,
        // so the transaction has to move it aside and say so.
        std::ofstream(dir / "tmp-a.csv") << "the user's notes";
        // Lists the folder afresh on each call, so that it can serve as a condition to wait on.
        const auto records = [&] {
            std::vector<fs::path> found;
            for (const auto& e : fs::directory_iterator(dir)) {
                if (e.path().filename().string().rfind(".vornic-transaction-", 0) == 0) found.push_back(e.path());
            }
            return found;
        };
        const auto ended = [&] {
            for (const fs::path& record : records()) {
                std::ifstream in(record);
                const std::string text{std::istreambuf_iterator<char>(in), {}};
                // The marker counts only as a whole line, with a line break on either side; the
                // same letters elsewhere in the record do not match.
                if (text.find("\nended\n") != std::string::npos) return true;
            }
            return false;
        };
        RecordingRunWindow window;
        // In the stopped case a loop that does not end follows the transaction, which leaves time
        // to see the finished record before Stop.
        window.text = std::string("relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nend transaction\n") +
                      (c.stopped ? "set i = 0\nwhile i >= 0\n  set i = i + 1\nend while\n" : "");
        window.lineCount = c.stopped ? 9 : 5;
        window.filePath = (dir / "main.vnx").string();
        DocumentRun run(window);
        ASSERT_FALSE(run.RunMethod()) << c.label;
        if (c.stopped) {
            // The transaction is over and the script goes on: its page is
            // not out, so its record is there.
            ASSERT_TRUE(waitFor(ended)) << c.label;
            EXPECT_TRUE(run.StopMethod());
        }
        // The end of the run alone is not enough: the record goes when the page is in the view, so
        // both are waited for.
        ASSERT_TRUE(waitFor([&] { return !run.IsRunning() && records().empty(); }))
            << c.label << ": the record stayed once the page was shown";
        EXPECT_NE(window.view().find("kept in tmp-a.csv.kept-1"), std::string::npos)
            << c.label << ": " << window.view();
        // The record may go, but the user's text must still be there, unchanged, under its new
        // name.
        std::ifstream kept(dir / "tmp-a.csv.kept-1");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's notes") << c.label;
        fs::remove_all(dir);
    }
}


// A folder where a run's transaction keeps a file of the user's found under
// its temporary name ("tmp-a.csv" becomes "tmp-a.csv.kept-1"), and the
// record that names it.
struct KeptTextFolder {
    fs::path dir;
    explicit KeptTextFolder(const std::string& label) {
        dir = fs::temp_directory_path() / ("vornic-seen-" + label + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "a.csv") << "old";
        std::ofstream(dir / "tmp-a.csv") << "the user's notes";
    }
    // A failed ASSERT returns from the test at once; the destructor removes the folder then as
    // well.
    ~KeptTextFolder() { fs::remove_all(dir); }
    static constexpr const char* kScript =
        "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nend transaction\n";
    static constexpr const char* kNamed = "kept in tmp-a.csv.kept-1";
    std::vector<fs::path> recordPaths() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(".vornic-transaction-", 0) == 0) found.push_back(e.path());
        return found;
    }
    int records() const { return static_cast<int>(recordPaths().size()); }
    // The transaction is over: its record is marked ended.
    bool ended() const {
        // More than one record may lie in the folder; a single ended one is enough.
        for (const fs::path& record : recordPaths()) {
            std::ifstream in(record);
            if (std::string(std::istreambuf_iterator<char>(in), {}).find("\nended\n") != std::string::npos) return true;
        }
        return false;
    }
};

// The record that names a kept text stays until the very page of its run is
// in the view: while that page loads, and for good where it never gets
// there (its load fails, another page or another run comes first, the
// window goes), so that the next run, in the same window or elsewhere in
// the program, names the kept text.
TEST(DocumentRun, TheRecordThatNamesAKeptTextStaysUntilThePageIsInTheView) {
    enum class End { Loaded, Failed, OtherPage, NextRun, WindowClosed };
    const struct {
        const char* label;
        bool stopped;
        End end;
    } cases[] = {
        {"loaded late", false, End::Loaded},           {"stopped, loaded late", true, End::Loaded},
        {"load failed", false, End::Failed},           {"stopped, load failed", true, End::Failed},
        {"another page first", false, End::OtherPage}, {"the next run first", false, End::NextRun},
        {"window closed", false, End::WindowClosed},   {"stopped, window closed", true, End::WindowClosed},
    };
    for (const auto& c : cases) {
        // The case's index in the table serves as the label, so each case has a folder of its own.
        // Declared first, it is removed last, after the run that works in it is gone.
        const KeptTextFolder folder(std::to_string(&c - cases));
        RecordingRunWindow window;
        // The window double now holds each page's load open until EndLoad tells how it ended,
        // which gives the test the moment between the end of the run and the page being in the
        // view.
        window.pagesLoad = false;
        window.text = std::string(KeptTextFolder::kScript) +
                      (c.stopped ? "set i = 0\nwhile i >= 0\n  set i = i + 1\nend while\n" : "");
        window.lineCount = c.stopped ? 9 : 5;
        window.filePath = (folder.dir / "main.vnx").string();
        auto run = std::make_unique<DocumentRun>(window);
        ASSERT_FALSE(run->RunMethod()) << c.label;
        if (c.stopped) {
            ASSERT_TRUE(waitFor([&] { return folder.ended(); })) << c.label;
            EXPECT_TRUE(run->StopMethod());
        }
        ASSERT_TRUE(waitFor([&] { return !run->IsRunning(); })) << c.label;
        ASSERT_FALSE(window.waiting.empty()) << c.label << ": the page's load is under way";
        EXPECT_EQ(folder.records(), 1) << c.label << ": the record went before the page was in the view";
        switch (c.end) {
            case End::Loaded:
                window.EndLoad(true);
                EXPECT_EQ(folder.records(), 0) << c.label << ": the page is in the view";
                // With its page shown the record is gone, and there is nothing left for a next run
                // to name.
                continue;
            case End::Failed:
                window.EndLoad(false);
                break;
            case End::OtherPage:
                // A page that belongs to no run takes the view before the run's own page has
                // loaded; it must not count as that page.
                window.LoadPage(std::make_shared<const std::string>("<p>help</p>"), QUrl(), {});
                break;
            case End::NextRun:
                // Nothing to do here: the run started below is itself what comes first, while the
                // old page is still loading.
                break;
            case End::WindowClosed:
                run->Close();
                run.reset();
                break;
        }
        EXPECT_EQ(folder.records(), 1) << c.label << ": the record stays for the next run";
        if (c.end == End::WindowClosed) {
            // With its DocumentRun gone, a bare interpreter in the same folder stands for a run
            // elsewhere in the program. It finds the record through currentpath, which ends in a
            // slash as it does for a window's run.
            LineHandler next;
            next.currentpath = folder.dir.string() + "/";
            const std::string out = next.Run("echo \"next\"");
            EXPECT_NE(out.find(KeptTextFolder::kNamed), std::string::npos) << c.label << ": " << out;
            continue;
        }
        // From here on pages load at once, so the next run's page gets into the view and the
        // record, named there at last, can go.
        window.pagesLoad = true;
        window.text = "echo \"next\"\n";
        window.lineCount = 2;
        ASSERT_FALSE(run->RunMethod()) << c.label;
        ASSERT_TRUE(waitFor([&] { return !run->IsRunning(); })) << c.label;
        EXPECT_NE(window.view().find(KeptTextFolder::kNamed), std::string::npos)
            << c.label << ": the next run in the window names the kept text: " << window.view();
        EXPECT_EQ(folder.records(), 0) << c.label << ": its page is in the view";
    }
}

}  // namespace
}  // namespace vornic::app
