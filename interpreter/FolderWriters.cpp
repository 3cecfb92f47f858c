// Who may add names to a script's folder (FolderWriters.h): the folder's
// permission bits, its access list read from its extended attribute (the
// kernel's binary form, so no library is needed for it), and the user
// and group database for whether a group holds anyone but the owner.
#include "FolderWriters.h"

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "TransactionSteps_internal.h"
#include "base/AtomicFile.h"
#include "base/FileIdentity.h"

namespace vornic {

namespace {

// Runs a lookup of the name service into buffer, from first bytes and
// growing it while the answer does not fit, up to most.
template <class Call>
void lookUp(std::string& buffer, size_t first, size_t most, Call&& call) {
    buffer.assign(first, '\0');
    while (call() == ERANGE && buffer.size() < most) buffer.resize(buffer.size() * 4);
}

// The name service's answers, each call with a buffer of its own: the
// runs of several windows may ask at once.
class SystemAccounts final : public AccountBook {
public:
    std::optional<User> user(uid_t uid) const override {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::string buffer;
        lookUp(buffer, 1024, size_t{1} << 20,
               [&] { return ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found); });
        if (found == nullptr) return std::nullopt;
        return User{found->pw_name, found->pw_gid};
    }

    std::optional<std::vector<Group>> groupEntries(gid_t gid) const override {
        std::vector<Group> entries;
        const bool whole =
            walk<struct group>(::setgrent, ::getgrent_r, ::endgrent, size_t{1} << 24, [&](const struct group& g) {
                if (g.gr_gid != gid) return;
                Group entry{g.gr_name, {}};
                for (char** m = g.gr_mem; m != nullptr && *m != nullptr; ++m) entry.members.emplace_back(*m);
                entries.push_back(std::move(entry));
            });
        if (!whole) return std::nullopt;
        return entries;
    }

    std::optional<std::vector<uid_t>> usersOfGroup(gid_t gid) const override {
        std::vector<uid_t> users;
        const bool whole =
            walk<struct passwd>(::setpwent, ::getpwent_r, ::endpwent, size_t{1} << 20, [&](const struct passwd& u) {
                if (u.pw_gid == gid) users.push_back(u.pw_uid);
            });
        if (!whole) return std::nullopt;
        return users;
    }

private:
    // Gives each entry of a listing of the name service to take, from its
    // start: true where it reached the end, false where a call failed (an
    // entry larger than most bytes counts so), which leaves
    // whatever came after unknown. A walk shares one position in the C
    // library with every other of its kind, so one runs at a time.
    template <class Entry, class Next, class Take>
    static bool walk(void (*begin)(), Next next, void (*end)(), size_t most, Take&& take) {
        static std::mutex walking;
        const std::lock_guard<std::mutex> hold(walking);
        begin();
        Entry entry{};
        Entry* got = nullptr;
        std::string buffer(4096, '\0');
        bool whole = false;
        while (true) {
            const int err = next(&entry, buffer.data(), buffer.size(), &got);
            if (err == ERANGE && buffer.size() < most) {
                buffer.resize(buffer.size() * 4);
                continue;
            }
            if (err == ENOENT || (err == 0 && got == nullptr)) {
                whole = true;
                break;
            }
            if (err != 0) break;
            take(*got);
        }
        end();
        return whole;
    }
};

// The entries of an access list, as the kernel gives them in the
// attribute: a version word, then per entry a tag, the permission bits
// and the user or group id, little-endian.
constexpr uint32_t kAclVersion = 2;
constexpr uint16_t kAclUser = 0x02;
constexpr uint16_t kAclGroupObj = 0x04;
constexpr uint16_t kAclGroup = 0x08;
constexpr uint16_t kAclMask = 0x10;
constexpr uint16_t kAclOther = 0x20;
constexpr uint16_t kAclWrite = 0x02;

struct AclEntry {
    uint16_t tag = 0;
    uint16_t perm = 0;
    uint32_t id = 0;
};

uint32_t littleEndian(std::string_view bytes) {
    uint32_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The entries, or nothing where the bytes are no access list of this form.
std::optional<std::vector<AclEntry>> aclEntries(std::string_view bytes) {
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || littleEndian(bytes.substr(0, 4)) != kAclVersion) {
        return std::nullopt;
    }
    std::vector<AclEntry> entries;
    for (size_t at = 4; at < bytes.size(); at += 8) {
        entries.push_back({static_cast<uint16_t>(littleEndian(bytes.substr(at, 2))),
                           static_cast<uint16_t>(littleEndian(bytes.substr(at + 2, 2))),
                           littleEndian(bytes.substr(at + 4, 4))});
    }
    return entries;
}

// The folder's access list: nothing where it has none (or its file system
// keeps none); an empty text, which no access list is, where it cannot be
// read. Read through the process's view of the descriptor, which may be
// one that opens nothing (O_PATH).
std::optional<std::string> accessListOf(int folder) {
    const std::string path = "/proc/self/fd/" + std::to_string(folder);
    for (int tries = 0; tries < 3; ++tries) {
        const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP) return std::nullopt;
            return std::string();
        }
        std::string bytes(static_cast<size_t>(size), '\0');
        const ssize_t got = ::getxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<size_t>(got));
            return bytes;
        }
        if (errno != ERANGE) return std::string();  // else it grew meanwhile
    }
    return std::string();
}

}  // namespace

