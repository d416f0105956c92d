#pragma once
// One PHP process kept ready, so that a PHP run does not pay PHP's start.
//
// The server is "php -r" with a small fork server (phpWarmServerSource())
// that loads once and forks a child for each run. The child is what a plain
// "php -d <settings> -r <script> -- <arguments>" would be: its own process
// and process group, standard input the null device, standard output and
// standard error pipes that Vorozo reads, the same $argv, settings,
// environment and working directory. The server reports each child's pid
// when it forks it and its exit status or signal when it has reaped it, so
// that the caller ends the run's process group and learns how the run ended
// exactly as with a child of its own (see script_process.h).
//
// Requests go over a SOCK_SEQPACKET socket, one message each: the run's id,
// with a memfd holding the working directory, script and arguments, and the
// write ends of the two pipes (SCM_RIGHTS). The server ends on end of file
// on that socket, and with Vorozo (PR_SET_PDEATHSIG); of Vorozo's
// descriptors it holds only that socket and its standard streams.
//
// A run the server cannot take (not started or not ready yet, PHP without
// pcntl, posix or FFI, the server gone or not answering, an environment
// changed since it started) is refused, and the caller starts PHP as usual.
// A server that ended is started again at the next run.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace vorozo {

class PhpWarmServer;

// One run handed to the server. Its output is read as it arrives.
class WarmPhpRun : public QObject {
    Q_OBJECT
public:
    ~WarmPhpRun() override;

    // The child's pid, which is also its process group; 0 until the server
    // has forked it.
    qint64 pid() const { return m_pid; }
    bool hasEnded() const { return m_end.has_value(); }
    // Why the run has no end status: the server ended before reporting it.
    const QString &lostReason() const { return m_lost; }
    bool crashed() const { return m_end && m_end->crashed; }
    int exitCode() const { return m_end ? m_end->code : 0; }

    // What arrived on standard output and standard error since the last call.
    QByteArray takeOutput();
    QByteArray takeErrors();
    // Waits at most ms for the end, reading the pipes meanwhile, without the
    // event loop. True when the run has ended.
    bool waitForEnd(int ms);

Q_SIGNALS:
    void pidKnown();
    void readyRead();
    // The run ended (its output has all been read) or was lost.
    void ended();

private:
    friend class PhpWarmServer;
    WarmPhpRun(PhpWarmServer *server, quint64 id, int outFd, int errFd, QObject *parent);
    void readPipes();
    void started(qint64 pid);
    void finish(bool crashed, int code);
    void lose(const QString &why);

    struct End {
        bool crashed = false;
        int code = 0;
    };
    QPointer<PhpWarmServer> m_server;
    const quint64 m_id;
    QElapsedTimer m_sent;
    int m_outFd;
    int m_errFd;
    qint64 m_pid = 0;
    std::optional<End> m_end;
    QString m_lost;
    QByteArray m_output;
    QByteArray m_errors;
    QSocketNotifier *m_outNotifier;
    QSocketNotifier *m_errNotifier;
};

class PhpWarmServer : public QObject {
    Q_OBJECT
public:
    // leadingArguments: the arguments before "-r" (the -d settings).
    PhpWarmServer(QString phpPath, QStringList leadingArguments, QObject *parent = nullptr);
    ~PhpWarmServer() override;

    // Starts the server when php is there and none runs; returns at once.
    void start();
    // Whether the server is up and takes runs.
    bool isReady() const { return m_ready; }
    // The server's pid; 0 when none runs.
    qint64 processId() const;
    // Waits at most ms for the server to be ready, without the event loop.
    bool waitUntilReady(int ms);

    // Hands a run of the script over, with the arguments the script sees as
    // $argv[1], $argv[2]... The run belongs to parent. None when the server
    // cannot take it now: the caller starts PHP itself.
    WarmPhpRun *begin(const QString &script, const QStringList &scriptArguments, QObject *parent);

private:
    friend class WarmPhpRun;
    void readMessages();
    bool handleMessage(const QByteArray &message);
    // The server is gone: its runs are lost, and the next run starts it again.
    void serverEnded(const QString &why);
    void stopServer(const QString &why);
    void forget(WarmPhpRun *run);

    const QString m_phpPath;
    const QStringList m_leadingArguments;
    std::unique_ptr<QProcess> m_process;
    QProcessEnvironment m_environment;
    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_ready = false;
    bool m_unusable = false;  // this php cannot run the server
    quint64 m_nextId = 1;
    QHash<quint64, WarmPhpRun *> m_runs;
    QSet<quint64> m_abandoned;  // runs dropped before their pid came
};

}  // namespace vorozo
