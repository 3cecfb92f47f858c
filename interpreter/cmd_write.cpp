// The write command: the top relation as a CSV, tab-separated or JSON file
// of the script's folder, or as an in-memory relation under a name without a
// dot. A file is replaced atomically: the whole text is built first, so a
// writer that fails (a bad column format) or a stopped run leaves the old
// file as it was; then a temporary file takes the text and is renamed over
// the target. Only a regular file is written: a folder, a FIFO or a device
// node in its place is refused, never replaced.
#include <functional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "LineHandler.h"
#include "ScriptFiles.h"
#include "base/AtomicFile.h"
#include "base/CaseMapping.h"
#include "formats/RelationText.h"
#include "relation/RowFreer.h"

namespace vornic {

void LineHandler::cmdWrite(Call& c) {
    if (!needRelations(c, 1)) return;
    // Inside a transaction a file name becomes its temporary name, recorded
    // before any check, so a write that fails them is reported at the commit.
    const std::string given = evaluate(c, c.arg);
    const std::string name = TransactionTarget(given);
    if (!ValidFileName(withoutFirst(std::string(CaseMapping::trim(name)), {".csv", ".txt", ".json"}))) {
        writeError(c, std::string(" Error : Invalid filename ").append(name));
        return;
    }
    const bool inMemory = name.find('.') == std::string::npos;
    if (currentpath.empty() && !inMemory) {
        writeError(c, std::string(" Error : File not saved ").append(name));
        return;
    }
    const Relation& r = stack.back();
    if (inMemory) {
        globalrelations.set(name, r.Clone());
        return;
    }
    const auto endsWith = [&name](std::string_view tail) {
        return name.size() >= tail.size() && std::string_view(name).substr(name.size() - tail.size()) == tail;
    };
    std::string (*writer)(const Relation&) = nullptr;
    if (endsWith(".csv")) {
        writer = &CSV;
    } else if (endsWith(".txt")) {
        writer = &Tab;
    } else if (endsWith(".json")) {
        writer = &JSON;
    } else {
        writeError(c, std::string(" Error : Invalid filename ").append(name));
        return;
    }
    // A transaction's temporary name is a file of its own, never what a
    // link there leads to, and never written over where it holds a file
    // this run did not write; any other name is the file it leads to, confined
    // to the folder and written through the folder the walk ended in (a
    // link put there since refused).
    const bool temporary = name != given;
    const std::optional<FolderEntry> entry = temporary ? folder_.Entry(name) : folder_.Resolve(name);
    if (!entry) {
        writeError(c, std::string(" Error : Invalid filename ").append(name));
        return;
    }
    std::string text = writer(r);
    // Given back on the freer's thread once written, or on a stop while it is.
    RowFreer::TextGuard textGuard(text);
    // What was under the temporary name that this run did not write, kept
    // for the user, who is told where, whether the write goes or not.
    std::vector<std::string> kept;
    const auto tellKept = [&] {
        for (const std::string& as : kept) {
            writeError(c,
                       " Transaction errror: " + name + ", the name the transaction writes " + given +
                           "'s new text under, held a file this run did not write: it is kept in " + as,
                       false);
        }
    };
    try {
        if (entry->error != 0) throw std::system_error(entry->error, std::generic_category());
        // A temporary file is named in the record, with who it is, before
        // any name leads to it: a kill from then on leaves a file that the
        // next run knows for the transaction's (and removes, or commits).
        // Its name is freed just before, and taken only while it is free.
        const auto record = [&](const FileIdentity& written, const FileStamp& state) {
            kept = transactionRecord_.FreeTemporaryName(entry->dir(), entry->name, commitFault);
            transactionRecord_.Wrote(name, given, written, state);
        };
        WriteFileAtomically(entry->dir(), entry->name, text, temporary ? AtPath::FreeEntry : AtPath::RefuseLink,
                            temporary ? BeforePlacing(record) : nullptr);
    } catch (const std::system_error& e) {
        tellKept();
        // A file written in place whose old text could not be put back
        // holds another text now, which the message says, with where its
        // old text is kept.
        const std::string message = WriteFailureText(name, e);
        if (dynamic_cast<const InPlaceFailure*>(&e) != nullptr) forgetCachedFile(entry->path + "|", {});
        // A transaction that a write of it failed may not commit, should a
        // caller of a program go on to its end: it rolls back, as after a
        // failed assertion.
        if (temporary && transactionerror.empty()) {
            transactionerror = std::to_string(c.errorLine + 1) + " Error : " + message;
        }
        throw std::runtime_error(message);
    }
    tellKept();
    // The file's cached readings are of a version that no longer exists.
    forgetCachedFile(entry->path + "|", {});
}

}  // namespace vornic
