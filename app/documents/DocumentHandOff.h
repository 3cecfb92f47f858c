// The second launch: the system hands documents to the program as paths on
// its command line (what the desktop entry's %F passes). When the program is
// running already, a new launch hands its paths to the running one over a
// local socket and exits, so documents open in the running program's
// windows rather than in a second program. The running program is the one
// that holds a lock beside the socket for as long as it listens: one at a
// time, whatever the launches' timing. Socket and lock live in a folder only
// the user can reach, and each end talks only to a process of its own user:
// another user can neither take a launch's paths nor keep the program from
// starting. The running program keeps looking that its socket and lock are
// still the ones it made, where a launch looks for them (a cleaner of old
// files or a new login may take them), and listens again when they are not.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <map>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace vornic::app {

class DocumentHandOff : public QObject {
    Q_OBJECT
public:
    // What a launch does after HandOffOrListen.
    enum class Launch {
        HandedOver,   // a running program took the paths: this launch exits
        Running,      // this launch is the running program
        NotAnswered,  // a running program holds its place but did not answer
                      // in time: this launch exits, and no program opens
                      // its paths
    };

    // serverName: the socket both launches meet at; one per user and
    // display by default. It lies in $XDG_RUNTIME_DIR when that is a folder
    // of this user's that no one else may write in, else in the temporary
    // folder's "vornic-" and the user's number, made for the user alone and
    // checked to be so at each launch. Where neither is safe the launch
    // runs on its own (AloneBecause).
    explicit DocumentHandOff(QString serverName = DefaultServerName(), QObject* parent = nullptr);
    // Stops listening, then lets the lock go.
    ~DocumentHandOff() override;

    // The most a launch hands over, and a program reads from one: a list
    // past any of these ends the connection, and the launch that has one
    // runs on its own. Far past what a command line can pass.
    static constexpr quint32 kMostPaths = 65536;
    static constexpr quint32 kMostPathBytes = 65536;  // UTF-16, 32768 characters
    static constexpr qint64 kMostListBytes = 16 << 20;

    // Before the application object: the toolkit, where $XDG_RUNTIME_DIR
    // names no folder it takes (the user's own, 0700), makes its runtime
    // folder "runtime-USER" in the temporary folder, and at the root where
    // $TMPDIR names no folder: outside every folder the user named. There
    // the program gives it a folder of its own instead, made for the user
    // alone and checked: "vornic-" and the user's number in the folder
    // $XDG_RUNTIME_DIR names (one open to others), else ".vornic-runtime-"
    // and the number in the home folder; $XDG_RUNTIME_DIR then names it,
    // for this process and those it starts (and so for the hand-off). Made
    // only in a folder that is there. The folder given, or empty where the
    // toolkit's own would do, or where no such folder can be had (why says
    // so): then the toolkit is shown a temporary folder where nothing can
    // be made (the user's names none), so it makes no runtime folder
    // either, and the program's own place is looked for in the folder the
    // user gave, as before.
    static QString GiveToolkitARuntimeFolder(QString& why);

    static QString DefaultServerName();
    // The socket name for a windowing platform and its display (either may
    // be empty); only characters safe in a file name.
    static QString ServerNameFor(const QString& platform, const QString& display);

