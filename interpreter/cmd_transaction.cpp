// Transactions: between "transaction" and "end transaction" the write
// command writes each file under a temporary name (TransactionTarget), a
// new file of its own: what had that name and is no earlier write of the
// run's is kept under a kept name, and the run says so. "end transaction" puts every
// temporary file in its target's place by the rules of the write command
// (renamed over the target, or written into a target of several hard
// links, of an owner the new file could not have, or in a folder that
// takes no new file), or deletes them all so the targets keep their old
// contents: after a failed assertion, or when any target could not be
// replaced for a cause that can be known before the first move (a name
// refused, a folder, a link loop, what is no regular file, a target the
// user may not write, a target on another mount, a target that is another
// target's temporary file, a temporary file gone or replaced). Two names
// of one file (a link, a hard link) commit only the last write through
// either. An in-memory relation is never redirected: it has no file to
// protect and keeps its own name. The commit itself, all or nothing across
// a kill or a failing call, is TransactionRecord's. One run's transaction
// in a folder at a time: the temporary names of two would be the same; a
// folder where that cannot be kept, or no record can be, takes none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FolderWriters.h"
#include "LineHandler.h"
#include "ScriptFiles.h"
#include "TransactionRecord.h"
#include "base/AtomicFile.h"
#include "base/Descriptor.h"
#include "base/RunControl.h"

