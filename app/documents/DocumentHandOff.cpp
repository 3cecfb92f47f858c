// DocumentHandOff. The message is a QDataStream of the path list, which the
// program reads with bounds of its own (a count is no reason to reserve
// anything). The running program, once the whole list is there, asks one
// byte; the launch, if it is still waiting, says go with one byte and exits,
// and the program opens the paths once it reads it. So a launch that has
// given up (or its deadline has passed) never has its paths opened, and one
// that said go always has: the program shuts its reading of a connection
// before it drops it, so a go the launch could send is one the program
// reads. Both ends check that the other is a process of the same user. The
// lock is a flock on a file beside the socket, held by the running program
// from before it listens until after it has stopped: the socket name
// changes hands only under it. The program makes its listening socket
// itself, in the folder it opened and checked, and removes only that file
// (the same device and inode) through that folder: Qt's local server
// removes whatever is at its name when it closes.
#include "app/documents/DocumentHandOff.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "editor/support/CallbackGuard.h"

namespace vornic::app {

namespace {
// The program's question once a launch's list has arrived, and the
// launch's go.
constexpr char kMayOpen = '?';
constexpr char kOpen = 'y';
// How long a launch waits before it offers again, while the lock's holder
// is about to listen or to let go.
constexpr int kOfferAgainMs = 10;

// How often the running program looks that its socket and lock are still
// its own: a few calls on the folder, so it can be often.
constexpr int kWatchMs = 1000;
// How long a launch that finds the lock held and no socket waits for the
// program to listen again (it does at its next look) before it runs on its
// own: a program that looked this many times and still does not listen is
// stopped or stuck.
constexpr int kListenAgainMs = 10 * kWatchMs;

int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 1 << 30));
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder at path, opened, when only this user can reach it: a folder
// itself (a link to one is not followed), owned by the effective user,
// without the forbidden rights for group and others. Checked on the folder
// opened, not on its name. -1, with why, when it is no place for the
// socket and its lock.
int openPrivate(const QByteArray& path, mode_t forbidden, QString& why) {
    const QString name = QFile::decodeName(path);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        why = error == ENOTDIR || error == ELOOP
                  ? QStringLiteral("%1 is not a folder").arg(name)
                  : QStringLiteral("%1 cannot be opened (%2)").arg(name, systemError(error));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = QStringLiteral("%1 is not a folder").arg(name);
    } else if (st.st_uid != ::geteuid()) {
        why = QStringLiteral("%1 belongs to another user").arg(name);
    } else if ((st.st_mode & forbidden) != 0) {
        why = QStringLiteral("%1 is open to other users").arg(name);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

// Where nothing can be made: the temporary folder the toolkit is shown
// where the user's names none and no runtime folder can be had (see
// GiveToolkitARuntimeFolder).
constexpr char kNowhere[] = "/dev/null";

// The temporary folder the user gave, where the program showed the toolkit
// kNowhere in its place (set once, before any other thread runs).
QByteArray& givenTemporaryFolder() {
    static QByteArray given;
    return given;
}

// The temporary folder, as Qt finds it ($TMPDIR, else /tmp, links
// resolved). Qt finds none when $TMPDIR names no folder: then empty, and
// why names the folder the user gave, never the root the empty name would
// lead to.
QString temporaryFolder(QString& why) {
    const bool nowhere = !givenTemporaryFolder().isEmpty();
    QString temp = nowhere ? QString() : QDir::tempPath();
    if (!temp.isEmpty()) return temp;
    const QString given = nowhere                              ? QFile::decodeName(givenTemporaryFolder())
                          : qEnvironmentVariableIsEmpty("TMPDIR") ? QStringLiteral("/tmp")
                                                                  : qEnvironmentVariable("TMPDIR");
    struct stat st {};
    why = ::stat(QFile::encodeName(given).constData(), &st) != 0
              ? QStringLiteral("the temporary folder %1 cannot be used (%2)").arg(given, systemError(errno))
              : QStringLiteral("the temporary folder %1 is not a folder").arg(given);
    return {};
}

// The runtime folder this process made for itself and the toolkit, if it
// made one (set once, before any other thread runs).
QByteArray& madeRuntimeFolder() {
    static QByteArray made;
    return made;
}

// Whether path names a folder the toolkit takes for its runtime folder as
// it is, and so makes none of its own: the user's own, open to the user
// alone (0700), a folder itself.
bool toolkitTakes(const QByteArray& path) {
    struct stat st {};
    return path.startsWith('/') && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// The folder for the socket and its lock, opened: $XDG_RUNTIME_DIR when it
// is the user's own, else the user's own folder in the temporary folder,
// made for the user alone. -1, with why set, when neither may be used: a
// name another user took first is never used.
int privateFolder(QString& path, QString& why) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/')) {
        // The program's own runtime folder, cleaned away while it runs, is
        // made again, as the one in the temporary folder is.
        if (runtime == madeRuntimeFolder()) (void)::mkdir(runtime.constData(), 0700);
        QString notRuntime;
        const int fd = openPrivate(runtime, S_IWGRP | S_IWOTH, notRuntime);
        if (fd >= 0) {
            path = QFile::decodeName(runtime);
            return fd;
        }
    }
    const QString temp = temporaryFolder(why);
    if (temp.isEmpty()) return -1;
    const QByteArray own =
        QFile::encodeName(temp + QStringLiteral("/vornic-%1").arg(static_cast<qulonglong>(::geteuid())));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        why = QStringLiteral("%1 cannot be made (%2)").arg(QFile::decodeName(own), systemError(errno));
        return -1;
    }
    const int fd = openPrivate(own, S_IRWXG | S_IRWXO, why);
    if (fd >= 0) path = QFile::decodeName(own);
    return fd;
}

