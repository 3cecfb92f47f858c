// The record on the disk: a first line "vornic transaction 2", then
//   file<TAB>TEMP<TAB>TARGET<TAB>ID     a temporary file written (the last of a TEMP counts)
//   aside<TAB>TEMP<TAB>NAME             TEMP is moved aside to NAME, a name of the record's
//   backup<TAB>TEMP<TAB>NAME<TAB>ID     the old text of TEMP's target, kept before it is written in place
//   target<TAB>TEMP<TAB>HOW<TAB>ID      a target as the commit's check found it (a zero ID: no file)
//   commit                              the commit has begun: a kill completes it
//   undo                                a step failed: the commit is being undone
//   done                                every target is in place: only old files are left to remove
// (ID: FileIdentity's text.) Every line is appended and fsynced at once, so
// a kill leaves at most a torn last line, which is ignored. Names never
// hold a tab or a line end (a script's file name holds no control
// character).
//
// Each step of the commit can be done again, and undone, by what the
// record says: a target is exchanged with its temporary file (an exchange
// is its own undo), given the free name (taken back the same way), or
// written in place (from the temporary file, or back from the kept old
// text). The temporary files are moved aside first, under names no other
// program swaps, so the file a step moves is the file written. Before a
// step the files are checked to be the ones the record names, and after it
// they are checked again; what is not is put back and the step fails. So a
// kill at any call leaves a state that the next run completes or undoes,
// every target alike, and a racer that swaps a name meanwhile loses
// nothing.
#include "TransactionRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

namespace vornic {

std::string ReasonOf(int err) {
    if (err == kChanged) return "changed by another program during the commit";
    return std::strerror(err);
}

namespace {

constexpr std::string_view kHeader = "vornic transaction 2\n";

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

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The inode number a record's name claims ("PREFIX PID-INO"), or nothing
// for a name that is none of a record.
std::optional<uint64_t> recordMark(std::string_view name) {
    if (name.substr(0, TransactionRecord::kPrefix.size()) != TransactionRecord::kPrefix) return std::nullopt;
    const std::string_view rest = name.substr(TransactionRecord::kPrefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) || !allDigits(rest.substr(dash + 1)) ||
        rest.size() - dash > 21) {
        return std::nullopt;
    }
    return std::stoull(std::string(rest.substr(dash + 1)));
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

// One target as the steps see it: from the commit's checks, or read back
// from a record.
struct Planned {
    std::string given;  // the temporary name the write gave it
    std::string temp;   // where the steps find it: a name of the record's, once moved aside
    FolderEntry target;
    Placement how = Placement::NewName;
    FileIdentity fresh;  // the temporary file written
    FileIdentity old;    // the target as checked
    std::string backup;  // in place: the old text kept under this name of the folder
    FileIdentity backupId;
};

// The file calls of a commit or a recovery in one folder, each behind the
// fault seam. A step returns 0, an errno, or kChanged.
class Steps {
public:
    // fault is held, not copied: the seam counts the calls of every step.
    Steps(int folder, const FileCallFault& fault) : folder_(folder), fault_(fault) {}

    template <class Act>
    int call(std::string_view name, Act&& act) {
        if (fault_) {
            if (const int err = fault_(name)) return err;
        }
        return act() == 0 ? 0 : errno;
    }

    // Moves the new text of p into its target's place; 0 where it is there already.
    int forward(const Planned& p) {
        if (p.target.error != 0) return p.target.error;
        const auto [dir, name, t, s] = look(p);
        switch (p.how) {
            case Placement::NewName: {
                if (t == p.fresh) return 0;
                if (t.exists() || s != p.fresh) return kChanged;
                if (const int err = rename(p.temp, dir, name, RENAME_NOREPLACE)) return err == EEXIST ? kChanged : err;
                if (FileIdentity::At(dir, name) != p.fresh) {
                    (void)renameBack(dir, name, p.temp, RENAME_NOREPLACE);
                    return kChanged;
                }
                return 0;
            }
            case Placement::Exchange: {
                if (t == p.fresh) return 0;
                if (t != p.old || s != p.fresh) return kChanged;
                if (const int err = rename(p.temp, dir, name, RENAME_EXCHANGE)) return err;
                if (FileIdentity::At(dir, name) != p.fresh || FileIdentity::At(folder_, p.temp) != p.old) {
                    (void)rename(p.temp, dir, name, RENAME_EXCHANGE);
                    return kChanged;
                }
                return 0;
            }
            case Placement::InPlace:
                return writeInPlace(p, folder_, p.temp, p.fresh);
        }
        return kChanged;
    }