namespace vornic {

void LineHandler::cmdTransaction(Call&) {
    // A second "transaction" inside an open one keeps its record and its
    // hold on the folder.
    if (folder_.isOpen() && !folder_.holdsTransactions()) {
        // Another user who may add names to the folder could fill or take
        // the names the commit moves its files to between two of its
        // steps; no check made before a step holds after it. Refused
        // before anything is made there, a lock or a record, so that a
        // kill or a failure during the refusal leaves nothing.
        const FolderCheck check = CheckFolderForTransactions(folder_.fd(), folderCheckFault);
        if (check.err != 0) {
            throw std::runtime_error(
                FileErrorMessage("Transaction not started: the script's folder takes no record of it", "", check.err));
        }
        if (check.othersMayAddNames) {
            throw std::runtime_error("Transaction not started: other users may add files to the script's folder");
        }
        // One run's transaction in a folder at a time: another run's
        // (another window's, the harness's) is waited for until it ends,
        // and a stop ends the wait. Its temporary names are the same as
        // this one's, so the two may never mix.
        bool told = false;
        const int err = folder_.LockTransactions(check.owner, [this, &told] {
            if (!told && mythread != nullptr) {
                mythread->Notice("Waiting for another run's transaction to end");
            }
            told = true;
            if (transactionWait) transactionWait();
            yieldPoint();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            yieldPoint();
        });
        // A lock file that is not the user's own is never waited on: whoever
        // put it there could hold it for good.
        if (err == ScriptFolder::kLockNotOwn) {
            throw std::runtime_error(std::string("Transaction not started: ") + ScriptFolder::kLockFile +
                                     " in the script's folder is not this user's own lock file: left as it is");
        }
        // A lock in the folder that others may open would let them hold the
        // transaction back; without one of the user's own, two runs could
        // mix their files.
        if (err == ScriptFolder::kNoPrivateLock) {
            throw std::runtime_error(std::string("Transaction not started: other users may open ") +
                                     ScriptFolder::kLockFile + " in the script's folder, and " + folder_.lockProblem());
        }
        // Without the lock two runs could mix their files, and without the
        // folder's listing no later run could find what a killed one left:
        // refused before anything is written.
        if (err != 0) {
            throw std::runtime_error(FileErrorMessage(
                "Transaction not started: the script's folder cannot be locked against other runs", "", err));
        }
        // A run killed since this one began may have left its transaction.
        recoverTransactions();
    }
    if (folder_.isOpen() && !transactionRecord_.isOpen()) {
        if (const int err = transactionRecord_.Open(folder_.fd(), recordFault)) {
            folder_.UnlockTransactions();
            throw std::runtime_error(
                FileErrorMessage("Transaction not started: the script's folder takes no record of it", "", err));
        }
    }
    transactionprefix = "tmp-";
    transactionerror.clear();
}

namespace {

// What tells two names of one file apart from two files: the file's
// identity where there is one (a hard link, or the end of a link, shares
// it), else the folder and the name it would be made under.
std::string sameFileKey(const TransactionRecord::Move& m) {
    if (m.old.exists()) return "file " + m.old.text();
    return "new " + FileIdentity::Of(m.target.dir()).text() + "/" + m.target.name;
}

}  // namespace

bool LineHandler::leftByAnEarlierTransaction(const FolderEntry& target) {
    const FileIdentity dir = FileIdentity::Of(target.dir());
    for (const auto& [record, targets] : leftRecords_) {
        for (const std::string& name : targets) {
            const std::optional<FolderEntry> entry = folder_.Resolve(name);
            if (entry && entry->error == 0 && entry->name == target.name && FileIdentity::Of(entry->dir()) == dir) {
                return true;
            }
        }
    }
    return false;
}

void LineHandler::endTransaction(Call& c) {
    if (!transactionerror.empty()) {
        writeError(c, " Transaction errror: " + transactionerror, false);
        removeTransactionFiles();
    } else if (folder_.isOpen()) {
        commitTransaction(c);
    }
    // No folder, no files: nothing to commit.
    releaseTransaction();
    transactionRecord_.Forget();
    transactionprefix.clear();
    transactionerror.clear();
    transactiondict.clear();
}

void LineHandler::commitTransaction(Call& c) {
    // Every file is checked before the first one is replaced; whatever
    // would keep one from its place refuses the whole commit, as a failed
    // assertion does, with the reason a write would give.
    std::vector<TransactionRecord::Move> moves;
    bool refused = false;
    const auto refuse = [&](const std::string& message) {
        writeError(c, " Transaction errror: " + message, false);
        refused = true;
    };
    // The temporary names, each with its target: a target that is one of
    // them (by its name, or a link to it) would take the text meant for
    // the other file, or give it its own.
    std::unordered_map<std::string, std::string> targetOfTemp;
    for (const auto& [target, temp] : transactiondict) targetOfTemp.emplace(temp, target);
    const FileIdentity scriptFolder = FileIdentity::Of(folder_.fd());
    for (const auto& [target, temp] : transactiondict) {
        std::optional<FolderEntry> file = folder_.Resolve(target);
        if (!file) {
            refuse("Invalid filename " + target);
            continue;
        }
        if (!folder_.Entry(temp)) {
            refuse("Invalid filename " + temp);
            continue;
        }
        // The temporary file as the write left it, and only that: what has
        // its name now is looked at without following a link or waiting on
        // a FIFO, and must be the very file written.
        struct stat st {};
        if (::fstatat(folder_.fd(), temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            refuse("missing file " + temp);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            refuse(FileErrorMessage("File not saved ", temp, S_ISDIR(st.st_mode) ? EISDIR : kNotARegularFile));
            continue;
        }
        Descriptor source(
            ::openat(folder_.fd(), temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!source.valid() || !transactionRecord_.IsWritten(folder_.fd(), temp, source.get())) {
            refuse("File not saved " + target + " (its temporary file " + temp + " was replaced)");
            continue;
        }
        if (file->error != 0) {
            refuse(FileErrorMessage("File not saved ", target, file->error));
            continue;
        }
        // A target of an earlier transaction that the recovery could not
        // end: committing over it would leave that one to be ended against
        // this one's files (the target then told as changed by another
        // program, texts of that transaction's kept for nothing). That one
        // is ended first, by a later run.
        if (leftByAnEarlierTransaction(*file)) {
            refuse("File not saved " + target +
                   " (an earlier transaction in this folder that could not be ended names it: a later run ends that "
                   "one first)");
            continue;
        }
        if (const auto other = targetOfTemp.find(file->name);
            other != targetOfTemp.end() && FileIdentity::Of(file->dir()) == scriptFolder) {
            refuse("File not saved " + target + " (the temporary file of " + other->second + ")");
            continue;
        }
        // The target's identity, taken once here, and how it takes the new
        // text; also the file system: the temporary file is renamed into
        // its target's folder, which no rename reaches on another mount.
        TransactionRecord::Move m{temp, std::move(*file), Placement::NewName, {}, {}, {}};
        if (const int err =
                PrepareReplacement(m.target.dir(), m.target.name, folder_.fd(), source.get(), m.how, m.old)) {
            refuse(FileErrorMessage("File not saved ", target, err));
            continue;
        }
        // And its state: a target rewritten after this is not written over.
        TransactionRecord::CheckOld(m);
        moves.push_back(std::move(m));
    }
    if (refused) {
        transactionRecord_.RemoveTemporaries(folder_.fd());
        return;
    }
    // Of two names of one file, the last written (the later in the
    // dictionary, which keeps the order of last writes) is the one put in
    // place; the other's temporary file goes before the commit begins.
    std::unordered_map<std::string, size_t> lastOf;
    for (size_t i = 0; i < moves.size(); ++i) lastOf[sameFileKey(moves[i])] = i;
    std::vector<TransactionRecord::Move> kept;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (lastOf[sameFileKey(moves[i])] == i) {
            kept.push_back(std::move(moves[i]));
        } else {
            transactionRecord_.RemoveTemporary(folder_.fd(), moves[i].temp);
        }
    }
    if (kept.empty()) return;
    const std::optional<TransactionRecord::Failure> failed = transactionRecord_.Commit(folder_.fd(), kept, commitFault);
    // What the commit kept for the user, told after why it failed, if it did.
    const std::vector<std::string> notes = transactionRecord_.TakeNotes();
    const auto tellNotes = [&] {
        for (const std::string& note : notes) writeError(c, " Transaction errror: " + note, false);
    };
    if (!failed) {
        tellNotes();
        return;
    }
    // Nothing was changed (or, where even the undoing failed, the next run
    // in the folder ends it): the reason is the run's to show.
    std::string later = failed->leftForNextRun ? ": the next run in this folder ends the transaction" : "";
    if (!failed->state.empty()) later += "; " + failed->state;
    if (failed->move < kept.size()) {
        std::string target = kept[failed->move].temp.substr(transactionprefix.size());
        for (const auto& [name, temp] : transactiondict) {
            if (temp == kept[failed->move].temp) target = name;
        }
        writeError(c, " Transaction errror: File not saved " + target + " (" + ReasonOf(failed->err) + ")" + later,
                   false);
    } else {
        writeError(c, " Transaction errror: Transaction not saved (" + ReasonOf(failed->err) + ")" + later, false);
    }
    tellNotes();
    // Another program kept the commit from putting every target back: the
    // run ends the transaction itself, while it still holds the folder,
    // where it can (completing it, should nothing else be left), and then
    // says so: what it said above of its targets is no longer where they
    // stand.
    if (failed->leftForNextRun && failed->err == kChanged) recoverTransactions(failed->record);
}

}  // namespace vornic
