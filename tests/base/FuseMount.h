// A folder mounted by a file system in user space, for the tests of what
// the writer and the commit do where renames take no flags and no file is
// made without a name: bindfs mirroring a folder (inode numbers follow the
// file, hard links keep it), or sshfs reaching a folder through an SFTP
// server behind socat on a free loopback port (each path its own inode
// number, no hard link shown as one). Mounted where the machine lets a
// process mount one; where not, skipped() says why. Unmounted, and the
// server ended, when it goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "HangCeiling.h"

namespace vornic::test {

// (BindfsOfNobody: a mirror that shows every file as nobody's.
// SshfsOfNobody: an SFTP server that runs as nobody, in a folder of
// nobody's, reached without a map of users: every file shows the server's
// owner. Root only. Ntfs3g: a foreign disk's file system, on an image
// file, with its permissions kept unless other options are given. Root
// only. BindfsOfOwner: a mirror that shows every file as owned by the user
// named, in that user's own group. Exfat: a removable disk's file system,
// on an image file behind a loop device, which keeps no modes: every file
// shows the bits the mount's options give it. Root only.)
enum class FuseKind { Bindfs, BindfsOfNobody, Sshfs, SshfsOfNobody, Ntfs3g, BindfsOfOwner, Exfat };

class FuseMount {
public:
    // options: more options of the mount's own (bindfs's -o), as a user may
    // give them; for ntfs-3g and exfat all of them (ntfs-3g's are then not
    // "permissions", as a desktop mounts a foreign disk); owner: the user BindfsOfOwner shows every file as.
    explicit FuseMount(FuseKind kind, const std::string& options = {}, const std::string& owner = {}) : kind_(kind) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = std::string("/dev/fuse cannot be used here: ") + std::strerror(errno);
            return;
        }
        const bool sshfs = kind == FuseKind::Sshfs || kind == FuseKind::SshfsOfNobody;
        const char* program = sshfs                      ? "sshfs"
                              : kind == FuseKind::Ntfs3g ? "ntfs-3g"
                              : kind == FuseKind::Exfat  ? "mount.exfat-fuse"
                                                         : "bindfs";
        if (!installed(program)) {
            why_ = std::string(program) + " is not installed";
            return;
        }
        if (!makeFolder(source_) || !makeFolder(mount_)) {
            why_ = "no temporary folder to mount";
            return;
        }
        if (kind == FuseKind::SshfsOfNobody && (::geteuid() != 0 || ::chown(source_.c_str(), 65534, 65534) != 0)) {
            why_ = "only root can serve a folder as nobody";
            return;
        }
        // A mirror that shows the folder as another user's keeps anyone
        // else out of it (its permissions are checked as they show).
        if ((kind == FuseKind::BindfsOfNobody || kind == FuseKind::BindfsOfOwner) && ::geteuid() != 0) {
            why_ = "only root can work in a folder shown as another user's";
            return;
        }
        if (kind == FuseKind::Ntfs3g) {
            const std::string image = source_ + "/disk.img";
            if (::geteuid() != 0) {
                why_ = "only root mounts a disk image here";
                return;
            }
            if (!run("truncate -s 64M '" + image + "' && mkntfs -F -f -q '" + image +
                     "' >/dev/null 2>&1 && ntfs-3g -o '" + (options.empty() ? std::string("permissions") : options) +
                     "' '" + image + "' '" + mount_ + "' 2>&1")) {
                why_ = "ntfs-3g could not mount a disk image here";
                return;
            }
        } else if (kind == FuseKind::Exfat) {
            // exfat-fuse run by root mounts a block device only.
            const std::string image = source_ + "/disk.img";
            const std::string device = source_ + "/device";
            if (::geteuid() != 0) {
                why_ = "only root mounts a disk image here";
                return;
            }
            if (!run("command -v mkfs.exfat >/dev/null && truncate -s 16M '" + image + "' && mkfs.exfat '" + image +
                     "' >/dev/null 2>&1 && losetup -f --show '" + image + "' > '" + device + "'")) {
                why_ = "no loop device for an exfat image here";
                return;
            }
            std::ifstream(device) >> loop_;
            if (loop_.empty() ||
                !run("mount.exfat-fuse " + (options.empty() ? std::string() : "-o '" + options + "' ") + "'" + loop_ +
                     "' '" + mount_ + "' >/dev/null 2>&1")) {
                why_ = "exfat-fuse could not mount a disk image here";
                return;
            }
        } else if (!sshfs) {
            std::string flags = kind == FuseKind::BindfsOfNobody ? "--force-user=nobody --force-group=nogroup "
                                : kind == FuseKind::BindfsOfOwner
                                    ? "--force-user='" + owner + "' --force-group='" + owner + "' "
                                    : "";
            // (Other users reach the mirror only where the system allows it,
            // which a plain user's mount may not ask for.)
            if (::geteuid() != 0) flags += "--no-allow-other ";
            if (!options.empty()) flags += "-o '" + options + "' ";
            if (!run("bindfs " + flags + "'" + source_ + "' '" + mount_ + "' 2>&1")) {
                why_ = "bindfs could not mount a folder here";
                return;
            }
        } else if (!mountSshfs()) {
            return;
        }
        mounted_ = true;
    }
    ~FuseMount() {
        if (mounted_ && !run("fusermount3 -u '" + mount_ + "' 2>/dev/null || fusermount -u '" + mount_ +
                             "' 2>/dev/null || umount '" + mount_ + "'")) {
            std::cerr << "could not unmount " << mount_ << "\n";
        }
        stopServer();
        if (!loop_.empty()) (void)run("losetup -d '" + loop_ + "'");
        std::error_code ec;
        if (!mount_.empty()) std::filesystem::remove(mount_, ec);
        if (!source_.empty()) std::filesystem::remove_all(source_, ec);
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    const std::string& skipped() const { return why_; }
    // Unmounts the folder and mounts it again (sshfs only), as a user does
    // after a reboot or a lost connection. False where that failed. The
    // kernel would give the new mount the device number the old one freed,
    // where no other mount took it meanwhile, as one does on a busy
    // machine or after a reboot: a placeholder (root only) takes it while
    // the folder is mounted again, so that the new mount always shows
    // another; unless sameDevice, where the new mount takes the number
    // back, as it usually does, and sshfs numbers the files anew from 2 in
    // the order their names are looked up.
    bool remount(bool sameDevice = false) {
        if (!mounted_ || server_ <= 0) return false;
        mounted_ = run("fusermount3 -u '" + mount_ + "' 2>/dev/null || fusermount -u '" + mount_ + "'");
        if (!mounted_) return false;
        std::string placeholder;
        const bool placed =
            !sameDevice && makeFolder(placeholder) && ::mount("none", placeholder.c_str(), "tmpfs", 0, "size=4k") == 0;
        mounted_ = mountAgain();
        if (placed) (void)::umount2(placeholder.c_str(), MNT_DETACH);
        if (!placeholder.empty()) (void)::rmdir(placeholder.c_str());
        return mounted_;
    }
    // Has the kernel forget the files of this mount that no program holds
    // (root only), as memory running short does, and no other mount's: a
    // remount, its flags as they are, drops the mount's cached entries.
    // sshfs then numbers each of those files anew at its next look. False
    // where that failed.
    bool forget() const {
        struct statvfs st {};
        if (!mounted_ || ::statvfs(mount_.c_str(), &st) != 0) return false;
        unsigned long flags = MS_REMOUNT;
        if ((st.f_flag & ST_RDONLY) != 0) flags |= MS_RDONLY;
        if ((st.f_flag & ST_NOSUID) != 0) flags |= MS_NOSUID;
        if ((st.f_flag & ST_NODEV) != 0) flags |= MS_NODEV;
        if ((st.f_flag & ST_NOEXEC) != 0) flags |= MS_NOEXEC;
        return ::mount(nullptr, mount_.c_str(), nullptr, flags, nullptr) == 0;
    }
    std::filesystem::path path() const { return mount_; }
    // The folder mounted, as its server sees it.
    std::filesystem::path source() const { return source_; }
    const char* name() const {
        switch (kind_) {
            case FuseKind::Bindfs:
                return "bindfs";
            case FuseKind::BindfsOfNobody:
                return "bindfs of nobody";
            case FuseKind::BindfsOfOwner:
                return "bindfs of one owner";
            case FuseKind::Sshfs:
                return "sshfs";
            case FuseKind::SshfsOfNobody:
                return "sshfs of nobody";
            case FuseKind::Ntfs3g:
                return "ntfs-3g";
            case FuseKind::Exfat:
                return "exfat";
        }
        return "";
    }
    // Whether a second hard link of a file shows as one: sshfs shows every
    // file with one link (its protocol carries no count), so that no
    // program can tell a file with a second name there.
    bool showsHardLinks() const { return kind_ != FuseKind::Sshfs && kind_ != FuseKind::SshfsOfNobody; }
    // The folder name of the mount as the program behind it keeps it (a
    // disk image's has none to look at from here: the mount's own).
    std::filesystem::path behind(const std::filesystem::path& name) const {
        return (kind_ == FuseKind::Ntfs3g || kind_ == FuseKind::Exfat ? path() : source()) / name;
    }

private:
    static constexpr const char* kSftpServer = "/usr/lib/openssh/sftp-server";

    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }
    static bool installed(const char* program) {
        return run(std::string("command -v ") + program + " >/dev/null 2>&1");
    }
    static bool makeFolder(std::string& path) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornic-fuse-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return false;
        path = pattern;
        return true;
    }

    // A port of the loopback interface that was free a moment ago.
    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) return 0;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
            port = ntohs(at.sin_port);
        }
        ::close(s);
        return port;
    }
    static bool listening(int port) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) return false;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(static_cast<uint16_t>(port));
        const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        ::close(s);
        return up;
    }

    // The SFTP server on a free port (another program may take the port
    // between the look and socat's bind: then another is tried), and
    // sshfs on it.
    bool mountSshfs() {
        if (!installed("socat") || ::access(kSftpServer, X_OK) != 0) {
            why_ = std::string("socat or ") + kSftpServer + " is not installed";
            return false;
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int port = freePort();
            if (port == 0) continue;
            const pid_t server = ::fork();
            if (server < 0) break;
            if (server == 0) {
                const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
                const std::string exec =
                    std::string("EXEC:") + kSftpServer + (kind_ == FuseKind::SshfsOfNobody ? ",su=nobody" : "");
                ::execlp("socat", "socat", listen.c_str(), exec.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            server_ = server;
            // Up once it listens, or gone (the port was taken meanwhile).
            bool gone = false;
            testsupport::pollUntil([&] {
                gone = ::waitpid(server_, nullptr, WNOHANG) == server_;
                return gone || listening(port);
            });
            if (gone) {
                server_ = 0;
                continue;
            }
            port_ = port;
            if (mountAgain()) return true;
            stopServer();
            why_ = "sshfs could not mount a folder here";
            return false;
        }
        why_ = "no SFTP server could be started on a loopback port";
        return false;
    }
    bool mountAgain() {
        return run("sshfs -o directport=" + std::to_string(port_) + " '127.0.0.1:" + source_ + "' '" + mount_ +
                   "' 2>&1");
    }
    void stopServer() {
        if (server_ <= 0) return;
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
        server_ = 0;
    }

    FuseKind kind_;
    std::string source_;
    std::string mount_;
    std::string loop_;  // the loop device an image is mounted from
    pid_t server_ = 0;
    int port_ = 0;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace vornic::test
