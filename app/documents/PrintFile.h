// A print to a PDF file, drawn into a temporary file beside its target and
// put in the target's place only once whole, as every write of the program
// is (base/AtomicFile): a print that fails or comes out cut short (a full
// disk) leaves the old file as it was and says why, and a kill during a
// print leaves no file cut short at the user's path.
#pragma once

#include <QString>
#include <optional>
#include <string>

class QPrinter;

namespace vornic::app {

class PrintFile {
public:
    // Points printer, when it prints to a file, at a temporary file beside
    // that file. A FIFO or a device there raises std::runtime_error with
    // why, in Open File's words, before anything opens it. Where the
    // writer would refuse the file otherwise (a missing folder, a folder,
    // a read-only file) or its folder takes no new one,
    // the printer stays at the file itself: the print then fails, or is
    // made in place, as it always was.
    explicit PrintFile(QPrinter& printer);
    // Removes the temporary file unless it was put in place.
    ~PrintFile();
    PrintFile(const PrintFile&) = delete;
    PrintFile& operator=(const PrintFile&) = delete;

    // After a print the printer tells as made: puts the file in the
    // target's place once it is found whole. Returns why not (the system's
    // text for the step that failed, or for the write that cut the file
    // short), or nothing when the file is in place or the print went
    // elsewhere (to a printer, or straight to its file).
    std::optional<QString> putInPlace();

private:
    std::string target_;  // the file the user chose; empty: no temporary file
    std::string temp_;
};

}  // namespace vornic::app
