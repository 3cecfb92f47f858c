// The recovery of the transactions that a killed run left in a folder
// (RecoverTransactions): which records a run may trust, reading a record
// back, and ending its transaction by the commit's own steps, every target
// alike, or leaving it with a message that says where each target stands.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "FolderWriters.h"
#include "TransactionRecord.h"
#include "TransactionSteps_internal.h"

namespace vornic {

using namespace transaction_steps;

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
    std::unordered_map<std::string, FileStamp> backupStamps;  // by temporary name, once the copy was whole
    // Copies of old texts made under a name: by temporary name, who each is.
    std::vector<std::pair<std::string, FileIdentity>> copies;
    std::unordered_map<std::string, std::pair<std::string, std::string>> asides;  // name, spare
    struct Target {
        std::string temp;
        Placement how;
        FileIdentity old;
        FileStamp stamp;
    };
    std::vector<Target> targets;
    // Files found under a temporary name that no write made, each moved to
    // its kept name (from the line on), with who it was.
    struct Kept {
        std::string temp;
        std::string name;
        FileIdentity id;
        FileStamp stamp;
    };
    std::vector<Kept> kept;
    // Files the commit's steps kept for the user, each moved to a kept
    // name of its target's (temp: that target), with who it was.
    std::vector<Kept> shown;
    // By temporary name: the digests of a target's old and new texts.
    std::unordered_map<std::string, std::pair<std::optional<uint64_t>, std::optional<uint64_t>>> digests;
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
    // The transaction is over: its run held the record only until its page
    // was out.
    bool ended = false;
    // How many of the shown lines the page of the run that left the record
    // named: those before its said mark. A later run that ends the record
    // may keep texts of its own there, which no page has named yet.
    size_t said = 0;
    // The first name the record gives that no run of the program's gives
    // one (parse): a record that holds one is not acted on, on any road.
    std::optional<std::string> refused;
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

// Whether name is an entry of the folder itself that a run could have
// made: not empty, no "/", no control character (NUL among them), not "."
// or "..".
bool plainEntry(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; });
}

// Whether name is a kept name of temp's ("tmp-a.csv.kept-N", cut to fit
// a name as KeptName cuts it; N as a write takes one, 1 to 1000).
bool keptNameOf(std::string_view name, std::string_view temp) {
    const size_t tail = name.rfind(".kept-");
    if (tail == std::string_view::npos) return false;
    const std::optional<uint64_t> n = numberOf(name.substr(tail + 6));
    return n && *n >= 1 && *n <= 1000 && name.substr(tail + 6) == std::to_string(*n) &&
           name == KeptName(temp, static_cast<unsigned>(*n));
}

// The complete lines of the record named record; a torn last line does
// not count. Every name a line gives is checked here, once, for every road
// that then acts on the record (the steps take the names as they are):
// each is a plain entry of the folder; a temporary name is "tmp-" and its
// target, and one a write the record names made; a name the commit keeps
// a file under is one of the record's own ("RECORD.…"). The first name
// that is not is refused: no run of the program's writes such a record.
Parsed parse(std::string_view text, const std::string& record) {
    Parsed p;
    const auto check = [&p](std::string_view name, bool ok) {
        if (!p.refused && !ok) p.refused = std::string(name);
        return std::string(name);
    };
    const auto plain = [&](std::string_view name) { return check(name, plainEntry(name)); };
    // (Temporary names of the commit's lines, looked up once every write
    // is read.)
    std::vector<std::string> temps;
    const auto written = [&](std::string_view name) { return temps.emplace_back(plain(name)); };
    const auto own = [&](std::string_view name) {
        return check(name, plainEntry(name) && name.substr(0, record.size() + 1) == record + ".");
    };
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
        } else if (line == "ended") {
            p.ended = true;
        } else if (line == "said") {
            p.said = p.shown.size();
        } else if (f[0] == "file" && f.size() >= 4 && FileIdentity::Parse(f[3]) && stampField(f, 5)) {
            const std::string target = plain(f[2]);
            const std::string temp = check(f[1], f[1] == "tmp-" + target);
            Parsed::File& file = p.files[temp];
            if (file.id.exists()) {
                file.earlier.push_back(file.id);
            } else {
                p.order.push_back(temp);
            }
            file.target = target;
            file.id = *FileIdentity::Parse(f[3]);
            file.stamp = *stampField(f, 5);
        } else if (f.size() == 5 && f[0] == "kept" && FileIdentity::Parse(f[3]) && FileStamp::Parse(f[4])) {
            // (Written before the write's own line: a temporary name that
            // no file line may follow, a kill between them.)
            const bool temporary = plainEntry(f[1]) && f[1].size() > 4 && f[1].substr(0, 4) == "tmp-";
            const std::string temp = check(f[1], temporary);
            const std::string name = check(f[2], temporary && plainEntry(f[2]) && keptNameOf(f[2], temp));
            p.kept.push_back({temp, name, *FileIdentity::Parse(f[3]), *FileStamp::Parse(f[4])});
        } else if (f.size() == 5 && f[0] == "shown" && FileIdentity::Parse(f[3]) && FileStamp::Parse(f[4])) {
            const std::string target = plain(f[1]);
            const std::string name = check(f[2], plainEntry(f[2]) && keptNameOf(f[2], target));
            p.shown.push_back({target, name, *FileIdentity::Parse(f[3]), *FileStamp::Parse(f[4])});
        } else if (f[0] == "aside" && (f.size() == 3 || f.size() == 4)) {
            // (No spare name in a record of the version before.)
            p.asides[written(f[1])] = {own(f[2]), f.size() == 4 && !f[3].empty() ? own(f[3]) : std::string()};
        } else if (f.size() == 4 && f[0] == "copy" && FileIdentity::Parse(f[3])) {
            const std::string temp = written(f[1]);
            (void)own(f[2]);
            p.copies.emplace_back(temp, *FileIdentity::Parse(f[3]));
        } else if (f.size() == 4 && f[0] == "backup" && FileIdentity::Parse(f[3])) {
            p.backups[written(f[1])] = {own(f[2]), *FileIdentity::Parse(f[3])};
        } else if (f.size() == 3 && f[0] == "backupstamp" && FileStamp::Parse(f[2])) {
            p.backupStamps[written(f[1])] = *FileStamp::Parse(f[2]);
        } else if (f[0] == "target" && f.size() >= 4 && placementOf(f[2]) && FileIdentity::Parse(f[3]) &&
                   stampField(f, 5)) {
            p.targets.push_back({written(f[1]), *placementOf(f[2]), *FileIdentity::Parse(f[3]), *stampField(f, 5)});
        } else if (f.size() == 4 && f[0] == "digest" && (f[2] == "-" || parseDigest(f[2])) &&
                   (f[3] == "-" || parseDigest(f[3]))) {
            p.digests[written(f[1])] = {parseDigest(f[2]), parseDigest(f[3])};
        } else if (f[0] == "writing" && (f.size() == 2 || f.size() == 3) && stampField(f, 3)) {
            Parsed::InPlace& w = p.inPlace[written(f[1])];
            w.writing = true;
            w.writingStamp = *stampField(f, 3);
        } else if (f.size() == 4 && f[0] == "inplace" && (f[2] == "new" || f[2] == "old") && FileStamp::Parse(f[3])) {
            Parsed::InPlace& w = p.inPlace[written(f[1])];
            w.writing = false;
            w.holdsNew = f[2] == "new";
            w.stamp = FileStamp::Parse(f[3]);
        }
    }
    for (const std::string& name : temps) (void)check(name, p.files.count(name) != 0);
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

