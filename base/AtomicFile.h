// The one way this program replaces a file: the new text goes to a hidden
// temporary file beside the target, reaches the disk, and is renamed over
// the target in one step, so a reader, a crash or a power loss sees the old
// file or the new one, never a mix. What the user sees is still writing in
// place (open the file for writing, cut it, write): what that would refuse
// is refused, and what that would keep of the file is kept. Only a regular
// file is ever replaced or written: a folder, a FIFO, a socket, a device
// node and a link loop are refused, and nothing here waits on one. Where the
// folder takes no new file (read-only for the writer) a file of it that the
// writer may write is written in place, not replaced in one step. Used by
// the interpreter's write command and transactions, the editor's saving and
// the application's exports.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/Descriptor.h"
#include "base/FileIdentity.h"
#include "base/FileMoves.h"

namespace vornic {

// The errno with which what is no regular file (a FIFO, a socket, a device
// node) is refused: "Operation not permitted". A folder is refused with
// EISDIR, a link loop with ELOOP.
inline constexpr int kNotARegularFile = EPERM;

// What a write in place that failed left in the file (InPlaceFailure).
enum class InPlaceLeft {
    // Nothing changed: a copy of the old text could not be made first.
    Refused,
    // Its old text, though not by the put-back's every call (it may not
    // have reached the disk).
    OldText,
    // The whole new text, though its cut or its fsync failed.
    NewText,
    // Part of the new text and perhaps part of the old one.
    PartOfNewText,
};

// The error of a write in place that failed and whose old text could not
// be put back whole, or that was refused before a byte changed since no
// copy of its old text could be made: the errno of the call that failed,
// what the file holds now, and where its old text is kept whole (a kept
// name beside the file, KeptName: in the folder of the path where the
// writer was given a path), empty where no copy could be kept. Any other
// failure of a write is a plain std::system_error, after which the file
// holds its old text.
class InPlaceFailure : public std::system_error {
public:
    InPlaceFailure(int err, InPlaceLeft left, std::string kept);
    InPlaceLeft left() const { return left_; }
    const std::string& kept() const { return kept_; }
    // The same, the kept name given in the folder of path (a path of the
    // file written).
    InPlaceFailure beside(const std::string& path) const;

private:
    InPlaceLeft left_;
    std::string kept_;
};

// The message of a failed write of the file shown as name: "File not
// saved NAME (reason)" where it holds its old text; for a write in place
// that could not put its old text back, what the file holds and where its
// old text is kept (shown in name's folder where it is a bare name).
std::string WriteFailureText(std::string_view name, const std::system_error& error);

// What the writer does with what it finds at the path it is given.
enum class AtPath {
    // A link is followed (every hop): the file it leads to is written and
    // the link stays a link. The window's saving and exports.
    FollowLinks,
    // The path was resolved and checked by the caller (the interpreter's
    // confinement to a script's folder): the file there is written, and a
    // link found there (put there since the check) is refused with ELOOP,
    // never followed, so no second walk can lead elsewhere.
    RefuseLink,
    // The name gets a new file of its own: a regular file, a hard link or a
    // link there is replaced (the entry, never what it leads to), and
    // nothing of it is kept.
    NewEntry,
    // The name gets a new file of its own only while it is free: what has
    // it when the new file is placed (put there by anyone) stays, and the
    // write fails with EEXIST. The caller frees the name beforehand (in
    // beforePlacing, the last moment before the placing). A transaction's
    // temporary file, so that nothing the run did not write is lost there.
    FreeEntry,
};

// Replaces the file at path by text, or leaves it as it was.
// - A link is followed or refused by at (above); by default followed.
// - The temporary file is made in the target's folder without a name
//   where the file system allows, written and fsynced, then named
//   ".NAME.vornic-PID-INO" (a name no script can give, INO its own inode
//   number; a NAME too long for the whole to be a file name is cut to fit)
//   and renamed over the target, then the folder is fsynced. Before its
//   first byte it is given an access time that PID and INO give, a mark
//   that outlasts a mount numbering it anew.
// - A file that could not be opened for writing (read-only, another
//   user's, immutable) is refused with the error of that open, before
//   anything is written; root may write any, as in place. So is what is
//   no regular file (kNotARegularFile, EISDIR, ELOOP), root or not: it is
//   opened without waiting (O_NONBLOCK) and checked on its descriptor.
// - A replaced file keeps its permission bits, its extended attributes
//   (access list, security label) where they can be set, its owner where
//   the writer may give it (root), and its group where the writer may (a
//   group the user belongs to); a new one gets the writer's owner and group
//   and 0666 less the umask.
// - A file with other hard links is written in place (written over, cut
//   to its new length, fsynced): a rename would split it from its other
//   names, which would keep the old text. So is a file whose owner the
//   writer may not give to the new file (another user's file that the
//   writer may write through its group, or as anyone may): the new file
//   would be the writer's, where writing in place leaves it its owner's.
//   So is a file whose folder takes no temporary file (EACCES, EPERM or
//   EROFS when it is made: a folder read-only for the writer, or immutable)
//   while the file itself may be written. Such a file alone is not
//   replaced atomically: its old text is read first, and should a call
//   fail part way (a full disk, an I/O error) it is written back before
//   the error is raised, so only a kill or a power loss part way leaves
//   it partly written; a stop lands before its first byte only. As the
//   write back may fail too (on a copy-on-write file system it needs room
//   as the failed write did), the old text is also kept whole beside the
//   file, under its first free kept name (KeptName), before a byte
//   changes, and that copy goes once the new text is whole or the old one
//   back; where it cannot be made (no room for it) the write is refused
//   before a byte changes (InPlaceFailure, InPlaceLeft::Refused). Where
//   the folder takes no new file, or the copy would pass the file-size
//   limit, the write goes on without it. A write whose old text could not
//   be put back raises InPlaceFailure, which says what the file holds and
//   where the copy is; the copy then stays for the user. A text
//   longer than the process's file-size limit is refused with EFBIG before
//   a byte changes, as is, with the error of opening it for reading, such
//   a file that the writer may write but not read (its old text could not
//   be put back).
// - What took the target's place while the text was being written (a
//   FIFO, a device node, a folder, a link where none is followed) is not
//   replaced: the new file takes a name that was free only while it is,
//   and is exchanged with a file that was there, which is put back should
//   it no longer be a file the writer would write (the refusal of its
//   type); a file system without such renames gets the plain rename. A
//   file removed while the text was being written is made anew, as though
//   there had been none.
// - Temporary files of this naming pattern for the same target that a
//   process no longer running left behind (a kill during a write) are
//   removed first, and so are the empty ones left under a provisional
//   name (RemoveStaleTemporaries); nothing else is touched.
// On failure the temporary file is removed and std::system_error is raised
// with the errno of the step that failed; the old file is as it was (a
// file written in place once its old text is back; where that could not
// be, InPlaceFailure says what it holds). A run stopped while the text is
// being written (yieldPoint between slices) removes the temporary file as
// well (a large one on a thread of its own, right after). The text goes to
// the disk slice by slice as it is written, so the fsync at the end, which
// no stop can cut short, has little left to do.
void WriteFileAtomically(const std::string& path, std::string_view text, AtPath at = AtPath::FollowLinks);

// The same for the entry name of the folder held open by the descriptor
// folder: every step, the temporary file's too, acts through that
// descriptor, so a folder on the path's way swapped meanwhile changes
// nothing. (A caller that walked the path itself holds the folder it ended
// in; at is then RefuseLink or NewEntry, since no link there is followed
// by the rename.) beforePlacing, where given, is called with who the
// temporary file is, and its state, once its text is on the disk and
// before any name leads to it (a transaction records it there; on a file
// system that makes no file without a name, one of the writer's mark
// already does); what it raises fails the write, the temporary file
// removed.
using BeforePlacing = std::function<void(const FileIdentity&, const FileStamp&)>;
void WriteFileAtomically(int folder, const std::string& name, std::string_view text, AtPath at,
                         const BeforePlacing& beforePlacing = {});

// A new regular file of a folder. Where the file system allows it has no
// name until NameNewFile gives it one, so that a kill before leaves
// nothing behind; elsewhere it is made under a provisional name at once
// (which the caller renames to a name of its mark as soon as it can). Nor
// where a hard link is taken for another file (FileSystemLacks): the name
// is given by a link.
struct NewFile {
    Descriptor fd;     // open for reading and writing
    std::string name;  // empty while the file has no name
};
// Makes file in folder (a descriptor) with the permission bits mode (less
// the umask): 0 or the errno of the failure.
int MakeNewFile(int folder, const std::string& provisional, NewFile& file, mode_t mode);
// Gives file the name name of folder, a name that must be free: 0 or the
// errno of the failure. A file made under a provisional name is renamed;
// should the rename fail (the name taken, or the call failing), it keeps
// its provisional one, and the errno says why. fault stands before the
// rename or the link.
int NameNewFile(int folder, NewFile& file, const std::string& name, const FileCallFault& fault = {});

// What RemoveIfSame returns, no errno, where the file bore another stamp
// than the one it was given: written since the caller looked at it.
inline constexpr int kStampChanged = -16;

// Removes the entry name of folder (a descriptor) where it is the file id,
// and nothing else: the entry is first moved aside to a name of the
// writer's own, so that the file looked at is the file removed (a name
// looked at and then removed may lead to another file by then, swapped in
// by another program); what is not the file goes back under its name.
// Given a known stamp, the file must bear it as well: one written since
// (an append through a descriptor another program holds) goes back under
// its name and kStampChanged is returned. The last look, at the name it
// was moved aside to, comes after the fault seam's stop and just before
// the unlinkat: only a write in the moment between those two is removed
// with the file. 0, or the errno of the call that failed (the file then
// stays).
int RemoveIfSame(int folder, const std::string& name, const FileIdentity& id, const FileCallFault& fault = {},
                 const FileStamp& stamp = {});

// Writes text over the file at fd in place, as the writer does for a file
// of several hard links: the old text read, room asked for, written over,
// cut to its length, fsynced. Raises std::system_error with the errno of
// the step that failed: EFBIG, before anything is written, for a text
// longer than the process's file-size limit; a failure part way once the
// old text is written back (only should that fail too is the file left
// partly written, and InPlaceFailure says what it holds). No copy of the
// old text is kept: the caller keeps one (a transaction's record). fd may
// be open for writing only, but the file must be one the process may
// read. fault, where given, stands before each pwrite, ftruncate and fsync
// of the write, not before those that put the old text back.
void WriteInPlace(int fd, std::string_view text, const FileCallFault& fault = {});
// The error of WriteInPlaceChecked that found the file written by
// another program since the caller's last look (EBUSY): it stopped there
// and put nothing back, as what the file holds is that program's text,
// or, where begun (a byte of its text had been written), what the two
// writes left: neither text need be whole, and a byte of that program's
// that the write wrote over is lost.
class WrittenMeanwhile : public std::system_error {
public:
    explicit WrittenMeanwhile(bool begun);
    bool begun() const { return begun_; }

private:
    bool begun_;
};
// WriteInPlace for a file the caller looked at last when it bore looked:
// it looks again through fd just before its first byte and after each of
// its calls, the last included (the stamp, and where reserving room moved
// its time, the text), reads the file back whole just before it cuts it to
// the text's length (the text, then the rest of the old one) and after
// its last call (the text alone), and raises WrittenMeanwhile where
// another program wrote the file meanwhile. A write whose calls fail is
// put back only where no other program wrote meanwhile. Only these writes
// of another program's go unseen: one in the moment between a look and the
// call after it, or one of the same size within the time the file system
// tells apart, whose bytes the write's own calls then write over or cut off
// before the next read-back; and one after the last look. The stamp the
// file bears after the last look.
FileStamp WriteInPlaceChecked(int fd, std::string_view text, const FileStamp& looked, const FileCallFault& fault = {});
// The same as the writer does it for the file name of folder (a
// descriptor), open at fd: its old text kept whole beside it first
// (WriteFileAtomically), and InPlaceFailure where the copy cannot be made
// or the old text cannot be put back. fault, where given, stands before
// each call that writes, syncs or names the copy, each of the write, and
// each that puts the old text back.
void WriteInPlace(int folder, const std::string& name, int fd, std::string_view text, const FileCallFault& fault = {});
// Every byte of the file at fd, read from its start; std::system_error on
// a failure.
std::string ContentOf(int fd);

// How a file prepared by PrepareReplacement takes its target's place.
enum class Placement {
    NewName,   // there is no file: the new one takes the free name
    Exchange,  // the two are exchanged, and the old one is removed once all is done
    InPlace,   // the target is written in place with the new file's text
};

// Readies the regular file at from (a descriptor; its folder fromFolder) to
// take the place of the entry name of folder, no link there followed, by
// the writer's rules: returns the errno with which the writer would refuse
// it (WriteRefusal's, and EXDEV where a rename would cross two mounts), or
// 0 with how it goes and who the file the check found there is (none:
// nothing there). from is given what writing in place keeps of the target
// (owner, group, permission bits, extended attributes); nothing else
// changes.
int PrepareReplacement(int folder, const std::string& name, int fromFolder, int from, Placement& how,
                       FileIdentity& checked);

// The two steps of WriteFileAtomically for a replacing file that was
// written beforehand (a transaction's temporary file, put in its target's
// place at the commit):

// The errno with which WriteFileAtomically would refuse the file at path
// before writing anything: EACCES for a read-only file or another user's,
// EPERM for an immutable one (found by opening it for writing, without
// waiting), kNotARegularFile, EISDIR or ELOOP for what is no regular file;
// where there is no file, the error with which its folder would refuse a
// new one (missing, not a folder, not writable). 0 where the write would
// go ahead. Links are followed (or taken by at); nothing is changed.
int WriteRefusal(const std::string& path, AtPath at = AtPath::FollowLinks);

// The same for the entry name of folder (a descriptor). (A file that is
// to take a target's place from another folder: PrepareReplacement.)
int WriteRefusal(int folder, const std::string& name, AtPath at);

// Puts the file at from in the place of the file at path (links followed
// or taken by at), by the rules of WriteFileAtomically: refused as writing
// in place would refuse it; from is given what writing in place keeps
// (owner, group, permission bits, extended attributes) and renamed over
// the file, or, where a rename would split the file's hard links or change
// its owner, or the file's folder takes no new name, the file is written in
// place with from's text and from removed. from must be a regular file of
// its own name (a link or a FIFO there is refused, without waiting). No
// stop is taken. The folder is not synced (SyncFolder, once for several).
// On failure std::system_error is raised with the errno of the step that
// failed; from stays, and the file is as it was (one being written in
// place once its old text is back). Like WriteFileAtomically, what took the file's
// place since the check (a FIFO, a device node) is not replaced, and a
// file removed since is made anew.
void ReplaceFileWith(const std::string& path, const std::string& from, AtPath at = AtPath::FollowLinks);

// The same for the entry name of folder, replaced by the entry from of
// fromFolder (both descriptors; the two on one mount).
void ReplaceFileWith(int folder, const std::string& name, int fromFolder, const std::string& from, AtPath at);

// For a file that another writer draws whole (a print, written by the
// print engine): makes an empty temporary file of the naming above
// (".NAME.vornic-PID-INO") beside the file at path (links on its last part
// followed), once the temporary files that a process no longer running left
// for that file are removed. Returns its path. The caller has it written,
// then puts it in place with ReplaceFileWith (then SyncFolder), or removes
// it; a kill meanwhile leaves it to the next write's removal of stale ones.
// Raises std::system_error with the errno of the step that failed.
std::string MakeTemporaryBeside(const std::string& path);

// The file a path leads to once every link on its last part is followed
// (the path itself when it is no link); a link into nothing gives the file
// it would create.
std::string FollowLinks(const std::string& path);

// Makes the renames and removals in folder (a descriptor) durable (fsync of
// the folder). A failure changes nothing a reader could see and is not
// reported.
void SyncFolder(int folder);

// Tells whether a file of folder (a descriptor) is the run's own: of the
// user it runs as, and written by no one else; or, on a mount that shows
// every file under one owner (a mirror that forces one, a remote mount
// without a map of users), of that owner, where a file this run makes in
// folder shows that owner too and no other user may write the folder or
// the file: no other user could have put it there. What a new file shows
// is learnt once per object, by a file made for it under a provisional
// name (from provisional, called again where a name is taken) and removed
// at once, and only where a file of another owner is asked about. Whether
// another user may write the folder or the file (open at fd, where the
// caller has it open) is told by openToOthers, given its descriptor and
// status, where the caller knows who may (a group that holds only its
// owner lets no other user write); without it any write of the group or
// of others counts.
class OwnFiles {
public:
    using OpenToOthers = std::function<bool(int fd, const struct stat& st)>;
    OwnFiles(int folder, std::function<std::string()> provisional, OpenToOthers openToOthers = {})
        : folder_(folder), provisional_(std::move(provisional)), openToOthers_(std::move(openToOthers)) {}
    // fd: the file open, or -1 (then its bits alone tell).
    bool operator()(const struct stat& st, int fd = -1) const;

private:
    bool othersMayWrite(int fd, const struct stat& st) const;