// The address of name in the folder open at folder: through the folder
// itself (the kernel's name for the descriptor), so that a folder renamed
// or put in its place meanwhile is not the one bound or connected in. The
// folder's path when /proc is missing. False when neither fits.
bool addressIn(int folder, const QString& folderPath, const QString& name, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    const QByteArray viaFolder = "/proc/self/fd/" + QByteArray::number(folder);
    const QByteArray path = (::access(viaFolder.constData(), X_OK) == 0 ? viaFolder : QFile::encodeName(folderPath)) +
                            '/' + QFile::encodeName(name);
    if (static_cast<size_t>(path.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return true;
}

// Whether a list fits what a program reads from a launch (in the stream's
// form: a count, then each path's length and UTF-16 units).
bool fitsAList(const QStringList& paths) {
    if (static_cast<quint64>(paths.size()) > DocumentHandOff::kMostPaths) return false;
    qint64 bytes = 4;
    for (const QString& path : paths) {
        if (static_cast<quint64>(path.size()) * 2 > DocumentHandOff::kMostPathBytes) return false;
        bytes += 4 + path.size() * 2;
    }
    return bytes <= DocumentHandOff::kMostListBytes;
}

// Whether the process at the other end of a connected socket is this
// user's: paths go to, and come from, no one else.
bool peerIsThisUser(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return descriptor >= 0 && ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}
}  // namespace

DocumentHandOff::DocumentHandOff(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

DocumentHandOff::~DocumentHandOff() {
    StopListening();
    unplace();
}

QString DocumentHandOff::GiveToolkitARuntimeFolder(QString& why) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (toolkitTakes(runtime) || !QDir::tempPath().isEmpty()) return {};
    const QByteArray number = QByteArray::number(static_cast<qulonglong>(::geteuid()));
    const QByteArray home = qgetenv("HOME");
    QStringList tried;
    for (const QByteArray& own : {runtime.startsWith('/') ? runtime + "/vornic-" + number : QByteArray(),
                                  home.startsWith('/') ? home + "/.vornic-runtime-" + number : QByteArray()}) {
        if (own.isEmpty()) continue;
        // (Never the folder it is made in: a folder that is not there
        // stays so.)
        const bool made = ::mkdir(own.constData(), 0700) == 0;
        if (!made && errno != EEXIST) {
            tried << QStringLiteral("%1 cannot be made (%2)").arg(QFile::decodeName(own), systemError(errno));
            continue;
        }
        QString notOwn;
        const int fd = openPrivate(own, S_IRWXG | S_IRWXO, notOwn);
        if (fd >= 0) {
            // A umask that took the user's own rights away from the folder
            // just made: given back, on the folder opened.
            if (made) (void)::fchmod(fd, 0700);
            ::close(fd);
        }
        if (fd >= 0 && toolkitTakes(own)) {
            qputenv("XDG_RUNTIME_DIR", own);
            madeRuntimeFolder() = own;
            return QFile::decodeName(own);
        }
        tried << (notOwn.isEmpty() ? QStringLiteral("%1 is not open to the user alone").arg(QFile::decodeName(own))
                                   : notOwn);
    }
    // The toolkit, given no runtime folder it takes, makes its own in the
    // temporary folder, and at the root where there is none. The user's
    // $TMPDIR names no folder, so nothing of the program's goes there
    // anyway: the toolkit is shown one where nothing can be made, and makes
    // no folder at all.
    struct stat st {};
    const bool stopped = ::stat(kNowhere, &st) == 0 && !S_ISDIR(st.st_mode);
    if (stopped) {
        givenTemporaryFolder() = qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
        qputenv("TMPDIR", kNowhere);
    }
    why = QStringLiteral("no runtime folder for the toolkit: ") +
          (tried.isEmpty() ? QStringLiteral("neither $XDG_RUNTIME_DIR nor $HOME names a folder") : tried.join("; ")) +
          (stopped ? QStringLiteral("; none is made") : QStringLiteral("; the toolkit may make its own at the root"));
    return {};
}

QString DocumentHandOff::DefaultServerName() {
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const QString platform = gui ? QGuiApplication::platformName() : qEnvironmentVariable("QT_QPA_PLATFORM");
    QString display;
    if (platform.startsWith(QLatin1String("wayland")))
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    else if (platform == QLatin1String("xcb"))
        display = qEnvironmentVariable("DISPLAY");
    return ServerNameFor(platform, display);
}

// One running program per user and screen: a launch on another display (or
// a headless one) must not send its documents to windows its user cannot see.
QString DocumentHandOff::ServerNameFor(const QString& platform, const QString& display) {
    QString name = QStringLiteral("vornic-documents-%1").arg(static_cast<qulonglong>(::getuid()));
    for (const QString& part : {platform, display}) {
        if (part.isEmpty()) continue;
        name += QLatin1Char('-');
        for (const QChar c : part)
            name += (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' ? c : QLatin1Char('_');
    }
    return name;
}

bool DocumentHandOff::HandToRunningProgram(const QStringList& paths, int timeoutMs) {
    QStringList absolute;
    for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
    return offer(absolute, QDeadlineTimer(timeoutMs)) == Offer::Taken;
}

bool DocumentHandOff::place() {
    if (!placed_) {
        QString folderPath;
        const int folder = privateFolder(folderPath, alone_);
        if (folder < 0) return false;
        folder_ = folder;
        folderPath_ = folderPath;
        socketPath_ = folderPath + QLatin1Char('/') + serverName_;
        lockPath_ = socketPath_ + QStringLiteral(".lock");
        placed_ = true;
    }
    return true;
}

void DocumentHandOff::unplace() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    placed_ = false;
}

// Whether the folder a launch would choose now is still the one this
// object opened, and still the user's alone.
bool DocumentHandOff::placeHolds() const {
    if (!placed_) return false;
    QString path;
    QString why;
    const int now = privateFolder(path, why);
    if (now < 0) return false;
    struct stat seen {};
    struct stat held {};
    const bool same =
        path == folderPath_ && ::fstat(now, &seen) == 0 && ::fstat(folder_, &held) == 0 && sameFile(seen, held);
    ::close(now);
    return same;
}

// Whether the lock file under the lock's name is the one held.
bool DocumentHandOff::lockHolds() const {
    struct stat named {};
    struct stat held {};
    return lockFd_ >= 0 &&
           ::fstatat(folder_, QFile::encodeName(serverName_ + ".lock").constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(lockFd_, &held) == 0 && sameFile(named, held);
}

// Whether the file under the socket's name is the one this object bound.
bool DocumentHandOff::socketHolds() const {
    struct stat named {};
    return listener_ >= 0 &&
           ::fstatat(folder_, QFile::encodeName(serverName_).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISSOCK(named.st_mode) && named.st_dev == socketDevice_ && named.st_ino == socketInode_;
}

DocumentHandOff::Offer DocumentHandOff::offer(const QStringList& absolute, QDeadlineTimer deadline) {
    if (!place()) return Offer::NoProgram;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // A connection that ends without the question was refused by a program
    // that is ending (or died): the launch offers again.
    const auto failed = [&socket] {
        return socket.error() == QLocalSocket::SocketTimeoutError ? Offer::TimedOut : Offer::Refused;
    };
    if (!socket.waitForConnected(remainingMs(deadline)))
        return socket.error() == QLocalSocket::SocketTimeoutError ? Offer::TimedOut : Offer::NoProgram;
    // Not this user's program, whatever it answers: it gets nothing.
    if (!peerIsThisUser(socket.socketDescriptor())) return Offer::Stranger;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << absolute;
    socket.write(message);
    if (!socket.waitForBytesWritten(remainingMs(deadline))) return failed();
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(remainingMs(deadline))) return failed();
    char asked = 0;
    socket.getChar(&asked);
    if (asked != kMayOpen) return Offer::Refused;
    // A launch past its deadline says nothing opened, so it does not say go.
    if (deadline.hasExpired()) return Offer::TimedOut;
    // The go, written at once or not at all: once it is in the program's
    // socket the program opens the paths; a program that has dropped the
    // connection (it is ending) shut its reading first, and the write fails.
    const char go = kOpen;
    return ::send(static_cast<int>(socket.socketDescriptor()), &go, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1
               ? Offer::Taken
               : Offer::Refused;
}

DocumentHandOff::Claim DocumentHandOff::claim() {
    if (lockFd_ >= 0) return Claim::Taken;
    if (!place()) return Claim::Unavailable;
    // Never removed: a lock file that goes while someone waits on it would
    // let a second holder in through a new file of the same name.
    const int fd = ::openat(folder_, QFile::encodeName(serverName_ + ".lock").constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        alone_ = QStringLiteral("%1 cannot be opened (%2)").arg(lockPath_, systemError(errno));
        return Claim::Unavailable;
    }
    // A lock only the user could have made: one of another user's, held or
    // not, decides nothing.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        alone_ = QStringLiteral("%1 is not this user's lock").arg(lockPath_);
        return Claim::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Claim::Held;
        alone_ = QStringLiteral("%1 cannot be locked (%2)").arg(lockPath_, systemError(error));
        return Claim::Unavailable;
    }
    lockFd_ = fd;
    return Claim::Taken;
}

void DocumentHandOff::release() {
    if (lockFd_ < 0) return;
    ::close(lockFd_);  // lets the lock go
    lockFd_ = -1;
}

bool DocumentHandOff::Listen() {
    if (listener_ >= 0) return true;
    if (claim() != Claim::Taken) return false;
    if (listenClaimed() != Listened::Listening) {
        release();
        return false;
    }
    becomeRunning();
    return true;
}

DocumentHandOff::Listened DocumentHandOff::listenClaimed() {
    const QByteArray name = QFile::encodeName(serverName_);
    sockaddr_un addr{};
    if (!addressIn(folder_, folderPath_, serverName_, addr)) {
        alone_ = QStringLiteral("%1 is too long a name for a socket").arg(socketPath_);
        return Listened::Failed;
    }
    const auto failed = [this](int error) {
        alone_ = QStringLiteral("%1 cannot be listened at (%2)").arg(socketPath_, systemError(error));
        return Listened::Failed;
    };
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return failed(errno);
    for (bool again = true;; again = false) {
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
        const int error = errno;
        struct stat found {};
        if (error != EADDRINUSE || !again || ::fstatat(folder_, name.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
            ::close(fd);
            return failed(error);
        }
        // Under the lock, what lies at the name is left behind (by a
        // program that died, or another user's process), unless a program
        // of this user's still listens there: one whose lock a cleaner took.
        // That one keeps it, and is offered to again.
        if (S_ISSOCK(found.st_mode)) {
            const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            int reached = -1;
            if (probe >= 0)
                reached = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
            // A full backlog is someone listening too.
            const bool listens = (reached == 0 && peerIsThisUser(probe)) || reached == EAGAIN;
            if (probe >= 0) ::close(probe);
            if (listens) {
                ::close(fd);
                return Listened::Occupied;
            }
        }
        struct stat still {};
        if (::fstatat(folder_, name.constData(), &still, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(found, still))
            ::unlinkat(folder_, name.constData(), 0);
    }
    // Only the user may connect, whatever the folder lets others see; the
    // socket accepts nobody before it listens.
    struct stat bound {};
    if (::fchmodat(folder_, name.constData(), 0600, 0) != 0 ||
        ::fstatat(folder_, name.constData(), &bound, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(bound.st_mode) ||
        ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    listener_ = fd;
    socketDevice_ = bound.st_dev;
    socketInode_ = bound.st_ino;
    connections_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(connections_, &QSocketNotifier::activated, this, editor::guarded([this] { takeConnections(); }));
    alone_.clear();
    return Listened::Listening;
}

void DocumentHandOff::closeListener() {
    if (listener_ < 0) return;
    // The file goes first, and only if it is still the one bound here: a
    // launch that finds it gone makes its own, which this never removes.
    const QByteArray name = QFile::encodeName(serverName_);
    struct stat named {};
    if (::fstatat(folder_, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == socketDevice_ &&
        named.st_ino == socketInode_)
        ::unlinkat(folder_, name.constData(), 0);
    // Freed later: this may run inside its callback.
    connections_->setEnabled(false);
    connections_->deleteLater();
    connections_ = nullptr;
    ::close(listener_);
    listener_ = -1;
}

void DocumentHandOff::becomeRunning() {
    running_ = true;
    if (!watch_) {
        watch_ = new QTimer(this);
        connect(watch_, &QTimer::timeout, this, editor::guarded([this] { watch(); }));
    }
    // A thread without an event loop (a launch's) would never look.
    if (QThread::currentThread()->eventDispatcher()) watch_->start(kWatchMs);
}

// The running program's look at its place. What no longer holds is let go
// (its own socket file removed only if it is still there); then it takes
// the lock again and listens, unless another program (a launch that came
// while this one had no socket) holds the lock now: that one is the running
// program, and this one looks again until it lets the lock go.
void DocumentHandOff::watch() {
    if (!running_) return;
    if (placed_ && !placeHolds()) {
        closeListener();
        release();
        unplace();
    }
    if (lockFd_ >= 0 && !lockHolds()) release();
    if (listener_ >= 0 && !socketHolds()) closeListener();
    if (lockFd_ >= 0 && listener_ >= 0) return;
    if (claim() != Claim::Taken) {
        closeListener();
        return;
    }
    if (listener_ >= 0) return;
    if (listenClaimed() != Listened::Listening) release();
}

void DocumentHandOff::StopListening() {
    running_ = false;
    if (watch_) watch_->stop();
    closeListener();
    // The launches taken but not answered lose their connections. A launch
    // asked may have said go already: its reading shut first, a go in the
    // socket is one the launch was told took, and its paths are handed
    // over; past that, its go fails. Freed later: this may run inside one
    // of their callbacks.
    for (QLocalSocket* socket : findChildren<QLocalSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
        const auto visit = visits_.find(socket);
        if (visit != visits_.end() && visit->second.asked) {
            ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_RD);
            char go = 0;
            const bool said = socket->bytesAvailable() > 0
                                  ? socket->peek(&go, 1) == 1
                                  : ::recv(static_cast<int>(socket->socketDescriptor()), &go, 1, MSG_DONTWAIT) == 1;
            if (said && go == kOpen) handOver(visit->second.paths);
        }
        visits_.erase(socket);
        socket->abort();
        socket->deleteLater();
    }
    release();
}

DocumentHandOff::Launch DocumentHandOff::HandOffOrListen(const QStringList& paths, int timeoutMs) {
    QStringList absolute;
    for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
    const QDeadlineTimer deadline(timeoutMs);
    // Since when the lock has been held with no socket to offer at.
    QElapsedTimer unheard;
    const bool fits = fitsAList(absolute);
    for (;;) {
        // A list no program would read is not offered: a running program
        // is left alone, and this launch opens its documents itself.
        const Offer offered = fits ? offer(absolute, deadline) : Offer::NoProgram;
        switch (offered) {
            case Offer::Taken:
                return Launch::HandedOver;
            case Offer::TimedOut:
                return Launch::NotAnswered;
            case Offer::NoProgram:
            case Offer::Stranger:
            case Offer::Refused:
                break;
        }
        switch (claim()) {
            case Claim::Taken:
                switch (listenClaimed()) {
                    case Listened::Listening:
                        becomeRunning();
                        return Launch::Running;
                    case Listened::Occupied:
                        // A program listens after all: it is offered to.
                        release();
                        continue;
                    case Listened::Failed:
                        // Without its socket the program runs on its own,
                        // and lets the lock go to a launch that may listen.
                        release();
                        becomeRunning();
                        return Launch::Running;
                }
                break;
            case Claim::Unavailable:
                becomeRunning();
                return Launch::Running;
            case Claim::Held:
                break;
        }
        if (offered == Offer::Stranger) {
            // The program holding the lock is not at the socket, and what
            // is, no launch waits for.
            alone_ = QStringLiteral("another user's process is at %1").arg(socketPath_);
            becomeRunning();
            return Launch::Running;
        }
        if (!fits) {
            alone_ = QStringLiteral("the documents given are more than a launch hands over (%1 paths at most)")
                         .arg(kMostPaths);
            becomeRunning();
            return Launch::Running;
        }
        if (offered == Offer::NoProgram) {
            if (!unheard.isValid()) unheard.start();
            if (unheard.hasExpired(kListenAgainMs) || deadline.hasExpired()) {
                // Asked nobody: it does not say that a program did not answer.
                alone_ = QStringLiteral("a program holds %1 but does not listen at %2").arg(lockPath_, socketPath_);
                becomeRunning();
                return Launch::Running;
            }
        } else {
            unheard.invalidate();
        }
        if (deadline.hasExpired()) return Launch::NotAnswered;
        QThread::msleep(kOfferAgainMs);
    }
}

void DocumentHandOff::takeConnections() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none waiting
        }
        // Only this user's launches hand paths over.
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        visits_.emplace(socket, Visit{});
        connect(socket, &QObject::destroyed, this, [this](QObject* gone) { visits_.erase(gone); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, editor::guarded([this, socket] { read(socket); }));
        // What came before the socket was watched.
        if (socket->bytesAvailable() > 0) read(socket);
    }
}

// What has come of a launch's list is taken into the visit, read with the
// bounds of what a launch sends (the stream's form of a string list: a
// count, then each string's length in bytes, or all ones for none, and its
// UTF-16 units, big-endian): nothing is made larger than what has arrived
// and the bounds allow.
DocumentHandOff::Reading DocumentHandOff::readList(QLocalSocket& socket, Visit& visit) {
    const QByteArray more = socket.readAll();
    visit.received += more.size();
    if (visit.received > kMostListBytes) return Reading::Bad;
    visit.pending += more;
    const char* const bytes = visit.pending.constData();
    const qsizetype size = visit.pending.size();
    qsizetype at = 0;
    const auto word = [&](quint32& value) {
        if (size - at < 4) return false;
        value = qFromBigEndian<quint32>(bytes + at);
        return true;
    };
    quint32 value = 0;
    if (visit.count < 0 && word(value)) {
        if (value > kMostPaths) return Reading::Bad;
        visit.count = value;
        at += 4;
    }
    while (visit.count >= 0 && visit.paths.size() < visit.count && word(value)) {
        if (value == 0xffffffffu) {
            visit.paths << QString();
            at += 4;
            continue;
        }
        if (value % 2 != 0 || value > kMostPathBytes) return Reading::Bad;
        if (size - at - 4 < static_cast<qsizetype>(value)) break;  // more to come
        at += 4;
        QString path(static_cast<qsizetype>(value / 2), Qt::Uninitialized);
        for (qsizetype i = 0; i < path.size(); ++i) path[i] = QChar(qFromBigEndian<char16_t>(bytes + at + 2 * i));
        visit.paths << path;
        at += value;
    }
    visit.pending.remove(0, at);
    if (visit.count < 0 || visit.paths.size() < visit.count) return Reading::Partial;
    // A launch says nothing more until it is asked.
    return visit.pending.isEmpty() ? Reading::Whole : Reading::Bad;
}

void DocumentHandOff::read(QLocalSocket* socket) {
    const auto found = visits_.find(socket);
    if (found == visits_.end()) return;
    Visit& visit = found->second;
    if (!visit.listed) {
        switch (readList(*socket, visit)) {
            case Reading::Partial:
                return;
            case Reading::Bad:
                // More than a launch sends, or not a list: the connection
                // ends, and the program goes on.
                visits_.erase(found);
                socket->abort();
                return;
            case Reading::Whole:
                break;
        }
        visit.listed = true;
        visit.pending = QByteArray();
        emit HandOverArrived();
        // Asked once this slot has returned, so that a program that decides
        // to end on the list's arrival refuses it instead.
        QMetaObject::invokeMethod(
            this, [this, socket = QPointer<QLocalSocket>(socket)] { ask(socket); }, Qt::QueuedConnection);
        return;
    }
    char go = 0;
    // A launch speaks only once asked, and then says go: anything else ends
    // the visit with nothing opened.
    if (!visit.asked || !socket->getChar(&go) || go != kOpen) {
        visits_.erase(found);
        socket->abort();
        return;
    }
    const QStringList paths = visit.paths;
    visits_.erase(found);
    socket->abort();
    handOver(paths);
}

void DocumentHandOff::ask(const QPointer<QLocalSocket>& socket) {
    // A launch refused meanwhile (the program stopped listening) is not
    // asked; one that has gone (it gave up waiting) never says go, so its
    // paths are not opened: it said so itself.
    if (!socket) return;
    const auto found = visits_.find(socket.data());
    if (!running_ || found == visits_.end() || socket->state() != QLocalSocket::ConnectedState) {
        visits_.erase(socket.data());
        socket->abort();
        return;
    }
    found->second.asked = true;
    socket->putChar(kMayOpen);
    socket->flush();
}

void DocumentHandOff::handOver(const QStringList& paths) {
    // From the event loop, never inside a socket's callback: an opening may
    // show a message, whose loop must not run there.
    ++handOversDue_;
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            --handOversDue_;
            // A go read after the program stopped listening: it goes on
            // with these documents, so it is reachable again first (and
            // stops once more should it end all the same).
            if (!running_) {
                becomeRunning();
                watch();
            }
            emit DocumentsHandedOver(paths);
        },
        Qt::QueuedConnection);
}

}  // namespace vornic::app
