// DocumentHandOff. The message is a QDataStream of the path list; the running
// program answers one byte when it hands the list on to be opened, in the
// same turn of its event loop, so the new launch exits only once its paths
// are really being opened. The lock is a flock on a file beside the socket,
// held by the running program from before it listens until after it has
// stopped: the socket name changes hands only under it.
#include "app/documents/DocumentHandOff.h"

#include <fcntl.h>
#include <sys/file.h>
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
#include <utility>

#include "editor/support/CallbackGuard.h"

namespace vornic::app {

namespace {
constexpr char kAck = 'k';
// How long a launch waits before it offers again, while the lock's holder
// is about to listen or to let go.
constexpr int kOfferAgainMs = 10;

int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 1 << 30));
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
        for (const QChar c : part) name += (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' ? c : QLatin1Char('_');
    }
    return name;
}

bool DocumentHandOff::HandToRunningProgram(const QStringList& paths, int timeoutMs) {
    QStringList absolute;
    for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
    return offer(absolute, QDeadlineTimer(timeoutMs)) == Offer::Taken;
}

DocumentHandOff::Offer DocumentHandOff::offer(const QStringList& absolute, QDeadlineTimer deadline) {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    // A connection that ends without the answer was refused by a program
    // that is ending (or died): the launch offers again.
    const auto failed = [&socket] {
        return socket.error() == QLocalSocket::SocketTimeoutError ? Offer::TimedOut : Offer::Refused;
    };
    if (!socket.waitForConnected(remainingMs(deadline)))
        return socket.error() == QLocalSocket::SocketTimeoutError ? Offer::TimedOut : Offer::NoProgram;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << absolute;
    socket.write(message);
    if (!socket.waitForBytesWritten(remainingMs(deadline))) return failed();
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(remainingMs(deadline))) return failed();
    char ack = 0;
    socket.getChar(&ack);
    socket.disconnectFromServer();
    return ack == kAck ? Offer::Taken : Offer::Refused;
}

DocumentHandOff::Claim DocumentHandOff::claim() {
    if (lockFd_ >= 0) return Claim::Taken;
    const QByteArray path = QFile::encodeName(QDir::temp().filePath(serverName_ + ".lock"));
    // Never removed: a lock file that goes while someone waits on it would
    // let a second holder in through a new file of the same name.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Claim::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Claim::Held : Claim::Unavailable;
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
    if (!server->listen(serverName_)) {
        // Under the lock, a socket file is a leftover: the program that made
        // it closed it before letting the lock go, unless it died.
        QLocalServer::removeServer(serverName_);
        if (!server->listen(serverName_)) {
            delete server;
            return false;
        }
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, editor::guarded([this] { takeConnection(); }));
    return true;
}

void DocumentHandOff::StopListening() {
    if (QLocalServer* server = std::exchange(server_, nullptr)) {
        // Closing removes the socket file (before the lock goes, so it never
        // removes a later program's) and the connections not yet taken; the
        // launches taken but not answered lose theirs. Freed later: this may
        // run inside one of their callbacks.
        server->close();
        for (QLocalSocket* socket : server->findChildren<QLocalSocket*>()) socket->abort();
        server->deleteLater();
    }
    release();
}

DocumentHandOff::Launch DocumentHandOff::HandOffOrListen(const QStringList& paths, int timeoutMs) {
    QStringList absolute;
    for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        switch (offer(absolute, deadline)) {
            case Offer::Taken:
                return Launch::HandedOver;
            case Offer::TimedOut:
                return Launch::NotAnswered;
            case Offer::NoProgram:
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
        if (deadline.hasExpired()) return Launch::NotAnswered;
        QThread::msleep(kOfferAgainMs);
    }
}

void DocumentHandOff::takeConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, editor::guarded([this, socket] {
                    QDataStream in(socket);
                    in.setVersion(QDataStream::Qt_6_0);
                    in.startTransaction();
                    QStringList paths;
                    in >> paths;
                    if (!in.commitTransaction()) return;  // more to come
                    emit HandOverArrived();
                    // Answered and handed on once this slot has returned: an
                    // opening may show a message, whose loop must not run
                    // inside the socket's callback. The launch, answered,
                    // disconnects meanwhile, and the socket goes.
                    QMetaObject::invokeMethod(
                        this, [this, socket = QPointer<QLocalSocket>(socket), paths] { answer(socket, paths); },
                        Qt::QueuedConnection);
                }));
    }
}

void DocumentHandOff::answer(const QPointer<QLocalSocket>& socket, const QStringList& paths) {
    // A launch refused meanwhile (the program stopped listening) or gone
    // (it gave up waiting) is not answered, and its paths are not opened
    // here: it offers them again, or says they were not opened.
    if (!server_ || !socket || socket->state() != QLocalSocket::ConnectedState) return;
    socket->putChar(kAck);
    socket->flush();
    // The socket may go in what the opening runs: not touched after this.
    emit DocumentsHandedOver(paths);
}

}  // namespace vornic::app