    int folder_;
    std::function<std::string()> provisional_;
    OpenToOthers openToOthers_;
    mutable bool learnt_ = false;
    mutable int64_t madeHereBy_ = -1;  // the owner a new file shows; -1 where none could be made
};

// Removes from folder the temporary files of WriteFileAtomically
// (".NAME.vornic-PID-INO") whose process no longer runs: left by a kill or
// a power loss during a write. Only plain files of exactly that pattern,
// only for a PID that is gone, and only where the file bears the writer's
// mark: INO its own inode number, or the access time the name gives it
// (which a mount that numbers its files anew, a remote shell's, keeps). A
// file of the user's that only looks like one stays, as does everything
// else. Of the provisional names
// (".NAME.vornic-PID-pN", ProvisionalName), which bear no mark, only empty
// plain files of the user the run runs as (or that OwnFiles takes for the
// run's own): what a kill just after the file was made leaves, and nothing
// anyone could need. With target non-empty,
// only those of that file name (or of its cut to fit), and the provisional
// ones of the mover's probe of the folder (LinksKeepIdentity). Errors are
// ignored: a file that cannot be removed stays for a later try. Returns
// how many were removed.
int RemoveStaleTemporaries(const std::string& folder, std::string_view target = {});
int RemoveStaleTemporaries(int folder, std::string_view target = {});

}  // namespace vornic
