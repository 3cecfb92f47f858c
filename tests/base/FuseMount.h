// A folder mounted by a file system in user space, for the tests of what
// the writer and the commit do where renames take no flags and no file is
// made without a name: bindfs mirroring a folder (inode numbers follow the
// file, hard links keep it), or sshfs reaching a folder through an SFTP
// server behind socat on a free loopback port (each path its own inode
// number, no hard link shown as one). Mounted where the machine lets a
// process mount one; where not, skipped() says why. Unmounted, and the
// server ended, when it goes.
//
// Nothing a mount starts outlives it or holds the test's output open (the
// test runner waits for that output to close): whatever the mount runs
// writes to a log of its own, a mount another program still uses is
// detached lazily, and the server runs in a process group of its own,
// under a keeper that ends the group and detaches the mount when the test
// process lets go of it: at the end of the mount, or when the test process
// dies, killed or not. Every process the mount starts carries the mount's
// folder in its environment (kTag), so that what is left of it can be
// found once its parent is gone.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "HangCeiling.h"

extern char** environ;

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
    // The environment variable every process a mount starts carries, with
    // the mount's folder as its value.
    static constexpr const char* kTag = "VORNIC_FUSE_MOUNT";  // (its real path)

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
        // (Open to every user, as each of its folders was on its own: the
        // server runs as another user, and so may the programs that use the
        // mount.)
        if (!makeFolder(folder_) || ::chmod(folder_.c_str(), 0755) != 0 ||
            !makeSubfolder(source_ = folder_ + "/source") || !makeSubfolder(mount_ = folder_ + "/mount") ||
            !makeSubfolder(logs_ = folder_ + "/logs")) {
            why_ = "no temporary folder to mount";
            return;
        }
        std::error_code ec;
        point_ = std::filesystem::canonical(mount_, ec).string();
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
        if (!sshfs && !startKeeper({})) {
            why_ = "no process to keep the mount could be started";
            return;
        }
        if (kind == FuseKind::Ntfs3g) {
            const std::string image = source_ + "/disk.img";
            if (::geteuid() != 0) {
                why_ = "only root mounts a disk image here";
                return;
            }
            if (!runLogged("truncate -s 64M '" + image + "' && mkntfs -F -f -q '" + image + "' && ntfs-3g -o '" +
                           (options.empty() ? std::string("permissions") : options) + "' '" + image + "' '" + mount_ +
                           "'")) {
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
            if (!runLogged("command -v mkfs.exfat && truncate -s 16M '" + image + "' && mkfs.exfat '" + image +
                           "' && losetup -f --show '" + image + "' > '" + device + "'")) {
                why_ = "no loop device for an exfat image here";
                return;
            }
            std::ifstream(device) >> loop_;
            if (loop_.empty() ||
                !runLogged("mount.exfat-fuse " + (options.empty() ? std::string() : "-o '" + options + "' ") + "'" +
                           loop_ + "' '" + mount_ + "'")) {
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
            if (!runLogged("bindfs " + flags + "'" + source_ + "' '" + mount_ + "'")) {
                why_ = "bindfs could not mount a folder here";
                return;
            }
        } else if (!mountSshfs()) {
            return;
        }
        mounted_ = true;
    }
    // Unmounts whatever is mounted on the folder (lazily where a program
    // still uses it), also where a remount failed part way, then ends the
    // server's group and whatever else of the mount still runs.
    ~FuseMount() {
        if (!point_.empty() && !unmountAll(nullptr)) std::cerr << "could not unmount " << mount_ << "\n";
        endKeeper();
        if (!point_.empty()) endAll(processesOf(point_));
        if (!loop_.empty()) (void)run("losetup -d '" + loop_ + "'");
        std::error_code ec;
        if (!mount_.empty()) std::filesystem::remove(mount_, ec);
        if (!source_.empty()) std::filesystem::remove_all(source_, ec);
        if (!logs_.empty()) std::filesystem::remove_all(logs_, ec);
        if (!folder_.empty()) std::filesystem::remove(folder_, ec);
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
    // the order their names are looked up. A mount another program still
    // uses (a file indexer or a shell whose working folder is in it) is
    // detached from the folder, and that program keeps it, and its device
    // number, for as long as it uses it: the folder is mounted again all
    // the same, but where sameDevice this fails at once, and says why on
    // the standard error.
    bool remount(bool sameDevice = false) {
        if (!mounted_ || keeper_ <= 0) return false;
        bool busy = false;
        mounted_ = false;
        if (!unmountAll(&busy)) {
            std::cerr << "sshfs on " << mount_ << " could not be unmounted\n";
            return false;
        }
        std::string placeholder;
        const bool placed =
            !sameDevice && makeFolder(placeholder) && ::mount("none", placeholder.c_str(), "tmpfs", 0, "size=4k") == 0;
        mounted_ = mountAgain();
        if (placed) (void)::umount2(placeholder.c_str(), MNT_DETACH);
        if (!placeholder.empty()) (void)::rmdir(placeholder.c_str());
        if (mounted_ && busy && sameDevice) {
            std::cerr << "sshfs on " << mount_
                      << " was in use by another program: it was detached, and the new mount cannot take its device "
                         "number back while that program keeps the old mount\n";
            return false;
        }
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

    // Whether anything is mounted on folder (its real path), as this
    // process sees the mounts.
    static bool mountedAt(const std::string& folder) {
        std::ifstream in("/proc/self/mountinfo");
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string id, parent, device, root, point;
            fields >> id >> parent >> device >> root >> point;
            // (Spaces and the like come as \ and three octal digits.)
            std::string unescaped;
            for (size_t i = 0; i < point.size(); ++i) {
                if (point[i] == '\\' && i + 3 < point.size()) {
                    unescaped += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                    i += 3;
                } else {
                    unescaped += point[i];
                }
            }
            if (unescaped == folder) return true;
        }
        return false;
    }
    // The processes but this one, none a zombie, whose environment gives
    // kTag as folder (the mount's real path): those a mount of folder
    // started that still run.
    static std::vector<pid_t> processesOf(const std::string& folder) {
        const std::string tag = std::string(kTag) + "=" + folder;
        return processes([&tag](const std::string& dir, const std::string&) {
            std::istringstream in(procFile(dir + "/environ"));
            for (std::string entry; std::getline(in, entry, '\0');) {
                if (entry == tag) return true;
            }
            return false;
        });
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
    // What a file of /proc holds, or as much as could be read: a process
    // that ends while it is read fails the read (ESRCH), which a stream's
    // buffer would raise as an exception.
    static std::string procFile(const std::string& path) {
        std::string text;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        return text;
    }
    // A folder of its own, in a temporary folder of the mount's.
    static bool makeSubfolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }
    // Runs command tagged as this mount's, its output in the mount's log
    // (a daemon it starts, which may keep what it was given, then holds no
    // output of the test's); that output goes to the standard error where
    // the command failed.
    bool runLogged(const std::string& command) const {
        const std::string log = logs_ + "/log";
        if (run("export " + std::string(kTag) + "='" + point_ + "'; (" + command + ") >'" + log + "' 2>&1")) {
            return true;
        }
        std::ifstream in(log, std::ios::binary);
        std::cerr << std::string(std::istreambuf_iterator<char>(in), {});
        return false;
    }

    // The processes but this one, none a zombie, for which pick holds,
    // given each one's /proc folder and its state line (after the name).
    static std::vector<pid_t> processes(const std::function<bool(const std::string&, const std::string&)>& pick) {
        std::vector<pid_t> found;
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) return found;
        while (const dirent* e = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
            const std::string dir = std::string("/proc/") + e->d_name;
            const std::string stat = procFile(dir + "/stat");
            const size_t named = stat.rfind(')');
            if (named == std::string::npos || named + 2 >= stat.size()) continue;
            const std::string state = stat.substr(named + 2);
            if (state[0] == 'Z' || state[0] == 'X') continue;
            if (pick(dir, state)) found.push_back(static_cast<pid_t>(pid));
        }
        ::closedir(proc);
        return found;
    }
    // The processes of group, none a zombie.
    static std::vector<pid_t> processesInGroup(pid_t group) {
        return processes([group](const std::string&, const std::string& state) {
            std::istringstream fields(state);
            std::string s;
            long parent = 0, pgrp = 0;
            fields >> s >> parent >> pgrp;
            return pgrp == group;
        });
    }
    // Ends the processes of which(): asked first, then made to, where
    // they have not ended by the time the hang ceiling passes.
    static void endAll(const std::function<std::vector<pid_t>()>& which, const std::function<void(int)>& send) {
        if (which().empty()) return;
        send(SIGTERM);
        if (testsupport::pollUntil([&] { return which().empty(); })) return;
        send(SIGKILL);
        if (!testsupport::pollUntil([&] { return which().empty(); })) std::cerr << "processes of a mount live on\n";
    }
    static void endAll(const std::vector<pid_t>& pids) {
        endAll(
            [&pids] {
                std::vector<pid_t> alive;
                for (const pid_t pid : pids) {
                    if (::kill(pid, 0) == 0) {
                        const std::string stat = procFile("/proc/" + std::to_string(pid) + "/stat");
                        const size_t named = stat.rfind(')');
                        if (named != std::string::npos && named + 2 < stat.size() && stat[named + 2] != 'Z') {
                            alive.push_back(pid);
                        }
                    }
                }
                return alive;
            },
            [&pids](int sig) {
                for (const pid_t pid : pids) ::kill(pid, sig);
            });
    }

    // Unmounts whatever is mounted on the folder, mounts on mounts too:
    // lazily where a program still uses one (which then keeps it, and only
    // it, until it lets go), so that nothing stays mounted on the folder.
    // False where something still is; busy (where given) is set where a
    // mount had to be detached so.
    bool unmountAll(bool* busy) const {
        const std::string at = "'" + mount_ + "'";
        for (int i = 0; i < 8 && mountedAt(point_); ++i) {
            if (run("(fusermount3 -u " + at + " || fusermount -u " + at + " || umount " + at + ") >/dev/null 2>&1")) {
                continue;
            }
            if (busy != nullptr) *busy = true;
            (void)run("(fusermount3 -uz " + at + " || fusermount -uz " + at + " || umount -l " + at +
                      ") >/dev/null 2>&1");
        }
        return !mountedAt(point_);
    }

    // The keeper: a process in a process group (and session) of its own,
    // with the server (argv, where given) under it, started with the
    // mount's tag, its output in the mount's log. It waits until this
    // process lets go of the line to it (at the end of the mount, where
    // the group is ended besides, or when this process dies, killed or
    // not) or until the server ends (its port taken meanwhile), and then
    // detaches the mount, if any, and ends its whole group, itself last.
    // (Forked from a process that may run threads: the keeper makes only
    // calls that are safe there, and prepares nothing after the fork.)
    bool startKeeper(const std::vector<std::string>& argv) {
        int line[2];
        if (::pipe2(line, O_CLOEXEC) != 0) return false;
        const int log = ::open((logs_ + "/server").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const std::string tag = std::string(kTag) + "=" + point_;
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
        env.push_back(const_cast<char*>(tag.c_str()));
        env.push_back(nullptr);
        const char* point = point_.c_str();
        const pid_t keeper = log < 0 || nothing < 0 ? -1 : ::fork();
        if (keeper == 0) {
            ::setsid();
            if (::dup2(line[0], 0) < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0 || ::dup2(nothing, 3) < 0) {
                ::_exit(127);
            }
            ::close_range(4, ~0U, 0);
            sigset_t chld, unblocked;
            sigemptyset(&chld);
            sigaddset(&chld, SIGCHLD);
            ::sigprocmask(SIG_BLOCK, &chld, &unblocked);
            // (A handler of its own, so that the server's end wakes the wait.)
            struct sigaction woken {};
            woken.sa_handler = [](int) {};
            ::sigaction(SIGCHLD, &woken, nullptr);
            pid_t server = 0;
            if (args.size() > 1) {
                server = ::fork();
                if (server == 0) {
                    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
                    ::dup2(3, 0);
                    ::close(3);
                    ::execvpe(args[0], args.data(), env.data());
                    ::_exit(127);
                }
            }
            while (server >= 0) {
                if (server > 0 && ::waitpid(server, nullptr, WNOHANG) == server) break;
                pollfd let{0, POLLIN, 0};
                if (::ppoll(&let, 1, nullptr, &unblocked) > 0) {
                    char c;
                    if (::read(0, &c, 1) <= 0) break;
                }
            }
            (void)::umount2(point, MNT_DETACH);
            ::kill(0, SIGKILL);
            ::_exit(0);
        }
        ::close(line[0]);
        if (log >= 0) ::close(log);
        if (nothing >= 0) ::close(nothing);
        if (keeper < 0) {
            ::close(line[1]);
            return false;
        }
        keeper_ = keeper;
        line_ = line[1];
        return true;
    }
    // Ends the keeper's group (the server and every connection's process
    // under it, whose parents may be gone) and waits until none of it runs.
    void endKeeper() {
        if (keeper_ <= 0) return;
        ::close(line_);
        line_ = -1;
        const pid_t group = keeper_;
        endAll([group] { return processesInGroup(group); }, [group](int sig) { ::kill(-group, sig); });
        ::waitpid(keeper_, nullptr, 0);
        keeper_ = 0;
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
            if (!startKeeper(
                    {"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                     std::string("EXEC:") + kSftpServer + (kind_ == FuseKind::SshfsOfNobody ? ",su=nobody" : "")})) {
                break;
            }
            // Up once it listens, or gone (the port was taken meanwhile).
            bool gone = false;
            testsupport::pollUntil([&] {
                gone = ::waitpid(keeper_, nullptr, WNOHANG) == keeper_;
                return gone || listening(port);
            });
            if (gone) {
                keeper_ = 0;
                ::close(line_);
                line_ = -1;
                continue;
            }
            port_ = port;
            if (mountAgain()) return true;
            endKeeper();
            why_ = "sshfs could not mount a folder here";
            return false;
        }
        why_ = "no SFTP server could be started on a loopback port";
        return false;
    }
    bool mountAgain() {
        return runLogged("sshfs -o directport=" + std::to_string(port_) + " '127.0.0.1:" + source_ + "' '" + mount_ +
                         "'");
    }

    FuseKind kind_;
    std::string folder_;  // the temporary folder that holds the three below
    std::string source_;
    std::string mount_;
    std::string point_;  // mount_ as the kernel's list of mounts gives it
    std::string logs_;   // the output of what the mount runs
    std::string loop_;   // the loop device an image is mounted from
    pid_t keeper_ = 0;   // also the id of its process group
    int line_ = -1;      // this process's end of the line to the keeper
    int port_ = 0;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace vornic::test
