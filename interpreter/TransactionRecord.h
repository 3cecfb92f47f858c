// A transaction's files, from the writes to the end of the commit, and the
// record on the disk that makes the commit all-or-nothing across a kill, a
// power loss or a call that fails: the record and the commit that writes
// it, and the recovery that reads it (RecoverTransactions; the steps both
// take are TransactionSteps_internal.h's).
// Every step acts on identities (device and inode) taken once, never on a
// name seen twice: the commit moves only the temporary files it wrote,
// puts back what is not what its check saw, and removes the old files only
// once every target is in place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ScriptFolder.h"
#include "base/AtomicFile.h"
#include "base/Descriptor.h"
#include "base/FileIdentity.h"

namespace vornic {

// Why a step of the commit did not go: an errno, or kChanged where a file
// was not the one the check saw (another program replaced it meanwhile).
inline constexpr int kChanged = -1;
// Or kUntold where, on a mount that numbers its files anew, a file that
// lost its number bears a stamp that two of a target's files bear (its old
// and new texts of one size, written within the time a stamp tells apart),
// and the record keeps no digests of the texts (one written before records
// kept them): which it is cannot be told, and no program is known to have
// acted.
inline constexpr int kUntold = -2;
// The reason a message gives for err.
std::string ReasonOf(int err);

class TransactionRecord {
public:
    // The names of records: ".vornic-transaction-PID-INO", hidden, so no
    // script's file can take it (a script's file name never begins with a
    // dot), and INO the record's own inode number, the mark that tells a
    // record from a file of the user's that only looks like one.
    static constexpr std::string_view kPrefix = ".vornic-transaction-";

    TransactionRecord() = default;
    ~TransactionRecord() { Discard(); }
    TransactionRecord(const TransactionRecord&) = delete;
    TransactionRecord& operator=(const TransactionRecord&) = delete;

    // Creates the record in folder (a descriptor, held by a copy of its
    // own), on the disk with its first line before it has a name, and holds
    // a lock on it for as long as it is open: a record whose lock can be
    // taken belongs to a transaction whose process has ended. 0, or the
    // errno of the failure: a transaction without a record could not be
    // recovered, and is refused, and so is one whose record cannot take
    // its own name, the one the next run looks for. fault stands before
    // each file call of the making.
    int Open(int folder, const FileCallFault& fault = {});
    // The same for the folder at path (ending in "/").
    int Open(const std::string& folder, const FileCallFault& fault = {});
    bool isOpen() const { return fd_.valid(); }

    // A temporary file written: temp (an entry of the folder) for target,
    // who the file is, taken before any name led to it, and its stamp then.
    // On the disk before it returns; raises std::system_error where it
    // cannot be (EFBIG past the size a record may have), so that the write
    // fails rather than leave a file no record names.
    void Wrote(std::string_view temp, std::string_view target, const FileIdentity& written,
               const FileStamp& stamp = {});
    // Whether the file open at fd is the one the last write of temp made:
    // its identity, or, where the mount of folder (a descriptor) numbers
    // its files anew (a remote shell's, once the kernel forgets a file),
    // the stamp that write gave it under another number.
    bool IsWritten(int folder, std::string_view temp, int fd) const;
    // Frees temp of folder (a descriptor) for a write of it, the moment
    // before the write takes the name: a file an earlier write of it made
    // goes; anything else there (a file of the user's, a link, another
    // program's file) is never written over, but moved to its first free
    // kept name ("tmp-a.csv.kept-1"), which the record names, with who
    // the file is, before the move: a kill at any call from then on leaves
    // a record whose recovery names the kept file as this run would have.
    // The kept names, for the run's message; raises std::system_error
    // where the name cannot be freed, or the line not written (the file
    // then not moved). fault stands before the calls of that line and of
    // the move.
    std::vector<std::string> FreeTemporaryName(int folder, const std::string& temp, const FileCallFault& fault = {});
    // Removes temp of folder (the script's folder, a descriptor) where it
    // is still a file one of its writes made, and forgets it.
    void RemoveTemporary(int folder, std::string_view temp) noexcept;
    // Removes every temporary file that is still one the writes made, and
    // forgets them all: a rollback, a stopped run, a transaction ended.
    // Files of those names put there since stay.
    void RemoveTemporaries(int folder) noexcept;
    // Forgets the files written (a transaction ended, a new run).
    void Forget() noexcept { written_.clear(); }