const AccountBook& AccountBook::System() {
    static const SystemAccounts accounts;
    return accounts;
}

bool IsPrivateGroup(gid_t gid, uid_t owner, const AccountBook& book) {
    const std::optional<AccountBook::User> user = book.user(owner);
    if (!user || user->group != gid) return false;
    // Every entry of the gid: a second one, of another name or with another
    // member, gives the group to others as well as the first does.
    const std::optional<std::vector<AccountBook::Group>> entries = book.groupEntries(gid);
    if (!entries || entries->empty()) return false;
    for (const AccountBook::Group& group : *entries) {
        if (group.name != user->name) return false;
        if (std::any_of(group.members.begin(), group.members.end(),
                        [&](const std::string& member) { return member != user->name; })) {
            return false;
        }
    }
    // The owner is among those whose primary group it is, so a listing
    // without the owner is not the whole of them.
    const std::optional<std::vector<uid_t>> users = book.usersOfGroup(gid);
    if (!users || std::find(users->begin(), users->end(), owner) == users->end()) return false;
    return std::all_of(users->begin(), users->end(), [owner](uid_t uid) { return uid == owner; });
}

bool OthersMayWrite(const struct stat& dir, const std::optional<std::string>& acl, const AccountBook& book) {
    if ((dir.st_mode & S_IWOTH) != 0) return true;
    // The group's bits are the mask where there is an access list: without
    // its write no entry but the owner's writes.
    if ((dir.st_mode & S_IWGRP) == 0) return false;
    if (!acl) return !IsPrivateGroup(dir.st_gid, dir.st_uid, book);
    const std::optional<std::vector<AclEntry>> entries = aclEntries(*acl);
    if (!entries) return true;
    uint16_t mask = 07;
    for (const AclEntry& e : *entries) {
        if (e.tag == kAclMask) mask = e.perm;
    }
    for (const AclEntry& e : *entries) {
        const bool writes = (e.perm & mask & kAclWrite) != 0;
        switch (e.tag) {
            case kAclUser:
                if (writes && e.id != dir.st_uid) return true;
                break;
            case kAclGroup:
                if (writes && !IsPrivateGroup(e.id, dir.st_uid, book)) return true;
                break;
            case kAclGroupObj:
                if (writes && !IsPrivateGroup(dir.st_gid, dir.st_uid, book)) return true;
                break;
            case kAclOther:
                if ((e.perm & kAclWrite) != 0) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

int StatusOfNewFile(int folder, struct stat& shown, const FileCallFault& fault) {
    if (fault) {
        if (const int err = fault("openat")) return err;
    }
    NewFile file;
    if (const int err = MakeNewFile(folder, transaction_steps::provisionalRecordName(), file, 0600)) return err;
    struct stat st {};
    int err = ::fstat(file.fd.get(), &st) == 0 ? 0 : errno;
    if (!file.name.empty()) {
        const int removed = RemoveIfSame(folder, file.name, FileIdentity::Of(file.fd.get()), fault);
        if (err == 0) err = removed;
    }
    if (err == 0) shown = st;
    return err;
}

int OwnerOfNewFile(int folder, uid_t& owner, const FileCallFault& fault) {
    struct stat st {};
    const int err = StatusOfNewFile(folder, st, fault);
    if (err == 0) owner = st.st_uid;
    return err;
}

bool OthersMayWriteTo(int fd, const struct stat& st, const AccountBook& book) {
    std::optional<std::string> acl;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == S_IWGRP) acl = accessListOf(fd);
    return OthersMayWrite(st, acl, book);
}

FolderCheck CheckFolderForTransactions(int folder, const FileCallFault& fault, const AccountBook& book) {
    struct stat dir {};
    if (::fstat(folder, &dir) != 0) return {errno, false, 0};
    if (OthersMayWriteTo(folder, dir, book)) return {0, true};
    if (dir.st_uid == ::geteuid()) return {0, false, dir.st_uid};
    // Another owner's folder takes no transaction of this user's, but for
    // a mount that shows this user's own files under that owner.
    uid_t owner = 0;
    if (const int err = OwnerOfNewFile(folder, owner, fault)) return {err, false, 0};
    return {0, owner != dir.st_uid, dir.st_uid};
}

}  // namespace vornic