    // Puts the old text of p back; 0 where it never left.
    int backward(const Planned& p) {
        if (p.target.error != 0) return p.target.error;
        const auto [dir, name, t, s] = look(p);
        switch (p.how) {
            case Placement::NewName: {
                if (s == p.fresh && t != p.fresh) return 0;
                if (t != p.fresh || s.exists()) return kChanged;
                if (const int err = renameBack(dir, name, p.temp, RENAME_NOREPLACE)) return err;
                return FileIdentity::At(folder_, p.temp) == p.fresh ? 0 : kChanged;
            }
            case Placement::Exchange: {
                // The new file still under its temporary name: never moved.
                if (s == p.fresh && t != p.fresh) return 0;
                if (t != p.fresh || s != p.old) return kChanged;
                if (const int err = rename(p.temp, dir, name, RENAME_EXCHANGE)) return err;
                return FileIdentity::At(dir, name) == p.old && FileIdentity::At(folder_, p.temp) == p.fresh ? 0
                                                                                                            : kChanged;
            }
            case Placement::InPlace:
                // The kept text is written back whether or not the new one
                // went in: the same text either way.
                return writeInPlace(p, folder_, p.backup, p.backupId);
        }
        return kChanged;
    }

    // Removes name of the folder where it is the file id.
    int removeIf(const std::string& name, FileIdentity id) { return RemoveIfSame(folder_, name, id, fault_); }

    // What is left once every target holds its new text: the old files
    // (under the temporary names, or kept for a target written in place).
    int removeOld(const Planned& p) {
        int err = 0;
        if (p.how == Placement::Exchange) err = removeIf(p.temp, p.old);
        if (p.how == Placement::InPlace) err = removeNew(p);
        if (err == 0) giveBack(p);
        if (const int e = removeIf(p.backup, p.backupId)) err = e;
        return err;
    }

    // What is left once every target holds its old text again.
    int removeNew(const Planned& p) {
        int err = removeIf(p.temp, p.fresh);
        if (p.given != p.temp) {
            if (const int e = removeIf(p.given, p.fresh)) err = e;
            giveBack(p);
        }
        if (const int e = removeIf(p.backup, p.backupId)) err = e;
        return err;
    }

