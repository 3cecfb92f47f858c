// The record of a transaction's files from its first write to the end of
// its commit (TransactionRecord.h): made locked and whole before it has a
// name, appended to line by line, and the commit that walks its steps
// (TransactionSteps_internal.h) all-or-nothing.
#include "TransactionRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "TransactionSteps_internal.h"

namespace vornic {

using namespace transaction_steps;

namespace {

// Copies the whole text of the file open at from into the file open at to,
// a piece at a time: a target of any size is kept without holding its text
// in memory. 0, or the errno.
int copyText(int from, int to) {
    off_t at = 0;
    while (true) {
        const ssize_t n = ::copy_file_range(from, &at, to, nullptr, size_t{1} << 30, 0);
        if (n == 0) return 0;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // Where the kernel copies nothing between these two files (another
        // file system, one in user space), by reads and writes.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
        break;
    }
    std::vector<char> piece(size_t{1} << 20);
    while (true) {
        const ssize_t n = ::pread(from, piece.data(), piece.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (!writeAll(to, std::string_view(piece.data(), static_cast<size_t>(n)))) return errno;
        at += n;
    }
}

}  // namespace

std::string ReasonOf(int err) {
    if (err == kChanged) return "changed by another program during the commit";
    if (err == kUntold) {
        return "this mount numbered its files anew, and its old and new texts bear one size and time, so that they "
               "cannot be told apart";
    }
    return std::strerror(err);
}

int TransactionRecord::Open(const std::string& folder, const FileCallFault& fault) {
    if (fd_.valid()) return 0;
    Descriptor held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid()) return errno;
    return Open(held.get(), fault);
}

int TransactionRecord::Open(int folder, const FileCallFault& fault) {
    if (fd_.valid()) return 0;
    folder_.adopt(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!folder_.valid()) return errno;
    const auto call = [&fault](std::string_view what, auto&& act) {
        if (fault) {
            if (const int err = fault(what)) return err;
        }
        return act() ? 0 : errno;
    };
    NewFile file;
    int err =
        call("openat", [&] { return (errno = MakeNewFile(folder_.get(), provisionalRecordName(), file, 0600)) == 0; });
    struct stat st {};
    // Locked and whole before it has a name: no other run can take it for
    // a dead transaction's, nor find it half written.
    if (err == 0) err = call("flock", [&] { return ::flock(file.fd.get(), LOCK_EX) == 0; });
    if (err == 0) err = call("write", [&] { return writeAll(file.fd.get(), kHeader); });
    if (err == 0) err = call("fsync", [&] { return ::fsync(file.fd.get()) == 0; });
    if (err == 0 && ::fstat(file.fd.get(), &st) != 0) err = errno;
    const bool namedAtOnce = !file.name.empty();
    // The transaction runs only under the record's own name, the one the
    // next run looks for: a file left under the provisional name is no
    // record to it (it removes one that holds no more than a first line).
    // Where that name cannot be had, however the rename fails, the
    // transaction is refused before anything is written.
    if (err == 0) {
        err = NameNewFile(folder_.get(), file,
                          std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(st.st_ino), fault);
    }
    if (err == 0 && namedAtOnce) {
        // Made under a provisional name and moved to the record's: a file
        // system in user space may take the name it was made under, and
        // the descriptor opened through it, for a file of its own, with
        // its own lock and its own cached size, so that what is written
        // through that descriptor would not be seen, nor its lock felt,
        // through the record's name. The record is held through its name
        // instead (no other run recovers meanwhile: the transaction holds
        // the folder).
        Descriptor named;
        err = call("openat", [&] {
            named.adopt(::openat(folder_.get(), file.name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
            return named.valid();
        });
        if (err == 0 && FileIdentity::Of(named.get()) != FileIdentity::Of(file.fd.get())) {
            err = EEXIST;  // the name leads to another file already
        }
        if (err == 0) {
            (void)::flock(file.fd.get(), LOCK_UN);
            err = call("flock", [&] { return ::flock(named.get(), LOCK_EX | LOCK_NB) == 0; });
            file.fd = std::move(named);
        }
    }
    if (err != 0) {
        if (!file.name.empty()) (void)RemoveIfSame(folder_.get(), file.name, FileIdentity::Of(file.fd.get()), fault);
        folder_.reset();
        return err;
    }
    name_ = file.name;
    fd_ = std::move(file.fd);
    size_ = kHeader.size();
    SyncFolder(folder_.get());
    return 0;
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

bool TransactionRecord::IsWritten(int folder, std::string_view temp, int fd) const {
    const auto it = written_.find(std::string(temp));
    if (it == written_.end() || !it->second.id.exists()) return false;
    const FileIdentity now = FileIdentity::Of(fd);
    if (now == it->second.id) return true;
    const FileIdentity& made = it->second.id;
    return now.exists() && now.dev == made.dev && now.type == made.type && it->second.stamp.known() &&
           FileStamp::Of(fd) == it->second.stamp && !LinksKeepIdentity(folder);
}

std::vector<std::string> TransactionRecord::FreeTemporaryName(int folder, const std::string& temp,
                                                              const FileCallFault& fault) {
    std::vector<std::string> kept;
    // A name taken again and again as it is freed is left to its program:
    // the write that needs it then fails, and nothing is lost.
    for (int attempt = 0; attempt < 4; ++attempt) {
        Descriptor there(::openat(folder, temp.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!there.valid()) {
            if (errno == ENOENT) return kept;
            throw std::system_error(errno, std::generic_category());
        }
        if (IsWritten(folder, temp, there.get())) {
            // (What is under the name by the time it goes, if it is not
            // that file, is put back and looked at again.)
            if (const int err = RemoveIfSame(folder, temp, FileIdentity::Of(there.get()))) {
                throw std::system_error(err, std::generic_category());
            }
            continue;
        }
        const std::string name =
            keepAside(folder, temp, FileIdentity::Of(there.get()), FileStamp::Of(there.get()), fault);
        if (name.empty()) continue;  // gone meanwhile
        kept.push_back(name);
    }
    return kept;
}

std::string TransactionRecord::keepAside(int folder, const std::string& temp, const FileIdentity& id,
                                         const FileStamp& stamp, const FileCallFault& fault) {
    // Bounded as MoveToKeptName is: a folder holding this many kept texts
    // of one name is no place to look further.
    for (unsigned n = 1; n <= 1000; ++n) {
        const std::string name = KeptName(temp, n);
        struct stat taken {};
        if (::fstatat(folder, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (errno != ENOENT) throw std::system_error(errno, std::generic_category());
        // Named before it moves: a kill before the line leaves no move, one
        // after it a line that names the file, looked for under that name.
        const std::string line = "kept\t" + temp + "\t" + name + "\t" + id.text() + "\t" + stamp.text() + "\n";
        if (fd_.valid() && size_ + line.size() > kMaxSize) throw std::system_error(EFBIG, std::generic_category());
        if (const int err = append(line, fault)) throw std::system_error(err, std::generic_category());
        namesKept_ = true;
        const int err = MoveToFreeName(folder, temp, folder, name, fault);
        if (err == 0) return name;
        if (err == ENOENT) return {};
        // (Taken in the moment since the look: the next one.)
        if (err != EEXIST) throw std::system_error(err, std::generic_category());
    }
    throw std::system_error(EEXIST, std::generic_category());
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

void TransactionRecord::CheckOld(Move& m) {
    if (!m.old.exists()) return;
    m.oldStamp = FileStamp::At(m.target.dir(), m.target.name);
    if (m.how == Placement::InPlace || !m.oldStamp.known() || LinksKeepIdentity(m.target.dir())) return;
    // (Read through the file looked at, no link followed, whole in the
    // stamp the check took: a write in the middle leaves it unknown.)
    Descriptor fd(
        ::openat(m.target.dir(), m.target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid() || FileIdentity::Of(fd.get()) != m.old || FileStamp::Of(fd.get()) != m.oldStamp) return;
    const std::optional<uint64_t> text = digestOf(fd.get());
    if (FileStamp::Of(fd.get()) == m.oldStamp) m.oldDigest = text;
}

std::optional<TransactionRecord::Failure> TransactionRecord::Commit(int folder, const std::vector<Move>& moves,
                                                                    const FileCallFault& fault) {
    constexpr size_t kNoMove = static_cast<size_t>(-1);
    Steps steps(folder, fault, [this, &fault](const std::string& line) { return append(line, fault); });
    // Where the mount numbers its files anew meanwhile, each step knows the
    // transaction's files by the stamps it gave or saw as well.
    steps.followStamps();
    steps.ownTemporaries();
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
        p.oldDigest = m.oldDigest;
        // (Numbers this run took itself.)
        p.freshSeen = p.oldSeen = true;
        plan.push_back(std::move(p));
    }
    // Nothing has changed yet: every file of the transaction goes.
    // A file that would not go stays named in the record, for the next run.
    // (What the removal keeps for the user is told with the rest.)
    const auto refuse = [&](size_t move, int err) {
        int left = 0;
        for (Planned& p : plan) {
            if (const int e = steps.removeNew(p)) left = e;
        }
        notes_ = std::move(steps.told);
        namesKept_ = namesKept_ || steps.keptForUser();
        RemoveTemporaries(folder);
        if (left != 0) {
            leaveTold();
        } else {
            Discard(fault);
        }
        return Failure{move, err, false, {}, {}};
    };

    // The record and every file it names stay for the next run; what the
    // steps kept for the user is told all the same (what said, where each
    // target stands, says already, once).
    const auto leave = [&](const std::string& said) {
        notes_ = steps.toldBeyond(said);
        leaveTold();
    };

    // Names of the record's own for what the commit keeps: each temporary
    // file moved aside (without a record, of the process's own).
    const auto ownName = [&](char what, size_t i) {
        return (name_.empty() ? ".vornic-transaction-" + std::to_string(::getpid()) + "-x" : name_) + "." + what +
               std::to_string(i);
    };
    // Each temporary file moved aside, under a name of the record's, where
    // no other program swaps it: the file each step moves is then the very
    // file the write made. Another program's file found under the record's
    // name instead is kept for the user, who is told where (moveChecked).
    const auto moveAside = [&](Planned& p, size_t i) {
        const std::string aside = ownName('n', i);
        const std::string spare = ownName('x', i);
        if (const int err = append("aside\t" + p.given + "\t" + aside + "\t" + spare + "\n", fault)) return err;
        // From now on the file may be under either name, or both (a move
        // by a link cut short): a rollback looks under both.
        const std::vector<Descriptor> held = steps.learn(p);
        p.temp = aside;
        p.spare = spare;
        return steps.moveAside(p, aside);
    };
    for (size_t i = 0; i < plan.size(); ++i) {
        int err = 0;
        // (Any exception is a step that failed, as in the copies below.)
        try {
            // Where the mount numbers its files anew, each target's texts
            // are known by their digests too, taken before a file moves.
            steps.takeDigests(plan[i]);
            err = moveAside(plan[i], i);
        } catch (const std::exception& e) {
            err = errnoOf(e);
        }
        if (err != 0) return refuse(i, err);
    }

    // The old text of each target written in place, kept in the folder
    // until the commit has ended, so that the target can be put back.
    for (size_t i = 0; i < plan.size(); ++i) {
        Planned& p = plan[i];
        if (p.how != Placement::InPlace) continue;
        const std::vector<Descriptor> held = steps.learn(p);
        Descriptor old(
            ::openat(p.target.dir(), p.target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!old.valid() || FileIdentity::Of(old.get()) != p.old ||
            (p.oldStamp.known() && FileStamp::Of(old.get()) != p.oldStamp)) {
            return refuse(i, kChanged);
        }
        NewFile kept;
        const std::string name = ownName('o', i);
        // Where a file is named at once, it is named ".pK" until it is
        // whole and recorded, and the record names who it is before a
        // byte is copied: the next run removes what a kill left there by
        // that (or, a kill before the line, an empty file), never a file
        // of the user's that only has the name.
        int err = MakeNewFile(folder, ownName('p', i), kept, 0600);
        // Any exception here (memory running out among them) is a step
        // that failed: the files moved aside go back with the rest, as for
        // a failed call, rather than outlive a record that is discarded.
        try {
            if (err == 0 && !kept.name.empty()) {
                err =
                    append("copy\t" + p.given + "\t" + kept.name + "\t" + FileIdentity::Of(kept.fd.get()).text() + "\n",
                           fault);
            }
            if (err == 0) err = copyText(old.get(), kept.fd.get());
            if (err == 0) err = steps.call("fsync", [&] { return ::fsync(kept.fd.get()); });
            if (err == 0) {
                p.backupId = FileIdentity::Of(kept.fd.get());
                p.backupStamp = FileStamp::Of(kept.fd.get());
                p.backup = name;
                // (Its stamp on a line of its own, which a reader of the
                // version before passes over.)
                err = append("backup\t" + p.given + "\t" + name + "\t" + p.backupId.text() + "\n" + "backupstamp\t" +
                                 p.given + "\t" + p.backupStamp.text() + "\n",
                             fault);
            }
            if (err == 0)
                err = steps.call("linkat", [&] { return (errno = NameNewFile(folder, kept, name)) == 0 ? 0 : -1; });
        } catch (const std::exception& e) {
            err = errnoOf(e);
        }
        // (A file made at once keeps its first name where the other is
        // taken: by another program's file, which stays. Where the rename
        // failed otherwise, its reason is the one given.)
        if ((err == 0 || err == EEXIST) && kept.name != name && !kept.name.empty()) err = kChanged;
        if (err != 0) {
            if (!kept.name.empty()) (void)RemoveIfSame(folder, kept.name, FileIdentity::Of(kept.fd.get()));
            // Another program's file under either name of the copy's goes
            // to a kept name, named.
            for (const std::string& at : {kept.name, name}) {
                if (!at.empty() && FileIdentity::At(folder, at) != FileIdentity::Of(kept.fd.get())) {
                    steps.keepFoundAt(p, at);
                }
            }
            p.backup.clear();
            return refuse(i, err);
        }
    }

    std::string mark;
    for (const Planned& p : plan) {
        mark.append("target\t").append(p.given).append("\t").append(nameOf(p.how)).append("\t");
        mark.append(p.old.text()).append("\t").append(p.oldStamp.text()).append("\n");
        if (p.freshDigest || p.oldDigest) {
            mark.append("digest\t").append(p.given).append("\t");
            mark.append(p.oldDigest ? digestText(*p.oldDigest) : "-").append("\t");
            mark.append(p.freshDigest ? digestText(*p.freshDigest) : "-").append("\n");
        }
    }
    int marked = 0;
    try {
        marked = append(mark + "commit\n", fault);
    } catch (const std::exception& e) {
        marked = errnoOf(e);
    }
    if (const int err = marked) {
        // The mark may be on the disk all the same (written, not synced):
        // the record must say the commit is undone before anything goes;
        // should it not take that either, everything stays for the next
        // run, which ends the transaction by what the record says.
        if (append("undo\n", fault) != 0) {
            leave({});
            return Failure{kNoMove, err, true, {}, {}};
        }
        return refuse(kNoMove, err);
    }
    committing_ = true;

    std::optional<Failure> failed;
    for (size_t i = 0; i < plan.size() && !failed; ++i) {
        if (const int err = steps.forward(plan[i])) failed = Failure{i, err, false, {}, {}};
    }
    if (!failed) {
        if (const int err = steps.sync(plan)) failed = Failure{kNoMove, err, false, {}, {}};
    }
    if (failed) {
        // The record still says the commit goes on while it cannot say
        // otherwise: nothing is undone that a kill would then complete.
        // The next run in the folder ends it, every target alike.
        const auto leftForNextRun = [&] {
            failed->leftForNextRun = true;
            failed->record = name_;
            for (Planned& p : plan) {
                const std::vector<Descriptor> held = steps.learn(p);
                failed->state += (failed->state.empty() ? "" : "; ") + steps.describe(p);
            }
            leave(failed->state);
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
        leave({});
        return std::nullopt;
    }
    committing_ = false;
    int left = 0;
    for (Planned& p : plan) {
        if (const int err = steps.removeOld(p)) left = err;
    }
    notes_ = std::move(steps.told);
    namesKept_ = namesKept_ || steps.keptForUser();
    RemoveTemporaries(folder);  // written over by a later write of another name
    if (left == 0) left = steps.sync({});
    // An old file that would not go is removed by the next run.
    if (left != 0) {
        leaveTold();
    } else {
        Discard(fault);
    }
    return std::nullopt;
}

namespace {

// Removes the record open at fd under name of folder before its lock goes,
// so no other run finds it unlocked; and only the record itself, whatever
// another program put under its name.
void removeRecord(int folder, const std::string& name, int fd) noexcept {
    (void)RemoveIfSame(folder, name, FileIdentity::Of(fd));
    SyncFolder(folder);
}

}  // namespace

void TransactionRecord::Discard(const FileCallFault& fault) noexcept {
    if (!fd_.valid()) return;
    // What the transaction kept is named by the run's page, or else by the
    // next run, which needs the record: it outlives the transaction, still
    // locked, until that page is out. Where the mark cannot be written,
    // it is held all the same: should the run end before its page, the
    // next run ends the transaction once more, where nothing is left to do
    // but name those texts.
    if (namesKept_) {
        try {
            (void)append("ended\n", fault);
        } catch (const std::exception&) {
            // (A seam's exception is a mark that could not be written.)
        }
        HoldEnded(folder_.get(), std::move(name_), std::move(fd_));
    } else {
        removeRecord(folder_.get(), name_, fd_.get());
    }
    Leave();
}

void TransactionRecord::Leave() noexcept {
    fd_.reset();
    folder_.reset();
    name_.clear();
    size_ = 0;
    committing_ = false;
    namesKept_ = false;
}

void TransactionRecord::HoldEnded(int folder, std::string name, Descriptor fd) noexcept {
    try {
        Descriptor own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        if (own.valid()) {
            ended_.reserve(ended_.size() + 1);
            ended_.push_back({std::move(own), std::move(name), std::move(fd)});
            return;
        }
    } catch (const std::bad_alloc&) {
    }
    // (Neither a descriptor nor memory to hold it: it goes now.)
    removeRecord(folder, name, fd.get());
}

void TransactionRecord::leaveTold() noexcept {
    // Known by who it is, not held open: the next run may end it meanwhile,
    // and a file system in user space keeps a removed file that a program
    // holds open under a hidden name of its own.
    if (fd_.valid()) {
        try {
            told_.reserve(told_.size() + 1);
            told_.push_back({std::move(folder_), std::move(name_), FileIdentity::Of(fd_.get())});
        } catch (const std::bad_alloc&) {
            // (Not marked: the next run names those texts once more.)
        }
    }
    Leave();
}

void TransactionRecord::ResultShown() noexcept {
    for (Ended& e : ended_) removeRecord(e.folder.get(), e.name, e.fd.get());
    ended_.clear();
    // (A record another run has ended meanwhile, or whose name another
    // program took, takes no line.)
    for (const Told& t : told_) {
        Descriptor record(::openat(t.folder.get(), t.name.c_str(),
                                   O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (record.valid() && FileIdentity::Of(record.get()) == t.id) (void)appendTo(record.get(), "said\n", {});
    }
    told_.clear();
}

}  // namespace vornic
