#pragma once
// One running Vorozo per user. The first start takes a lock file and listens
// on a local socket that only its user can open; later starts (and verbs
// such as `vorozo popup`) send it one request line and read one reply line
// (app/instance_protocol.h).
#include "app/instance_protocol.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTextStream;
class QLocalSocket;
class QLockFile;
class QSocketNotifier;

namespace vorozo {

// At most this many connections stay open; a new one beyond it drops the
// oldest, so that idle clients cannot use up the program's descriptors.
inline constexpr int kMaxInstanceConnections = 64;

// The folder of the socket and the lock, one where only this user can write,
// so that the lock keeps to one copy per user: $XDG_RUNTIME_DIR when it is
// this user's folder with mode 0700; else vorozo-UID in the temporary folder;
// else vorozo-runtime in the user's cache folder. A fallback is created with
// mode 0700, then checked like $XDG_RUNTIME_DIR (a real folder, not a
// symbolic link, of this user, mode 0700). Each folder passed over is named
// in `refused` with the reason. Empty when none is usable.
QString instanceRuntimeDir(QStringList *refused = nullptr);
// "vorozo-UID", the socket's file name.
QString instanceSocketName();

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // runtimeDir empty: instanceRuntimeDir().
    explicit SingleInstance(const QString &runtimeDir = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        Primary,    // this process is the running copy and listens for requests
        Secondary,  // another copy holds the lock
        Failed,     // neither: see error()
    };
    Claim claim();

    using Handler = std::function<InstanceReply(const QString &args)>;
    // Handles requests of one verb; replaces an earlier handler.
    void setHandler(const QString &verb, Handler handler);

    QString socketPath() const { return m_socketPath; }
    QString lockPath() const { return m_lockPath; }
    QString error() const { return m_error; }
    bool isListening() const;
    // True once claim() holds the lock, even when it could not listen.
    bool holdsLock() const;

    // The process that holds the lock, as the lock file names it; 0 when
    // unknown.
    qint64 lockHolderPid() const;

    // What a request line gets; also what the server sends back.
    InstanceReply dispatch(const QString &line) const;

private:
    bool listen();
    void acceptConnections();
    void serve(int fd);
    void dropOldestConnection();
    void readRequest(QLocalSocket *socket);

    QString m_runtimeDir, m_socketPath, m_lockPath, m_error;
    std::unique_ptr<QLockFile> m_lock;
    // The listening socket is kept by hand rather than by QLocalServer, which
    // closes it and deletes its file on the first failed accept (say, when
    // descriptors run out); later starts would then find no running copy.
    int m_listenFd = -1;
    QSocketNotifier *m_acceptNotifier = nullptr;
    bool m_acceptFailing = false;         // said once until an accept succeeds
    QList<QLocalSocket *> m_connections;  // oldest first
    QHash<QString, Handler> m_handlers;
};

// Sends one request to the running copy and waits (blocking) for its reply.
// None, with the reason, when no copy listens or it does not answer in time.
std::optional<InstanceReply> sendInstanceRequest(const QString &socketPath, const QString &line, int timeoutMs,
                                                 QString *error);

// A resident start that found another copy (claim() said Secondary):
// shows that copy's window and ends, or, when this is a development build
// and the running copy an installed one, asks that one to quit and takes its
// place. Waits a few seconds for a copy that is still starting.
enum class SecondStart {
    Shown,     // the running copy shows its window; this process ends
    TookOver,  // this process now holds the claim and runs
    Failed,    // see message
};
SecondStart resolveSecondStart(SingleInstance &instance, const QString &ownExecutable, QString *message);

// The resident start's claim, with what the user is told: none when this
// process goes on as the running copy (also when it holds the lock but the
// socket could not be set up: Vorozo still works, later starts just cannot
// find it), else the exit status of this process. Without the lock it does
// not run: a later start could not tell, and a second copy would start.
std::optional<int> claimSingleCopy(SingleInstance &instance, QTextStream &err);

// True when the executable counts as a development build: its path
// contains "build". A development copy takes over from an installed one.
bool isDevelopmentExecutable(const QString &path);

}  // namespace vorozo
