// DocumentHandOff. The message is a QDataStream of the path list. The running
// program, once the whole list is there, asks one byte; the launch, if it is
// still waiting, says go with one byte and exits, and the program opens the
// paths once it reads it. So a launch that has given up (or its deadline has
// passed) never has its paths opened, and one that said go always has: the
// program shuts its reading of a connection before it drops it, so a go the
// launch could send is one the program reads. Both ends check that the
// other is a process of the same user. The lock is a flock on a file beside
// the socket, held by the running program from before it listens until after
// it has stopped: the socket name changes hands only under it.
#include "app/documents/DocumentHandOff.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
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

int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 1 << 30));
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why the folder at path is no place for the socket and its lock, or empty
// when only this user can reach it: a folder itself (a link to one is not
// followed), owned by the effective user, without the forbidden rights
// for group and others. Checked on the folder opened, not on its name.
QString whyNotPrivate(const QByteArray& path, mode_t forbidden) {
    const QString name = QFile::decodeName(path);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOTDIR || error == ELOOP) return QStringLiteral("%1 is not a folder").arg(name);
        return QStringLiteral("%1 cannot be opened (%2)").arg(name, systemError(error));
    }
    struct stat st {};
    const bool read = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!read || !S_ISDIR(st.st_mode)) return QStringLiteral("%1 is not a folder").arg(name);
    if (st.st_uid != ::geteuid()) return QStringLiteral("%1 belongs to another user").arg(name);
    if ((st.st_mode & forbidden) != 0) return QStringLiteral("%1 is open to other users").arg(name);
    return {};
}

// The folder for the socket and its lock: $XDG_RUNTIME_DIR when it is the
// user's own, else the user's own folder in the temporary folder, made for
// the user alone. Empty, with why set, when neither may be used: a name
// another user took first is never used.
QString privateFolder(QString& why) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && whyNotPrivate(runtime, S_IWGRP | S_IWOTH).isEmpty())
        return QFile::decodeName(runtime);
    const QByteArray own =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/vornic-%1").arg(static_cast<qulonglong>(::geteuid())));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        why = QStringLiteral("%1 cannot be made (%2)").arg(QFile::decodeName(own), systemError(errno));
        return {};
    }
    why = whyNotPrivate(own, S_IRWXG | S_IRWXO);
    return why.isEmpty() ? QFile::decodeName(own) : QString();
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

DocumentHandOff::~DocumentHandOff() { StopListening(); }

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
        const QString folder = privateFolder(alone_);
        if (folder.isEmpty()) return false;
        socketPath_ = folder + QLatin1Char('/') + serverName_;
        lockPath_ = socketPath_ + QStringLiteral(".lock");
        placed_ = true;
    }
    return true;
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
    const QByteArray path = QFile::encodeName(lockPath_);
    // Never removed: a lock file that goes while someone waits on it would
    // let a second holder in through a new file of the same name.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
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
    if (server_) return true;
    if (claim() != Claim::Taken) return false;
    if (listenClaimed()) return true;
    release();
    return false;
}

bool DocumentHandOff::listenClaimed() {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath_)) {
        // Under the lock, a socket file is a leftover: the program that made
        // it closed it before letting the lock go, unless it died.
        QLocalServer::removeServer(socketPath_);
        if (!server->listen(socketPath_)) {
            alone_ = QStringLiteral("%1 cannot be listened at (%2)").arg(socketPath_, server->errorString());
            delete server;
            return false;
        }
    }
    alone_.clear();
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, editor::guarded([this] { takeConnection(); }));
    return true;
}

void DocumentHandOff::StopListening() {
    if (QLocalServer* server = std::exchange(server_, nullptr)) {
        // Closing removes the socket file (before the lock goes, so it never
        // removes a later program's) and the connections not yet taken; the
        // launches taken but not answered lose theirs. A launch asked may
        // have said go already: its reading shut first, a go in the socket
        // is one the launch was told took, and its paths are handed over;
        // past that, its go fails. Freed later: this may run inside one of
        // their callbacks.
        server->close();
        for (QLocalSocket* socket : server->findChildren<QLocalSocket*>()) {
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
        }
        server->deleteLater();
    }
    release();
}

DocumentHandOff::Launch DocumentHandOff::HandOffOrListen(const QStringList& paths, int timeoutMs) {
    QStringList absolute;
    for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const Offer offered = offer(absolute, deadline);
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
                // Without its socket the program runs on its own, and lets
                // the lock go to a launch that may listen.
                if (!listenClaimed()) release();
                return Launch::Running;
            case Claim::Unavailable:
                return Launch::Running;
            case Claim::Held:
                break;
        }
        if (offered == Offer::Stranger) {
            // The program holding the lock is not at the socket, and what
            // is, no launch waits for.
            alone_ = QStringLiteral("another user's process is at %1").arg(socketPath_);
            return Launch::Running;
        }
        if (deadline.hasExpired()) return Launch::NotAnswered;
        QThread::msleep(kOfferAgainMs);
    }
}

void DocumentHandOff::takeConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Only this user's launches hand paths over.
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        visits_.emplace(socket, Visit{});
        connect(socket, &QObject::destroyed, this, [this](QObject* gone) { visits_.erase(gone); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, editor::guarded([this, socket] { read(socket); }));
    }
}

void DocumentHandOff::read(QLocalSocket* socket) {
    const auto found = visits_.find(socket);
    if (found == visits_.end()) return;
    Visit& visit = found->second;
    if (!visit.listed) {
        QDataStream in(socket);
        in.setVersion(QDataStream::Qt_6_0);
        in.startTransaction();
        QStringList paths;
        in >> paths;
        if (!in.commitTransaction()) return;  // more to come
        visit.paths = paths;
        visit.listed = true;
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
    if (!server_ || found == visits_.end() || socket->state() != QLocalSocket::ConnectedState) {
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
            emit DocumentsHandedOver(paths);
        },
        Qt::QueuedConnection);
}

}  // namespace vornic::app
