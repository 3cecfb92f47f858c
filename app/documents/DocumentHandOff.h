// The second launch: the system hands documents to the program as paths on
// its command line (what the desktop entry's %F passes). When the program is
// running already, a new launch hands its paths to the running one over a
// local socket and exits, so documents open in the running program's
// windows rather than in a second program. The running program is the one
// that holds a lock beside the socket for as long as it listens: one at a
// time, whatever the launches' timing.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace vornic::app {

class DocumentHandOff : public QObject {
    Q_OBJECT
public:
    // What a launch does after HandOffOrListen.
    enum class Launch {
        HandedOver,   // a running program took the paths: this launch exits
        Running,      // this launch is the running program
        NotAnswered,  // a running program holds its place but did not answer
                      // in time: this launch exits, its paths not opened
    };

    // serverName: the socket both launches meet at; one per user and
    // display by default.
    explicit DocumentHandOff(QString serverName = DefaultServerName(), QObject* parent = nullptr);
    // Stops listening, then lets the lock go.
    ~DocumentHandOff() override;

    static QString DefaultServerName();
    // The socket name for a windowing platform and its display (either may
    // be empty); only characters safe in a file name.
    static QString ServerNameFor(const QString& platform, const QString& display);

    // Offers the paths (made absolute against this launch's folder) to a
    // running program. True when it took them: this launch should exit.
    // False when no program is running (at once), it refused them (it is
    // ending), or it did not answer in time. A program answers from its
    // event loop, which it reaches only once its first window is up: a
    // launch just before may have to wait seconds on a busy machine, hence
    // the long default.
    bool HandToRunningProgram(const QStringList& paths, int timeoutMs = 60000);
    // Becomes the running program: takes the lock, then the socket, and
    // later launches reach this object. A socket left behind by a program
    // that ended without closing it is replaced, only under the lock. False
    // when another program holds the lock or the socket cannot be made.
    bool Listen();
    // Stops being the running program, for good, once it has decided to
    // end: the socket closes, launches connected but not yet answered are
    // refused (each offers its paths again, to the next program or as it),
    // and the lock goes last. No launch is answered from here on.
    void StopListening();
    bool IsListening() const { return server_ != nullptr; }

    // A launch: offers the paths to the running program; when there is none,
    // or it refused them while ending, takes the lock and becomes it. A
    // launch that finds the lock held by a program not yet (or no longer)
    // listening offers again, until timeoutMs. Two launches never both
    // become the running program. Without a lock to take at all (its folder
    // cannot hold one) the launch runs on its own, without a socket.
    Launch HandOffOrListen(const QStringList& paths, int timeoutMs = 60000);

Q_SIGNALS:
    // Paths from a later launch, absolute, in its order (possibly none);
    // emitted from the event loop, never inside the socket's callback, right
    // after the launch has been answered: nothing runs between the answer
    // and the opening.
    void DocumentsHandedOver(const QStringList& paths);
    // A later launch's whole list has arrived and is not yet answered (the
    // probe that closes the windows right there listens to it).
    void HandOverArrived();

private:
    enum class Offer { Taken, NoProgram, Refused, TimedOut };
    enum class Claim { Taken, Held, Unavailable };

    Offer offer(const QStringList& absolute, QDeadlineTimer deadline);
    Claim claim();
    void release();
    bool listenClaimed();
    void takeConnection();
    void answer(const QPointer<QLocalSocket>& socket, const QStringList& paths);

    QString serverName_;
    QLocalServer* server_ = nullptr;
    // The lock's descriptor while this object is (or is becoming) the
    // running program; the kernel lets it go should the program die.
    int lockFd_ = -1;
};

}  // namespace vornic::app