    // One target of a commit, checked.
    struct Move {
        std::string temp;  // the temporary file's entry in the folder
        FolderEntry target;
        Placement how = Placement::NewName;
        FileIdentity old;  // the target as the check found it (none: no file)
        FileStamp oldStamp;
        // Where the mount numbers its files anew: the digest of the text
        // the check found there, in that stamp (CheckOld).
        std::optional<uint64_t> oldDigest;
    };
    // Takes the state of m's target (found as m.old) at the commit's check:
    // its stamp, and, where the target's mount numbers its files anew and
    // the target is replaced by a rename, the digest of its text, read in
    // that stamp. A save of the same size within the same second that lands
    // after the check is then told from the text the check saw.
    static void CheckOld(Move& m);
    // Why a commit failed: the move and the errno (or kChanged), and
    // whether the record stays for the next run in the folder to end the
    // transaction (a step that could be neither undone nor recorded).
    struct Failure {
        size_t move = 0;
        int err = 0;
        bool leftForNextRun = false;
        // Where it was left part way: where each target stands, and under
        // which name the text it does not hold is kept.
        std::string state;
        // The record left (its entry in the folder), where it was.
        std::string record;
    };
    // Puts every temporary file of moves in its target's place, or none:
    // the old text of a target written in place is kept first; the record
    // is marked committing; each target is moved, and should one fail the
    // ones before are put back; once every target is in place and durable
    // the record says so, and only then are the old files removed. Either
    // way no temporary file is left and the record goes. A failure that
    // cannot even be undone leaves the record for the next run, which
    // undoes it. fault stands before each file call. folder is the
    // script's folder (a descriptor), which holds the temporary files;
    // where the record is no longer open (a transaction ended by a call
    // after its run), the commit goes on without one.
    std::optional<Failure> Commit(int folder, const std::vector<Move>& moves, const FileCallFault& fault = {});
    // What the last commit kept for the user rather than remove (a target's
    // old file that another program wrote during the commit), as messages.
    std::vector<std::string> TakeNotes() { return std::exchange(notes_, {}); }
    // A commit is marked and not ended: should the run end now (an
    // exception), Leave keeps what the next run needs to complete it.
    bool committing() const { return committing_; }

    // Removes the record (a commit done, a rollback done, a run ended
    // without a crash) and makes the removal durable. The files written
    // are still known (Forget). A record that names texts the transaction
    // kept for the user under kept names is not removed yet: it is marked
    // ended and held, locked, until the run's page, which names them, is
    // out (ResultShown). A run that ends before that (a kill, a logout, a
    // display that goes) leaves it, and the next run in the folder names
    // those texts. fault stands before the calls of the ended mark.
    void Discard(const FileCallFault& fault = {}) noexcept;
    // Lets the record go but leaves it in the folder, as a crash would.
    void Leave() noexcept;
    // The run's page is out: the ended records held go, and the records a
    // commit left for the next run are marked as said.
    void ResultShown() noexcept;
    // Holds a record of folder (a descriptor) marked ended, by this run's
    // transaction or a recovery, open at fd and locked, until the run's
    // page, which names what it kept, is out (ResultShown).
    void HoldEnded(int folder, std::string name, Descriptor fd) noexcept;

