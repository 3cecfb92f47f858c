// The record on the disk: a first line "vornic transaction 3", then
//   file<TAB>TEMP<TAB>TARGET<TAB>ID<TAB>STAMP  a temporary file written (every write of a TEMP counts)
//   aside<TAB>TEMP<TAB>NAME<TAB>SPARE          TEMP is moved aside to NAME, a name of the record's;
//                                              SPARE, another, is free for an exchange made of moves
//   backup<TAB>TEMP<TAB>NAME<TAB>ID            the old text of TEMP's target, kept before it is written in place
//   target<TAB>TEMP<TAB>HOW<TAB>ID<TAB>STAMP   a target as the commit's check found it (a zero ID: no file)
//   commit                                     the commit has begun: a kill completes it
//   writing<TAB>TEMP<TAB>STAMP                 TEMP's target is being written in place; it bore STAMP before
//   inplace<TAB>TEMP<TAB>new|old<TAB>STAMP     that write ended: the target holds that text, with that stamp
//   undo                                       a step failed: the commit is being undone
//   done                                       every target is in place: only old files are left to remove
// (ID: FileIdentity's text, STAMP: FileStamp's.) Every line is appended and
// fsynced at once, so a kill leaves at most a torn last line, which is
// ignored; a line that cannot be written stops the step that needed it.
// Names never hold a tab or a line end (a script's file name holds no
// control character). Records of the version before (first line
// "vornic transaction 2": no stamps, no spare names) are read as well.
//
// Each step of the commit can be done again, and undone, by what the
// record says: a target is exchanged with its temporary file (an exchange
// is its own undo; where the file system has no exchange, three moves by
// way of the spare name, and any state between them is recognised by who
// is under which name), given the free name (taken back the same way), or
// written in place (from the temporary file, or back from the kept old
// text). The temporary files are moved aside first, under names no other
// program swaps, so the file a step moves is the file written. Before a
// step the files are checked to be the ones the record names, in the
// stamps it names, and after it they are checked again; what is not is
// put back and the step fails. So a kill at any call leaves a state that
// the next run completes or undoes, every target alike, a racer that swaps
// a name meanwhile loses nothing, and a target another program rewrote
// since the check is never written over.
#include "TransactionRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <system_error>

