// Who besides the user a run runs as may add names to a script's folder:
// what a transaction asks before it makes anything there. Group write
// counts only where the group may hold another user, so the owner's own
// private group does not; an access list that lets another user or group
// write does.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileMoves.h"

namespace vornic {

// What the check reads of the user and group database, behind a seam so
// that a test can give it users and groups this machine does not have.
// The listings are whole or nothing: a listing that fails part way is
// nothing, as what it did not reach could hold anyone.
class AccountBook {
public:
    struct User {
        std::string name;
        gid_t group = 0;  // the primary group
    };
    struct Group {
        std::string name;
        std::vector<std::string> members;  // the supplementary ones
    };
    virtual ~AccountBook() = default;
    virtual std::optional<User> user(uid_t uid) const = 0;
    // Every entry the group listing gives for gid (a database may give one
    // gid several lines, each with members of its own), or nothing where
    // the listing failed.
    virtual std::optional<std::vector<Group>> groupEntries(gid_t gid) const = 0;
    // The user ids the user listing gives with gid as their primary group,
    // or nothing where the listing failed.
    virtual std::optional<std::vector<uid_t>> usersOfGroup(gid_t gid) const = 0;

    // The system's, through the name service. Safe to call from any thread.
    static const AccountBook& System();
};

// Whether gid is known to be owner's private group, which holds no other
// user: the owner's primary group, every entry of it named as the owner
// with no member but the owner, and no other user's primary group. Not
// where the database cannot tell: a listing that fails, or one that does
// not show the owner or the group (a directory service may list no one,
// without an error, while its users log in).
bool IsPrivateGroup(gid_t gid, uid_t owner, const AccountBook& book);

// Whether a user other than the owner may add names to the folder (or
// write the file) whose status is dir, by its permission bits and its access list acl (the
// bytes of system.posix_acl_access; nothing where it has none): everyone's
// write; or a write the mask lets through of its group, or of a named
// group, that may hold another user; or of a named user other than the
// owner. An access list that cannot be read counts as letting others in.
bool OthersMayWrite(const struct stat& dir, const std::optional<std::string>& acl, const AccountBook& book);

// OthersMayWrite of the folder or file open at fd, whose status is st: its
// access list read only where the group's write asks for it (without that
// write the mask lets no named entry write).
bool OthersMayWriteTo(int fd, const struct stat& st, const AccountBook& book = AccountBook::System());

// What a folder is for a transaction, learnt before anything is made
// there that a kill could leave.
struct FolderCheck {
    // The errno of a call that failed; nothing else is known then.
    int err = 0;
    // Another user may add names: by the folder's bits or access list, or
    // it is not the folder of the owner that the run's own files show.
    bool othersMayAddNames = false;
    // Where no other may: the owner the folder shows, the user's own or
    // the one a mount shows the user's files under.
    uid_t owner = 0;
};
// Checks the folder (a descriptor). Where the folder is not the user's,
// a file made without a name (or, on a file system that makes none, under
// a provisional record name that is removed at once and left only to a
// kill, which the next run removes) tells whether this mount shows the
// run's files under the folder's owner, as a mount that shows every file
// under one owner does. fault stands before each call that makes or
// removes that file.
FolderCheck CheckFolderForTransactions(int folder, const FileCallFault& fault = {},
                                       const AccountBook& book = AccountBook::System());

// Who a file made in folder (a descriptor) shows as its owner: the user the
// run runs as on most file systems, the one owner a mount that shows every
// file under one owner gives. 0 and owner set, or the errno of a call that
// failed.
int OwnerOfNewFile(int folder, uid_t& owner, const FileCallFault& fault = {});
// The status a file made in folder with the permission bits 0600 shows
// (the same file, made and removed at once): its owner, and its bits,
// which a mount that keeps no modes gives every file alike. 0 and shown
// set, or the errno of a call that failed.
int StatusOfNewFile(int folder, struct stat& shown, const FileCallFault& fault = {});

}  // namespace vornic