    // A file of another program's that a swap during the commit left under
    // the record's own name for a temporary file goes where the user sees
    // it: under the temporary name, where that is free.
    void giveBack(const Planned& p) {
        if (p.given != p.temp && FileIdentity::At(folder_, p.temp).exists()) {
            (void)::renameat2(folder_, p.temp.c_str(), folder_, p.given.c_str(), RENAME_NOREPLACE);
        }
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
    // p's target (its folder and name) and who is there now, and who is
    // under p's temporary file's name.
    struct Seen {
        int dir;
        const std::string& name;
        FileIdentity target;
        FileIdentity temp;
    };
    Seen look(const Planned& p) const {
        return {p.target.dir(), p.target.name, FileIdentity::At(p.target.dir(), p.target.name),
                FileIdentity::At(folder_, p.temp)};
    }

    int rename(const std::string& temp, int dir, const std::string& name, unsigned flags) {
        return call("renameat2", [&] { return ::renameat2(folder_, temp.c_str(), dir, name.c_str(), flags); });
    }
    int renameBack(int dir, const std::string& name, const std::string& temp, unsigned flags) {
        return call("renameat2", [&] { return ::renameat2(dir, name.c_str(), folder_, temp.c_str(), flags); });
    }

    // Writes the text of from (the file fromId of folder) into p's target
    // in place, where the target is still the file the check saw.
    int writeInPlace(const Planned& p, int folder, const std::string& from, FileIdentity fromId) {
        Descriptor target(
            ::openat(p.target.dir(), p.target.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        Descriptor source(::openat(folder, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!target.valid() || FileIdentity::Of(target.get()) != p.old || !source.valid() ||
            FileIdentity::Of(source.get()) != fromId) {
            return kChanged;
        }
        try {
            WriteInPlace(target.get(), ContentOf(source.get()), fault_);
        } catch (const std::system_error& e) {
            return e.code().value();
        }
        return 0;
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
};

const FileCallFault kNoFault;

// Undoes plan[0..last], the last first; 0, or the first failure.
int undo(Steps& steps, const std::vector<Planned>& plan, size_t last) {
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
    static std::atomic<uint64_t> serial{0};
    if (fd_.valid()) return 0;
    folder_.adopt(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!folder_.valid()) return errno;
    const std::string pid = std::to_string(::getpid());
    NewFile file;
    int err =
        MakeNewFile(folder_.get(), std::string(kPrefix) + pid + "-s" + std::to_string(serial.fetch_add(1)), file, 0600);
    struct stat st {};
    // Locked and whole before it has a name: no other run can take it for
    // a dead transaction's, nor find it half written.
    if (err == 0 && (::flock(file.fd.get(), LOCK_EX) != 0 || !writeAll(file.fd.get(), kHeader) ||
                     ::fsync(file.fd.get()) != 0 || ::fstat(file.fd.get(), &st) != 0)) {
        err = errno;
    }
    if (err == 0) err = NameNewFile(folder_.get(), file, std::string(kPrefix) + pid + "-" + std::to_string(st.st_ino));
    if (err != 0) {
        if (!file.name.empty()) ::unlinkat(folder_.get(), file.name.c_str(), 0);
        folder_.reset();
        return err;
    }
    name_ = file.name;
    fd_ = std::move(file.fd);
    SyncFolder(folder_.get());
    return 0;
}

bool TransactionRecord::append(const std::string& lines, const FileCallFault& fault) {
    if (!fd_.valid()) return true;
    if (fault) {
        if (const int err = fault("write")) {
            errno = err;
            return false;
        }
    }
    if (!writeAll(fd_.get(), lines)) return false;
    if (fault) {
        if (const int err = fault("fsync")) {
            errno = err;
            return false;
        }
    }
    return ::fsync(fd_.get()) == 0;
}

void TransactionRecord::Wrote(std::string_view temp, std::string_view target, const FileIdentity& id) {
    std::string line = "file\t";
    line.append(temp).append("\t").append(target).append("\t").append(id.text()).append("\n");
    if (!append(line, {})) throw std::system_error(errno, std::generic_category());
    written_[std::string(temp)] = {std::string(target), id};
}

FileIdentity TransactionRecord::Written(std::string_view temp) const {
    const auto it = written_.find(std::string(temp));
    return it == written_.end() ? FileIdentity{} : it->second.second;
}

void TransactionRecord::RemoveTemporary(int folder, std::string_view temp) noexcept {
    const auto it = written_.find(std::string(temp));
    if (it == written_.end()) return;
    Steps steps(folder, kNoFault);
    (void)steps.removeIf(it->first, it->second.second);
    written_.erase(it);
}

void TransactionRecord::RemoveTemporaries(int folder) noexcept {
    Steps steps(folder, kNoFault);
    for (const auto& [temp, written] : written_) (void)steps.removeIf(temp, written.second);
    written_.clear();
}

std::optional<TransactionRecord::Failure> TransactionRecord::Commit(int folder, const std::vector<Move>& moves,
                                                                    const FileCallFault& fault) {
    constexpr size_t kNoMove = static_cast<size_t>(-1);
    Steps steps(folder, fault);
    std::vector<Planned> plan;
    plan.reserve(moves.size());
    for (const Move& m : moves) plan.push_back({m.temp, m.temp, m.target, m.how, Written(m.temp), m.old, {}, {}});
    // Nothing has changed yet: every file of the transaction goes.
    // A file that would not go stays named in the record, for the next run.
    const auto refuse = [&](size_t move, int err) {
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
        return Failure{move, err};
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
        if (!append("aside\t" + p.given + "\t" + aside + "\n", fault)) return refuse(i, errno);
        if (const int err = steps.call("renameat2", [&] {
                return ::renameat2(folder, p.given.c_str(), folder, aside.c_str(), RENAME_NOREPLACE);
            })) {
            return refuse(i, err == ENOENT ? kChanged : err);
        }
        if (FileIdentity::At(folder, aside) != p.fresh) {
            (void)::renameat2(folder, aside.c_str(), folder, p.given.c_str(), RENAME_NOREPLACE);
            return refuse(i, kChanged);
        }
        p.temp = aside;
    }

    // The old text of each target written in place, kept in the folder
    // until the commit has ended, so that the target can be put back.
    for (size_t i = 0; i < plan.size(); ++i) {
        Planned& p = plan[i];
        if (p.how != Placement::InPlace) continue;
        Descriptor old(
            ::openat(p.target.dir(), p.target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!old.valid() || FileIdentity::Of(old.get()) != p.old) return refuse(i, kChanged);
        NewFile kept;
        const std::string name = ownName('o', i);
        int err = MakeNewFile(folder, name, kept, 0600);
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
            if (!append("backup\t" + p.given + "\t" + name + "\t" + p.backupId.text() + "\n", fault)) err = errno;
        }
        if (err == 0)
            err = steps.call("linkat", [&] { return (errno = NameNewFile(folder, kept, name)) == 0 ? 0 : -1; });
        if (err != 0) {
            if (!kept.name.empty()) ::unlinkat(folder, kept.name.c_str(), 0);
            p.backup.clear();
            return refuse(i, err);
        }
    }

    std::string mark;
    for (const Planned& p : plan) {
        mark.append("target\t").append(p.given).append("\t").append(nameOf(p.how)).append("\t");
        mark.append(p.old.text()).append("\n");
    }
    if (!append(mark + "commit\n", fault)) return refuse(kNoMove, errno);
    committing_ = true;

    std::optional<Failure> failed;
    for (size_t i = 0; i < plan.size() && !failed; ++i) {
        if (const int err = steps.forward(plan[i])) failed = Failure{i, err};
    }
    if (!failed) {
        if (const int err = steps.sync(plan)) failed = Failure{kNoMove, err};
    }
    if (failed) {
        // Should the record not take the line, a kill now completes the
        // commit instead: every target alike all the same.
        (void)append("undo\n", fault);
        const int undone = undo(steps, plan, std::min(failed->move, plan.size() - 1));
        committing_ = false;
        if (undone != 0 && undone != kChanged) {
            // A call that failed may go at a later try: the next run in
            // the folder finishes the undoing.
            Leave();
            return failed;
        }
        // Undone, or what is left to undo is no longer where the commit
        // put it (another program moved it): nothing of the transaction's
        // is removed but the files still its own.
        return refuse(failed->move, failed->err);
    }
    (void)append("done\n", fault);
    committing_ = false;
    int left = 0;
    for (const Planned& p : plan) {
        if (const int err = steps.removeOld(p)) left = err;
    }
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
    // Removed before the lock goes, so no other run finds it unlocked.
    ::unlinkat(folder_.get(), name_.c_str(), 0);
    SyncFolder(folder_.get());
    Leave();
}

void TransactionRecord::Leave() noexcept {
    fd_.reset();
    folder_.reset();
    name_.clear();
    committing_ = false;
}

namespace {

// A record as read back.
struct Parsed {
    struct File {
        std::string target;
        FileIdentity id;
    };
    std::unordered_map<std::string, File> files;  // by temporary name, the last write
    std::vector<std::string> order;               // temporary names, first write first
    std::unordered_map<std::string, std::pair<std::string, FileIdentity>> backups;
    std::unordered_map<std::string, std::string> asides;
    std::vector<std::pair<std::string, std::pair<Placement, FileIdentity>>> targets;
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
        } else if (f.size() == 4 && f[0] == "file" && FileIdentity::Parse(f[3])) {
            const std::string temp(f[1]);
            if (!p.files.count(temp)) p.order.push_back(temp);
            p.files[temp] = {std::string(f[2]), *FileIdentity::Parse(f[3])};
        } else if (f.size() == 3 && f[0] == "aside") {
            p.asides[std::string(f[1])] = std::string(f[2]);
        } else if (f.size() == 4 && f[0] == "backup" && FileIdentity::Parse(f[3])) {
            p.backups[std::string(f[1])] = {std::string(f[2]), *FileIdentity::Parse(f[3])};
        } else if (f.size() == 4 && f[0] == "target" && placementOf(f[2]) && FileIdentity::Parse(f[3])) {
            p.targets.push_back({std::string(f[1]), {*placementOf(f[2]), *FileIdentity::Parse(f[3])}});
        }
    }
    return p;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Whether name is an entry of the folder itself that a run could have
// made: no "/", no control character, not "." or "..".
bool plainEntry(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; });
}

// Settles one record (open, locked, read): completes or undoes its
// transaction. Returns the report, if any, and whether the record may go.
std::pair<std::string, bool> settle(int folder, const std::string& record, int recordFd, const Parsed& parsed,
                                    const FindEntry& confine, const FileCallFault& fault) {
    // Every name is checked before anything is done.
    std::vector<Planned> plan;
    std::vector<Planned> others;  // temporary files not among the targets
    std::string refused;
    std::set<std::string> planned;
    for (const auto& [temp, how] : parsed.targets) {
        const auto file = parsed.files.find(temp);
        if (file == parsed.files.end()) {
            refused = temp;
            break;
        }
        planned.insert(temp);
    }
    for (const std::string& temp : parsed.order) {
        if (!refused.empty()) break;
        const Parsed::File& file = parsed.files.at(temp);
        if (temp != "tmp-" + file.target) {
            refused = temp;
            break;
        }
        std::optional<FolderEntry> target = confine(file.target);
        if (!target) {
            refused = file.target;
            break;
        }
        // A temporary name is a plain file of the folder itself; a link or
        // anything else there is no file a write made.
        struct stat st {};
        if (!plainEntry(temp) ||
            (::fstatat(folder, temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))) {
            refused = temp;
            break;
        }
        Planned p;
        p.given = p.temp = temp;
        p.target = std::move(*target);
        p.fresh = file.id;
        // The record's own names: moved aside, kept old text.
        const auto own = [&](const std::string& name) { return name.rfind(record + ".", 0) == 0 && plainEntry(name); };
        if (const auto aside = parsed.asides.find(temp); aside != parsed.asides.end()) {
            if (!own(aside->second)) {
                refused = aside->second;
                break;
            }
            p.temp = aside->second;
        }
        if (const auto kept = parsed.backups.find(temp); kept != parsed.backups.end()) {
            if (!own(kept->second.first)) {
                refused = kept->second.first;
                break;
            }
            p.backup = kept->second.first;
            p.backupId = kept->second.second;
        }
        (planned.count(temp) ? plan : others).push_back(std::move(p));
    }
    if (!refused.empty()) {
        return {"the record " + record + " of an interrupted transaction names " + refused +
                    ", a file it may not touch: not acted on",
                true};
    }
    // The targets in the commit's order, with what its check found.
    std::vector<Planned> ordered;
    for (const auto& [temp, how] : parsed.targets) {
        auto it = std::find_if(plan.begin(), plan.end(), [&](const Planned& p) { return p.given == temp; });
        if (it == plan.end()) continue;
        it->how = how.first;
        it->old = how.second;
        ordered.push_back(*it);
    }

    Steps steps(folder, fault);
    int left = 0;
    const auto removeAll = [&](bool completed) {
        for (const Planned& p : ordered) {
            if (const int err = completed ? steps.removeOld(p) : steps.removeNew(p)) left = err;
        }
        for (const Planned& p : others) {
            if (const int err = steps.removeNew(p)) left = err;
        }
    };
    if (!parsed.committing) {
        removeAll(false);
    } else if (parsed.done) {
        removeAll(true);
    } else {
        bool undoing = parsed.undoing;
        if (!undoing) {
            int err = 0;
            for (const Planned& p : ordered) {
                if ((err = steps.forward(p)) != 0) break;
            }
            if (err == 0) err = steps.sync(ordered);
            if (err != 0) {
                undoing = true;
                if (writeAll(recordFd, "undo\n")) (void)::fsync(recordFd);
            }
        }
        if (undoing && !ordered.empty()) {
            if (const int err = undo(steps, ordered, ordered.size() - 1)) {
                // A call that failed may go at a later try; files that
                // another program moved since are no longer the record's
                // to put back.
                const bool later = err != kChanged;
                std::string report = "the transaction of the record " + record +
                                     " could be neither completed nor undone (" + ReasonOf(err) + ")";
                if (later) return {report + ": left for a later run", false};
                removeAll(false);
                return {report, left == 0};
            }
        }
        if (!undoing && writeAll(recordFd, "done\n")) (void)::fsync(recordFd);
        removeAll(!undoing);
    }
    if (left == 0) left = steps.sync({});
    return {{}, left == 0};
}

}  // namespace

std::vector<std::string> RecoverTransactions(int folder, const FindEntry& confine, const FileCallFault& fault) {
    std::vector<std::string> reports;
    std::vector<std::string> records;
    if (const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); listed >= 0) {
        if (DIR* dir = ::fdopendir(listed)) {
            while (const dirent* e = ::readdir(dir)) {
                if (recordMark(e->d_name)) records.emplace_back(e->d_name);
            }
            ::closedir(dir);
        } else {
            ::close(listed);
        }
    }
    for (const std::string& name : records) {
        Descriptor fd(::openat(folder, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        struct stat st {};
        // Only a record of ours, by its mark: a file whose name only looks
        // like one stays as it is. A held lock: its transaction still runs.
        // A removed file: another run recovered it meanwhile.
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != *recordMark(name) ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) {
            continue;
        }
        const std::string text = readAll(fd.get());
        if (text.compare(0, kHeader.size(), kHeader) != 0) continue;
        const Parsed parsed = parse(text);
        (void)::lseek(fd.get(), 0, SEEK_END);
        auto [report, settled] = settle(folder, name, fd.get(), parsed, confine, fault);
        if (!report.empty()) reports.push_back(std::move(report));
        if (!settled) continue;
        ::unlinkat(folder, name.c_str(), 0);
        SyncFolder(folder);
    }
    return reports;
}

}  // namespace vornic
