// vornic-run: runs one script file headless through the interpreter and
// prints its wikitext output, or with --html the HTML fragment of the
// result page. A harness for tests, benchmarks and trying scripts out
// before the application window exists; Ctrl+C stops the run and prints
// what it wrote so far; its other signals (a shutdown, a closed terminal)
// end it as a kill does, and the next run in the folder names what its
// transactions kept. The process ends without tearing the run down (see
// finish()).
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "base/FileSizeLimit.h"
#include "base/RunControl.h"
#include "base/Sanitizers.h"
#include "interpreter/LineHandler.h"
#include "wikitext/WikitextModule.h"

namespace {

std::atomic<bool> gStop{false};

void onInterrupt(int) { gStop.store(true); }

// Beeps and notices go to the error stream; progress is not shown.
class ConsoleHost : public vornic::LineHandlerThread {
public:
    void Progress(int64_t) override {}
    void RelationProgress(int64_t) override {}
    void Beep(const std::string& melody) override { std::cerr << "beep: " << melody << '\n'; }
    void Notice(const std::string& text) override { std::cerr << "vornic-run: " << text << '\n'; }
    void Sleep(int64_t) override {}
};

int usage() {
    std::cerr << "usage: vornic-run [--html] SCRIPT.vnx\n";
    return 2;
}

constexpr bool kTearDown = vornic::kAddressSanitizer;

// Ends the process once the output is out. A run leaves millions of rows
// behind (the read cache holds every file read), and freeing them one by
// one only to hand the memory back to the system took tens of
// milliseconds of a run. Nothing the interpreter holds has an effect
// outside the process when destroyed (files are written and closed by
// their commands, a transaction's temporary files are dealt with by the
// run itself), so it is left to the system. Sanitizer builds return
// normally, so that the whole teardown stays checked by the tests.
int finish(int status) {
    if (kTearDown) return status;
    std::cout.flush();
    std::cerr.flush();
    if (std::fflush(nullptr) != 0 || !std::cout) status = status == 0 ? 1 : status;
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a script's write fails with its error line
    // ("File too large"), the old file kept, instead of the process ending.
    vornic::IgnoreFileSizeSignal();
    bool html = false;
    const char* scriptPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--html") == 0) {
            html = true;
        } else if (scriptPath == nullptr) {
            scriptPath = argv[i];
        } else {
            return usage();
        }
    }
    if (scriptPath == nullptr) return usage();

    // The script is read through its folder's descriptor, and the run is
    // given that descriptor: the folder is never looked up by its path
    // again, so a folder on the path swapped for a link between the reading
    // and the run cannot make the run read or write in another folder.
    ConsoleHost host;
    vornic::LineHandler lh("HTML");
    std::string code;
    try {
        code = lh.OpenScriptFile(scriptPath);
    } catch (const std::runtime_error&) {
        std::cerr << "vornic-run: cannot read " << scriptPath << '\n';
        return 1;
    }
    lh.readcache = std::make_shared<vornic::ReadCache>();
    lh.mythread = &host;

    std::signal(SIGINT, onInterrupt);
    bool stopped = false;
    {
        vornic::StopFlagScope scope(gStop);
        try {
            lh.Run(code);
        } catch (const vornic::RunStopped&) {
            stopped = true;
        }
    }
    const std::string& out = lh.Result;
    if (html) {
        std::cout << vornic::WikitextModule::Wiki2HTML(out, true);
    } else {
        std::cout << out;
    }
    // Only a page that reached its reader names what the run's
    // transactions kept: else their records stay for the next run.
    if (std::cout.flush() && std::fflush(stdout) == 0) lh.ResultShown();
    if (stopped) std::cerr << "Stopped by user\n";
    return finish(stopped ? 130 : 0);
}
