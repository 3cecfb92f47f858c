// FileIdentity over statx, which gives the birth time where stat does not.
#include "FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>

namespace vornic {

namespace {

// Serves both Of and At: an empty name with AT_EMPTY_PATH asks about the descriptor itself. A
// failure gives the default identity, whose ino of 0 makes exists() false.
FileIdentity identityOf(int folder, const char* name, int flags) {
    struct statx sx {};
    // AT_FDCWD is negative too, yet a usable folder, so it alone passes the sign check.
    if ((folder < 0 && folder != AT_FDCWD) ||
        ::statx(folder, name, flags | AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0) {
        return {};
    }
    FileIdentity id;
    id.dev = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.ino = sx.stx_ino;
    id.type = sx.stx_mode & S_IFMT;
    // Without this bit born stays 0, and two identities then differ only by device, inode and
    // type.
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        id.born = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
    }
    return id;
}

// Reads one decimal field at the front of text. Unless it is the last, a ":" must follow and is
// cut off with it, so "12:34" gives 12 and leaves "34" for the next call; the last must reach the
// end of text. A number too large for T is refused.
template <class T>
bool parseNumber(std::string_view& text, T& value, bool last) {
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at == text.data()) return false;
    if (last) return at == end;
    if (at == end || *at != ':') return false;
    text.remove_prefix(static_cast<size_t>(at - text.data()) + 1);
    return true;
}

FileStamp stateOf(int folder, const char* name, int flags) {
    struct stat st {};
    if ((folder < 0 && folder != AT_FDCWD) || ::fstatat(folder, name, &st, flags) != 0) return {};
    return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_size)};
}

}  // namespace

FileStamp FileStamp::Of(int fd) { return stateOf(fd, "", AT_EMPTY_PATH); }

FileStamp FileStamp::At(int folder, const std::string& name) {
    if (name.empty()) return {};
    return stateOf(folder, name.c_str(), AT_SYMLINK_NOFOLLOW);
}

std::string FileStamp::text() const { return std::to_string(modified) + ":" + std::to_string(size); }

std::optional<FileStamp> FileStamp::Parse(std::string_view text) {
    FileStamp state;
    // A size of -1 is let through because an unknown stamp is written as "0:-1" and must read back
    // equal.
    if (!parseNumber(text, state.modified, false) || !parseNumber(text, state.size, true) || state.size < -1) {
        return std::nullopt;
    }
    return state;
}

FileIdentity FileIdentity::Of(int fd) { return identityOf(fd, "", AT_EMPTY_PATH); }

FileIdentity FileIdentity::At(int folder, const std::string& name) {
    if (name.empty()) return {};
    return identityOf(folder, name.c_str(), AT_SYMLINK_NOFOLLOW);
}

std::string FileIdentity::text() const {
    return std::to_string(dev) + ":" + std::to_string(ino) + ":" + std::to_string(type) + ":" + std::to_string(born);
}

std::optional<FileIdentity> FileIdentity::Parse(std::string_view text) {
    FileIdentity id;
    // The calls run in the order text() writes the fields, each starting where the one before
    // stopped. Only born is signed, so a minus sign is refused elsewhere.
    if (!parseNumber(text, id.dev, false) || !parseNumber(text, id.ino, false) || !parseNumber(text, id.type, false) ||
        !parseNumber(text, id.born, true)) {
        return std::nullopt;
    }
    return id;
}

}  // namespace vornic
