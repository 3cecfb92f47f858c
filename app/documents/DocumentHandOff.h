// The second launch: the system hands documents to the program as paths on
// its command line (what the desktop entry's %F passes). When the program is
// running already, a new launch hands its paths to the running one over a
// local socket and exits, so documents open in the running program's
// windows rather than in a second program.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vornic::app {

class DocumentHandOff : public QObject {
    Q_OBJECT
public:
    // serverName: the socket both launches meet at; one per user and
    // display by default.
    explicit DocumentHandOff(QString serverName = DefaultServerName(), QObject* parent = nullptr);
    ~DocumentHandOff() override;

    static QString DefaultServerName();
    // The socket name for a windowing platform and its display (either may
    // be empty); only characters safe in a file name.
    static QString ServerNameFor(const QString& platform, const QString& display);

    // Offers the paths (made absolute against this launch's folder) to a
    // running program. True when it took them: this launch should exit.
    // False when no program is running (at once), or it did not answer in
    // time. A program answers from its event loop, which it reaches only
    // once its first window is up: a launch just before may have to wait
    // seconds on a busy machine, hence the long default.
    bool HandToRunningProgram(const QStringList& paths, int timeoutMs = 60000);
    // Becomes the running program: later launches reach this object. A
    // socket left behind by a program that ended without closing it is
    // replaced. False when the socket cannot be made.
    bool Listen();

    // Both steps under one lock, so two first launches at once cannot both
    // become the running program: true when this launch should exit.
    bool HandOffOrListen(const QStringList& paths);

Q_SIGNALS:
    // Paths from a later launch, absolute, in its order (possibly none);
    // emitted from the event loop, never inside the socket's callback.
    void DocumentsHandedOver(const QStringList& paths);

private:
    void takeConnection();

    QString serverName_;
    QLocalServer* server_ = nullptr;
};

}  // namespace vornic::app
