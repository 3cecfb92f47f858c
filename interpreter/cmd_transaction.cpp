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
// the user may not write, a temporary file gone). Two names of one file (a
// link, a hard link) commit only the last write through either. An
// in-memory relation is never redirected: it has no file to protect and
// keeps its own name. A record in the folder (TransactionRecord) makes the
// commit all-or-nothing across a crash: the next run completes a commit
// that began and undoes the rest.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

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

namespace {

// One file of the commit: the target and its temporary file, confined.
struct Move {
    std::string target;  // the name the script gave
    std::string temp;    // its temporary name
    std::string path;    // the file the target leads to
    std::string source;  // the temporary file
};

// The file a path names, to tell two names of one file apart: its device
// and inode where it exists (a hard link, or the end of a link, shares
// them), else the path itself.
std::string identityOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "path " + path;
    return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

void LineHandler::endTransaction(Call& c) {
    if (!transactionerror.empty()) {
        writeError(c, " Transaction errror: " + transactionerror, false);
        removeTransactionFiles();
    } else if (!currentpath.empty()) {
        commitTransaction(c);
    }
    // No folder, no files: nothing to commit.
    transactionRecord_.Discard();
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
    for (const auto& [target, temp] : transactiondict) {
        Move m{target, temp, fileInFolder(target), entryInFolder(temp)};
        if (m.path.empty()) {
            refuse("Invalid filename " + target);
            continue;
        }
        if (m.source.empty()) {
            refuse("Invalid filename " + temp);
            continue;
        }
        struct stat st {};
        if (::lstat(m.source.c_str(), &st) != 0) {
            refuse("missing file " + temp);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            refuse(FileErrorMessage("File not saved ", temp, S_ISDIR(st.st_mode) ? EISDIR : kNotARegularFile));
            continue;
        }
        if (const int err = WriteRefusal(m.path, AtPath::RefuseLink)) {
            refuse(FileErrorMessage("File not saved ", target, err));
            continue;
        }
        moves.push_back(std::move(m));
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
    for (size_t i = 0; i < moves.size(); ++i) lastOf[identityOf(moves[i].path)] = i;
    std::vector<Move> kept;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (lastOf[identityOf(moves[i].path)] == i) {
            kept.push_back(std::move(moves[i]));
        } else {
            ::unlink(moves[i].source.c_str());
        }
    }

    // From here a crash completes the commit at the next run.
    transactionRecord_.MarkCommitting();
    size_t renamed = 0;
    if (commitFault) commitFault(renamed);
    for (const Move& m : kept) {
        // A cause that came after the checks (the target swapped meanwhile,
        // a full disk in a target written in place) fails this file alone,
        // with its reason. Its target keeps its old contents (but one being
        // written in place, which the failure may leave partly written) and
        // the new ones stay in the temporary file.
        try {
            ReplaceFileWith(m.path, m.source, AtPath::RefuseLink);
        } catch (const std::system_error& e) {
            writeError(c, " Transaction errror: " + FileErrorMessage("File not saved ", m.target, e.code().value()),
                       false);
        }
        // No stop between two files: a stopped run removes the temporary
        // files still there, which would leave the commit half done. The
        // next line takes the stop.
        if (commitFault) commitFault(++renamed);
    }
    SyncFolder(currentpath);
}

}  // namespace vornic