// Whether the kept name of k still holds the file its line names: who the
// line says it is, or, where the mount numbers its files anew, a file of
// its type in its stamp.
bool stillHolds(int folder, const Parsed::Kept& k) {
    const FileIdentity there = FileIdentity::At(folder, k.name);
    return there.exists() && (there == k.id || (!LinksKeepIdentity(folder) && there.type == k.id.type &&
                                                k.stamp.known() && FileStamp::At(folder, k.name) == k.stamp));
}

// What the record's writes kept for the user, told as the run that wrote
// them told it: each file found under a temporary name and moved to a kept
// name, where that name still holds it. A line whose move a kill cut off
// before it began names a file still under its temporary name, or none:
// nothing is said of it.
std::vector<std::string> keptByWrites(int folder, const std::string& record, const Parsed& parsed) {
    std::vector<std::string> notes;
    std::set<std::string> told;
    for (const Parsed::Kept& k : parsed.kept) {
        if (!stillHolds(folder, k) || !told.insert(k.name).second) continue;
        notes.push_back(k.temp + ", the name the transaction of the record " + record + " wrote " + k.temp.substr(4) +
                        "'s new text under, held a file that transaction did not write: it is kept in " + k.name);
    }
    return notes;
}

// What the record's transaction kept for the user under kept names that
// no page has named yet: what its writes kept, and what its commit's steps
// kept, but for what the page of the run that left the record said (the
// shown lines before its said mark), or this run's does (saidLeft: the
// record it said it left). A record marked ended is one whose run ended
// before its page was out.
std::vector<std::string> keptTexts(int folder, const std::string& name, const Parsed& parsed,
                                   const std::string& saidLeft) {
    std::vector<std::string> reports = keptByWrites(folder, name, parsed);
    if (name == saidLeft) return reports;
    for (size_t i = parsed.said; i < parsed.shown.size(); ++i) {
        const Parsed::Kept& k = parsed.shown[i];
        if (!stillHolds(folder, k)) continue;
        reports.push_back(k.name + " holds a text of " + k.temp + " that the transaction of the record " + name +
                          " kept there for the user");
    }
    return reports;
}

