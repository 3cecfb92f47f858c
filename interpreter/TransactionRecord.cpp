// The transaction record on the disk: one line "vornic transaction", then a
// line "file<TAB>temp<TAB>target" per temporary file and, once the commit
// begins, a line "commit". Every line is appended and fsynced at once, so a
// crash leaves at most a torn last line, which is ignored. Names never hold
// a tab or a line end (ValidFileName refuses control characters).
#include "TransactionRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "base/AtomicFile.h"

namespace vornic {

namespace {

constexpr std::string_view kHeader = "vornic transaction\n";
constexpr std::string_view kCommit = "commit";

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

// Whether name is a record's name: the prefix, then "PID-N" in digits.
bool isRecordName(std::string_view name) {
    if (name.substr(0, TransactionRecord::kPrefix.size()) != TransactionRecord::kPrefix) return false;
    const std::string_view rest = name.substr(TransactionRecord::kPrefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return false;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return false;
    }
    return true;
}

struct Entry {
    std::string temp;
    std::string target;
};

struct Parsed {
    bool valid = false;  // the header is there
    bool committing = false;
    std::vector<Entry> entries;
};

// The complete lines of a record; a torn last line does not count.
Parsed parse(const std::string& text) {
    Parsed p;
    if (text.compare(0, kHeader.size(), kHeader) != 0) return p;
    p.valid = true;
    size_t start = kHeader.size();
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line == kCommit) {
            p.committing = true;
        } else if (line.substr(0, 5) == "file\t") {
            const std::string_view names = line.substr(5);
            const size_t tab = names.find('\t');
            if (tab == std::string_view::npos) continue;
            p.entries.push_back({std::string(names.substr(0, tab)), std::string(names.substr(tab + 1))});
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

}  // namespace

bool TransactionRecord::Open(const std::string& folder) {
    if (fd_ >= 0) return true;
    Descriptor held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return held.valid() && Open(held.get());
}

bool TransactionRecord::Open(int folder) {
    static std::atomic<uint64_t> serial{0};
    if (fd_ >= 0) return true;
    folder_.adopt(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!folder_.valid()) return false;
    // Another run may remove a record in the moment between its creation
    // and its lock (taking it for a dead transaction's): then a new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        name_ = std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
        const int fd = ::openat(folder_.get(), name_.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) break;
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        if (!writeAll(fd, kHeader) || ::fsync(fd) != 0) {
            ::close(fd);
            ::unlinkat(folder_.get(), name_.c_str(), 0);
            break;
        }
        fd_ = fd;
        SyncFolder(folder_.get());
        return true;
    }
    folder_.reset();
    return false;
}

void TransactionRecord::append(const std::string& line) {
    if (fd_ < 0) return;
    // A record that cannot be written no longer protects the transaction,
    // but the transaction itself goes on as it would without one.
    if (!writeAll(fd_, line)) return;
    ::fsync(fd_);
}

void TransactionRecord::Add(std::string_view temp, std::string_view target) {
    if (fd_ < 0) return;
    std::string line = "file\t";
    line.append(temp).append("\t").append(target).append("\n");
    if (!added_.insert(line).second) return;
    append(line);
}

void TransactionRecord::MarkCommitting() { append(std::string(kCommit) + "\n"); }

void TransactionRecord::Discard() noexcept {
    if (fd_ < 0) return;
    // Removed before the lock goes, so no other run finds it unlocked.
    ::unlinkat(folder_.get(), name_.c_str(), 0);
    SyncFolder(folder_.get());
    Leave();
}

void TransactionRecord::Leave() noexcept {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    folder_.reset();
    added_.clear();
}

std::vector<std::string> RecoverTransactions(int folder, const FindEntry& confine, const FindEntry& temporary) {
    std::vector<std::string> reports;
    std::vector<std::string> records;
    if (const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); listed >= 0) {
        if (DIR* dir = ::fdopendir(listed)) {
            while (const dirent* e = ::readdir(dir)) {
                if (isRecordName(e->d_name)) records.emplace_back(e->d_name);
            }
            ::closedir(dir);
        } else {
            ::close(listed);
        }
    }
    for (const std::string& name : records) {
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        // A held lock: its transaction still runs. A removed file: another
        // run recovered it meanwhile.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        const Parsed record = parse(readAll(fd));
        // Every name is checked before anything is done.
        std::vector<std::pair<FolderEntry, FolderEntry>> entries;
        std::string refused;
        for (const Entry& e : record.entries) {
            std::optional<FolderEntry> temp = temporary(e.temp);
            std::optional<FolderEntry> target = confine(e.target);
            if (e.temp != "tmp-" + e.target) {
                refused = e.temp;
            } else if (!target) {
                refused = e.target;
            } else if (!temp) {
                refused = e.temp;
            }
            if (!refused.empty()) break;
            entries.emplace_back(std::move(*temp), std::move(*target));
        }
        if (!refused.empty()) {
            reports.push_back("the record " + name + " of an interrupted transaction names " + refused +
                              ", a file it may not touch: not acted on");
        } else if (record.committing) {
            for (const auto& [temp, target] : entries) {
                struct stat st {};
                if (!temp.Stat(st)) continue;
                // As the commit would have: a file that cannot be replaced
                // (or whose folder is gone) keeps its old text, and the new
                // one stays in the temporary file.
                if (target.error != 0) continue;
                try {
                    ReplaceFileWith(target.dir(), target.name, temp.dir(), temp.name, AtPath::RefuseLink);
                } catch (const std::exception&) {
                }
            }
        } else {
            // Only the files a write made, never anything put in their place.
            for (const auto& [temp, target] : entries) temp.RemoveIfPlainFile();
        }
        SyncFolder(folder);
        ::unlinkat(folder, name.c_str(), 0);
        SyncFolder(folder);
        ::close(fd);
    }
    return reports;
}

}  // namespace vornic