    // Offers the paths (made absolute against this launch's folder) to a
    // running program of this user's. True when it took them: this launch
    // should exit. False when no program is running (at once), it refused
    // them (it is ending), it did not answer in time, or the list is more
    // than a launch hands over; a program opens
    // the paths only once told so by a launch that returns true, so after
    // false none does. A program answers from its event loop, which it
    // reaches only once its first window is up: a launch just before may
    // have to wait seconds on a busy machine, hence the long default.
    bool HandToRunningProgram(const QStringList& paths, int timeoutMs = 60000);
    // Becomes the running program: takes the lock, then the socket, and
    // later launches reach this object. A socket left behind by a program
    // that ended without closing it is replaced, only under the lock. False
    // when another program holds the lock or the socket cannot be made.
    // From then on, every second, the program looks that its socket and
    // lock are still there, in the folder a launch would choose now, and
    // listens again when they are not: or, when a launch has become the
    // running program meanwhile, leaves it the place and takes it back once
    // that one lets the lock go.
    bool Listen();
    // Stops being the running program, for good, once it has decided to
    // end: the socket closes, launches connected but not yet answered are
    // refused (each offers its paths again, to the next program or as it),
    // and the lock goes last. No launch is answered from here on; a launch
    // that had already been told its paths open here still has them handed
    // over (HandOversDue), from the event loop, and the program, going on
    // with them, listens again first. Only the socket file this object made
    // is removed: the same file, through the folder it checked, whatever
    // has come to lie under its name.
    void StopListening();
    bool IsListening() const { return listener_ >= 0; }
    // Lists that launches have been told are opened here, not yet handed
    // over: the program must not end before they are.
    int HandOversDue() const { return handOversDue_; }
    // Why this launch, become the running program, runs on its own, with no
    // socket for later launches (a folder or lock another user could reach,
    // a socket that cannot be made, a temporary folder that is missing, a
    // program that holds the lock and does not listen, more documents than
    // a launch hands over); empty when it listens.
    const QString& AloneBecause() const { return alone_; }

    // A launch: offers the paths to the running program; when there is none,
    // or it refused them while ending, takes the lock and becomes it. A
    // launch that finds the lock held by a program that refuses it (it is
    // ending) offers again, until timeoutMs; one that finds the lock held
    // and no socket at all offers again while the program may still listen
    // again (a few of its looks), then runs on its own. Two launches never
    // both become the running program. Without a lock to take at all (its
    // folder cannot hold one) the launch runs on its own, without a socket.
    Launch HandOffOrListen(const QStringList& paths, int timeoutMs = 60000);

Q_SIGNALS:
    // Paths from a later launch, absolute, in its order (possibly none);
    // emitted from the event loop, never inside the socket's callback, once
    // the launch has said it ends on the program's word: from then on they
    // are this program's to open.
    void DocumentsHandedOver(const QStringList& paths);
    // A later launch's whole list has arrived and is not yet answered (the
    // probe that closes the windows right there listens to it).
    void HandOverArrived();

private:
    enum class Offer { Taken, NoProgram, Stranger, Refused, TimedOut };
    enum class Claim { Taken, Held, Unavailable };
    // What listening at the place came to: a program of this user's still
    // listens there (it lost its lock to a cleaner) when Occupied.
    enum class Listened { Listening, Occupied, Failed };
    enum class Reading { Partial, Whole, Bad };
    // A launch connected to this program: its list as it comes and once
    // whole, and whether it has been asked (it may then say go).
    struct Visit {
        QByteArray pending;  // bytes of the list not yet taken
        qint64 received = 0;
        qint64 count = -1;  // paths the list says it holds, once read
        QStringList paths;
        bool listed = false;
        bool asked = false;
    };

    bool place();
    void unplace();
    bool placeHolds() const;
    bool lockHolds() const;
    bool socketHolds() const;
    Offer offer(const QStringList& absolute, QDeadlineTimer deadline);
    Claim claim();
    void release();
    Listened listenClaimed();
    void closeListener();
    void becomeRunning();
    void watch();
    void takeConnections();
    void read(QLocalSocket* socket);
    Reading readList(QLocalSocket& socket, Visit& visit);
    void ask(const QPointer<QLocalSocket>& socket);
    void handOver(const QStringList& paths);

    QString serverName_;
    // Where the socket and the lock are, once place() has found a safe
    // folder: its path, and the folder itself, opened and checked, which
    // the lock, the socket and their removal go through; alone_ says why
    // not, or why no socket could be made.
    bool placed_ = false;
    QString folderPath_;
    int folder_ = -1;
    QString socketPath_;
    QString lockPath_;
    QString alone_;
    // The listening socket, and the file it was bound to, by identity.
    int listener_ = -1;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    QSocketNotifier* connections_ = nullptr;
    // From the moment this object is the running program (or would be, but
    // runs on its own) until it stops for good: it keeps its place.
    bool running_ = false;
    QTimer* watch_ = nullptr;
    std::map<const QObject*, Visit> visits_;
    int handOversDue_ = 0;
    // The lock's descriptor while this object is (or is becoming) the
    // running program; the kernel lets it go should the program die.
    int lockFd_ = -1;
};

}  // namespace vornic::app