namespace vornic {

std::string ReasonOf(int err) {
    if (err == kChanged) return "changed by another program during the commit";
    return std::strerror(err);
}

namespace {

constexpr std::string_view kHeader = "vornic transaction 3\n";

// The name a record has from its making until it is named by its mark,
// on a file system that makes no file without a name.
std::string provisionalRecordName() {
    static std::atomic<uint64_t> serial{0};
    return std::string(TransactionRecord::kPrefix) + std::to_string(::getpid()) + "-s" +
           std::to_string(serial.fetch_add(1));
}
// The version before: the same length, which a reader takes first.
constexpr std::string_view kHeader2 = "vornic transaction 2\n";

const char* nameOf(Placement how) {
    switch (how) {
        case Placement::NewName:
            return "new";
        case Placement::Exchange:
            return "exchange";
        case Placement::InPlace:
            return "inplace";
    }
    return "new";
}

std::optional<Placement> placementOf(std::string_view text) {
    if (text == "new") return Placement::NewName;
    if (text == "exchange") return Placement::Exchange;
    if (text == "inplace") return Placement::InPlace;
    return std::nullopt;
}

// A number of digits only that fits its type; nothing for any other text.
std::optional<uint64_t> numberOf(std::string_view s) {
    uint64_t value = 0;
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// The inode number a record's name claims ("PREFIX PID-INO"), or nothing
// for a name that is none of a record.
std::optional<uint64_t> recordMark(std::string_view name) {
    if (name.substr(0, TransactionRecord::kPrefix.size()) != TransactionRecord::kPrefix) return std::nullopt;
    const std::string_view rest = name.substr(TransactionRecord::kPrefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !numberOf(rest.substr(0, dash))) return std::nullopt;
    return numberOf(rest.substr(dash + 1));
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Appends lines to the record open at fd and makes them durable, each call
// behind the fault seam: 0, or the errno of the failure.
int appendTo(int fd, const std::string& lines, const FileCallFault& fault) {
    if (fault) {
        if (const int err = fault("write")) return err;
    }
    if (!writeAll(fd, lines)) return errno;
    if (fault) {
        if (const int err = fault("fsync")) return err;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// One target as the steps see it: from the commit's checks, or read back
// from a record.
struct Planned {
    std::string given;  // the temporary name the write gave it
    std::string temp;   // where the steps find it: a name of the record's, once moved aside
    std::string spare;  // a free name of the record's, for an exchange made of moves
    FolderEntry target;
    Placement how = Placement::NewName;
    FileIdentity fresh;  // the temporary file written
    FileStamp freshStamp;
    std::vector<FileIdentity> earlier;  // earlier writes of the same temporary name
    FileIdentity old;                   // the target as checked
    FileStamp oldStamp;
    std::string backup;  // in place: the old text kept under this name of the folder
    FileIdentity backupId;
    // In place: an in-place write begun and its end not recorded (the
    // target's text is then the commit's own, whatever it is); else which
    // text the last recorded write left, and the target's stamp then.
    bool writing = false;
    bool holdsNew = false;
    FileStamp lastStamp;
    // In place, while writing: the target's stamp just before that write
    // (unknown in a record of the version before).
    FileStamp writingStamp;
    // Found, while being put back, changed by another program since the
    // commit's check: it keeps that program's text, and the transaction's
    // texts of it stay for the user.
    bool changed = false;
};

// The file calls of a commit or a recovery in one folder, each behind the
// fault seam. A step returns 0, an errno, or kChanged.
class Steps {
public:
    using Note = std::function<int(const std::string&)>;
    // fault is held, not copied: the seam counts the calls of every step.
    // note appends lines to the record (0, or the errno).
    Steps(int folder, const FileCallFault& fault, Note note = {})
        : folder_(folder), fault_(fault), note_(std::move(note)) {}

    template <class Act>
    int call(std::string_view name, Act&& act) {
        if (fault_) {
            if (const int err = fault_(name)) return err;
        }
        return act() == 0 ? 0 : errno;
    }

    // Moves the new text of p into its target's place; 0 where it is there already.
    int forward(Planned& p) {
        if (p.target.error != 0) return p.target.error;
        switch (p.how) {
            case Placement::NewName:
                return takeName(p);
            case Placement::Exchange:
                return swap(p, p.fresh, p.old, p.oldStamp);
            case Placement::InPlace:
                return writeInPlace(p, true);
        }
        return kChanged;
    }

    // Puts the old text of p back; 0 where it never left.
    int backward(Planned& p) {
        if (p.target.error != 0) return p.target.error;
        // What another program made of the target since the commit's check
        // is not the transaction's to put back: it stays as it is.
        switch (anotherProgramsPart(p)) {
            case Another::None:
                break;
            case Another::NothingOfOurs:
                return 0;
            case Another::Changed:
                if (!p.changed) {
                    p.changed = true;
                    keepOldText(p);
                    told.push_back(describe(p));
                }
                return 0;
        }
        switch (p.how) {
            case Placement::NewName:
                return giveUpName(p);
            case Placement::Exchange:
                return swap(p, p.old, p.fresh, p.freshStamp);
            case Placement::InPlace:
                return writeInPlace(p, false);
        }
        return kChanged;
    }

    // Removes name of the folder where it is the file id.
    int removeIf(const std::string& name, FileIdentity id) { return RemoveIfSame(folder_, name, id, fault_); }

    // What is left once every target holds its new text: the old files
    // (under the temporary names, or kept for a target written in place).
    int removeOld(const Planned& p) {
        int err = 0;
        if (p.how == Placement::Exchange) {
            if (p.oldStamp.known() && FileIdentity::At(folder_, p.temp) == p.old &&
                FileStamp::At(folder_, p.temp) != p.oldStamp) {
                keepChanged(p);
            } else {
                err = removeIf(p.temp, p.old);
            }
        }
        // A second name of the new file, where a move by a link was cut short.
        if (p.how == Placement::NewName) err = removeIf(p.temp, p.fresh);
        if (p.how == Placement::InPlace) err = removeNew(p);
        if (err == 0) giveBack(p);
        for (const FileIdentity& id : {p.old, p.fresh}) {
            if (const int e = removeIf(p.spare, id)) err = e;
        }
        if (const int e = removeIf(p.backup, p.backupId)) err = e;
        return err;
    }

    // What is left once every target holds its old text again: every file
    // the writes of p's temporary name made, wherever the commit put it.
    // (Of a target another program changed, the old text stays for the user.)
    int removeNew(const Planned& p) {
        int err = 0;
        for (const std::string* name : {&p.temp, &p.given, &p.spare}) {
            if (const int e = removeIf(*name, p.fresh)) err = e;
            for (const FileIdentity& id : p.earlier) {
                if (const int e = removeIf(*name, id)) err = e;
            }
        }
        if (p.changed) return err;
        if (p.given != p.temp) giveBack(p);
        if (const int e = removeIf(p.backup, p.backupId)) err = e;
        return err;
    }

    // Messages for the user about files the steps kept rather than removed.
    std::vector<std::string> told;

    // The old text of a target that another program changed while the
    // transaction's file held it (or after the commit moved it aside)
    // lives only among the transaction's files: it goes where the user
    // sees it, under the temporary name where that is free.
    void keepOldText(const Planned& p) {
        const FileIdentity& old = p.how == Placement::InPlace ? p.backupId : p.old;
        for (const std::string* name : {&p.temp, &p.spare, &p.backup}) {
            if (!name->empty() && *name != p.given && old.exists() && FileIdentity::At(folder_, *name) == old) {
                (void)MoveToFreeName(folder_, *name, folder_, p.given);
                return;
            }
        }
    }

    // The old file of an exchanged target that another program wrote after
    // the commit's check (through a descriptor it held, or in the moment
    // before the exchange): its text is no old text to throw away. It goes
    // where the user sees it, under the temporary name where that is free,
    // and the user is told where.
    void keepChanged(const Planned& p) {
        std::string kept = p.temp;
        if (p.given != p.temp && MoveToFreeName(folder_, p.temp, folder_, p.given) == 0) kept = p.given;
        const std::string shown = p.given.rfind("tmp-", 0) == 0 ? p.given.substr(4) : p.given;
        told.push_back(shown + " was written by another program during the commit: that text is kept in " + kept);
    }

    // A file of another program's that a swap during the commit left under
    // the record's own name for a temporary file goes where the user sees
    // it: under the temporary name, where that is free. (Only a file of
    // the user's: that is whose programs can swap names in a folder that
    // takes a transaction.)
    void giveBack(const Planned& p) {
        if (p.given == p.temp) return;
        const FileIdentity there = FileIdentity::At(folder_, p.temp);
        // A file of the transaction's own that would not go stays where
        // the record names it.
        if (!there.exists() || there == p.fresh ||
            std::find(p.earlier.begin(), p.earlier.end(), there) != p.earlier.end()) {
            return;
        }
        // Another user's file is never renamed: it stays where they put it.
        struct stat st {};
        if (::fstatat(folder_, p.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) return;
        (void)MoveToFreeName(folder_, p.temp, folder_, p.given);
    }

    // What another program made of p's target since the commit's check,
    // as the steps that put it back see it.
    enum class Another {
        None,           // nothing: the target is as the transaction left it
        NothingOfOurs,  // the target never held the transaction's text, and
                        // the old text is not among the transaction's files
        Changed,        // the target holds another program's text where it
                        // had held the transaction's, or the old text now
                        // lives only among the transaction's files
    };
    Another anotherProgramsPart(const Planned& p) {
        const int dir = p.target.dir();
        const std::string& name = p.target.name;
        const FileIdentity t = FileIdentity::At(dir, name);
        const FileStamp now = FileStamp::At(dir, name);
        const auto ours = [&](const FileIdentity& id) {
            for (const std::string* n : {&p.temp, &p.given, &p.spare}) {
                if (!n->empty() && FileIdentity::At(folder_, *n) == id) return true;
            }
            return false;
        };
        switch (p.how) {
            case Placement::NewName:
                // (A file put under a name the commit had not yet taken
                // holds nothing of the transaction's.)
                if (t.exists() && t == p.fresh && p.freshStamp.known() && now != p.freshStamp) return Another::Changed;
                return Another::None;
            case Placement::Exchange:
                if (!t.exists() || t == p.old) return Another::None;
                if (t == p.fresh && !(p.freshStamp.known() && now != p.freshStamp)) return Another::None;
                // The target's old file, moved aside by the commit, is the
                // only place its old text is left.
                return ours(p.old) ? Another::Changed : Another::NothingOfOurs;
            case Placement::InPlace:
                if (!t.exists() || t != p.old) return p.writing || p.holdsNew ? Another::Changed : Another::NothingOfOurs;
                if (p.writing) {
                    if (p.writingStamp.known() && now == p.writingStamp) return Another::None;
                    return holdsOnlyOurTexts(p) ? Another::None : Another::Changed;
                }
                if (p.holdsNew && p.lastStamp.known() && now != p.lastStamp) return Another::Changed;
                return Another::None;
        }
        return Another::None;
    }

    // Where p's target stands, for a message that leaves the transaction
    // to the user: whether it holds its old text or its new one, and under
    // which name the other is kept.
    std::string describe(const Planned& p) {
        const std::string shown = p.given.rfind("tmp-", 0) == 0 ? p.given.substr(4) : p.given;
        const auto where = [&](const FileIdentity& id) {
            for (const std::string* name : {&p.temp, &p.given, &p.spare, &p.backup}) {
                if (!name->empty() && id.exists() && FileIdentity::At(folder_, *name) == id) return "in " + *name;
            }
            return std::string("nowhere any more");
        };
        const std::string fresh = "its new text is " + where(p.fresh);
        if (p.changed || (p.target.error == 0 && anotherProgramsPart(p) == Another::Changed)) {
            // (Its new text goes with the transaction's undoing.)
            std::string text = shown + " was changed by another program since the commit began: it keeps that text";
            const FileIdentity& old = p.how == Placement::InPlace ? p.backupId : p.old;
            if (old.exists() && where(old) != "nowhere any more") text += ", and its old text is kept " + where(old);
            return text;
        }
        if (p.target.error != 0) {
            return shown + " cannot be reached (" + ReasonOf(p.target.error) + "): " + fresh +
                   (p.old.exists() ? ", its old text " + where(p.how == Placement::InPlace ? p.backupId : p.old) : "");
        }
        const FileIdentity t = FileIdentity::At(p.target.dir(), p.target.name);
        if (p.how == Placement::InPlace && t == p.old) {
            const std::optional<std::string> now = textOf(p.target.dir(), p.target.name, p.old);
            const std::optional<std::string> newText = textOf(folder_, p.temp, p.fresh);
            const std::optional<std::string> oldText = textOf(folder_, p.backup, p.backupId);
            const std::string old = "its old text is " + where(p.backupId);
            if (now && newText && now == newText) return shown + " holds its new text, " + old;
            if (now && oldText && now == oldText) return shown + " holds its old text, " + fresh;
            return shown + " was changed since the commit's check: " + old + ", " + fresh;
        }
        if (p.how != Placement::InPlace && t.exists() && t == p.fresh) {
            return shown + " holds its new text, " +
                   (p.old.exists() ? "its old text is " + where(p.old) : std::string("it had no file before"));
        }
        if (p.how == Placement::Exchange && t == p.old) return shown + " holds its old text, " + fresh;
        if (p.how == Placement::NewName && !t.exists()) return shown + " has no file, as before, " + fresh;
        return shown + " was changed since the commit's check: " + fresh +
               (p.how == Placement::Exchange ? ", its old text " + where(p.old) : "");
    }

    // Makes the moves durable: each target's folder and the record's.
    int sync(const std::vector<Planned>& plan) {
        std::set<std::pair<dev_t, ino_t>> done;
        int err = syncOne(folder_, done);
        for (const Planned& p : plan) {
            if (p.target.error != 0) continue;
            if (const int e = syncOne(p.target.dir(), done)) err = e;
        }
        return err;
    }

private:
    // Moves the file id from one name to a free one, and checks that it
    // arrived; what came instead goes back.
    int moveChecked(int fromDir, const std::string& from, int toDir, const std::string& to, const FileIdentity& id) {
        if (const int err = MoveToFreeName(fromDir, from, toDir, to, fault_)) {
            return err == EEXIST || err == ENOENT ? kChanged : err;
        }
        if (FileIdentity::At(toDir, to) != id) {
            (void)MoveToFreeName(toDir, to, fromDir, from);
            return kChanged;
        }
        return 0;
    }

    // A new target: the new file takes the free name.
    int takeName(const Planned& p) {
        const int dir = p.target.dir();
        const std::string& name = p.target.name;
        const FileIdentity t = FileIdentity::At(dir, name);
        const FileIdentity a = FileIdentity::At(folder_, p.temp);
        if (t == p.fresh) return a == p.fresh ? removeIf(p.temp, p.fresh) : 0;
        if (t.exists() || a != p.fresh) return kChanged;
        return moveChecked(folder_, p.temp, dir, name, p.fresh);
    }

    // And back: the new file leaves the name, unless it was changed since.
    int giveUpName(const Planned& p) {
        const int dir = p.target.dir();
        const std::string& name = p.target.name;
        const FileIdentity t = FileIdentity::At(dir, name);
        const FileIdentity a = FileIdentity::At(folder_, p.temp);
        // Never moved, or gone with a rollback already: nothing to take back.
        if (t != p.fresh) return 0;
        if (a == p.fresh) return RemoveIfSame(dir, name, p.fresh, fault_);
        if (a.exists()) return kChanged;
        if (p.freshStamp.known() && FileStamp::At(dir, name) != p.freshStamp) return kChanged;
        return moveChecked(dir, name, folder_, p.temp, p.fresh);
    }

    // Brings x to p's target and y to p's temporary name, where the two
    // are among the target, the temporary name and the spare name: in one
    // exchange from the start, or, where the file system has none, by
    // moves to free names, from whatever state a kill left between them.
    // What leaves the target must still bear the stamp leaving (a file
    // another program rewrote since the check is not moved away).
    int swap(const Planned& p, const FileIdentity& x, const FileIdentity& y, const FileStamp& leaving) {
        const int dir = p.target.dir();
        const std::string& name = p.target.name;
        for (int round = 0; round < 8; ++round) {
            const auto ours = [&](const FileIdentity& id) { return id.exists() && (id == x || id == y); };
            const FileIdentity t = FileIdentity::At(dir, name);
            // What another program put under one of the record's own names
            // is no file of the transaction's: it stays as it is, and the
            // name is not free for a move (an exchange needs neither).
            FileIdentity a = FileIdentity::At(folder_, p.temp);
            FileIdentity s = p.spare.empty() ? FileIdentity{} : FileIdentity::At(folder_, p.spare);
            const bool aFree = !a.exists();
            const bool sFree = !p.spare.empty() && !s.exists();
            if (!ours(a)) a = {};
            if (!ours(s)) s = {};
            // Another program's file in the target's place: the old file,
            // to be put back, may have gone with the target (never moved by
            // the commit); then nothing of the transaction's is there.
            if (t.exists() && !ours(t)) return x == p.old && a != x && s != x ? 0 : kChanged;
            // Two names of one file, where a move by a link was cut short:
            // the name where it does not belong goes.
            if (s.exists() && (s == t || s == a)) {
                if (const int err = removeIf(p.spare, s)) return err;
                continue;
            }
            if (a.exists() && a == t) {
                const int err = t == x ? removeIf(p.temp, a) : RemoveIfSame(dir, name, t, fault_);
                if (err != 0) return err;
                continue;
            }
            if (t == x && a == y && !s.exists()) return 0;
            if (t == y) {
                if (leaving.known() && FileStamp::At(dir, name) != leaving) return kChanged;
                if (a == x) {
                    const int err = call("renameat2", [&] {
                        errno = RenameAt(folder_, p.temp, dir, name, RENAME_EXCHANGE);
                        return errno == 0 ? 0 : -1;
                    });
                    if (err == 0) {
                        // What left the target is looked at again once it
                        // left: a program that wrote it in the moment
                        // between the look above and the exchange gets it
                        // back, its text kept.
                        if (FileIdentity::At(dir, name) != x || FileIdentity::At(folder_, p.temp) != y ||
                            (leaving.known() && FileStamp::At(folder_, p.temp) != leaving)) {
                            (void)RenameAt(folder_, p.temp, dir, name, RENAME_EXCHANGE);
                            return kChanged;
                        }
                        return 0;
                    }
                    if (!FlagUnsupported(err) || p.spare.empty()) return err;
                    // No exchange here: three moves, the first to the spare name.
                    if (const int moved = moveChecked(dir, name, folder_, p.spare, y)) return moved;
                    continue;
                }
                const std::string* free = aFree ? &p.temp : sFree ? &p.spare : nullptr;
                if (free == nullptr) return kChanged;
                if (const int err = moveChecked(dir, name, folder_, *free, y)) return err;
                continue;
            }
            if (!t.exists()) {
                const std::string* from = a == x ? &p.temp : s == x ? &p.spare : nullptr;
                if (from == nullptr) return kChanged;  // the file to bring is nowhere
                if (const int err = moveChecked(folder_, *from, dir, name, x)) return err;
                continue;
            }
            // x is in place; y is under the spare name, or gone already
            // (removed at the end of the commit or of its rollback).
            if (!a.exists() && s == y) {
                // Where another program holds the temporary name, y stays
                // under the spare one, where the end of the commit or of
                // its undoing looks for it too.
                if (!aFree) return 0;
                if (const int err = moveChecked(folder_, p.spare, folder_, p.temp, y)) return err;
                continue;
            }
            if (!a.exists() && !s.exists()) return 0;
            return kChanged;
        }
        return kChanged;
    }

    // Writes the new text (forward) or the kept old one into p's target in
    // place, where the target is still the file the check saw and in the
    // stamp the record last gave it: a write of the commit's own that a
    // kill cut short, or untouched since. Each write is recorded before
    // and after, so that another program's rewrite tells from it.
    int writeInPlace(Planned& p, bool forward) {
        Descriptor target(
            ::openat(p.target.dir(), p.target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!target.valid() || FileIdentity::Of(target.get()) != p.old) return kChanged;
        const FileStamp before = FileStamp::Of(target.get());
        if (p.writing) {
            // A write of the commit's own was begun and its end is not
            // recorded: the target still bears the stamp it had before
            // that write (a kill before its first byte), or holds what the
            // write left of the two texts; anything else is another
            // program's text, which is not written over.
            if (!(p.writingStamp.known() && before == p.writingStamp) && !holdsOnlyOurTexts(p)) {
                return kChanged;
            }
        } else {
            if (p.holdsNew == forward) return 0;
            if (p.lastStamp.known() && before != p.lastStamp) return kChanged;
        }
        const std::string& from = forward ? p.temp : p.backup;
        Descriptor source(::openat(folder_, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!source.valid() || FileIdentity::Of(source.get()) != (forward ? p.fresh : p.backupId)) return kChanged;
        // The line may be on the disk even where the note fails (written,
        // not synced): from here the target counts as being written.
        p.writing = true;
        p.writingStamp = before;
        if (const int err = note("writing\t" + p.given + "\t" + before.text() + "\n")) return err;
        try {
            WriteInPlace(target.get(), ContentOf(source.get()), fault_);
        } catch (const std::system_error& e) {
            return e.code().value();
        }
        const FileStamp now = FileStamp::Of(target.get());
        if (const int err = note("inplace\t" + p.given + "\t" + (forward ? "new" : "old") + "\t" + now.text() + "\n")) {
            return err;
        }
        p.writing = false;
        p.holdsNew = forward;
        p.lastStamp = now;
        return 0;
    }

    int note(const std::string& line) { return note_ ? note_(line) : 0; }

    // The text of the file id under name of dir, where it is there.
    static std::optional<std::string> textOf(int dir, const std::string& name, const FileIdentity& id) {
        if (name.empty() || !id.exists()) return std::nullopt;
        Descriptor fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid() || FileIdentity::Of(fd.get()) != id) return std::nullopt;
        try {
            return ContentOf(fd.get());
        } catch (const std::system_error&) {
            return std::nullopt;
        }
    }

    // Whether p's target (written in place) holds only what the commit's writes in
    // place can leave of p's two texts: each byte the old text's or the
    // new text's at its place, and a length from the shorter text's to the
    // longer one's (a write goes over the text from its start, and cuts it
    // to its length last). Another program's text is all but never such a
    // mix; where it is, writing over it loses nothing of its own.
    bool holdsOnlyOurTexts(const Planned& p) {
        const std::optional<std::string> old = textOf(folder_, p.backup, p.backupId);
        const std::optional<std::string> fresh = textOf(folder_, p.temp, p.fresh);
        const std::optional<std::string> target = textOf(p.target.dir(), p.target.name, p.old);
        if (!old || !fresh || !target) return false;
        const std::string& now = *target;
        if (now.size() < std::min(old->size(), fresh->size()) || now.size() > std::max(old->size(), fresh->size())) {
            return false;
        }
        for (size_t i = 0; i < now.size(); ++i) {
            const bool fromOld = i < old->size() && (*old)[i] == now[i];
            const bool fromNew = i < fresh->size() && (*fresh)[i] == now[i];
            if (!fromOld && !fromNew) return false;
        }
        return true;
    }

    int syncOne(int dir, std::set<std::pair<dev_t, ino_t>>& done) {
        struct stat st {};
        if (::fstat(dir, &st) != 0 || !done.insert({st.st_dev, st.st_ino}).second) return 0;
        Descriptor readable(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!readable.valid()) return 0;  // nothing to sync through
        return call("fsync", [&] { return ::fsync(readable.get()); });
    }

    int folder_;
    const FileCallFault& fault_;
    Note note_;
};

const FileCallFault kNoFault;

// Undoes plan[0..last], the last first; 0, or the first failure.
int undo(Steps& steps, std::vector<Planned>& plan, size_t last) {
    int err = 0;
    for (size_t i = last + 1; i-- > 0;) {
        if (const int e = steps.backward(plan[i]); e != 0 && err == 0) err = e;
    }
    if (err == 0) err = steps.sync(plan);
    return err;
}

}  // namespace

int TransactionRecord::Open(const std::string& folder) {
    if (fd_.valid()) return 0;
    Descriptor held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) return errno;
    return Open(held.get());
}

int TransactionRecord::Open(int folder) {
    if (fd_.valid()) return 0;
    folder_.adopt(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!folder_.valid()) return errno;
    const std::string pid = std::to_string(::getpid());
    NewFile file;
    int err = MakeNewFile(folder_.get(), provisionalRecordName(), file, 0600);
    struct stat st {};
    // Locked and whole before it has a name: no other run can take it for
    // a dead transaction's, nor find it half written.
    if (err == 0 && (::flock(file.fd.get(), LOCK_EX) != 0 || !writeAll(file.fd.get(), kHeader) ||
                     ::fsync(file.fd.get()) != 0 || ::fstat(file.fd.get(), &st) != 0)) {
        err = errno;
    }
    const bool namedAtOnce = !file.name.empty();
    if (err == 0) err = NameNewFile(folder_.get(), file, std::string(kPrefix) + pid + "-" + std::to_string(st.st_ino));
    if (err == 0 && namedAtOnce) {
        // Made under a provisional name and moved to the record's: a file
        // system in user space may take the name it was made under, and
        // the descriptor opened through it, for a file of its own, with
        // its own lock and its own cached size, so that what is written
        // through that descriptor would not be seen, nor its lock felt,
        // through the record's name. The record is held through its name
        // instead (no other run recovers meanwhile: the transaction holds
        // the folder).
        Descriptor named(::openat(folder_.get(), file.name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
        if (!named.valid() || FileIdentity::Of(named.get()) != FileIdentity::Of(file.fd.get())) {
            err = named.valid() ? EEXIST : errno;  // the name leads to another file already
        } else {
            (void)::flock(file.fd.get(), LOCK_UN);
            if (::flock(named.get(), LOCK_EX | LOCK_NB) != 0) err = errno;
            file.fd = std::move(named);
        }
    }
    if (err != 0) {
        if (!file.name.empty()) (void)RemoveIfSame(folder_.get(), file.name, FileIdentity::Of(file.fd.get()));
        folder_.reset();
        return err;
    }
    name_ = file.name;
    fd_ = std::move(file.fd);
    size_ = kHeader.size();
    SyncFolder(folder_.get());
    return 0;
}

bool TransactionRecord::OthersMayAddNames() const {
    struct stat record {};
    struct stat dir {};
    if (::fstat(fd_.get(), &record) != 0 || ::fstat(folder_.get(), &dir) != 0) return true;
    return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 || dir.st_uid != record.st_uid;
}

int TransactionRecord::append(const std::string& lines, const FileCallFault& fault) {
    if (!fd_.valid()) return 0;
    const int err = appendTo(fd_.get(), lines, fault);
    // A line written in part counts: the size only grows.
    size_ += lines.size();
    return err;
}

void TransactionRecord::Wrote(std::string_view temp, std::string_view target, const FileIdentity& id,
                              const FileStamp& stamp) {
    std::string line = "file\t";
    line.append(temp).append("\t").append(target).append("\t").append(id.text()).append("\t");
    line.append(stamp.text()).append("\n");
    // The writes make a record grow without bound; what the commit and
    // recovery add to it is a few lines a target.
    if (fd_.valid() && size_ + line.size() > kMaxSize) throw std::system_error(EFBIG, std::generic_category());
    if (const int err = append(line, {})) throw std::system_error(err, std::generic_category());
    WriteMade& w = written_[std::string(temp)];
    if (w.id.exists()) w.earlier.push_back(w.id);
    w.target = std::string(target);
    w.id = id;
    w.stamp = stamp;
}

FileIdentity TransactionRecord::Written(std::string_view temp) const {
    const auto it = written_.find(std::string(temp));
    return it == written_.end() ? FileIdentity{} : it->second.id;
}

void TransactionRecord::RemoveTemporary(int folder, std::string_view temp) noexcept {
    const auto it = written_.find(std::string(temp));
    if (it == written_.end()) return;
    Steps steps(folder, kNoFault);
    (void)steps.removeIf(it->first, it->second.id);
    for (const FileIdentity& id : it->second.earlier) (void)steps.removeIf(it->first, id);
    written_.erase(it);
}

void TransactionRecord::RemoveTemporaries(int folder) noexcept {
    while (!written_.empty()) RemoveTemporary(folder, written_.begin()->first);
}

std::optional<TransactionRecord::Failure> TransactionRecord::Commit(int folder, const std::vector<Move>& moves,
                                                                    const FileCallFault& fault) {
    constexpr size_t kNoMove = static_cast<size_t>(-1);
    Steps steps(folder, fault, [this, &fault](const std::string& line) { return append(line, fault); });
    std::vector<Planned> plan;
    plan.reserve(moves.size());
    for (const Move& m : moves) {
        Planned p;
        p.given = p.temp = m.temp;
        p.target = m.target;
        p.how = m.how;
        if (const auto w = written_.find(m.temp); w != written_.end()) {
            p.fresh = w->second.id;
            p.freshStamp = w->second.stamp;
            p.earlier = w->second.earlier;
        }
        p.old = m.old;
        p.oldStamp = p.lastStamp = m.oldStamp;
        plan.push_back(std::move(p));
    }
    // Nothing has changed yet: every file of the transaction goes.
    // A file that would not go stays named in the record, for the next run.
    const auto refuse = [&](size_t move, int err) {
        notes_ = std::move(steps.told);
        int left = 0;
        for (const Planned& p : plan) {
            if (const int e = steps.removeNew(p)) left = e;
        }
        RemoveTemporaries(folder);
        if (left != 0) {
            Leave();
        } else {
            Discard();
        }
        return Failure{move, err, false, {}};
    };

    // Names of the record's own for what the commit keeps: each temporary
    // file moved aside (without a record, of the process's own).
    const auto ownName = [&](char what, size_t i) {
        return (name_.empty() ? ".vornic-transaction-" + std::to_string(::getpid()) + "-x" : name_) + "." + what +
               std::to_string(i);
    };
    // Each temporary file moved aside, under a name of the record's, where
    // no other program swaps it: the file each step moves is then the very
    // file the write made. What was under the temporary name instead goes
    // back.
    for (size_t i = 0; i < plan.size(); ++i) {
        Planned& p = plan[i];
        const std::string aside = ownName('n', i);
        const std::string spare = ownName('x', i);
        if (const int err = append("aside\t" + p.given + "\t" + aside + "\t" + spare + "\n", fault)) {
            return refuse(i, err);
        }
        // From now on the file may be under either name, or both (a move
        // by a link cut short): a rollback looks under both.
        p.temp = aside;
        p.spare = spare;
        if (const int err = MoveToFreeName(folder, p.given, folder, aside, fault)) {
            return refuse(i, err == ENOENT || err == EEXIST ? kChanged : err);
        }
        if (FileIdentity::At(folder, aside) != p.fresh) {
            (void)MoveToFreeName(folder, aside, folder, p.given);
            return refuse(i, kChanged);
        }
    }

    // The old text of each target written in place, kept in the folder
    // until the commit has ended, so that the target can be put back.
    for (size_t i = 0; i < plan.size(); ++i) {
        Planned& p = plan[i];
        if (p.how != Placement::InPlace) continue;
        Descriptor old(
            ::openat(p.target.dir(), p.target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!old.valid() || FileIdentity::Of(old.get()) != p.old ||
            (p.oldStamp.known() && FileStamp::Of(old.get()) != p.oldStamp)) {
            return refuse(i, kChanged);
        }
        NewFile kept;
        const std::string name = ownName('o', i);
        // Where a file is named at once, it is named ".pK" until it is
        // whole and recorded: a kill meanwhile leaves a name only a
        // partial copy can have, which the next run removes.
        int err = MakeNewFile(folder, ownName('p', i), kept, 0600);
        if (err == 0) {
            try {
                const std::string text = ContentOf(old.get());
                if (!writeAll(kept.fd.get(), text)) err = errno;
            } catch (const std::system_error& e) {
                err = e.code().value();
            }
        }
        if (err == 0) err = steps.call("fsync", [&] { return ::fsync(kept.fd.get()); });
        if (err == 0) {
            p.backupId = FileIdentity::Of(kept.fd.get());
            p.backup = name;
            err = append("backup\t" + p.given + "\t" + name + "\t" + p.backupId.text() + "\n", fault);
        }
        if (err == 0)
            err = steps.call("linkat", [&] { return (errno = NameNewFile(folder, kept, name)) == 0 ? 0 : -1; });
        // (A file made at once keeps its first name where the other is
        // taken: by another program's file, which stays.)
        if (err == 0 && kept.name != name && !kept.name.empty()) err = kChanged;
        if (err != 0) {
            if (!kept.name.empty()) (void)RemoveIfSame(folder, kept.name, FileIdentity::Of(kept.fd.get()));
            p.backup.clear();
            return refuse(i, err);
        }
    }

    std::string mark;
    for (const Planned& p : plan) {
        mark.append("target\t").append(p.given).append("\t").append(nameOf(p.how)).append("\t");
        mark.append(p.old.text()).append("\t").append(p.oldStamp.text()).append("\n");
    }
    if (const int err = append(mark + "commit\n", fault)) {
        // The mark may be on the disk all the same (written, not synced):
        // the record must say the commit is undone before anything goes;
        // should it not take that either, everything stays for the next
        // run, which ends the transaction by what the record says.
        if (append("undo\n", fault) != 0) {
            Leave();
            return Failure{kNoMove, err, true, {}};
        }
        return refuse(kNoMove, err);
    }
    committing_ = true;

    std::optional<Failure> failed;
    for (size_t i = 0; i < plan.size() && !failed; ++i) {
        if (const int err = steps.forward(plan[i])) failed = Failure{i, err, false, {}};
    }
    if (!failed) {
        if (const int err = steps.sync(plan)) failed = Failure{kNoMove, err, false, {}};
    }
    if (failed) {
        // The record still says the commit goes on while it cannot say
        // otherwise: nothing is undone that a kill would then complete.
        // The next run in the folder ends it, every target alike.
        const auto leftForNextRun = [&] {
            failed->leftForNextRun = true;
            for (const Planned& p : plan) failed->state += (failed->state.empty() ? "" : "; ") + steps.describe(p);
            Leave();
            return failed;
        };
        if (append("undo\n", fault) != 0) return leftForNextRun();
        const int undone = undo(steps, plan, std::min(failed->move, plan.size() - 1));
        committing_ = false;
        // A call that failed may go at a later try, and a file another
        // program changed or moved meanwhile stays as it is: either way
        // not every target is back, so the record and every file it names
        // stay for the next run in the folder, and the message says where
        // each target stands.
        if (undone != 0) return leftForNextRun();
        return refuse(failed->move, failed->err);
    }
    // Every target holds its new text. Until the record says so, the old
    // files are what a kill's recovery might need: they stay, and the next
    // run removes them.
    if (append("done\n", fault) != 0) {
        Leave();
        return std::nullopt;
    }
    committing_ = false;
    int left = 0;
    for (const Planned& p : plan) {
        if (const int err = steps.removeOld(p)) left = err;
    }
    notes_ = std::move(steps.told);
    RemoveTemporaries(folder);  // written over by a later write of another name
    if (left == 0) left = steps.sync({});
    // An old file that would not go is removed by the next run.
    if (left != 0) {
        Leave();
    } else {
        Discard();
    }
    return std::nullopt;
}

void TransactionRecord::Discard() noexcept {
    if (!fd_.valid()) return;
    // Removed before the lock goes, so no other run finds it unlocked; and
    // only the record itself, whatever another program put under its name.
    (void)RemoveIfSame(folder_.get(), name_, FileIdentity::Of(fd_.get()));
    SyncFolder(folder_.get());
    Leave();
}

void TransactionRecord::Leave() noexcept {
    fd_.reset();
    folder_.reset();
    name_.clear();
    size_ = 0;
    committing_ = false;
}

namespace {

// A record as read back.
struct Parsed {
    struct File {
        std::string target;
        FileIdentity id;
        FileStamp stamp;
        std::vector<FileIdentity> earlier;
    };
    std::unordered_map<std::string, File> files;  // by temporary name
    std::vector<std::string> order;               // temporary names, first write first
    std::unordered_map<std::string, std::pair<std::string, FileIdentity>> backups;
    std::unordered_map<std::string, std::pair<std::string, std::string>> asides;  // name, spare
    struct Target {
        std::string temp;
        Placement how;
        FileIdentity old;
        FileStamp stamp;
    };
    std::vector<Target> targets;
    struct InPlace {
        bool writing = false;
        bool holdsNew = false;
        std::optional<FileStamp> stamp;
        FileStamp writingStamp;
    };
    std::unordered_map<std::string, InPlace> inPlace;
    bool committing = false;
    bool undoing = false;
    bool done = false;
};

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// The stamp in the last field of a line of n fields, or of n - 1 fields
// (a record of the version before): none known there.
std::optional<FileStamp> stampField(const std::vector<std::string_view>& f, size_t n) {
    if (f.size() == n - 1) return FileStamp{};
    if (f.size() != n) return std::nullopt;
    return FileStamp::Parse(f[n - 1]);
}

// The complete lines of a record; a torn last line does not count.
Parsed parse(std::string_view text) {
    Parsed p;
    size_t start = kHeader.size();
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) break;
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string_view> f = fieldsOf(line);
        if (line == "commit") {
            p.committing = true;
        } else if (line == "undo") {
            p.undoing = true;
        } else if (line == "done") {
            p.done = true;
        } else if (f[0] == "file" && f.size() >= 4 && FileIdentity::Parse(f[3]) && stampField(f, 5)) {
            const std::string temp(f[1]);
            Parsed::File& file = p.files[temp];
            if (file.id.exists()) {
                file.earlier.push_back(file.id);
            } else {
                p.order.push_back(temp);
            }
            file.target = std::string(f[2]);
            file.id = *FileIdentity::Parse(f[3]);
            file.stamp = *stampField(f, 5);
        } else if (f[0] == "aside" && (f.size() == 3 || f.size() == 4)) {
            p.asides[std::string(f[1])] = {std::string(f[2]), f.size() == 4 ? std::string(f[3]) : std::string()};
        } else if (f.size() == 4 && f[0] == "backup" && FileIdentity::Parse(f[3])) {
            p.backups[std::string(f[1])] = {std::string(f[2]), *FileIdentity::Parse(f[3])};
        } else if (f[0] == "target" && f.size() >= 4 && placementOf(f[2]) && FileIdentity::Parse(f[3]) &&
                   stampField(f, 5)) {
            p.targets.push_back({std::string(f[1]), *placementOf(f[2]), *FileIdentity::Parse(f[3]), *stampField(f, 5)});
        } else if (f[0] == "writing" && (f.size() == 2 || f.size() == 3) && stampField(f, 3)) {
            Parsed::InPlace& w = p.inPlace[std::string(f[1])];
            w.writing = true;
            w.writingStamp = *stampField(f, 3);
        } else if (f.size() == 4 && f[0] == "inplace" && (f[2] == "new" || f[2] == "old") && FileStamp::Parse(f[3])) {
            Parsed::InPlace& w = p.inPlace[std::string(f[1])];
            w.writing = false;
            w.holdsNew = f[2] == "new";
            w.stamp = FileStamp::Parse(f[3]);
        }
    }
    return p;
}

// The whole record open at fd, where it is one: its first line one of a
// record's and its size within a record's. Nothing is read of a file that
// only looks like a record.
std::optional<std::string> readRecord(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kHeader.size()) ||
        st.st_size > static_cast<off_t>(2 * TransactionRecord::kMaxSize)) {
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n =
            ::pread(fd, text.data() + got, got == 0 ? kHeader.size() : text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got >= kHeader.size() && text.compare(0, kHeader.size(), kHeader) != 0 &&
            text.compare(0, kHeader2.size(), kHeader2) != 0) {
            return std::nullopt;
        }
    }
    if (got < kHeader.size()) return std::nullopt;
    text.resize(got);
    return text;
}

// Whether name is an entry of the folder itself that a run could have
// made: no "/", no control character, not "." or "..".
bool plainEntry(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; });
}

// Who owns a file, for a report: the user's name, or the number.
std::string ownerName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

// Whether st is of a file the run may trust as its own: of the user it
// runs as, and written by no one else.
bool ownFile(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

// Who a file this run makes in folder shows as its owner: the user it runs
// as on most file systems; on a mount that shows every file under one
// owner (a remote one without a map of users, a mirror that forces one),
// that owner. Nothing where no file can be made there.
std::optional<uid_t> ownerOfANewFile(int folder) {
    NewFile file;
    if (MakeNewFile(folder, provisionalRecordName(), file, 0600) != 0) return std::nullopt;
    struct stat st {};
    const bool known = ::fstat(file.fd.get(), &st) == 0;
    if (!file.name.empty()) (void)RemoveIfSame(folder, file.name, FileIdentity::Of(file.fd.get()));
    if (!known) return std::nullopt;
    return st.st_uid;
}

// Settles one record (open, locked, read): completes or undoes its
// transaction. Returns the report, if any, and whether the record may go;
// acted tells whether its transaction was ended (not refused).
std::pair<std::string, bool> settle(int folder, const std::string& record, int recordFd, const Parsed& parsed,
                                    const FindEntry& confine, const FileCallFault& fault, bool& acted,
                                    std::vector<FileIdentity>& keep) {
    acted = false;
    // Every name is checked before anything is done.
    std::vector<Planned> plan;
    std::vector<Planned> others;  // temporary files not among the targets
    std::string refused;
    std::set<std::string> planned;
    std::shared_ptr<const Descriptor> held;
    const auto heldFolder = [&] {
        if (!held) held = std::make_shared<const Descriptor>(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        return held;
    };
    for (const Parsed::Target& t : parsed.targets) {
        if (!parsed.files.count(t.temp)) {
            refused = t.temp;
            break;
        }
        planned.insert(t.temp);
    }
    for (const std::string& temp : parsed.order) {
        if (!refused.empty()) break;
        const Parsed::File& file = parsed.files.at(temp);
        if (temp != "tmp-" + file.target) {
            refused = temp;
            break;
        }
        std::optional<FolderEntry> target = confine(file.target);
        if (!target && plainEntry(file.target)) {
            // An entry of the folder itself whose name now leads out of it
            // (a link put there since): the steps look at the entry, no
            // link followed, and find no file of the transaction's there.
            target = FolderEntry{heldFolder(), file.target, file.target, 0};
        }
        if (!target) {
            refused = file.target;
            break;
        }
        // Whatever is under a temporary name now (a link, a FIFO, a folder
        // put there since) is acted on only where it is a file the record
        // names, by who it is: it is no reason to leave the transaction.
        if (!plainEntry(temp)) {
            refused = temp;
            break;
        }
        Planned p;
        p.given = p.temp = temp;
        p.target = std::move(*target);
        p.fresh = file.id;
        p.freshStamp = file.stamp;
        p.earlier = file.earlier;
        // The record's own names: moved aside, the spare, kept old text.
        // What is under them is acted on only where it is the file the
        // record names (a temporary file keeps its target's owner and
        // mode, so neither tells it from another's).
        const auto own = [&](const std::string& name) {
            if (name.rfind(record + ".", 0) != 0 || !plainEntry(name)) {
                refused = name;
                return false;
            }
            return true;
        };
        if (const auto aside = parsed.asides.find(temp); aside != parsed.asides.end()) {
            if (!own(aside->second.first)) break;
            p.temp = aside->second.first;
            if (!aside->second.second.empty()) {
                if (!own(aside->second.second)) break;
                p.spare = aside->second.second;
            }
        }
        if (const auto backup = parsed.backups.find(temp); backup != parsed.backups.end()) {
            if (!own(backup->second.first)) break;
            p.backup = backup->second.first;
            p.backupId = backup->second.second;
        }
        if (const auto w = parsed.inPlace.find(temp); w != parsed.inPlace.end()) {
            p.writing = w->second.writing;
            p.holdsNew = w->second.holdsNew;
            p.writingStamp = w->second.writingStamp;
            if (w->second.stamp) p.lastStamp = *w->second.stamp;
        }
        (planned.count(temp) ? plan : others).push_back(std::move(p));
    }
    if (!refused.empty()) {
        // No crash leaves such a record: it stays as it is, for the user.
        return {"the record " + record + " of an interrupted transaction names " + refused +
                    ", a file it may not touch: not acted on",
                false};
    }
    // The targets in the commit's order, with what its check found. A
    // target the user may not write is not the user's to settle.
    std::vector<Planned> ordered;
    for (const Parsed::Target& t : parsed.targets) {
        auto it = std::find_if(plan.begin(), plan.end(), [&](const Planned& p) { return p.given == t.temp; });
        if (it == plan.end()) continue;
        it->how = t.how;
        it->old = t.old;
        it->oldStamp = t.stamp;
        if (!parsed.inPlace.count(t.temp) || !parsed.inPlace.at(t.temp).stamp) it->lastStamp = t.stamp;
        if (it->target.error == 0 && FileIdentity::At(it->target.dir(), it->target.name).exists()) {
            // (What is no regular file there now is no file of the
            // transaction's: the steps tell it as a change.)
            if (const int err = WriteRefusal(it->target.dir(), it->target.name, AtPath::RefuseLink);
                err == EACCES || err == EPERM || err == EROFS) {
                return {"the record " + record + " of an interrupted transaction names " + it->target.name +
                            ", which this user may not write (" + ReasonOf(err) + "): left as it is",
                        false};
            }
        }
        ordered.push_back(*it);
    }

    Steps steps(folder, fault, [recordFd, &fault](const std::string& line) { return appendTo(recordFd, line, fault); });
    // The record stays, and says where each target stands.
    const auto leftAsItIs = [&](const std::string& why) {
        std::string text = "the transaction of the record " + record + " could be neither completed nor undone (" +
                           why + "): left for a later run";
        for (const Planned& p : ordered) text += "; " + steps.describe(p);
        return std::pair<std::string, bool>{text, false};
    };
    acted = true;
    int left = 0;
    const auto removeAll = [&](bool completed) {
        for (const Planned& p : ordered) {
            if (const int err = completed ? steps.removeOld(p) : steps.removeNew(p)) left = err;
        }
        for (const Planned& p : others) {
            if (const int err = steps.removeNew(p)) left = err;
        }
    };
    std::string report;
    if (!parsed.committing) {
        removeAll(false);
    } else if (parsed.done) {
        removeAll(true);
    } else {
        bool undoing = parsed.undoing;
        if (!undoing) {
            int err = 0;
            for (Planned& p : ordered) {
                if ((err = steps.forward(p)) != 0) break;
            }
            if (err == 0) err = steps.sync(ordered);
            if (err != 0) {
                // A target changed since the check is no file to write
                // over: every target goes back as it was, that one left.
                if (err == kChanged) {
                    report = "the transaction of the record " + record +
                             " was undone: a target was changed by another program since its commit began";
                }
                if (const int noted = appendTo(recordFd, "undo\n", fault)) return leftAsItIs(ReasonOf(noted));
                undoing = true;
            }
        }
        if (undoing && !ordered.empty()) {
            if (const int err = undo(steps, ordered, ordered.size() - 1)) {
                const std::string why =
                    err == kChanged ? "a file was changed by another program since its commit began" : ReasonOf(err);
                // What cannot go back may still go forward (a target's old
                // file taken away by another program, its new one in
                // place): every target alike, all new.
                int forward = 0;
                for (Planned& p : ordered) {
                    if (!p.changed && (forward = steps.forward(p)) != 0) break;
                }
                if (forward == 0) forward = steps.sync(ordered);
                // A call that failed may go at a later try; a file that
                // another program changed or moved since stays as it is.
                // Either way the record and every file it names stay until
                // the transaction is ended, and the user is told where.
                if (forward != 0 || std::any_of(ordered.begin(), ordered.end(), [](const Planned& p) { return p.changed; })) {
                    return leftAsItIs(why);
                }
                if (const int noted = appendTo(recordFd, "done\n", fault)) return leftAsItIs(ReasonOf(noted));
                removeAll(true);
                if (left == 0) left = steps.sync({});
                return {"the transaction of the record " + record + " was completed, as it could not be undone (" +
                            why + ")",
                        left == 0};
            }
        }
        if (!undoing) {
            // Until the record says every target is in place, the old
            // files stay for whoever ends the transaction.
            if (const int err = appendTo(recordFd, "done\n", fault)) {
                return {"the transaction of the record " + record +
                            " was completed, its old files left for a later run (" + ReasonOf(err) + ")",
                        false};
            }
        }
        removeAll(!undoing);
    }
    if (left == 0) left = steps.sync({});
    for (const std::string& kept : steps.told) report += (report.empty() ? "" : "; ") + kept;
    for (const Planned& p : ordered) {
        if (p.changed) keep.insert(keep.end(), {p.old, p.backupId});
    }
    return {report, left == 0};
}

// The names of folder's entries that wanted takes (read whole before any
// is acted on); none where the folder cannot be listed.
template <class Wanted>
std::vector<std::string> entriesOf(int folder, const Wanted& wanted) {
    std::vector<std::string> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return names;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (wanted(std::string_view(e->d_name))) names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return names;
}

// Removes what a kill left under the names of a settled record's own
// ("RECORD.nK", ".xK", ".oK": moved aside, spare, kept old text) before
// the record could name it by who it is: a second name of a file the
// record names, where a move by a link was cut short; and under ".pK", a
// copy of an old text made under a name at once (on a file system without
// files that have no name) and not yet recorded. Only plain files of the
// record's owner, and never a target's old file (kept must hold who they
// are): a target that could not be put back leaves its old text where the
// user finds it. Another program's file under such a name stays.
void removeOwnNames(int folder, const std::string& record, const std::vector<FileIdentity>& named,
                    const std::vector<FileIdentity>& kept, uid_t owner) {
    const auto own = [&record](std::string_view name) {
        return name.size() > record.size() + 2 && name.substr(0, record.size()) == record &&
               name[record.size()] == '.' &&
               std::string_view("nxop").find(name[record.size() + 1]) != std::string_view::npos &&
               numberOf(name.substr(record.size() + 2));
    };
    for (const std::string& name : entriesOf(folder, own)) {
        struct stat st {};
        const FileIdentity id = FileIdentity::At(folder, name);
        // A name the commit only ever moves a file of the record's to
        // holds one of them, or another program's file.
        const bool madeAtOnce = name[record.size() + 1] == 'p';
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == owner && std::find(kept.begin(), kept.end(), id) == kept.end() &&
            (madeAtOnce || std::find(named.begin(), named.end(), id) != named.end())) {
            (void)RemoveIfSame(folder, name, id);
        }
    }
}

// Removes what a kill just after a record was made left under its
// provisional name ("PREFIX PID-sN", where the file system makes no file
// without a name): a plain file of the user's, of a process that no longer
// runs, its lock free, holding nothing but a record's first line or a part
// of it. A file of the user's that holds anything else stays.
void removeProvisionalRecords(int folder) {
    const auto pidOf = [](std::string_view name) -> std::optional<uint64_t> {
        if (name.substr(0, TransactionRecord::kPrefix.size()) != TransactionRecord::kPrefix) return std::nullopt;
        const std::string_view rest = name.substr(TransactionRecord::kPrefix.size());
        const size_t dash = rest.find("-s");
        if (dash == std::string_view::npos || !numberOf(rest.substr(dash + 2))) return std::nullopt;
        return numberOf(rest.substr(0, dash));
    };
    for (const std::string& name : entriesOf(folder, [&](std::string_view name) { return pidOf(name).has_value(); })) {
        const uint64_t pid = *pidOf(name);
        if (pid == 0 || pid > INT_MAX || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_size > static_cast<off_t>(kHeader.size()) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        std::string text(static_cast<size_t>(st.st_size), '\0');
        if (::pread(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) continue;
        if (kHeader.substr(0, text.size()) != text && kHeader2.substr(0, text.size()) != text) continue;
        (void)RemoveIfSame(folder, name, FileIdentity::Of(fd.get()));
    }
}

}  // namespace

std::vector<std::string> RecoverTransactions(int folder, const FindEntry& confine, const FileCallFault& fault) {
    std::vector<std::string> reports;
    removeProvisionalRecords(folder);
    // A record that shows another owner is trusted where no other user
    // could have written it: on a mount that shows the files this run
    // makes under that same owner, the folder's, where neither the folder
    // nor the record takes a write from the group or others. (Learnt once,
    // by a file made for it, and only where such a record is found.)
    std::optional<std::optional<uid_t>> madeHereBy;
    const auto trusted = [&](const struct stat& st) {
        if (ownFile(st)) return true;
        struct stat dir {};
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || ::fstat(folder, &dir) != 0 || dir.st_uid != st.st_uid ||
            (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            return false;
        }
        if (!madeHereBy) madeHereBy = ownerOfANewFile(folder);
        return *madeHereBy == st.st_uid;
    };
    for (const std::string& name :
         entriesOf(folder, [](std::string_view name) { return recordMark(name).has_value(); })) {
        Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        // Only a record of ours, by its mark: a file whose name only looks
        // like one stays as it is.
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != *recordMark(name)) {
            continue;
        }
        // Only the run's own: a record of another user's (or one that
        // others may write) could name any file of this user's.
        if (!trusted(st)) {
            reports.push_back("the record " + name + " of an interrupted transaction is " +
                              (st.st_uid == ::geteuid() ? "one that other users may write"
                                                        : "of another user, " + ownerName(st.st_uid)) +
                              ": left as it is");
            continue;
        }
        // Appended to through a descriptor of its own, opened only now.
        fd.adopt(::openat(folder, name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat again {};
        // A held lock: its transaction still runs. A removed file: another
        // run recovered it meanwhile.
        if (!fd.valid() || ::fstat(fd.get(), &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &again) != 0 || again.st_nlink == 0) {
            continue;
        }
        const std::optional<std::string> text = readRecord(fd.get());
        if (!text) continue;
        const Parsed parsed = parse(*text);
        bool acted = false;
        std::vector<FileIdentity> old;
        auto [report, settled] = settle(folder, name, fd.get(), parsed, confine, fault, acted, old);
        if (!report.empty()) reports.push_back(std::move(report));
        if (!settled) continue;
        if (acted) {
            std::vector<FileIdentity> named;
            for (const Parsed::Target& t : parsed.targets) named.push_back(t.old);
            for (const auto& [temp, file] : parsed.files) {
                named.push_back(file.id);
                named.insert(named.end(), file.earlier.begin(), file.earlier.end());
            }
            for (const auto& [temp, backup] : parsed.backups) named.push_back(backup.second);
            // Kept: the targets' old files (a target that could not be put
            // back leaves its old text where the user finds it), and the
            // texts of targets another program changed.
            for (const Parsed::Target& t : parsed.targets) old.push_back(t.old);
            removeOwnNames(folder, name, named, old, st.st_uid);
        }
        (void)RemoveIfSame(folder, name, FileIdentity::Of(fd.get()));
        SyncFolder(folder);
    }
    return reports;
}

}  // namespace vornic
