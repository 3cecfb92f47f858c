// Transactions: between "transaction" and "end transaction" the write
// command writes each file under a temporary name (TransactionTarget), a
// new file of its own whatever had that name. "end transaction" puts every
// temporary file in its target's place by the rules of the write command
// (ReplaceFileWith: renamed over the target, or written into a target of
// several hard links, of an owner the new file could not have, or in a
// folder that takes no new file), or deletes them all so the targets keep
// their old contents: after a failed assertion, or when any target could
// not be replaced for a cause that can be known before the first move (a
// name refused, a folder, a link loop, what is no regular file, a target
// the user may not write, a target on another mount, a target that is
// another target's temporary file, a temporary file gone). Two names of
// one file (a link, a hard link) commit only the last write through
// either. An in-memory relation is never redirected: it has no file to
// protect and keeps its own name. A record in the folder
// (TransactionRecord) makes the commit all-or-nothing across a crash or a
// failure part way: the next run completes a commit that began and undoes
// the rest. One run's transaction in a folder at a time: the temporary
// names of two would be the same.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "LineHandler.h"
#include "ScriptFiles.h"
#include "base/AtomicFile.h"
#include "base/RunControl.h"

namespace vornic {

void LineHandler::cmdTransaction(Call&) {
    // A second "transaction" inside an open one keeps its record and its
    // hold on the folder.
    if (folder_.isOpen() && !folder_.holdsTransactions()) {
        // One run's transaction in a folder at a time: another run's
        // (another window's, the harness's) is waited for until it ends,
        // and a stop ends the wait. Its temporary names are the same as
        // this one's, so the two may never mix.
        folder_.LockTransactions([this] {
            if (transactionWait) transactionWait();
            yieldPoint();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            yieldPoint();
        });
        // A run killed since this one began may have left its transaction.
        recoverTransactions();
    }
    if (folder_.isOpen()) transactionRecord_.Open(folder_.fd());
    transactionprefix = "tmp-";
    transactionerror.clear();
}

namespace {

// One file of the commit: the target and its temporary file, confined.
struct Move {
    std::string target;  // the name the script gave
    std::string temp;    // its temporary name
    FolderEntry file;    // the file the target leads to
    FolderEntry source;  // the temporary file
};

// Who a folder or a file is, to tell two names of one apart: its device
// and inode where it exists (a hard link, or the end of a link, shares
// them), else its path.
std::string identityOf(const FolderEntry& e) {
    struct stat st {};
    if (!e.Stat(st)) return "path " + e.path;
    return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::pair<dev_t, ino_t> folderIdentity(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

}  // namespace

void LineHandler::endTransaction(Call& c) {
    if (!transactionerror.empty()) {
        writeError(c, " Transaction errror: " + transactionerror, false);
        removeTransactionFiles();
    } else if (folder_.isOpen()) {
        commitTransaction(c);
    }
    // No folder, no files: nothing to commit.
    releaseTransaction();
    transactionprefix.clear();
    transactionerror.clear();
    transactiondict.clear();
}

void LineHandler::commitTransaction(Call& c) {
    // Every file is checked before the first one is replaced; whatever
    // would keep one from its place refuses the whole commit, as a failed
    // assertion does, with the reason a write would give.
    std::vector<Move> moves;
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
    const auto scriptFolder = folderIdentity(folder_.fd());
    for (const auto& [target, temp] : transactiondict) {
        std::optional<FolderEntry> file = folder_.Resolve(target);
        std::optional<FolderEntry> source = folder_.Entry(temp);
        if (!file) {
            refuse("Invalid filename " + target);
            continue;
        }
        if (!source) {
            refuse("Invalid filename " + temp);
            continue;
        }
        struct stat st {};
        if (!source->Stat(st)) {
            refuse("missing file " + temp);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            refuse(FileErrorMessage("File not saved ", temp, S_ISDIR(st.st_mode) ? EISDIR : kNotARegularFile));
            continue;
        }
        if (file->error != 0) {
            refuse(FileErrorMessage("File not saved ", target, file->error));
            continue;
        }
        if (const auto other = targetOfTemp.find(file->name);
            other != targetOfTemp.end() && folderIdentity(file->dir()) == scriptFolder) {
            refuse("File not saved " + target + " (the temporary file of " + other->second + ")");
            continue;
        }
        // Also the file system: the temporary file is renamed into its
        // target's folder, which no rename reaches on another mount.
        if (const int err = WriteRefusal(file->dir(), file->name, AtPath::RefuseLink, folder_.fd())) {
            refuse(FileErrorMessage("File not saved ", target, err));
            continue;
        }
        moves.push_back({target, temp, std::move(*file), std::move(*source)});
    }
    if (refused) {
        removeTransactionFiles();
        return;
    }
    // Of two names of one file, the last written (the later in the
    // dictionary, which keeps the order of last writes) is the one put in
    // place; the other's temporary file goes before the commit begins, so a
    // crash from here on completes the same commit.
    std::unordered_map<std::string, size_t> lastOf;
    for (size_t i = 0; i < moves.size(); ++i) lastOf[identityOf(moves[i].file)] = i;
    std::vector<Move> kept;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (lastOf[identityOf(moves[i].file)] == i) {
            kept.push_back(std::move(moves[i]));
        } else {
            ::unlinkat(moves[i].source.dir(), moves[i].source.name.c_str(), 0);
        }
    }

    // From here a crash completes the commit at the next run, and so does
    // any failure that ends it part way (the record and the temporary
    // files stay for it).
    transactionRecord_.MarkCommitting();
    committing_ = true;
    size_t renamed = 0;
    if (commitFault) commitFault(renamed);
    std::set<std::pair<dev_t, ino_t>> folders{scriptFolder};
    for (const Move& m : kept) {
        // A cause that came after the checks (the target swapped meanwhile,
        // a full disk in a target written in place, no memory for a text
        // written in place) fails this file alone, with its reason. Its
        // target keeps its old contents (but one being written in place,
        // which the failure may leave partly written) and the new ones stay
        // in the temporary file.
        try {
            ReplaceFileWith(m.file.dir(), m.file.name, m.source.dir(), m.source.name, AtPath::RefuseLink);
        } catch (const std::system_error& e) {
            writeError(c, " Transaction errror: " + FileErrorMessage("File not saved ", m.target, e.code().value()),
                       false);
        } catch (const std::exception& e) {
            writeError(c, " Transaction errror: File not saved " + m.target + " (" + e.what() + ")", false);
        }
        if (const auto folder = folderIdentity(m.file.dir()); folders.insert(folder).second) SyncFolder(m.file.dir());
        // No stop between two files: a stopped run removes the temporary
        // files still there, which would leave the commit half done. The
        // next line takes the stop.
        if (commitFault) commitFault(++renamed);
    }
    committing_ = false;
    SyncFolder(folder_.fd());
}

}  // namespace vornic
