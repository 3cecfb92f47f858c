// The commit's steps, shared by the commit (TransactionRecord.cpp) and the
// recovery of a killed run's transaction (TransactionRecovery.cpp): the
// record's format, the file calls that move, write and remove a
// transaction's files, and what they tell the user. Internal to the
// interpreter.
//
// The record on the disk: a first line "vornic transaction 3", then
//   kept<TAB>TEMP<TAB>NAME<TAB>ID<TAB>STAMP    a file found under TEMP that no write made is moved to NAME,
//                                              its first free kept name, from now on (ID, STAMP: that file)
//   file<TAB>TEMP<TAB>TARGET<TAB>ID<TAB>STAMP  a temporary file written (every write of a TEMP counts)
//   aside<TAB>TEMP<TAB>NAME<TAB>SPARE          TEMP is moved aside to NAME, a name of the record's;
//                                              SPARE, another, is free for an exchange made of moves
//   copy<TAB>TEMP<TAB>NAME<TAB>ID              a copy of that old text begun under NAME (where files are made named)
//   backup<TAB>TEMP<TAB>NAME<TAB>ID            the old text of TEMP's target, kept before it is written in place
//   backupstamp<TAB>TEMP<TAB>STAMP             that copy's stamp, once it is whole
//   target<TAB>TEMP<TAB>HOW<TAB>ID<TAB>STAMP   a target as the commit's check found it (a zero ID: no file)
//   digest<TAB>TEMP<TAB>OLD<TAB>NEW            where the mount numbers files anew: the digests of that
//                                              target's old text and of its new one ("-": not known)
//   commit                                     the commit has begun: a kill completes it
//   writing<TAB>TEMP<TAB>STAMP                 TEMP's target is being written in place; it bore STAMP before
//   inplace<TAB>TEMP<TAB>new|old<TAB>STAMP     that write ended: the target holds that text, with that stamp
//   undo                                       a step failed: the commit is being undone
//   done                                       every target is in place: only old files are left to remove
//   shown<TAB>TARGET<TAB>NAME<TAB>ID<TAB>STAMP  a file the steps kept for the user rather than remove or
//                                              leave under a name of the program's was moved to NAME, a
//                                              kept name of TARGET's (ID, STAMP: that file)
//   ended                                      the transaction is over; the record stays, locked, only until
//                                              its run's page, which names what it kept, is out
//   said                                       the page of the run that left the record for the next run is
//                                              out, and named what the shown lines name
// (ID: FileIdentity's text, STAMP: FileStamp's.) Every line is appended and
// fsynced at once, so a kill leaves at most a torn last line, which is
// ignored; a line that cannot be written stops the step that needed it.
// Names never hold a tab or a line end (a script's file name holds no
// control character). Records of the version before (first line
// "vornic transaction 2": no stamps, no spare names) are read as well, and
// so are records without digest or kept lines (a reader before them passes
// them over). A record that says "ended" is one a run finished with but
// kept, so that where the run itself ends before its page is out (a kill,
// a logout, a display that goes), the next run names the texts its kept
// and shown lines give. So does the run that ends a record a kill left, or
// one its run left for the next to end, unless that run's page said them.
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
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "TransactionRecord.h"
#include "base/AtomicFile.h"
#include "base/Descriptor.h"
#include "base/FileIdentity.h"
#include "base/FileMoves.h"

