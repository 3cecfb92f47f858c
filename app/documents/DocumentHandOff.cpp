// DocumentHandOff. The message is a QDataStream of the path list; the running
// program answers one byte once it has the whole list, so the new launch
// exits only after the paths have really arrived.
#include "app/documents/DocumentHandOff.h"

#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>

#include "editor/support/CallbackGuard.h"

namespace vornic::app {

namespace {
constexpr char kAck = 'k';
}

DocumentHandOff::DocumentHandOff(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

DocumentHandOff::~DocumentHandOff() = default;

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
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << absolute;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    char ack = 0;
    socket.getChar(&ack);
    socket.disconnectFromServer();
    return ack == kAck;
}

bool DocumentHandOff::Listen() {
    if (server_) return true;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName_)) {
        // Nobody answered on it (HandToRunningProgram came first), so the
        // socket file is a leftover of a program that did not end cleanly.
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

bool DocumentHandOff::HandOffOrListen(const QStringList& paths) {
    QLockFile lock(QDir::temp().filePath(serverName_ + ".lock"));
    lock.tryLock(5000);  // without the lock (a stuck holder) go on all the same
    if (HandToRunningProgram(paths)) return true;
    Listen();
    return false;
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
                    socket->putChar(kAck);
                    socket->flush();
                    // Handed on once this slot has returned: an opening may
                    // show a message, whose loop must not run inside the
                    // socket's callback. The launch, answered, disconnects
                    // meanwhile, and the socket goes.
                    QMetaObject::invokeMethod(
                        this, [this, paths] { emit DocumentsHandedOver(paths); }, Qt::QueuedConnection);
                }));
    }
}

}  // namespace vornic::app