// The end of a record the recovery is done with, open at fd: where its
// ended form would name texts kept for the user and the caller holds such
// records until its page is out, it is marked ended and handed over (the
// recovering run may end before its page is out too); else it goes. True
// where it was held. Where the mark cannot be written, the record is held
// all the same: should the run end before its page, the next run ends the
// transaction once more (each step acts only where something is left to
// do) and names those texts.
bool endRecord(int folder, const std::string& name, Descriptor& fd, const FileCallFault& fault,
               std::vector<HeldRecord>* held) {
    if (held != nullptr) {
        const std::optional<std::string> text = readRecord(fd.get());
        if (text) {
            const Parsed parsed = parse(*text, name);
            if (!parsed.refused && !keptTexts(folder, name, parsed, {}).empty()) {
                if (!parsed.ended) (void)appendTo(fd.get(), "ended\n", fault);
                try {
                    held->push_back({name, std::move(fd)});
                    return true;
                } catch (const std::bad_alloc&) {
                }
            }
        }
    }
    if (fd.valid()) {
        (void)RemoveIfSame(folder, name, FileIdentity::Of(fd.get()));
        SyncFolder(folder);
    }
    return false;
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

// The report of a record (the file st) that the run does not trust.
std::string untrusted(const std::string& name, const struct stat& st) {
    return "the record " + name + " of an interrupted transaction is " +
           (st.st_uid == ::geteuid() ? "one that other users may write" : "of another user, " + ownerName(st.st_uid)) +
           ": left as it is";
}

// The report of a record that names what no run of the program's gives a
// record (parse): no crash leaves one, so it stays as it is, for the user,
// and nothing it names is touched. The name as it is, but for what a
// message could not show (an empty name, a control character).
std::string refusedRecord(const std::string& record, const std::string& name) {
    std::string shown = name.empty() ? "an empty name" : "";
    for (const char ch : name) {
        if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) {
            shown.push_back(ch);
            continue;
        }
        constexpr char kDigits[] = "0123456789abcdef";
        shown.append("\\x").push_back(kDigits[static_cast<unsigned char>(ch) >> 4]);
        shown.push_back(kDigits[ch & 0xf]);
    }
    return "the record " + record + " of an interrupted transaction names " + shown +
           ", a file it may not touch: not acted on";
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

// Whether p's target, on a mount whose inode numbers do not follow a file
// (a remote shell's numbers a file anew once the kernel forgets it), is a
// file the record gives no number for that bears the stamp (modification
// time and size) the record gives its old file or its new one: the mount
// may have numbered it anew, or another program put a file of the same
// size and time there, which nothing here tells apart.
bool stampedUnderAnotherNumber(int folder, const Planned& p) {
    if (p.target.error != 0 || LinksKeepIdentity(folder)) return false;
    const FileIdentity t = FileIdentity::At(p.target.dir(), p.target.name);
    const FileStamp stamp = FileStamp::At(p.target.dir(), p.target.name);
    return t.exists() && t != p.old && t != p.fresh && stamp.known() &&
           ((p.old.exists() && stamp == p.oldStamp) || stamp == p.freshStamp);
}

// Where p's target stands once its transaction was undone (or
// completed), by a look at it: the text the end gave it, no file as
// before, or another program's file, which the end left as it is.
std::string endedAt(const Planned& p, bool undone) {
    const std::string shown = p.shown();
    if (p.target.error != 0) return shown + " cannot be reached (" + ReasonOf(p.target.error) + ")";
    const FileIdentity t = FileIdentity::At(p.target.dir(), p.target.name);
    const FileIdentity& want = undone ? p.old : p.fresh;
    if (!p.changed) {
        if (p.how == Placement::InPlace ? t.exists() && t == p.old : want.exists() && t == want) {
            return shown + (undone ? " holds its old text" : " holds its new text");
        }
        if (!want.exists() && !t.exists()) return shown + " has no file, as before";
    }
    return shown + (t.exists() ? " keeps the file another program put there" : " has no file");
}

// Settles one record (open, locked, read): completes or undoes its
// transaction. Returns the report, if any, and whether the record may go;
// acted tells whether its transaction was ended (not refused).
std::pair<std::string, bool> settle(int folder, const std::string& record, int recordFd, const Parsed& parsed,
                                    const FindEntry& confine, const FileCallFault& fault, bool& acted,
                                    std::vector<FileIdentity>& keep, bool saidLeft = false) {
    acted = false;
    // (Every name the record gives is a plain one of the folder's, checked
    // where the record was read.)
    std::vector<Planned> plan;
    std::vector<Planned> others;  // temporary files not among the targets
    std::set<std::string> planned;
    std::shared_ptr<const Descriptor> held;
    const auto heldFolder = [&] {
        if (!held) held = std::make_shared<const Descriptor>(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        return held;
    };
    for (const Parsed::Target& t : parsed.targets) planned.insert(t.temp);
    for (const std::string& temp : parsed.order) {
        const Parsed::File& file = parsed.files.at(temp);
        std::optional<FolderEntry> target = confine(file.target);
        // An entry of the folder itself whose name now leads out of it (a
        // link put there since): the steps look at the entry, no link
        // followed, and find no file of the transaction's there.
        if (!target) target = FolderEntry{heldFolder(), file.target, file.target, 0};
        // Whatever is under a temporary name now (a link, a FIFO, a folder
        // put there since) is acted on only where it is a file the record
        // names, by who it is: it is no reason to leave the transaction.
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
        if (const auto aside = parsed.asides.find(temp); aside != parsed.asides.end()) {
            p.temp = aside->second.first;
            p.spare = aside->second.second;
        }
        if (const auto backup = parsed.backups.find(temp); backup != parsed.backups.end()) {
            p.backup = backup->second.first;
            p.backupId = backup->second.second;
            if (const auto stamp = parsed.backupStamps.find(temp); stamp != parsed.backupStamps.end()) {
                p.backupStamp = stamp->second;
            }
            // Where the killed run had shown that copy to the user already
            // (moved from the record's name to a kept name of its
            // target's), it is found there by who it is and its stamp: its
            // text tells what the target holds, and it is named again.
            if (p.backupId.exists() && FileIdentity::At(folder, p.backup) != p.backupId) {
                const std::string shown = p.shown();
                for (const std::string& name :
                     entriesOf(folder, [&](std::string_view n) { return keptNameOf(n, shown); })) {
                    if (FileIdentity::At(folder, name) == p.backupId &&
                        (!p.backupStamp.known() || FileStamp::At(folder, name) == p.backupStamp)) {
                        p.keptAs = name;
                        break;
                    }
                }
            }
        }
        if (const auto w = parsed.inPlace.find(temp); w != parsed.inPlace.end()) {
            p.writing = w->second.writing;
            p.holdsNew = w->second.holdsNew;
            p.writingStamp = w->second.writingStamp;
            if (w->second.stamp) p.lastStamp = *w->second.stamp;
        }
        (planned.count(temp) ? plan : others).push_back(std::move(p));
    }
    // The targets in the commit's order, with what its check found. A
    // target the user may not write is the user's statement: it is left as
    // it is, and the transaction ends on the side that target is on, where
    // the others can follow.
    std::vector<Planned> ordered;
    std::string refusals;
    for (const Parsed::Target& t : parsed.targets) {
        auto it = std::find_if(plan.begin(), plan.end(), [&](const Planned& p) { return p.given == t.temp; });
        if (it == plan.end()) continue;
        it->how = t.how;
        it->old = t.old;
        it->oldStamp = t.stamp;
        it->forwardOnly = parsed.committing && !parsed.undoing;
        if (const auto d = parsed.digests.find(t.temp); d != parsed.digests.end()) {
            it->oldDigest = d->second.first;
            it->freshDigest = d->second.second;
        }
        if (!parsed.inPlace.count(t.temp) || !parsed.inPlace.at(t.temp).stamp) it->lastStamp = t.stamp;
        struct stat st {};
        // (What is no regular file there now is no file of the
        // transaction's: the steps tell it as a change.)
        if (it->target.error == 0 &&
            ::fstatat(it->target.dir(), it->target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            if (const int err = WriteRefusal(it->target.dir(), it->target.name, AtPath::RefuseLink);
                err == EACCES || err == EPERM || err == EROFS) {
                it->refusal = err;
                refusals += (refusals.empty() ? "" : ", ") + it->shown() + ", which this user may not write (" +
                            ReasonOf(err) + ")";
            }
        }
        ordered.push_back(*it);
    }

    Steps steps(folder, fault, [recordFd, &fault](const std::string& line) { return appendTo(recordFd, line, fault); });
    // A file the mount numbered anew since (the kernel forgot it) is known
    // by the stamp the record gives it, as the commit knew it.
    steps.followStamps();
    // The record stays, and says where each target stands.
    // (A step refused by a target the user may not write fails for that.)
    const auto reasonOf = [&](int err) {
        const bool refused = std::any_of(ordered.begin(), ordered.end(),
                                         [err](const Planned& p) { return p.refusal != 0 && p.refusal == err; });
        return refused ? refusals : ReasonOf(err);
    };
    // A report with what the steps kept for the user, on every road (what
    // it says already, once).
    const auto withNotes = [&](std::string text) {
        for (const std::string& note : steps.toldBeyond(text)) text += (text.empty() ? "" : "; ") + note;
        return text;
    };
    const auto leftAsItIs = [&](const std::string& why) {
        std::string text = "the transaction of the record " + record + " could be neither completed nor undone (" +
                           why + "): left for a later run";
        for (const Planned& p : ordered) text += "; " + steps.describe(p);
        return std::pair<std::string, bool>{withNotes(text), false};
    };
    acted = true;
    int left = 0;
    const auto removeAll = [&](bool completed) {
        for (Planned& p : ordered) {
            if (const int err = completed ? steps.removeOld(p) : steps.removeNew(p)) left = err;
        }
        for (Planned& p : others) {
            if (const int err = steps.removeNew(p)) left = err;
        }
    };
    std::string report;
    if (!parsed.committing) {
        removeAll(false);
    } else if (parsed.done) {
        removeAll(true);
    } else {
        // A target whose files cannot be told (a record that keeps no
        // digest, texts of one stamp, a mount that numbered them anew):
        // nothing is moved, so no road takes some targets forward and
        // then gives up.
        for (Planned& p : ordered) (void)steps.learn(p);
        if (std::any_of(ordered.begin(), ordered.end(), [](const Planned& p) { return p.untold; })) {
            return leftAsItIs(ReasonOf(kUntold));
        }
        bool undoing = parsed.undoing;
        if (!undoing) {
            int err = 0;
            const Planned* stopped = nullptr;
            for (Planned& p : ordered) {
                if ((err = steps.forward(p)) != 0) {
                    stopped = &p;
                    break;
                }
            }
            if (err == 0) err = steps.sync(ordered);
            if (err != 0) {
                // A target changed since the check is no file to write
                // over: every target goes back as it was, that one left.
                // (The message says only what is known of it.)
                if (err == kChanged && stopped != nullptr && stampedUnderAnotherNumber(folder, *stopped)) {
                    report = "the transaction of the record " + record + " was undone: " + stopped->shown() +
                             " bears the stamp its commit's check saw under another number (another program's file "
                             "of the same size and time, or the mount numbered it anew)";
                } else if (err == kChanged) {
                    report = "the transaction of the record " + record +
                             " was undone: a target was changed by another program since its commit began";
                } else if (!refusals.empty() && reasonOf(err) == refusals) {
                    report = "the transaction of the record " + record + " was undone: it names " + refusals;
                }
                if (const int noted = appendTo(recordFd, "undo\n", fault)) return leftAsItIs(ReasonOf(noted));
                undoing = true;
                // (From here the swaps go back: a spare name no longer
                // tells which file it holds.)
                for (Planned& p : ordered) p.forwardOnly = false;
            }
        }
        if (undoing && !ordered.empty()) {
            if (const int err = undo(steps, ordered, ordered.size() - 1)) {
                const std::string why =
                    err == kChanged ? "a file was changed by another program since its commit began" : reasonOf(err);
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
                if (forward != 0 ||
                    std::any_of(ordered.begin(), ordered.end(), [](const Planned& p) { return p.changed; })) {
                    return leftAsItIs(why);
                }
                if (const int noted = appendTo(recordFd, "done\n", fault)) return leftAsItIs(ReasonOf(noted));
                removeAll(true);
                if (left == 0) left = steps.sync({});
                return {withNotes("the transaction of the record " + record +
                                  " was completed, as it could not be undone (" + why + ")"),
                        left == 0};
            }
        }
        if (!undoing) {
            // Until the record says every target is in place, the old
            // files stay for whoever ends the transaction.
            if (const int err = appendTo(recordFd, "done\n", fault)) {
                return {withNotes("the transaction of the record " + record +
                                  " was completed, its old files left for a later run (" + ReasonOf(err) + ")"),
                        false};
            }
        }
        removeAll(!undoing);
        // A transaction this very run said it left for the next one, with
        // where each target stood then: where it ends it after all, it says
        // so, and where each target stands now.
        if (saidLeft) {
            if (report.empty()) {
                report = "the transaction of the record " + record + ", left above for the next run, was " +
                         (undoing ? "undone" : "completed") + " by this run after all";
            }
            for (const Planned& p : ordered) report += "; " + endedAt(p, undoing);
        }
    }
    if (left == 0) left = steps.sync({});
    report = withNotes(report);
    for (const Planned& p : ordered) {
        if (p.changed) keep.insert(keep.end(), {p.old, p.backupId});
    }
    return {report, left == 0};
}

// A file of a record's own, as a removal of what is left under its names
// knows it: who it is, the stamp the record gives it and the digest of its
// text where it keeps one; where it gives no stamp, what tells it by its
// text, if anything; and the target it is of, for a kept name.
struct OwnFile {
    FileIdentity id;
    FileStamp stamp;
    std::optional<uint64_t> digest;
    std::function<bool(int)> tells;
    std::string shown;
};

// Removes what a kill left under the names of a settled record's own
// ("RECORD.nK", ".xK", ".oK": moved aside, spare, kept old text) before
// the record could name it by who it is: a second name of a file the
// record names, where a move by a link was cut short; and under ".pK", a
// copy of an old text made under a name at once (on a file system without
// files that have no name), which the record names by who it is, or an
// empty file, where a kill came before the record could. Only plain files
// of the record's owner, and never a target's old file (kept must hold who
// they are): a target that could not be put back leaves its old text where
// the user finds it. Another program's file under such a name stays.
// Where the mount numbers its files anew, a number alone tells nothing (a
// mount mounted again may have given it to another file): such a file goes
// only where it bears the stamp the record gives the file of that number
// (and its text, where the record keeps a digest), or, where the record
// gives none (a copy cut short), where its target still holds its text;
// any other is moved under a kept name of its target's, and reports name
// it.
void removeOwnNames(int folder, const std::string& record, const std::vector<OwnFile>& named,
                    const std::vector<FileIdentity>& kept, uid_t owner, std::vector<std::string>& reports) {
    const bool anew = !LinksKeepIdentity(folder);
    const auto own = [&record](std::string_view name) {
        return name.size() > record.size() + 2 && name.substr(0, record.size()) == record &&
               name[record.size()] == '.' &&
               std::string_view("nxop").find(name[record.size() + 1]) != std::string_view::npos &&
               numberOf(name.substr(record.size() + 2));
    };
    for (const std::string& name : entriesOf(folder, own)) {
        // Held open from the look to the removal, the file keeps the
        // number the mount gives it now, which RemoveIfSame goes by.
        Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != owner) continue;
        const FileIdentity id = FileIdentity::Of(fd.get());
        if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
        // A name the commit only ever moves a file of the record's to
        // holds one of them, or another program's file.
        if (name[record.size() + 1] == 'p' && st.st_size == 0) {
            (void)RemoveIfSame(folder, name, id);
            continue;
        }
        const OwnFile* which = nullptr;
        for (const OwnFile& f : named) {
            if (f.id == id) which = &f;
        }
        if (which == nullptr) continue;
        if (!anew) {
            (void)RemoveIfSame(folder, name, id);
            continue;
        }
        // Where the mount numbers its files anew, the number is a hint: the
        // file goes only where it bears the stamp (and the text, where a
        // digest is kept) of a file of the record's under that number, or
        // where its text tells it (a copy of an old text cut short).
        const FileStamp stamp = FileStamp::Of(fd.get());
        bool ours = false;
        for (const OwnFile& f : named) {
            if (f.id != id) continue;
            if (f.stamp.known() ? stamp == f.stamp && (!f.digest || digestOf(fd.get()) == f.digest)
                                : f.tells && f.tells(fd.get())) {
                ours = true;
                break;
            }
        }
        if (ours) {
            if (RemoveIfSame(folder, name, id, {}, stamp) != kStampChanged) continue;
        }
        fd.reset();
        const std::string kept = MoveToKeptName(folder, name, folder, which->shown);
        reports.push_back("the transaction of the record " + record + " was ended; a file under " + name +
                          ", one of its names, bears the number of a file of its own but not its stamp or text (this "
                          "mount numbers its files anew): " +
                          (kept.empty() ? "it could not be moved (" + ReasonOf(errno) + "), and is left there"
                                        : "it is kept in " + kept));
    }
}

// The process id a name of the writer's for a file it removes gives
// (".BASE.vornic-PID-INO", BASE the name the file had: RemoveIfSame moves
// it there first), where entry is such a name of base; else nothing.
std::optional<uint64_t> removedFrom(std::string_view entry, std::string_view base) {
    const std::string head = "." + std::string(base) + ".vornic-";
    if (entry.substr(0, head.size()) != head) return std::nullopt;
    const std::string_view rest = entry.substr(head.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !numberOf(rest.substr(dash + 1))) return std::nullopt;
    return numberOf(rest.substr(0, dash));
}

bool processGone(uint64_t pid) {
    return pid != 0 && pid <= INT_MAX && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes what a kill left of the record's writes under the writer's own
// names (".TEMP.vornic-PID-INO"): a write's file, its text whole and named
// in the record, killed before its rename; or a write's file that a
// rollback had moved there to remove it. The writer's mark, INO, is the
// file's inode number, by which RemoveStaleTemporaries knows it; a mount
// that numbers its files anew (a remote shell's, once the kernel forgets
// them) leaves it bearing a mark that no longer holds, for good. Such a
// file is told by what the record says of that write instead: INO is the
// inode number the record gives its file, and the file bears the stamp
// (modification time and size) the record gives it; only a plain file of
// the record's owner, of a process that no longer runs. None of them is a
// file a recovery needs (a write's file that a commit moves has its
// temporary name before the commit begins), so they go whether the record
// is acted on or left.
void removeWritersFiles(int folder, const Parsed& parsed, uid_t owner) {
    const auto writes = [&parsed](std::string_view entry) -> const Parsed::File* {
        const size_t tail = entry.rfind(".vornic-");
        if (entry.size() < 2 || entry[0] != '.' || tail == std::string_view::npos || tail < 1) return nullptr;
        const std::string base(entry.substr(1, tail - 1));
        const auto file = parsed.files.find(base);
        const std::optional<uint64_t> pid = removedFrom(entry, base);
        if (file == parsed.files.end() || !pid || !processGone(*pid) || !file->second.stamp.known() ||
            entry.substr(entry.rfind('-') + 1) != std::to_string(file->second.id.ino)) {
            return nullptr;
        }
        return &file->second;
    };
    for (const std::string& entry : entriesOf(folder, [&](std::string_view e) { return writes(e) != nullptr; })) {
        const Parsed::File* file = writes(entry);
        Descriptor fd(::openat(folder, entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        // Held open from the look to the removal, the file keeps the
        // number the mount gives it now, which RemoveIfSame goes by.
        if (file == nullptr || !fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != owner || FileStamp::Of(fd.get()) != file->stamp) {
            continue;
        }
        (void)RemoveIfSame(folder, entry, FileIdentity::Of(fd.get()));
    }
}

// Ends a transaction whose record says every target holds its new text,
// or whose commit never began (every target holds its old one), on a
// mount that has numbered its files anew since the record was made (a
// remote shell's, once the kernel forgot them, or mounted again): all
// that is left to do is to remove the files it made (its old files, or its
// new ones). Before its commit, a write's file may lie under its temporary
// name: a plain file of the record's owner there that bears the stamp the
// record gives that write goes, and any other stays (a name the user sees,
// and no file of the record's). The rest lie under the record's own names
// ("RECORD.nK", ".xK", ".oK", ".pK"), or under the writer's name that a
// removal moves a file to first (".RECORD.nK.vornic-PID-INO", of a process
// that no longer runs). Their inode numbers tell nothing now, so a file
// there is told by what the record says of the file the commit put under
// that name: a plain file of the record's owner that bears the stamp
// (modification time and size) the record gives the target's new file,
// the old one it exchanged, or the copy of the old text of a target
// written in place, goes; so does an empty file under ".pK" (a copy made
// under its name at once, a kill before its first byte). Any other file
// there (another program's text, or a copy a record of the version before
// gives no stamp for) is moved where the user sees it, under a kept name
// of its target's, and named. Then the record goes. Returns the messages.
std::vector<std::string> endByStamps(int folder, const std::string& record, int recordFd, const Parsed& parsed,
                                     uid_t owner) {
    std::vector<std::string> reports;
    bool left = false;
    for (const auto& [given, file] : parsed.files) {
        if (parsed.committing) continue;
        Descriptor fd(::openat(folder, given.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == owner &&
            file.stamp.known() && FileStamp::Of(fd.get()) == file.stamp &&
            RemoveIfSame(folder, given, FileIdentity::Of(fd.get())) != 0) {
            left = true;
        }
    }
    // Which temporary name (and so which target) each number K stands for,
    // by the names the record moved each one aside to.
    std::unordered_map<std::string, std::string> givenOf;
    for (const auto& [given, names] : parsed.asides) {
        const std::string& aside = names.first;
        if (aside.size() > record.size() + 2 && aside.compare(0, record.size() + 2, record + ".n") == 0) {
            givenOf[aside.substr(record.size() + 2)] = given;
        }
    }
    const auto ownName = [&record](std::string_view name) -> std::optional<std::pair<char, std::string>> {
        if (name.size() <= record.size() + 2 || name.substr(0, record.size()) != record || name[record.size()] != '.' ||
            std::string_view("nxop").find(name[record.size() + 1]) == std::string_view::npos ||
            !numberOf(name.substr(record.size() + 2))) {
            return std::nullopt;
        }
        return std::pair{name[record.size() + 1], std::string(name.substr(record.size() + 2))};
    };
    // A name of the record's own, or the writer's for one of them being
    // removed: the record's own name it stands for.
    const auto standsFor = [&](std::string_view entry) -> std::optional<std::string> {
        if (ownName(entry)) return std::string(entry);
        const size_t tail = entry.rfind(".vornic-");
        if (entry.size() < 2 || entry[0] != '.' || tail == std::string_view::npos || tail < 1) return std::nullopt;
        const std::string_view base = entry.substr(1, tail - 1);
        const std::optional<uint64_t> pid = removedFrom(entry, base);
        if (!ownName(base) || !pid || !processGone(*pid)) return std::nullopt;
        return std::string(base);
    };
    for (const std::string& entry : entriesOf(folder, [&](std::string_view e) { return standsFor(e).has_value(); })) {
        const std::string own = *standsFor(entry);
        const auto [letter, k] = *ownName(own);
        Descriptor fd(::openat(folder, entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        // Held open from the look to the removal, the file keeps the
        // number the mount gives it now, which RemoveIfSame goes by.
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != owner) continue;
        const FileStamp stamp = FileStamp::Of(fd.get());
        const auto given = givenOf.find(k);
        bool ours = letter == 'p' && st.st_size == 0;
        if (!ours && given != givenOf.end() && (letter == 'n' || letter == 'x') && stamp.known()) {
            if (const auto file = parsed.files.find(given->second); file != parsed.files.end()) {
                ours = file->second.stamp == stamp;
            }
            for (const Parsed::Target& t : parsed.targets) {
                if (t.temp == given->second && t.how == Placement::Exchange && t.stamp == stamp) ours = true;
            }
        }
        if (!ours && given != givenOf.end() && (letter == 'o' || letter == 'p') && stamp.known()) {
            const auto copy = parsed.backupStamps.find(given->second);
            ours = copy != parsed.backupStamps.end() && copy->second == stamp;
        }
        if (ours) {
            if (RemoveIfSame(folder, entry, FileIdentity::Of(fd.get())) != 0) left = true;
            continue;
        }
        // (Without a target to name it after, it is kept after the record.)
        std::string shown = given == givenOf.end() ? record.substr(1) : given->second;
        if (shown.rfind("tmp-", 0) == 0) shown = shown.substr(4);
        fd.reset();
        const std::string kept = MoveToKeptName(folder, entry, folder, shown);
        if (kept.empty()) {
            left = true;
            continue;
        }
        reports.push_back("the transaction of the record " + record +
                          (parsed.committing ? " was done" : " was undone") +
                          "; a file under one of its names that it cannot tell for its own (this mount numbers its "
                          "files anew) is kept in " +
                          kept);
    }
    // A file that would not go (a call failed) stays named by the record,
    // for a later run.
    if (!left) {
        (void)RemoveIfSame(folder, record, FileIdentity::Of(recordFd));
        SyncFolder(folder);
    }
    return reports;
}

// Whether the mount numbered anew the files a record names, where its
// own number may have stayed (the kernel forgets only the files no
// program holds): a file under a name only the transaction gives (its
// temporary name, or one of the record's own) that bears the stamp the
// record gives a file of that target's, and none of the numbers it gives
// them. (The targets, which other programs write, are not asked: a save
// there of the same size within the time a stamp tells apart would look
// the same.) Wrongly taken so, a record is left and named, never acted
// on.
bool namesFilesNumberedAnew(int folder, const Parsed& parsed) {
    for (const auto& [given, file] : parsed.files) {
        std::vector<FileIdentity> ids = file.earlier;
        std::vector<FileStamp> stamps{file.stamp};
        ids.push_back(file.id);
        std::vector<std::string> names{given};
        if (const auto aside = parsed.asides.find(given); aside != parsed.asides.end()) {
            names.push_back(aside->second.first);
            names.push_back(aside->second.second);
        }
        for (const Parsed::Target& t : parsed.targets) {
            if (t.temp != given) continue;
            ids.push_back(t.old);
            if (t.how == Placement::Exchange) stamps.push_back(t.stamp);
        }
        if (const auto backup = parsed.backups.find(given); backup != parsed.backups.end()) {
            names.push_back(backup->second.first);
            ids.push_back(backup->second.second);
            if (const auto copy = parsed.backupStamps.find(given); copy != parsed.backupStamps.end()) {
                stamps.push_back(copy->second);
            }
        }
        for (const std::string& name : names) {
            if (name.empty()) continue;  // no spare name
            const FileIdentity id = FileIdentity::At(folder, name);
            const FileStamp stamp = FileStamp::At(folder, name);
            if (id.exists() && std::find(ids.begin(), ids.end(), id) == ids.end() && stamp.known() &&
                std::find(stamps.begin(), stamps.end(), stamp) != stamps.end()) {
                return true;
            }
        }
    }
    return false;
}

// The targets of a transaction begun and not ended, which a later run
// ends: they are not another transaction's to commit over meanwhile.
void holdTargets(const Parsed& parsed, std::vector<std::string>& held) {
    for (const std::string& temp : parsed.order) held.push_back(parsed.files.at(temp).target);
}

// A record (open at fd for appending, locked, read) whose identities no
// longer hold, on a mount that numbers its files anew (a remote shell's:
// each time it is mounted, and on the same mount once the kernel forgets a
// file). Where it says every target is in place, or that its commit never
// began, its transaction is ended (endByStamps). Where its commit began,
// the commit's own steps end it, which know each file by the stamp the
// record gives it where its number changed (settle), as the commit did:
// the record goes once every target holds one side whole. Where a target
// is written in place (its old text's copy is told by no stamp while the
// commit runs), the files it names can be told from a user's by nothing
// it gives, so it is not acted on, and the user is told why (what is
// known: not whether the folder was mounted again, or its files only
// forgotten), with its targets. The targets of a transaction acted on and
// left go to held.
std::vector<std::string> numberedAnew(int folder, const std::string& name, int fd, const Parsed& parsed, uid_t owner,
                                      const std::string& why, const FindEntry& confine, const FileCallFault& fault,
                                      std::vector<std::string>& held) {
    if (!parsed.committing || parsed.done) return endByStamps(folder, name, fd, parsed, owner);
    if (std::none_of(parsed.targets.begin(), parsed.targets.end(),
                     [](const Parsed::Target& t) { return t.how == Placement::InPlace; })) {
        bool acted = false;
        std::vector<FileIdentity> keep;
        auto [report, settled] = settle(folder, name, fd, parsed, confine, fault, acted, keep);
        if (acted && !settled) holdTargets(parsed, held);
        if (settled) {
            (void)RemoveIfSame(folder, name, FileIdentity::Of(fd));
            SyncFolder(folder);
        }
        if (report.empty()) return {};
        return {std::move(report)};
    }
    std::string targets;
    for (const std::string& temp : parsed.order) {
        targets += (targets.empty() ? "" : ", ") + parsed.files.at(temp).target;
    }
    return {"the record " + name + " of an interrupted transaction " + why +
            ": what it names cannot be told by who it is, so it is left as it is" +
            (targets.empty() ? std::string() : ", with its targets " + targets)};
}

// A record that no longer bears its mark, where the mount numbers its
// files anew: one of the user's whose run has ended is ended or left
// (numberedAnew); another user's is named, as one that bears its mark is.
// Nothing where the mount keeps its numbers, or for a file that holds no
// record (a file that only looks like one).
template <class Trusted>
std::vector<std::string> unmarked(int folder, const std::string& name, int fd, const struct stat& st,
                                  const Trusted& trusted, const FindEntry& confine, const FileCallFault& fault,
                                  std::vector<std::string>& held) {
    if (LinksKeepIdentity(folder)) return {};
    if (!trusted(st, fd)) {
        if (!readRecord(fd)) return {};
        return {untrusted(name, st)};
    }
    // Appended to through a descriptor of its own, the very file looked at
    // (held open at fd, it keeps its number meanwhile).
    Descriptor record(
        ::openat(folder, name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!record.valid() || FileIdentity::Of(record.get()) != FileIdentity::Of(fd) ||
        ::flock(record.get(), LOCK_EX | LOCK_NB) != 0) {
        return {};
    }
    struct stat again {};
    // Removed meanwhile: another run ended it.
    if (::fstat(record.get(), &again) != 0 || again.st_nlink == 0) return {};
    const std::optional<std::string> text = readRecord(record.get());
    if (!text) return {};
    const Parsed parsed = parse(*text, name);
    if (parsed.refused) return {refusedRecord(name, *parsed.refused)};
    if (parsed.ended) {
        std::vector<std::string> reports = keptTexts(folder, name, parsed, {});
        (void)endRecord(folder, name, record, fault, nullptr);
        return reports;
    }
    removeWritersFiles(folder, parsed, st.st_uid);
    std::vector<std::string> reports =
        numberedAnew(folder, name, record.get(), parsed, st.st_uid,
                     "no longer bears its mark, as this mount numbers its files anew", confine, fault, held);
    for (std::string& note : keptTexts(folder, name, parsed, {})) reports.push_back(std::move(note));
    return reports;
}

// Removes what a kill just after a record was made left under its
// provisional name ("PREFIX PID-sN", where the file system makes no file
// without a name): a plain file of the run's own (OwnFiles: on a mount that
// shows every file under one owner, of that owner), of a process that no
// longer runs, its lock free, holding nothing but a record's first line or
// a part of it. A file of the user's that holds anything else stays.
void removeProvisionalRecords(int folder, const OwnFiles& trusted) {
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
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !trusted(st, fd.get()) ||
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

std::vector<RecoveryReport> RecoverTransactions(int folder, const FindEntry& confine, const FileCallFault& fault,
                                                const std::string& saidLeft, std::vector<HeldRecord>* held) {
    std::vector<std::string> reports;
    // Each record looked at, with its first report and who it was (once
    // the loop has passed it, it is known whether it is gone), and the
    // targets of one the recovery acted on but could not end.
    struct Looked {
        std::string name;
        size_t first;
        FileIdentity was;
        std::vector<std::string> targets;
        bool held = false;  // ended, and held until the run's page is out
    };
    std::vector<Looked> looked;
    // A record that shows another owner is trusted where no other user
    // could have written it (OwnFiles: the mount shows the files this run
    // makes under that same owner, the folder's). Who else may write the
    // folder or a record is told by the rule that lets a transaction
    // begin: the owner's private group holds no other user.
    const OwnFiles trusted(folder, provisionalRecordName,
                           [](int fd, const struct stat& st) { return OthersMayWriteTo(fd, st); });
    removeProvisionalRecords(folder, trusted);
    for (const std::string& name :
         entriesOf(folder, [](std::string_view name) { return recordMark(name).has_value(); })) {
        looked.push_back({name, reports.size(), FileIdentity::At(folder, name), {}});
        Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        // Only a record of ours, by its mark: a file whose name only looks
        // like one stays as it is.
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_ino != *recordMark(name)) {
            for (std::string& report :
                 unmarked(folder, name, fd.get(), st, trusted, confine, fault, looked.back().targets)) {
                reports.push_back(std::move(report));
            }
            continue;
        }
        // Only the run's own: a record of another user's (or one that
        // others may write) could name any file of this user's.
        if (!trusted(st, fd.get())) {
            reports.push_back(untrusted(name, st));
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
        const Parsed parsed = parse(*text, name);
        if (parsed.refused) {
            reports.push_back(refusedRecord(name, *parsed.refused));
            continue;
        }
        if (parsed.ended) {
            for (std::string& report : keptTexts(folder, name, parsed, saidLeft)) reports.push_back(std::move(report));
            looked.back().held = endRecord(folder, name, fd, fault, held);
            continue;
        }
        removeWritersFiles(folder, parsed, st.st_uid);
        // Its own number kept, the files it names may still have been
        // numbered anew: no step goes by identities that no longer hold.
        if (!LinksKeepIdentity(folder) && namesFilesNumberedAnew(folder, parsed)) {
            for (std::string& report : numberedAnew(folder, name, fd.get(), parsed, st.st_uid,
                                                    "names files that this mount has numbered anew since", confine,
                                                    fault, looked.back().targets)) {
                reports.push_back(std::move(report));
            }
            for (std::string& note : keptTexts(folder, name, parsed, saidLeft)) reports.push_back(std::move(note));
            continue;
        }
        bool acted = false;
        std::vector<FileIdentity> old;
        auto [report, settled] = settle(folder, name, fd.get(), parsed, confine, fault, acted, old, name == saidLeft);
        if (!report.empty()) reports.push_back(std::move(report));
        for (std::string& note : keptTexts(folder, name, parsed, saidLeft)) reports.push_back(std::move(note));
        if (acted && !settled) holdTargets(parsed, looked.back().targets);
        if (!settled) continue;
        if (acted) {
            // (Each with what the record says of it, for a mount that
            // numbers its files anew.)
            std::vector<OwnFile> named;
            const auto shownOf = [&](const std::string& temp) { return parsed.files.at(temp).target; };
            const auto digestsOf = [&](const std::string& temp) {
                const auto d = parsed.digests.find(temp);
                return d == parsed.digests.end() ? std::pair<std::optional<uint64_t>, std::optional<uint64_t>>{}
                                                 : d->second;
            };
            for (const Parsed::Target& t : parsed.targets) {
                named.push_back({t.old, t.stamp, digestsOf(t.temp).first, {}, shownOf(t.temp)});
            }
            for (const auto& [temp, file] : parsed.files) {
                named.push_back({file.id, file.stamp, digestsOf(temp).second, {}, file.target});
                for (const FileIdentity& id : file.earlier) named.push_back({id, {}, {}, {}, file.target});
            }
            const auto backupStampOf = [&](const std::string& temp) {
                const auto stamp = parsed.backupStamps.find(temp);
                return stamp == parsed.backupStamps.end() ? FileStamp{} : stamp->second;
            };
            for (const auto& [temp, backup] : parsed.backups) {
                named.push_back({backup.second, backupStampOf(temp), {}, {}, shownOf(temp)});
            }
            for (const auto& [temp, id] : parsed.copies) {
                // A copy cut short (before the record gives its stamp, and
                // its commit's mark) holds the beginning of its target's
                // text, which the target, not yet written, still holds
                // whole: such a copy loses nothing with its removal.
                const std::optional<FolderEntry> entry = confine(shownOf(temp));
                std::function<bool(int)> tells;
                if (entry && entry->error == 0) {
                    tells = [at = *entry](int fd) {
                        Descriptor whole(::openat(at.dir(), at.name.c_str(),
                                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
                        if (!whole.valid()) return false;
                        try {
                            const std::string text = ContentOf(whole.get());
                            const std::string copy = ContentOf(fd);
                            return copy.size() <= text.size() && text.compare(0, copy.size(), copy) == 0;
                        } catch (const std::exception&) {
                            return false;
                        }
                    };
                }
                named.push_back({id, backupStampOf(temp), {}, std::move(tells), shownOf(temp)});
            }
            // Kept: the targets' old files (a target that could not be put
            // back leaves its old text where the user finds it), and the
            // texts of targets another program changed.
            for (const Parsed::Target& t : parsed.targets) old.push_back(t.old);
            removeOwnNames(folder, name, named, old, st.st_uid, reports);
        }
        looked.back().held = endRecord(folder, name, fd, fault, held);
    }
    std::vector<RecoveryReport> told;
    for (size_t i = 0; i < looked.size(); ++i) {
        const size_t end = i + 1 < looked.size() ? looked[i + 1].first : reports.size();
        const bool ended =
            looked[i].held || (looked[i].was.exists() && FileIdentity::At(folder, looked[i].name) != looked[i].was);
        for (size_t r = looked[i].first; r < end; ++r) {
            told.push_back({looked[i].name, std::move(reports[r]), ended, looked[i].targets});
        }
    }
    return told;
}

}  // namespace vornic