namespace vornic::transaction_steps {

inline constexpr std::string_view kHeader = "vornic transaction 3\n";
// The version before: the same length, which a reader takes first.
inline constexpr std::string_view kHeader2 = "vornic transaction 2\n";

// The name a record has from its making until it is named by its mark,
// on a file system that makes no file without a name.
inline std::string provisionalRecordName() {
    static std::atomic<uint64_t> serial{0};
    return std::string(TransactionRecord::kPrefix) + std::to_string(::getpid()) + "-s" +
           std::to_string(serial.fetch_add(1));
}

inline const char* nameOf(Placement how) {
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

inline std::optional<Placement> placementOf(std::string_view text) {
    if (text == "new") return Placement::NewName;
    if (text == "exchange") return Placement::Exchange;
    if (text == "inplace") return Placement::InPlace;
    return std::nullopt;
}

// The digest of the whole text of the file open at fd (read from its
// start), which tells a text from another of the same size and second
// where a mount numbers its files anew; nothing where it cannot be read.
inline std::optional<uint64_t> digestOf(int fd) {
    XXH3_state_t state;
    if (XXH3_64bits_reset(&state) != XXH_OK) return std::nullopt;
    std::vector<char> piece(size_t{1} << 16);
    off_t at = 0;
    while (true) {
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return XXH3_64bits_digest(&state);
        (void)XXH3_64bits_update(&state, piece.data(), static_cast<size_t>(n));
        at += n;
    }
}

// A digest as the record gives it (sixteen hex digits), and back.
inline std::string digestText(uint64_t digest) {
    char text[17];
    for (int i = 15; i >= 0; --i, digest >>= 4) text[i] = "0123456789abcdef"[digest & 0xf];
    text[16] = '\0';
    return text;
}
inline std::optional<uint64_t> parseDigest(std::string_view text) {
    uint64_t value = 0;
    if (text.size() != 16) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The number a file of a target takes where the mount gave the one the
// steps knew it by to another of its files (learn): it names no file.
inline constexpr uint64_t kNoNumber = ~uint64_t{0};

// A number of digits only that fits its type; nothing for any other text.
inline std::optional<uint64_t> numberOf(std::string_view s) {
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
inline std::optional<uint64_t> recordMark(std::string_view name) {
    if (name.substr(0, TransactionRecord::kPrefix.size()) != TransactionRecord::kPrefix) return std::nullopt;
    const std::string_view rest = name.substr(TransactionRecord::kPrefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !numberOf(rest.substr(0, dash))) return std::nullopt;
    return numberOf(rest.substr(dash + 1));
}

// The errno a step that raised e failed with: a step that raises (memory
// running out, say) fails as a call does, and its undoing and the record
// follow as for any failed call.
inline int errnoOf(const std::exception& e) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&e)) return system->code().value();
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return ENOMEM;
    return EIO;
}

inline bool writeAll(int fd, std::string_view text) {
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
inline int appendTo(int fd, const std::string& lines, const FileCallFault& fault) {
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
    // Where the mount numbers its files anew: the digests of the text the
    // writes gave the new file and of the one the check saw in the target
    // (the record's "digest" line), which tell them from each other and
    // from another program's file of the same stamp.
    std::optional<uint64_t> freshDigest;
    std::optional<uint64_t> oldDigest;
    std::string backup;  // in place: the old text kept under this name of the folder
    FileIdentity backupId;
    FileStamp backupStamp;  // that copy's, once it is whole (unknown in a record of the version before)
    // In place: an in-place write begun and its end not recorded (the
    // target's text is then the commit's own, whatever it is); else which
    // text the last recorded write left, and the target's stamp then.
    bool writing = false;
    bool holdsNew = false;
    FileStamp lastStamp;
    // In place, while writing: the target's stamp just before that write,
    // or the one it left where it failed (unknown in a record of the
    // version before). Only the commit's own writes changed the target
    // since; it is no stamp of a whole text (lastStamp is).
    FileStamp writingStamp;
    // In place, while writing: the write is one of this run's steps, which
    // saw where it stopped. Else it is a killed run's, known from the
    // record alone: how far it got before another program wrote the
    // target, where one did, is not known.
    bool writingSeen = false;
    // In place, in the live commit: each text as its write in place read
    // it from the commit's file (the new one, the copy of the old one).
    // Another program may put a file of its own under that file's name
    // after the read; the text the write may have left in the target is
    // then told as the commit's own by this.
    std::optional<std::string> freshText;
    std::optional<std::string> oldText;
    // Found, while being put back, changed by another program since the
    // commit's check: it keeps that program's text, and the transaction's
    // texts of it stay for the user.
    bool changed = false;
    // In place: another program's write found while the commit's own write
    // of it was under way, once a byte of the commit's was written. The
    // target holds what the two writes left, and nothing more is written
    // there: it is told by what it holds, never as that program's text.
    bool mixed = false;
    // Found, once the steps had placed a text there, replaced by another
    // program's file (a save by rename): it counts as placed, and keeps
    // that file.
    bool replaced = false;
    // Why the user may not write the target (a read-only file, an
    // immutable one, a read-only mount), where that is so: the steps then
    // leave it as it is, and only end the transaction on the side it is on.
    int refusal = 0;
    // Where a text of p's was kept for the user (a visible name of its
    // own), once the steps kept one.
    std::string keptAs;
    // Found under one of p's names, on a mount that numbers its files anew:
    // a file under a number p knows not, bearing the stamp of both its old
    // and its new file, where no digests of their texts are known (a record
    // of a version that kept none). Which it is cannot be told: the steps take no file
    // of p's for another program's, nor p for placed or put back, and fail
    // with kUntold.
    bool untold = false;
    // The record says the commit began and no undoing did: every step
    // taken went forward (learn reads the names a swap leaves by that).
    bool forwardOnly = false;
    // The numbers p knows its new and old files by were seen by this run
    // (the live commit's own, or ones learn found them under), not only
    // read from a record that a remount may have made stale.
    bool freshSeen = false;
    bool oldSeen = false;

    // The target as the script named it, for a message.
    std::string shown() const { return given.rfind("tmp-", 0) == 0 ? given.substr(4) : given; }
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

    // The live commit knows its files by their stamps as well as by their
    // numbers where the folder's mount numbers its files anew (a remote
    // shell's, once the kernel forgets a file no program holds): see
    // learn().
    void followStamps() { followsStamps_ = !LinksKeepIdentity(folder_); }
    // The steps are the live commit's, whose run wrote every temporary
    // file: anything else under a temporary name is another program's.
    void ownTemporaries() { wroteTemporaries_ = true; }
    bool followsStamps() const { return followsStamps_; }

    // Where the steps follow stamps: the digests of p's new text (its file
    // under the temporary name the write gave it) and of its target's old
    // text, each read from the file p knows, in the stamp p gives it (a
    // file changed since is no text of p's: its digest stays unknown, and
    // the steps find it changed by its stamp).
    void takeDigests(Planned& p) {
        if (!followsStamps_ || p.how == Placement::InPlace) return;
        const auto digest = [](int dir, const std::string& name, const FileIdentity& id,
                               const FileStamp& stamp) -> std::optional<uint64_t> {
            if (name.empty() || !id.exists() || !stamp.known()) return std::nullopt;
            Descriptor fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!fd.valid() || FileIdentity::Of(fd.get()) != id || FileStamp::Of(fd.get()) != stamp)
                return std::nullopt;
            const std::optional<uint64_t> text = digestOf(fd.get());
            // (Read whole in that stamp: no write came in the middle.)
            return FileStamp::Of(fd.get()) == stamp ? text : std::nullopt;
        };
        p.freshDigest = digest(folder_, p.temp, p.fresh, p.freshStamp);
        // (The old text's, where the commit's check took none.)
        if (p.target.error == 0 && !p.oldDigest) p.oldDigest = digest(p.target.dir(), p.target.name, p.old, p.oldStamp);
    }

    // Whether the file under name of dir bears p's text of that stamp and
    // digest, where the steps follow stamps (a number alone tells nothing
    // there); elsewhere, always.
    bool bears(int dir, const std::string& name, const FileStamp& stamp, const std::optional<uint64_t>& digest) {
        if (!followsStamps_) return true;
        if (!stamp.known() || FileStamp::At(dir, name) != stamp) return false;
        if (!digest) return true;
        Descriptor fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        return fd.valid() && digestOf(fd.get()) == digest;
    }

    // The files of p's names, held open (by path alone) for as long as the
    // step that looks at them acts: a file held keeps the number the mount
    // gives it now, so that no look and move of the step meets it under
    // another. Where the mount numbers its files anew (followStamps), a
    // number from before (a remount numbers the files from the start, in
    // the order their names are looked up, and may give a file the number
    // another had) is a hint, not an identity: a file is p's new or old
    // one where it bears that file's stamp (modification time and size),
    // by its number where that is the one p knows, else by its text where
    // the record keeps that file's digest. A file under p's number whose
    // stamp differs is not taken for it; where another of p's files bears
    // that number now, p's file is under none it knows. A stamp that both
    // of p's files bear (texts of one size written within a second) is
    // told by the digests; without them (a record of the version before)
    // by the names a swap leaves where they have one reading, else not
    // at all (untold). Another program's file of the same size and second is
    // taken for p's only where no digest tells it apart. Nothing is held
    // or learnt elsewhere.
    std::vector<Descriptor> learn(Planned& p) {
        std::vector<Descriptor> held;
        if (!followsStamps_) return held;
        struct Known {
            FileIdentity* id;
            FileStamp stamp;
            std::optional<uint64_t> digest;
            bool* seen;
        };
        std::vector<Known> known;
        if (p.fresh.exists() && p.freshStamp.known()) {
            known.push_back({&p.fresh, p.freshStamp, p.freshDigest, &p.freshSeen});
        }
        // (The old file of a target written in place bears the stamp the
        // record last gave it, while no write of it is under way.)
        const FileStamp oldStamp = p.how != Placement::InPlace ? p.oldStamp : p.writing ? FileStamp{} : p.lastStamp;
        if (p.old.exists() && oldStamp.known()) {
            known.push_back({&p.old, oldStamp, p.how != Placement::InPlace ? p.oldDigest : std::nullopt, &p.oldSeen});
        }
        // Who each file under p's names is, all told by the numbers p knew
        // before any is learnt: (under the temporary name the write gave
        // it, only the new file).
        struct Look {
            FileIdentity now;
            Known* who = nullptr;
        };
        std::vector<Look> looks;
        struct Tie {
            FileIdentity now;
            bool spare = false;  // under p's spare name
        };
        std::vector<Tie> ties;
        const auto look = [&](int dir, const std::string& name, bool freshOnly = false) {
            if (name.empty()) return;
            Descriptor fd(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.valid()) return;
            const FileIdentity now = FileIdentity::Of(fd.get());
            const FileStamp stamp = FileStamp::Of(fd.get());
            held.push_back(std::move(fd));
            if (!now.exists() || !stamp.known() ||
                std::find(p.earlier.begin(), p.earlier.end(), now) != p.earlier.end()) {
                return;
            }
            // A file of this folder's own mount, not one mounted over the
            // name: the mount's device number may be a new one since the
            // record was written (sshfs mounted again takes the next free).
            struct stat where {};
            if (::fstat(dir, &where) != 0 || static_cast<uint64_t>(where.st_dev) != now.dev) return;
            std::vector<Known*> bearers;
            for (Known& k : known) {
                if (k.stamp != stamp || k.id->type != now.type) continue;
                if (freshOnly && k.id != &p.fresh) continue;
                bearers.push_back(&k);
            }
            if (bearers.empty()) return;
            const auto byNumber = std::find_if(bearers.begin(), bearers.end(), [&](Known* k) { return *k->id == now; });
            const bool digests =
                std::all_of(bearers.begin(), bearers.end(), [](Known* k) { return k->digest.has_value(); });
            Known* who = nullptr;
            if (bearers.size() == 1 && byNumber != bearers.end()) {
                who = bearers.front();  // its number and its stamp
            } else if (digests) {
                // By its text (read through the name's file, no link
                // followed, and that file still the one looked at).
                Descriptor readable(
                    ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
                const std::optional<uint64_t> text = readable.valid() && FileIdentity::Of(readable.get()) == now
                                                         ? digestOf(readable.get())
                                                         : std::nullopt;
                if (!text) return;
                std::vector<Known*> same;
                for (Known* k : bearers) {
                    if (k->digest == text) same.push_back(k);
                }
                if (same.empty()) return;  // another program's text of that size and second
                // Of two files of one text, either reading ends in that
                // text: the number, where it is one of them, else the one
                // no look took yet.
                who = same.front();
                for (Known* k : same) {
                    if (*k->id == now) who = k;
                }
                if (*who->id != now) {
                    for (Known* k : same) {
                        if (std::none_of(looks.begin(), looks.end(), [&](const Look& l) { return l.who == k; })) {
                            who = k;
                            break;
                        }
                    }
                }
            } else if (bearers.size() == 1) {
                who = bearers.front();  // the stamp alone
            } else if (byNumber != bearers.end() && *(*byNumber)->seen) {
                who = *byNumber;  // a number this run saw, with its stamp
            } else {
                // Two of p's files bear it, and no digest tells them (the
                // number may be one a remount gave the other): by the
                // names, below, or not at all.
                ties.push_back({now, dir == folder_ && name == p.spare});
                return;
            }
            looks.push_back({now, who});
        };
        if (p.target.error == 0) look(p.target.dir(), p.target.name);
        look(folder_, p.temp, p.temp == p.given);
        look(folder_, p.spare);
        if (p.given != p.temp) look(folder_, p.given, true);
        if (!ties.empty()) {
            // Where no undoing began, every swap went forward, and what a
            // swap by moves puts under the spare name is what left the
            // target: its old file. So where the spare name holds one of
            // two files of one stamp, it is the old one and the other the
            // new (a target missing between the first two moves, or
            // holding its new file between the last two). Else neither is
            // told.
            Known* oldFile = nullptr;
            Known* newFile = nullptr;
            for (Known& k : known) (k.id == &p.old ? oldFile : newFile) = &k;
            const bool spare = std::any_of(ties.begin(), ties.end(), [](const Tie& t) { return t.spare; });
            const bool taken = std::any_of(looks.begin(), looks.end(),
                                           [&](const Look& l) { return l.who == oldFile || l.who == newFile; });
            if (p.forwardOnly && p.how == Placement::Exchange && oldFile != nullptr && newFile != nullptr && spare &&
                ties.size() == 2 && !taken) {
                for (const Tie& t : ties) looks.push_back({t.now, t.spare ? oldFile : newFile});
            } else {
                p.untold = true;
            }
        }
        // A known file whose number a file that is another of p's bears
        // now is under no number it knows: it takes one that names
        // nothing, till a look finds it by its stamp.
        for (Known& k : known) {
            const bool found = std::any_of(looks.begin(), looks.end(), [&](const Look& l) { return l.who == &k; });
            const bool taken =
                std::any_of(looks.begin(), looks.end(), [&](const Look& l) { return l.who != &k && l.now == *k.id; });
            if (!found && taken) k.id->ino = kNoNumber;
        }
        for (const Look& l : looks) {
            *l.who->id = l.now;
            *l.who->seen = true;
        }
        return held;
    }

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
        const std::vector<Descriptor> held = learn(p);
        if (p.untold) return kUntold;
        if (p.replaced) return 0;
        if (p.refusal != 0) return holds(p, true) ? 0 : p.refusal;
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
        const std::vector<Descriptor> held = learn(p);
        if (p.untold) return kUntold;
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
        if (p.refusal != 0) return holds(p, false) ? 0 : p.refusal;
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

    // Whether p's target holds its new text (fresh) or its old one, by
    // looks alone, and as the record last left it: nothing there to move.
    bool holds(const Planned& p, bool fresh) {
        const FileIdentity t = FileIdentity::At(p.target.dir(), p.target.name);
        switch (p.how) {
            case Placement::NewName:
                return fresh ? t.exists() && t == p.fresh : !t.exists() || t != p.fresh;
            case Placement::Exchange:
                // (Where the mount numbers its files anew, the number and
                // the stamp.)
                return t.exists() && t == (fresh ? p.fresh : p.old) &&
                       bears(p.target.dir(), p.target.name, fresh ? p.freshStamp : p.oldStamp,
                             fresh ? p.freshDigest : p.oldDigest);
            case Placement::InPlace: {
                if (!t.exists() || t != p.old) return false;
                if (!p.writing) {
                    return p.holdsNew == fresh &&
                           (!p.lastStamp.known() || FileStamp::At(p.target.dir(), p.target.name) == p.lastStamp);
                }
                // A write begun whose end is not recorded: by the text it
                // left, that side's whole or neither. (Not by the stamp
                // taken just before it: a write moves it before its first
                // byte, as it reserves its room, and it may be that of a
                // text an earlier write left torn.)
                const std::optional<std::string> text = textOf(p.target.dir(), p.target.name, p.old);
                return text && text == (fresh ? newTextOf(p) : oldTextOf(p));
            }
        }
        return false;
    }

    // Removes name of the folder where it is the file id (and, where stamp
    // is known, bears it: else kStampChanged).
    int removeIf(const std::string& name, FileIdentity id, const FileStamp& stamp = {}) {
        return RemoveIfSame(folder_, name, id, fault_, stamp);
    }

    // What is left once every target holds its new text: the old files
    // (under the temporary names, or kept for a target written in place).
    int removeOld(Planned& p) {
        const std::vector<Descriptor> held = learn(p);
        if (p.untold) return kUntold;
        int err = 0;
        // A target that holds neither of the transaction's files any more
        // was replaced by another program once the steps had placed it.
        if (p.how != Placement::InPlace && p.target.error == 0) {
            const FileIdentity t = FileIdentity::At(p.target.dir(), p.target.name);
            if (t.exists() && t != p.fresh && t != p.old) replacedAfterPlacing(p);
        }
        // The old file of an exchange goes only in the stamp the check
        // saw, looked at last just before its removal (RemoveIfSame): one
        // written since, through a descriptor held from before, is kept.
        if (p.how == Placement::Exchange) {
            // A file under the old file's number that does not hold the
            // text the commit read (another client's save of one stamp, on
            // a mount that numbers its files anew) is kept as well.
            if (p.oldStamp.known() && FileIdentity::At(folder_, p.temp) == p.old &&
                !bears(folder_, p.temp, p.oldStamp, p.oldDigest)) {
                keepChanged(p);
            } else {
                err = removeIf(p.temp, p.old, p.oldStamp);
                if (err == kStampChanged) {
                    err = 0;
                    keepChanged(p);
                }
            }
        }
        // A second name of the new file, where a move by a link was cut short.
        if (p.how == Placement::NewName) err = removeKnown(p, p.temp, p.fresh, p.freshStamp, p.freshDigest);
        if (p.how == Placement::InPlace) err = removeNew(p);
        if (err == 0) giveBack(p);
        if (const int e = removeKnown(p, p.spare, p.old, p.oldStamp, p.oldDigest)) err = e;
        if (const int e = removeKnown(p, p.spare, p.fresh, p.freshStamp, p.freshDigest)) err = e;
        if (const int e = removeKnown(p, p.backup, p.backupId, p.backupStamp)) err = e;
        return err;
    }

    // What is left once every target holds its old text again: every file
    // the writes of p's temporary name made, wherever the commit put it.
    // (Of a target another program changed, the old text stays for the user.)
    int removeNew(Planned& p) {
        const std::vector<Descriptor> held = learn(p);
        if (p.untold) return kUntold;
        int err = 0;
        for (const std::string* name : {&p.temp, &p.given, &p.spare}) {
            // Where the mount numbers its files anew, a file goes only in
            // the stamp (and text) the write gave it (removeKnown): an
            // earlier write's, whose stamp no record gives, went with the
            // later write.
            if (name->empty()) continue;
            if (const int e = removeKnown(p, *name, p.fresh, p.freshStamp, p.freshDigest)) err = e;
            for (const FileIdentity& id : p.earlier) {
                if (followsStamps_) break;
                if (const int e = removeIf(*name, id)) err = e;
            }
        }
        // What another program put under any of p's names goes to a kept
        // name and is named, a target another program changed among them:
        // under the temporary name too, where this run wrote it or the
        // commit moved its file aside (a recovery leaves a file there that
        // the record's commit never took, as the user may have put it
        // there since).
        if (p.given != p.temp || wroteTemporaries_) giveBack(p);
        if (p.changed) {
            // A second name of the old file kept for the user (a move by a
            // link cut short) goes: the kept name holds that file.
            if (p.how == Placement::Exchange && !p.keptAs.empty() && p.old.exists() &&
                FileIdentity::At(folder_, p.keptAs) == p.old) {
                for (const std::string* name : {&p.temp, &p.spare}) {
                    if (name->empty() || *name == p.keptAs) continue;
                    if (const int e = removeKnown(p, *name, p.old, p.oldStamp, p.oldDigest)) err = e;
                }
            }
            return err;
        }
        if (const int e = removeKnown(p, p.backup, p.backupId, p.backupStamp)) err = e;
        return err;
    }

    // Removes name of the folder where it is the file id, one of p's. Where
    // the steps follow stamps, a number alone tells nothing (a mount
    // mounted again may have given it to another file): the file goes only
    // in the stamp the steps know it by, and with the text of the digest
    // given, where one is, looked at last just before the removal
    // (RemoveIfSame). A file under that number in another stamp or with
    // another text, or one whose stamp is not known (a record of the
    // version before), is no file to throw away: it is kept for the user
    // (keepUntold).
    int removeKnown(Planned& p, const std::string& name, const FileIdentity& id, const FileStamp& stamp,
                    const std::optional<uint64_t>& digest = std::nullopt) {
        if (!followsStamps_) return removeIf(name, id);
        if (name.empty() || !id.exists() || FileIdentity::At(folder_, name) != id) return 0;
        if (stamp.known() && bears(folder_, name, stamp, digest)) {
            const int err = removeIf(name, id, stamp);
            if (err != kStampChanged) return err;
        }
        keepUntold(p, name);
        return 0;
    }

    // A file under name, a name of p's of the program's, that bears a
    // number of p's files but not the stamp or text the steps know that
    // file by: moved where the user sees it, under a kept name of p's
    // target, and the user is told. (Another user's file is never renamed:
    // the user is told where it stays.)
    void keepUntold(Planned& p, const std::string& name) {
        struct stat st {};
        if (::fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        const std::string said = "a file under " + name + ", a name of the transaction's for " + p.shown() +
                                 ", bears the number of a file of the transaction's but not its stamp or text (this "
                                 "mount numbers its files anew)";
        if (st.st_uid != ::geteuid()) {
            told.push_back(said + ", and is another user's: it is left as it is");
            return;
        }
        const std::string kept = keepForUser(p, folder_, name);
        if (kept.empty()) {
            told.push_back(said + ", and could not be moved (" + ReasonOf(errno) + "): it is left there");
            return;
        }
        told.push_back(said + ": it is kept in " + kept);
    }

    // Messages for the user about files the steps kept rather than removed.
    std::vector<std::string> told;
    // Whether the steps moved a file to a kept name (and the record, where
    // it took the line, names it).
    bool keptForUser() const { return keptForUser_; }

    // Moves name of dir, a file the steps keep for the user, to the first
    // free kept name of p's target in the folder, and gives the record a
    // line naming it there by who it is: should the run end before its
    // page is out, the next run names it. The kept name, or empty (errno
    // set) where the file would not move.
    std::string keepForUser(const Planned& p, int dir, const std::string& name) {
        const FileIdentity id = FileIdentity::At(dir, name);
        const FileStamp stamp = FileStamp::At(dir, name);
        const std::string kept = MoveToKeptName(dir, name, folder_, p.shown());
        if (kept.empty()) return kept;
        keptForUser_ = true;
        const int saved = errno;
        (void)note("shown\t" + p.shown() + "\t" + kept + "\t" + id.text() + "\t" + stamp.text() + "\n");
        errno = saved;
        return kept;
    }

    // The messages said (a run's message that leaves the transaction, which
    // says where each target stands) does not say already.
    std::vector<std::string> toldBeyond(const std::string& said) const {
        std::vector<std::string> notes;
        for (const std::string& note : told) {
            if (said.find(note) == std::string::npos) notes.push_back(note);
        }
        return notes;
    }

    // Moves name, one of the record's own, where the user sees it: under
    // the first free kept name of p's target ("a.csv.kept-1"), which no
    // later run writes or removes. The name it is kept under (name itself,
    // should it not move).
    std::string showToUser(Planned& p, const std::string& name) {
        const std::string kept = keepForUser(p, folder_, name);
        p.keptAs = kept.empty() ? name : kept;
        return p.keptAs;
    }

    // The old text of a target that another program changed while the
    // transaction's file held it (or after the commit moved it aside)
    // lives only among the transaction's files: it is shown to the user.
    void keepOldText(Planned& p) {
        const FileIdentity& old = p.how == Placement::InPlace ? p.backupId : p.old;
        for (const std::string* name : {&p.temp, &p.spare, &p.backup}) {
            if (!name->empty() && old.exists() && FileIdentity::At(folder_, *name) == old) {
                (void)showToUser(p, *name);
                return;
            }
        }
    }

    // The old file of an exchanged target that another program wrote after
    // the commit's check (through a descriptor it held, or in the moment
    // before the exchange): its text is no old text to throw away. It is
    // shown to the user, who is told where.
    void keepChanged(Planned& p) {
        told.push_back(p.shown() + " was written by another program during the commit: that text is kept in " +
                       showToUser(p, p.temp));
    }

    // A file of another program's that a swap or a rename during the
    // commit left under one of p's names of the program's (the temporary
    // name, the record's names for the file moved aside, the spare one and
    // the kept old text) goes where the user sees it, under a kept name of
    // its target's, and the user is told: no such name is left holding a
    // file the program did not make. A file of the transaction's own that
    // would not go stays where the record names it. (Another user's file
    // is never renamed: keepFound.)
    void giveBack(Planned& p) {
        for (const std::string* name : {&p.temp, &p.spare, &p.backup, &p.given}) {
            if (!name->empty()) keepFound(p, folder_, *name);
        }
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
                if (!t.exists() || t != p.old)
                    return p.writing || p.holdsNew ? Another::Changed : Another::NothingOfOurs;
                if (p.mixed) return Another::Changed;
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
        const std::string shown = p.shown();
        // (By a look at each name: the file there and, where the record
        // gives that text's stamp, the stamp, which a file another program
        // put there under the same number, on a mount that numbers its
        // files by their names, does not bear.)
        const auto where = [&](const FileIdentity& id) {
            const FileStamp* stamp = &id == &p.fresh ? &p.freshStamp : &id == &p.old ? &p.oldStamp : nullptr;
            for (const std::string* name : {&p.keptAs, &p.temp, &p.given, &p.spare, &p.backup}) {
                if (name->empty() || !id.exists() || FileIdentity::At(folder_, *name) != id) continue;
                if (stamp != nullptr && stamp->known() && FileStamp::At(folder_, *name) != *stamp) continue;
                return "in " + *name;
            }
            return std::string("nowhere any more");
        };
        const std::string fresh = "its new text is " + where(p.fresh);
        if (p.untold) {
            // Every name of p's that holds a file in the stamp of either
            // text, and whether the target is there at all.
            std::vector<std::string> names;
            const bool missing = p.target.error == 0 && !FileIdentity::At(p.target.dir(), p.target.name).exists();
            if (p.target.error == 0 && !missing) names.push_back(p.target.name);
            for (const std::string* name : {&p.keptAs, &p.temp, &p.spare, &p.given}) {
                const FileStamp stamp = name->empty() ? FileStamp{} : FileStamp::At(folder_, *name);
                if (stamp.known() && (stamp == p.freshStamp || stamp == p.oldStamp) &&
                    std::find(names.begin(), names.end(), *name) == names.end()) {
                    names.push_back(*name);
                }
            }
            std::string files;
            for (size_t i = 0; i < names.size(); ++i) {
                files += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
            }
            return shown + ": " + ReasonOf(kUntold) + (missing ? "; " + shown + " is missing" : std::string()) +
                   "; its old and new texts are " + (files.empty() ? "under none of its names" : "in " + files) +
                   ", which holds which is not known";
        }
        if (p.changed || (p.target.error == 0 && anotherProgramsPart(p) == Another::Changed)) {
            // (Its new text goes with the transaction's undoing.)
            std::string text = shown + " was changed by another program since the commit began: it keeps that text";
            // A killed run's write of it, begun and not ended: whether that
            // program wrote before the write's first byte or after it is
            // not known, so the target is told, as a mix is, by what it
            // holds.
            const bool unseen = p.how == Placement::InPlace && p.writing && !p.writingSeen && p.target.error == 0 &&
                                FileIdentity::At(p.target.dir(), p.target.name) == p.old;
            if (p.mixed || unseen) {
                // What the two writes left is told by a look at it: by each
                // text, or, where the new one went with the undoing, by the
                // size the record gives its file.
                const std::optional<std::string> now = textOf(p.target.dir(), p.target.name, p.old);
                const std::optional<std::string> newText = newTextOf(p);
                const std::optional<std::string> oldText = oldTextOf(p);
                const bool notNew =
                    now && (newText ? now != newText
                                    : p.freshStamp.known() && static_cast<int64_t>(now->size()) != p.freshStamp.size);
                text = shown +
                       (p.mixed ? " was written by another program while the commit wrote it in place"
                                : " was changed by another program since the commit began") +
                       ": it holds " +
                       (now && newText && now == newText   ? "its new text"
                        : now && oldText && now == oldText ? "its old text"
                        : notNew && oldText                ? "neither its old text nor its new one whole"
                                                           : "what the two writes left") +
                       " (any of that program's text that the commit wrote over is lost)";
            }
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
            const std::string old = "its old text is " + where(p.backupId);
            // By its stamp where it still bears the one the record gives
            // the last whole text it held (so a text too large to read in
            // memory is told as well). Only that stamp: the one taken just
            // before a write may be that of a text an earlier write left
            // torn, and a write that fails before its first byte leaves it.
            const FileStamp stamp = FileStamp::At(p.target.dir(), p.target.name);
            if (p.lastStamp.known() && stamp == p.lastStamp) {
                return shown + (p.holdsNew ? " holds its new text, " + old : " holds its old text, " + fresh);
            }
            const std::optional<std::string> now = textOf(p.target.dir(), p.target.name, p.old);
            const std::optional<std::string> newText = newTextOf(p);
            const std::optional<std::string> oldText = oldTextOf(p);
            if (now && newText && now == newText) return shown + " holds its new text, " + old;
            if (now && oldText && now == oldText) return shown + " holds its old text, " + fresh;
            // A write of the commit's own that did not end (a full disk, a
            // kill): what it left is told as it is, never as either text.
            // (Another program's text there is told above as a change.)
            if (p.writing) {
                return shown +
                       (now && newText && oldText ? " was written only in part" : " may be written only in part") +
                       " (the commit's write in place of it was cut short): " + old + ", " + fresh;
            }
            return shown + " was changed since the commit's check: " + old + ", " + fresh;
        }
        if (p.how != Placement::InPlace && t.exists() && t == p.fresh) {
            return shown + " holds its new text, " +
                   (p.old.exists() ? "its old text is " + where(p.old) : std::string("it had no file before"));
        }
        if (p.how == Placement::Exchange && t == p.old) return shown + " holds its old text, " + fresh;
        // (A swap by moves cut short between its first two.)
        if (p.how == Placement::Exchange && !t.exists()) {
            return shown + " is missing: " + fresh + ", its old text " + where(p.old);
        }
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

    // What is under name of the folder, one of the program's names for p,
    // where it is no file of p's: kept for the user, named (keepFound).
    void keepFoundAt(Planned& p, const std::string& name) { keepFound(p, folder_, name); }

    // Moves p's temporary file from the name the write gave it to aside, a
    // name of the record's, where no other program swaps it (moveChecked).
    int moveAside(Planned& p, const std::string& aside) {
        return moveChecked(folder_, p.given, folder_, aside, p.fresh, p, Moving::Between);
    }

private:
    // Where a move of moveChecked goes: between two names of the
    // program's (the temporary name, the record's), into p's target, or
    // out of it.
    enum class Moving { Between, Placing, Leaving };

    // Moves the file id from one name to a free one, and checks that it
    // arrived. Another file found under to was put at from just before the
    // move or at to just after it, which no look tells apart: out of the
    // target (a name another program may save to) it goes back there; into
    // the target, or under a name of the program's, it is never left: it
    // goes to a kept name, which the user is told (keptFound). So is one
    // that keeps the move from taking a name of the program's. Only a move
    // by a link whose new name, the target's, another program took over
    // once the link had placed the file (ESTALE) is known to be a save
    // there after the placing: the target keeps that file and counts as
    // placed.
    int moveChecked(int fromDir, const std::string& from, int toDir, const std::string& to, const FileIdentity& id,
                    Planned& p, Moving moving) {
        keptFound_ = false;
        std::string stranded;
        const int moved = MoveToFreeName(fromDir, from, toDir, to, fault_, Held::No, &stranded);
        // (A move by a link that another program cut short at both names:
        // what it had moved is under a kept name, which the user is told.)
        if (!stranded.empty()) keptStranded(p, fromDir, from, stranded);
        if (const int err = moved) {
            // (ESTALE: a move by a link, whose new name another program
            // took over before the old one went; the file is still under
            // from. Into the target, that is a save there once the file
            // was placed: the new file goes, as that save would have taken
            // it had the move been one step.)
            if (err == ESTALE && moving == Moving::Placing) {
                if (const int removed = RemoveIfSame(fromDir, from, id, fault_)) return removed;
                replacedAfterPlacing(p);
                return 0;
            }
            if (err != EEXIST && err != ENOENT && err != ESTALE) return err;
            if (moving != Moving::Placing) keepFound(p, toDir, to);
            return kChanged;
        }
        const FileIdentity there = FileIdentity::At(toDir, to);
        if (there == id) return 0;
        if (!there.exists()) return kChanged;
        if (moving == Moving::Placing) {
            // Into the target: a file put under from before the move (which
            // the move brought in) or saved over the target just after it.
            // It is no file of the transaction's and it is not left in its
            // target's place by the commit's own move: it goes to a kept
            // name, named, and the target is put back as it was.
            keepFound(p, toDir, to);
            return kChanged;
        }
        if ((moving == Moving::Leaving || isOurs(p, there)) && MoveToFreeName(toDir, to, fromDir, from) == 0) {
            return kChanged;
        }
        keepFound(p, toDir, to);
        return kChanged;
    }

    // A file that a move by a link had taken from the name from, kept in
    // kept because another program took both that name and the new one
    // meanwhile: which of p's texts it holds, where that is known, and
    // where it is.
    void keptStranded(Planned& p, int dir, const std::string& from, const std::string& kept) {
        const FileIdentity there = FileIdentity::At(dir, kept);
        const std::string what = there.exists() && there == p.old     ? "its old text is kept in "
                                 : there.exists() && there == p.fresh ? "its new text is kept in "
                                                                      : "the file that was there is kept in ";
        told.push_back("another program saved over " + from + " as the commit moved " + p.shown() + "'s file from it: " +
                       what + kept);
    }

    // Whether id is one of the files of p's that the steps move or keep.
    static bool isOurs(const Planned& p, const FileIdentity& id) {
        return id.exists() && (id == p.fresh || id == p.old || id == p.backupId ||
                               std::find(p.earlier.begin(), p.earlier.end(), id) != p.earlier.end());
    }

    // What is under name of dir (a name of the program's), where it is no
    // file of p's: moved where the user sees it, under a kept name of p's
    // target, and the user is told. Another user's file is never renamed:
    // the user is told where it stays.
    void keepFound(Planned& p, int dir, const std::string& name) {
        const FileIdentity there = FileIdentity::At(dir, name);
        if (!there.exists() || isOurs(p, there)) return;
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (st.st_uid != ::geteuid()) {
            told.push_back("a file of another user's is under " + name + ", a name of the transaction's for " +
                           p.shown() + ": it is left as it is");
            return;
        }
        const std::string kept = keepForUser(p, dir, name);
        if (kept.empty()) {
            told.push_back("a file another program put under " + name + ", a name of the transaction's for " +
                           p.shown() + ", could not be moved (" + ReasonOf(errno) + "): it is left there");
            return;
        }
        keptFound_ = true;
        const bool atTarget =
            p.target.error == 0 && name == p.target.name && FileIdentity::Of(dir) == FileIdentity::Of(p.target.dir());
        told.push_back(atTarget ? "a file another program put in the place of " + p.shown() +
                                      " as the commit placed its new text there is kept in " + kept
                                : "a file another program put under a name of the transaction's for " + p.shown() +
                                      " is kept in " + kept);
    }

    // p's target, just placed, was replaced by another program's file: it
    // keeps that file (what the steps had put there is that program's to
    // replace), and the user is told.
    void replacedAfterPlacing(Planned& p) {
        if (p.replaced) return;
        p.replaced = true;
        told.push_back(p.shown() +
                       " was replaced by another program just after the commit placed it: it keeps that "
                       "program's text");
    }

    // A new target: the new file takes the free name.
    int takeName(Planned& p) {
        const int dir = p.target.dir();
        const std::string& name = p.target.name;
        const FileIdentity t = FileIdentity::At(dir, name);
        const FileIdentity a = FileIdentity::At(folder_, p.temp);
        if (t == p.fresh) return a == p.fresh ? removeIf(p.temp, p.fresh) : 0;
        // The new file under no name of the record's, another program's file
        // at the target: it was placed, and that program replaced it.
        if (t.exists() && a != p.fresh && !a.exists()) {
            replacedAfterPlacing(p);
            return 0;
        }
        if (t.exists() || a != p.fresh) return kChanged;
        return moveChecked(folder_, p.temp, dir, name, p.fresh, p, Moving::Placing);
    }

    // And back: the new file leaves the name, unless it was changed since.
    int giveUpName(Planned& p) {
        const int dir = p.target.dir();
        const std::string& name = p.target.name;
        const FileIdentity t = FileIdentity::At(dir, name);
        const FileIdentity a = FileIdentity::At(folder_, p.temp);
        // Never moved, or gone with a rollback already: nothing to take back.
        if (t != p.fresh) return 0;
        if (a == p.fresh) return RemoveIfSame(dir, name, p.fresh, fault_);
        if (a.exists()) return kChanged;
        if (p.freshStamp.known() && FileStamp::At(dir, name) != p.freshStamp) return kChanged;
        const int err = moveChecked(dir, name, folder_, p.temp, p.fresh, p, Moving::Leaving);
        // Another program's file under the temporary name, kept for the
        // user: the new file left the target all the same, or went with
        // that file; either way the target may be as it was.
        if (err == kChanged && keptFound_) return FileIdentity::At(dir, name) == p.fresh ? kChanged : 0;
        return err;
    }

    // Brings x to p's target and y to p's temporary name, where the two
    // are among the target, the temporary name and the spare name: in one
    // exchange from the start, or, where the file system has none, by
    // moves to free names, from whatever state a kill left between them.
    // What leaves the target must still bear the stamp leaving (a file
    // another program rewrote since the check is not moved away).
    int swap(Planned& p, const FileIdentity& x, const FileIdentity& y, const FileStamp& leaving) {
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
            // the commit); then nothing of the transaction's is there. The
            // new file, under none of the record's names, had been placed:
            // that program replaced it, and the target keeps its file.
            if (t.exists() && !ours(t)) {
                if (a == x || s == x) return kChanged;
                if (x == p.fresh) replacedAfterPlacing(p);
                return 0;
            }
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
                        // between the look above and the exchange (or put
                        // a file of its own there) gets it back, its text
                        // kept.
                        if (FileIdentity::At(folder_, p.temp) != y ||
                            (leaving.known() && FileStamp::At(folder_, p.temp) != leaving)) {
                            (void)RenameAt(folder_, p.temp, dir, name, RENAME_EXCHANGE);
                            return kChanged;
                        }
                        // What left was y; what came is x, or a file put
                        // under the temporary name before the exchange or
                        // saved over the target just after it, which no
                        // look tells apart: such a file goes back, and on
                        // to a kept name, named; the target keeps y.
                        if (FileIdentity::At(dir, name) != x) {
                            if (RenameAt(folder_, p.temp, dir, name, RENAME_EXCHANGE) == 0) {
                                keepFound(p, folder_, p.temp);
                            }
                            return kChanged;
                        }
                        return 0;
                    }
                    if (!FlagUnsupported(err) || p.spare.empty()) return err;
                    // No exchange here: three moves, the first to the spare name.
                    // (Another program's file found under a name of the
                    // record's went to a kept name: the files are looked
                    // at again, here and below.)
                    if (const int moved = moveChecked(dir, name, folder_, p.spare, y, p, Moving::Leaving)) {
                        if (moved == kChanged && keptFound_) continue;
                        return moved;
                    }
                    continue;
                }
                const std::string* free = aFree ? &p.temp : sFree ? &p.spare : nullptr;
                if (free == nullptr) return kChanged;
                if (const int err = moveChecked(dir, name, folder_, *free, y, p, Moving::Leaving)) {
                    if (err == kChanged && keptFound_) continue;
                    return err;
                }
                continue;
            }
            if (!t.exists()) {
                const std::string* from = a == x ? &p.temp : s == x ? &p.spare : nullptr;
                if (from == nullptr) return kChanged;  // the file to bring is nowhere
                if (const int err = moveChecked(folder_, *from, dir, name, x, p, Moving::Placing)) return err;
                if (p.replaced) return 0;
                continue;
            }
            // x is in place; y is under the spare name, or gone already
            // (removed at the end of the commit or of its rollback).
            if (!a.exists() && s == y) {
                // Where another program holds the temporary name, y stays
                // under the spare one, where the end of the commit or of
                // its undoing looks for it too.
                if (!aFree) return 0;
                if (const int err = moveChecked(folder_, p.spare, folder_, p.temp, y, p, Moving::Between)) {
                    if (err == kChanged && keptFound_) continue;
                    return err;
                }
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
        // The text to write: read from the commit's file, or, where another
        // program has put a file of its own under that file's name since,
        // as the commit read it before (p.freshText, p.oldText).
        std::optional<std::string>& text = forward ? p.freshText : p.oldText;
        const bool ours = source.valid() && FileIdentity::Of(source.get()) == (forward ? p.fresh : p.backupId);
        if (!ours && !text) return kChanged;
        // The copy of the old text is read before the target changes: the
        // only other place that text is in, once the write began, is that
        // copy, and a file another program renames over it takes its place.
        if (forward && !p.oldText) p.oldText = textOf(folder_, p.backup, p.backupId);
        // The line may be on the disk even where the note fails (written,
        // not synced): from here the target counts as being written.
        p.writing = true;
        p.writingSeen = true;
        p.writingStamp = before;
        if (const int err = note("writing\t" + p.given + "\t" + before.text() + "\n")) return err;
        FileStamp now;
        try {
            // Looked at again just before its first byte, after each call
            // and by its bytes read back: a text another program wrote
            // meanwhile is not written over, and the step fails (the undo
            // then keeps what the target holds, and the copy of the old
            // text: anotherProgramsPart). Found once a byte of the
            // commit's was written, it is what the two writes left (mixed).
            if (ours) text = ContentOf(source.get());
            now = WriteInPlaceChecked(target.get(), *text, before, fault_);
        } catch (const WrittenMeanwhile& e) {
            p.mixed = e.begun();
            return kChanged;
        } catch (const std::exception& e) {
            // The write failed, and where it could not put the old text
            // back it left the target torn: what the target holds now is
            // the commit's own doing, not another program's, and a step
            // after this one (the undo's write back from the kept copy)
            // takes it as such. (What it holds, a message tells from the
            // text itself.)
            p.writingStamp = FileStamp::Of(target.get());
            return errnoOf(e);
        }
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
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // p's new text and its target's old one (written in place): as the
    // commit's write read it, where it did, else from the commit's file
    // under its name, where that file is there (the copy of the old text
    // under the kept name it was shown to the user by, once it was).
    std::optional<std::string> newTextOf(const Planned& p) {
        return p.freshText ? p.freshText : textOf(folder_, p.temp, p.fresh);
    }
    std::optional<std::string> oldTextOf(const Planned& p) {
        if (p.oldText) return p.oldText;
        const std::optional<std::string> text = textOf(folder_, p.backup, p.backupId);
        return text || p.keptAs.empty() ? text : textOf(folder_, p.keptAs, p.backupId);
    }

    // Whether p's target (written in place) holds only what the commit's writes in
    // place can leave of p's two texts: each byte the old text's or the
    // new text's at its place, and a length from the shorter text's to the
    // longer one's (a write goes over the text from its start, and cuts it
    // to its length last). Another program's text is all but never such a
    // mix; where it is, writing over it loses nothing of its own.
    bool holdsOnlyOurTexts(const Planned& p) {
        const std::optional<std::string> old = oldTextOf(p);
        const std::optional<std::string> fresh = newTextOf(p);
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
    bool followsStamps_ = false;
    bool wroteTemporaries_ = false;
    // Whether the last moveChecked kept a file it found for the user.
    bool keptFound_ = false;
    bool keptForUser_ = false;
};

inline const FileCallFault kNoFault;

// Undoes plan[0..last], the last first; 0, or the first failure.
inline int undo(Steps& steps, std::vector<Planned>& plan, size_t last) {
    int err = 0;
    for (size_t i = last + 1; i-- > 0;) {
        if (const int e = steps.backward(plan[i]); e != 0 && err == 0) err = e;
    }
    if (err == 0) err = steps.sync(plan);
    return err;
}

}  // namespace vornic::transaction_steps
