// Transactions: between "transaction" and "end transaction" the write
// command writes each file under a temporary name (TransactionTarget);
// "end transaction" renames every temporary file over its target, each
// rename atomic and checked, or, after a failed assertion, deletes them so
// the targets keep their old contents. An in-memory relation is never
// redirected: it has no file to protect and keeps its own name. A record
// in the folder (TransactionRecord) makes the commit all-or-nothing across
// a crash: the next run completes a commit that began and undoes the rest.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "LineHandler.h"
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
    if (transactionerror.empty()) {
        if (!currentpath.empty()) {
            // From here a crash completes the commit at the next run.
            transactionRecord_.MarkCommitting();
            size_t renamed = 0;
            if (commitFault) commitFault(renamed);
            for (const auto& [target, temp] : transactiondict) {
                const std::string source = currentpath + temp;
                std::error_code ec;
                if (!fs::exists(fs::symlink_status(source, ec))) {
                    writeError(c, " Transaction errror: missing file " + temp, false);
                } else if (fileInFolder(temp).empty() || fileInFolder(target).empty() ||
                           std::rename(source.c_str(), (currentpath + target).c_str()) != 0) {
                    // A name the write command refused was still recorded;
                    // it must not move a file out of (or into) the folder.
                    // The target keeps its old contents and the new ones stay
                    // in the temporary file.
                    writeError(c, " Transaction errror: could not move " + temp, false);
                }
                // No stop between two renames: a stopped run removes the
                // temporary files still there, which would leave the
                // commit half done. The next line takes the stop.
                if (commitFault) commitFault(++renamed);
            }
            SyncFolder(currentpath);
        }
    } else {
        writeError(c, " Transaction errror: " + transactionerror, false);
        removeTransactionFiles();
    }
    transactionRecord_.Discard();
    transactionprefix.clear();
    transactionerror.clear();
    transactiondict.clear();
}

}  // namespace vornic