    // The most the writes of a transaction may make its record hold: a
    // write past it is refused. A file more than twice as long (room for
    // what the commit and its recovery add) is no record.
    static constexpr size_t kMaxSize = size_t{64} << 20;

private:
    // Leave() for a record whose commit's notes (TakeNotes) the run tells.
    void leaveTold() noexcept;
    // Appends lines, on the disk at once: 0, or the errno of the failure.
    int append(const std::string& lines, const FileCallFault& fault);
    // Moves temp of folder, the file id in stamp (not one of the writes'),
    // to its first free kept name, the record's line for it first
    // (FreeTemporaryName). The name, or empty where temp is gone.
    std::string keepAside(int folder, const std::string& temp, const FileIdentity& id, const FileStamp& stamp,
                          const FileCallFault& fault);

    struct WriteMade {
        std::string target;
        FileIdentity id;  // the last write's
        FileStamp stamp;
        std::vector<FileIdentity> earlier;  // the earlier writes' of the same name
    };

    Descriptor folder_;
    std::string name_;
    Descriptor fd_;
    size_t size_ = 0;
    bool committing_ = false;
    // The record names a text kept for the user (a kept or shown line).
    bool namesKept_ = false;
    // Records this run ended that name kept texts, held until its page is out.
    struct Ended {
        Descriptor folder;
        std::string name;
        Descriptor fd;
    };
    std::vector<Ended> ended_;
    // Records a commit left for the next run to end, having told what its
    // steps kept (TakeNotes): once the page is out, each is marked "said",
    // so that the run that ends it does not name those texts again.
    struct Told {
        Descriptor folder;
        std::string name;
        FileIdentity id;
    };
    std::vector<Told> told_;
    std::unordered_map<std::string, WriteMade> written_;
    std::vector<std::string> notes_;
};

// Completes or undoes the transactions that a process no longer running
// left in folder (a descriptor), by the identities their records hold: a
// transaction not marked committing is rolled back (each temporary file
// that is still the one written removed); one marked is completed, or, if
// a target cannot be completed (not what the commit saw, a call failing),
// undone, every target alike; then the old files and the record go.
// confine gives the entry a target's name leads to in the folder, or
// nothing for a name outside it. Only a record of the user the run runs
// as, which no one else may write, is acted on; another is left as it is
// and reported, with whose it is. A record that gives any name but a plain
// one of the folder (a "/", "." or "..", an empty name, a control
// character), a temporary name that is not "tmp-" and its target, or a
// name of its own files not under its own name, is not acted on, on any
// road: it stays and is reported; so does one that names a target the
// user may not write, or a file of its own that another user owns. One that can be neither completed nor
// undone is reported; it stays for a later run where a call failed, and
// goes where another program moved its files (nothing is left that a later
// run could put back). A target that another program changed since the
// commit's check is never written over: every target is put back as it
// was, that one left as it is. A record whose transaction still runs (its
// lock is held) is left alone, and so is any file that only looks like a
// record (by its name, its mark, its first line or its size). On a mount
// that numbers its files anew (sshfs), a record of the user's that no
// longer bears its mark is ended only where it says every target is in
// place (its old files told by its own names and the stamps it gives);
// any other is left and reported. Returns the reports, each with its
// record's name and whether that record is gone: a later record under the
// same name (the same process, the inode number used again) is another
// transaction, however alike their reports read. Of a record that stays
// after it was acted on (a transaction begun that a later run ends), the
// targets it names. The record named saidLeft is one this run has said it
// left for the next run: where it ends it after all, its report says so,
// with where each target stands and where each kept text is, so that what
// the run said last of it is true at its end.
using FindEntry = std::function<std::optional<FolderEntry>(std::string_view)>;
struct RecoveryReport {
    std::string record;
    std::string text;
    bool ended = false;
    std::vector<std::string> targets;
};
// A record the recovery ended whose report names texts kept under kept
// names: where held is given, it is marked ended and handed over, open and
// locked, instead of removed, so that it outlives the recovering run's
// page as a commit's record does (TransactionRecord::HoldEnded).
struct HeldRecord {
    std::string name;
    Descriptor fd;
};
std::vector<RecoveryReport> RecoverTransactions(int folder, const FindEntry& confine, const FileCallFault& fault = {},
                                                const std::string& saidLeft = {},
                                                std::vector<HeldRecord>* held = nullptr);

}  // namespace vornic
