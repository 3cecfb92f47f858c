// Transactions: between "transaction" and "end transaction" the write
// command writes each file under a temporary name (TransactionTarget);
// "end transaction" puts every temporary file in its target's place, each
// checked, by the rules of the write command (ReplaceFileWith: renamed over
// the target, or written into a target of several hard links or of an
// owner the new file could not have), or, after a failed assertion or a
// target the user may not write, deletes them so the targets keep their
// old contents. An in-memory relation is never redirected: it has no file
// to protect and keeps its own name. A record in the folder
// (TransactionRecord) makes the commit all-or-nothing across a crash: the
// next run completes a commit that began and undoes the rest.
#include <filesystem>
#include <system_error>

#include "LineHandler.h"
#include "ScriptFiles.h"
#include "base/AtomicFile.h"

namespace vornic {

void LineHandler::cmdTransaction(Call&) {
    // A second "transaction" inside an open one keeps its record.
    if (!currentpath.empty()) transactionRecord_.Open(currentpath);
    transactionprefix = "tmp-";
    transactionerror.clear();
}

void LineHandler::endTransaction(Call& c) {
    namespace fs = std::filesystem;
    const auto sourceOf = [this](const std::string& temp) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(currentpath + temp, ec)) ? currentpath + temp : std::string();
    };
    // Every target is checked before the first one is replaced: one that
    // writing in place would refuse (read-only, another user's) refuses the
    // whole commit, as a failed assertion does, with the error of a write.
    const auto refused = [&] {
        bool any = false;
        for (const auto& [target, temp] : transactiondict) {
            const std::string path = fileInFolder(target);
            // A missing or misnamed file leaves its target alone, reported below.
            if (path.empty() || fileInFolder(temp).empty() || sourceOf(temp).empty()) continue;
            if (const int err = WriteRefusal(path)) {
                writeError(c, " Transaction errror: " + FileErrorMessage("File not saved ", target, err), false);
                any = true;
            }
        }
        return any;
    };
    if (!transactionerror.empty()) {
        writeError(c, " Transaction errror: " + transactionerror, false);
        removeTransactionFiles();
    } else if (currentpath.empty()) {
        // No folder, no files: nothing to commit.
    } else if (refused()) {
        removeTransactionFiles();
    } else {
        // From here a crash completes the commit at the next run.
        transactionRecord_.MarkCommitting();
        size_t renamed = 0;
        if (commitFault) commitFault(renamed);
        for (const auto& [target, temp] : transactiondict) {
            const std::string source = sourceOf(temp);
            const std::string path = fileInFolder(target);
            if (source.empty()) {
                writeError(c, " Transaction errror: missing file " + temp, false);
            } else {
                bool moved = false;
                // A name the write command refused was still recorded; it
                // must not move a file out of (or into) the folder. The
                // target keeps its old contents and the new ones stay in
                // the temporary file.
                if (!fileInFolder(temp).empty() && !path.empty()) {
                    try {
                        ReplaceFileWith(path, source);
                        moved = true;
                    } catch (const std::system_error&) {
                    }
                }
                if (!moved) writeError(c, " Transaction errror: could not move " + temp, false);
            }
            // No stop between two files: a stopped run removes the
            // temporary files still there, which would leave the commit
            // half done. The next line takes the stop.
            if (commitFault) commitFault(++renamed);
        }
        SyncFolder(currentpath);
    }
    transactionRecord_.Discard();
    transactionprefix.clear();
    transactionerror.clear();
    transactiondict.clear();
}

}  // namespace vornic
