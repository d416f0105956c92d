/*
 * Keeps one running Vorozo per user by pairing a lock file with a hand-made Unix listening socket,
 * both in a folder only this user can write. The constructor picks that folder, and claim() takes
 * the lock before it listens, so a socket file left at the path must belong to a dead copy and can
 * be unlinked. Connections go from acceptConnections to serve, then readRequest, then dispatch;
 * each gets one reply line and is then disconnected. Later starts use sendInstanceRequest and
 * resolveSecondStart, which retry while a starting copy holds the lock but does not listen yet,
 * and claimSingleCopy turns the outcome into an exit status.
 */
#include "app/single_instance.h"

#include "app/log_lines.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace vorozo {

Q_LOGGING_CATEGORY(lcInstance, "vorozo.instance")

namespace {
// A client that connects and says nothing is dropped after this long.
constexpr int kRequestTimeoutMs = 5000;
// A second start waits this long for a copy that is still starting.
constexpr int kStartWaitMs = 5000;
// After a failed accept, the listening socket rests this long.
constexpr int kAcceptRetryMs = 200;

// For tests of what a client does when the running copy dies after doing a
// request but before answering it: VOROZO_TEST_KILL_BEFORE_ANSWER=VERB makes
// this process kill itself right there. Unset, as in normal use, it does nothing.
void killBeforeAnsweringIfAsked(const QString &line)
{
    // Static, so the variable is read once, on the first request, and later changes to the
    // environment are not seen.
    static const QString verb = qEnvironmentVariable("VOROZO_TEST_KILL_BEFORE_ANSWER");
    // Section 0 of the space-split line is the verb: the line "quit now" is compared as "quit".
    if (verb.isEmpty() || line.section(QLatin1Char(' '), 0, 0) != verb)
        return;
    qCWarning(lcInstance).noquote() << "killed before answering" << verb << "as VOROZO_TEST_KILL_BEFORE_ANSWER asks";
    ::kill(::getpid(), SIGKILL);
}
}  // namespace

QString instanceSocketName()
{
    // Keyed on the real user id, so users who share a temporary folder get different names: uid
    // 1000 gives "vorozo-1000".
    return QStringLiteral("vorozo-%1").arg(::getuid());
}

namespace {

// Why `dir` cannot hold the lock and the socket, or empty when it can: it
// must be a real folder (a symbolic link could be pointed elsewhere), owned
// by this user, that only this user may enter, with room for the socket's
// path in a socket address.
QString privateFolderProblem(const QString &dir)
{
    const QByteArray local = QFile::encodeName(dir);
    struct stat info {};
    // lstat rather than stat, so a symbolic link is reported as a link instead of being followed
    // to its target.
    if (::lstat(local.constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != ::getuid())
        return QStringLiteral("it belongs to user %1, not to this user (%2)").arg(info.st_uid).arg(::getuid());
    // Only the permission bits are compared, so 0750 or 0701 is refused; the message prints them
    // as four octal digits.
    if ((info.st_mode & 0777) != 0700)
        return QStringLiteral("its mode is %1, not 0700").arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
    const QByteArray socketPath = QFile::encodeName(QDir(dir).filePath(instanceSocketName()));
    // sun_path must also hold the terminating NUL, so the encoded path must be strictly shorter
    // than the array.
    if (size_t(socketPath.size()) >= sizeof(sockaddr_un::sun_path))
        return QStringLiteral("the socket's path in it would be longer than %1 bytes")
            .arg(sizeof(sockaddr_un::sun_path) - 1);
    return QString();
}

// Creates `dir` with mode 0700 unless it exists, then checks it.
QString makePrivateFolder(const QString &dir)
{
    const QByteArray local = QFile::encodeName(dir);
    // mkdir succeeds only when the folder was absent. On EEXIST the code falls through, so a
    // folder someone else made first is accepted only if it passes every check below.
    if (::mkdir(local.constData(), 0700) == 0)
        ::chmod(local.constData(), 0700);  // the umask may have taken bits away
    else if (errno != EEXIST)
        return QStringLiteral("it cannot be created: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return privateFolderProblem(dir);
}

// The user's cache folder: $XDG_CACHE_HOME, else ~/.cache.
QString userCacheDir()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative or empty XDG_CACHE_HOME is ignored, and HOME is used instead.
    if (QDir::isAbsolutePath(cache))
        return cache;
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        // The password database is consulted only when HOME is unset or empty.
        if (const passwd *entry = ::getpwuid(::getuid()))
            home = QFile::decodeName(entry->pw_dir);
    }
    return home.isEmpty() ? QString() : home + QStringLiteral("/.cache");
}

// Why the cache folder may not hold a private folder: another user could
// move it away and put one of theirs in its place.
QString cacheDirProblem(const QString &cache)
{
    if (cache.isEmpty())
        return QStringLiteral("neither XDG_CACHE_HOME nor HOME names it");
    // The result of mkpath is not checked; the stat below decides whether a usable folder is
    // there.
    QDir().mkpath(cache);
    struct stat info {};
    if (::stat(QFile::encodeName(cache).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(cache);
    // 022 are the group and other write bits, so mode 0775 is refused and 0755 accepted.
    if (info.st_uid != ::getuid() || (info.st_mode & 022) != 0)
        return QStringLiteral("%1 is not this user's own folder").arg(cache);
    return QString();
}

}  // namespace

QString instanceRuntimeDir(QStringList *refused)
{
    // Records "folder: reason" only when the caller passed a list.
    auto refuse = [refused](const QString &dir, const QString &why) {
        if (refused)
            *refused << QStringLiteral("%1: %2").arg(dir, why);
    };

    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) {
        const QString problem =
            QDir::isAbsolutePath(xdg) ? privateFolderProblem(xdg) : QStringLiteral("it is not an absolute path");
        if (problem.isEmpty())
            return xdg;
        refuse(QStringLiteral("XDG_RUNTIME_DIR=") + xdg, problem);
    }

    // A folder of our own in the temporary folder; another user may have
    // made it first, so it is checked like the runtime folder.
    const QString temp = QDir(QDir::tempPath()).filePath(instanceSocketName());
    const QString tempProblem = makePrivateFolder(temp);
    if (tempProblem.isEmpty())
        return temp;
    refuse(temp, tempProblem);

    // Last, a folder in the user's own cache, where no other user can write.
    const QString cache = userCacheDir();
    const QString cacheDir = QDir(cache).filePath(QStringLiteral("vorozo-runtime"));
    // The cache folder itself is checked first, because a private folder inside a folder that
    // others can write could be swapped out.
    QString cacheProblem = cacheDirProblem(cache);
    if (cacheProblem.isEmpty())
        cacheProblem = makePrivateFolder(cacheDir);
    if (cacheProblem.isEmpty())
        return cacheDir;
    // With no cache path, cacheDir would be the bare relative name, so a general label is reported
    // in its place.
    refuse(cache.isEmpty() ? QStringLiteral("the user's cache folder") : cacheDir, cacheProblem);
    return QString();
}

SingleInstance::SingleInstance(const QString &runtimeDir, QObject *parent) : QObject(parent)
{
    if (runtimeDir.isEmpty()) {
        QStringList refused;
        // When every folder is refused, m_runtimeDir stays empty, so both paths stay empty and
        // claim() returns Failed with the joined reasons in m_error.
        m_runtimeDir = instanceRuntimeDir(&refused);
        for (const QString &folder : std::as_const(refused))
            qCWarning(lcInstance).noquote() << "not keeping the lock and the socket in" << folder;
        if (m_runtimeDir.isEmpty())
            m_error = QStringLiteral("no folder of this user's own for the lock and the socket (%1)")
                          .arg(refused.join(QStringLiteral("; ")));
    } else {
        // A folder passed in is used as it is, without the privacy checks.
        m_runtimeDir = runtimeDir;
    }
    if (!m_runtimeDir.isEmpty()) {
        m_socketPath = QDir(m_runtimeDir).filePath(instanceSocketName());
        // The lock sits next to the socket, as its path plus ".lock", for example
        // /run/user/1000/vorozo-1000.lock.
        m_lockPath = m_socketPath + QStringLiteral(".lock");
    }
}

SingleInstance::~SingleInstance()
{
    // The list is emptied before the sockets are deleted, so the destroyed handlers' removeOne
    // calls find nothing to change while this runs.
    qDeleteAll(std::exchange(m_connections, {}));
    // Only a copy that listened unlinks the socket file, so a Secondary never removes the running
    // copy's socket.
    if (m_listenFd >= 0) {
        // The notifier goes before the descriptor it watches is closed.
        delete m_acceptNotifier;
        ::close(m_listenFd);
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_runtimeDir.isEmpty())
        return Claim::Failed;
    // Once listening, a repeated claim() returns Primary without touching the lock.
    if (isListening())
        return Claim::Primary;

    // The lock object is kept across calls, so resolveSecondStart can call claim() again and again
    // until the holder lets go.
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(m_lockPath);
        // Only a dead holder makes the lock stale, never its age: the
        // resident copy holds it for days.
        m_lock->setStaleLockTime(0);
    }
    // tryLock(0) does not wait. LockFailedError means a live process holds the lock, which gives
    // Secondary; any other error, such as one from permissions, gives Failed.
    if (!m_lock->isLocked() && !m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return Claim::Secondary;
        m_error = QStringLiteral("cannot create the lock file %1").arg(m_lockPath);
        return Claim::Failed;
    }
    // When listening fails, the lock stays held, so holdsLock() is true and claimSingleCopy lets
    // this process run on.
    if (!listen())
        return Claim::Failed;
    qCInfo(lcInstance).noquote() << "listening on" << m_socketPath;
    return Claim::Primary;
}

bool SingleInstance::listen()
{
    auto fail = [this](const QString &why) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, why);
        return false;
    };
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    // Checked here as well, because a folder passed to the constructor skipped
    // privateFolderProblem.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return fail(QStringLiteral("the path is too long"));
    address.sun_family = AF_UNIX;
    // The address was zero-initialised, so copying without a terminator still leaves a NUL after
    // the path.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    // Holding the lock, any socket left at the path is stale: its copy died.
    ::unlink(path.constData());
    // Non-blocking, so acceptConnections can drain the queue until EAGAIN; CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return fail(why);
    }
    // The folder is private already; the socket's own mode says so again.
    if (::chmod(path.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(path.constData());
        return fail(why);
    }
    // Set only after every step succeeded, so isListening() and the destructor's unlink apply only
    // to a working socket.
    m_listenFd = fd;
    m_acceptNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // A listening socket becomes readable when a connection is waiting.
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::isListening() const
{
    return m_listenFd >= 0;
}

bool SingleInstance::holdsLock() const
{
    return m_lock && m_lock->isLocked();
}

qint64 SingleInstance::lockHolderPid() const
{
    if (m_lockPath.isEmpty())
        return 0;
    qint64 pid = 0;
    QString host, app;
    const QLockFile lock(m_lockPath);
    return lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}

void SingleInstance::setHandler(const QString &verb, Handler handler)
{
    m_handlers.insert(verb, std::move(handler));
}

InstanceReply SingleInstance::dispatch(const QString &line) const
{
    const RequestWords words = splitRequestLine(line);
    if (words.verb.isEmpty())
        return InstanceReply::failure(QStringLiteral("empty request"));
    const auto handler = m_handlers.constFind(words.verb);
    if (handler == m_handlers.constEnd())
        return InstanceReply::failure(QStringLiteral("unknown request '%1'").arg(words.verb));
    return (*handler)(words.args);
}

void SingleInstance::acceptConnections()
{
    while (true) {
        // Accepted non-blocking, as QLocalSocket expects to be handed.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            m_acceptFailing = false;
            // At the cap, the oldest connection closes before the new one is served, so the count
            // never goes above kMaxInstanceConnections: the 65th connection evicts the first.
            if (m_connections.size() >= kMaxInstanceConnections)
                dropOldestConnection();
            serve(fd);
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        // The queue is drained; the notifier fires again when the next connection arrives.
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        // Descriptors have run out but clients are open: one is evicted to free a descriptor, and
        // accept is retried at once. With no clients open, the code falls through to the pause
        // below.
        if ((error == EMFILE || error == ENFILE) && !m_connections.isEmpty()) {
            dropOldestConnection();  // makes room for the one waiting
            continue;
        }
        // The socket stays where it is; accepting resumes in a moment, when
        // the cause (say, descriptors used up elsewhere) may have passed.
        if (!std::exchange(m_acceptFailing, true))
            qCWarning(lcInstance).noquote()
                << "cannot accept a connection on" << m_socketPath << "("
                << QString::fromLocal8Bit(std::strerror(error)) << "); trying again every" << kAcceptRetryMs << "ms";
        // While the pending connection cannot be accepted, the socket stays readable, so the
        // notifier is switched off to stop it firing in a busy loop.
        m_acceptNotifier->setEnabled(false);
        // The timer's context is the notifier, so the lambda never runs after the notifier is
        // deleted.
        QTimer::singleShot(kAcceptRetryMs, m_acceptNotifier,
                           [notifier = m_acceptNotifier] { notifier->setEnabled(true); });
        return;
    }
}

void SingleInstance::serve(int fd)
{
    auto *socket = new QLocalSocket(this);
    // The socket did not take the descriptor, so it is closed here.
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    m_connections.append(socket);
    // Tied to destroyed rather than disconnected, so the list stays in step however the socket
    // ends: deleteLater, eviction, or this object's destructor.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.removeOne(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    // Bound to the socket, so the timer dies with it; a client still open after 5 s is aborted
    // even if it was answered.
    QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
    // Bytes that arrived before the readyRead connection above would otherwise never raise that
    // signal.
    if (socket->bytesAvailable() > 0)
        readRequest(socket);
}

void SingleInstance::dropOldestConnection()
{
    // takeFirst removes the socket now, so the caller's size check sees room at once.
    QLocalSocket *oldest = m_connections.takeFirst();
    oldest->abort();  // closes its descriptor now
    oldest->deleteLater();
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    // Once answered, further bytes from the same client are ignored until it goes.
    if (socket->property("answered").toBool())
        return;
    // Peeked, not read: until its line feed comes, the request stays whole
    // in the socket's buffer.
    const InstanceRequest request =
        parseInstanceRequest(socket->peek(std::min<qint64>(socket->bytesAvailable(), kMaxRequestBytes)));
    InstanceReply reply;
    switch (request.status) {
    case InstanceRequest::Status::Incomplete:
        return;
    case InstanceRequest::Status::Refused:
        qCWarning(lcInstance).noquote() << "refused a request:" << request.error;
        reply = InstanceReply::failure(request.error);
        break;
    case InstanceRequest::Status::Complete:
        qCInfo(lcInstance).noquote() << logline::request(request.line.left(200));
        reply = dispatch(request.line);
        // The hook runs after the handler has acted but before the reply is written.
        killBeforeAnsweringIfAsked(request.line);
        break;
    }
    // Marked before writing, so a readyRead during the write or flush cannot answer a second time.
    socket->setProperty("answered", true);
    socket->write(reply.toLine().toUtf8() + '\n');
    socket->flush();
    // Pending data is written before the socket closes; the disconnected signal then schedules its
    // deletion.
    socket->disconnectFromServer();
}

std::optional<InstanceReply> sendInstanceRequest(const QString &socketPath, const QString &line, int timeoutMs,
                                                 QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // The server reads exactly one line, so an embedded line feed would split the request.
    if (line.contains(QLatin1Char('\n')))
        return fail(QStringLiteral("a request is one line"));
    if (!QFileInfo::exists(socketPath))
        return fail(QStringLiteral("Vorozo is not running (there is no %1)").arg(socketPath));

    // One deadline covers connecting, writing and waiting, so timeoutMs bounds the whole exchange.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return fail(QStringLiteral("Vorozo is not running (%1: %2)").arg(socketPath, socket.errorString()));
    socket.write(line.toUtf8() + '\n');
    socket.flush();
    // waitForReadyRead can return with part of a line, so the loop waits until a whole line is
    // buffered.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState
            || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            // The reply may have arrived together with the disconnect, so a line already buffered
            // is still taken.
            if (socket.canReadLine())
                break;
            return fail(QStringLiteral("the running Vorozo did not answer on %1").arg(socketPath));
        }
    }
    QString reply = QString::fromUtf8(socket.readLine());
    // readLine keeps the line feed that canReadLine found, and chop removes it.
    reply.chop(1);
    return InstanceReply::fromLine(reply);
}

SecondStart resolveSecondStart(SingleInstance &instance, const QString &ownExecutable, QString *message)
{
    // The pid comes from the lock file, and /proc/PID/exe names that process's executable; the
    // result is empty when the pid is 0 or the link cannot be read.
    const qint64 holder = instance.lockHolderPid();
    const QString holderExecutable =
        holder > 0 ? QFileInfo(QStringLiteral("/proc/%1/exe").arg(holder)).symLinkTarget() : QString();
    const QDeadlineTimer deadline(kStartWaitMs);
    QString error;

    // A takeover happens only when a development build meets an installed one; every other pairing
    // asks the running copy to show its window.
    if (isDevelopmentExecutable(ownExecutable) && !holderExecutable.isEmpty()
        && !isDevelopmentExecutable(holderExecutable)) {
        qCInfo(lcInstance).noquote() << "asking the installed copy" << holderExecutable << "to quit";
        // The reply is ignored; success is judged only by claim() below.
        sendInstanceRequest(instance.socketPath(), QStringLiteral("quit"), kStartWaitMs, &error);
        while (!deadline.hasExpired()) {
            // Each claim() retries tryLock, so this succeeds once the quitting copy has released
            // the lock; polled every 100 ms until the deadline.
            if (instance.claim() == SingleInstance::Claim::Primary)
                return SecondStart::TookOver;
            QThread::msleep(100);
        }
        *message = QStringLiteral("the installed Vorozo (pid %1) did not quit").arg(holder);
        return SecondStart::Failed;
    }

    // The running copy may have taken the lock but not be listening yet.
    while (true) {
        const std::optional<InstanceReply> reply =
            sendInstanceRequest(instance.socketPath(), QStringLiteral("show"), kStartWaitMs, &error);
        if (reply) {
            // Any reply ends the loop: a reply that is not ok comes from a live copy that refused,
            // so waiting longer would not help.
            if (reply->ok)
                return SecondStart::Shown;
            *message = reply->text;
            return SecondStart::Failed;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(100);
    }
    *message = QStringLiteral("another Vorozo (pid %1) holds %2 but does not answer: %3; "
                              "end it (kill %1) and start again")
                   .arg(holder)
                   .arg(instance.lockPath(), error);
    return SecondStart::Failed;
}

std::optional<int> claimSingleCopy(SingleInstance &instance, QTextStream &err)
{
    switch (instance.claim()) {
    case SingleInstance::Claim::Primary:
        return std::nullopt;
    case SingleInstance::Claim::Failed:
        // Without the lock, a later start would see no running copy and start a second one, so
        // this process exits with status 1.
        if (!instance.holdsLock()) {
            err << "vorozo: " << instance.error() << "; not starting, since a later start could not tell that "
                << "this one runs\n";
            return 1;
        }
        // Holding the lock but not listening, this copy keeps running; the stream is flushed
        // because the process goes on.
        err << "vorozo: " << instance.error() << "; later starts will not find this one\n";
        err.flush();
        return std::nullopt;
    case SingleInstance::Claim::Secondary:
        break;
    }
    QString message;
    switch (resolveSecondStart(instance, QCoreApplication::applicationFilePath(), &message)) {
    case SecondStart::Shown:
        // Exit status 0: the running copy took the request to show its window.
        return 0;
    case SecondStart::TookOver:
        return std::nullopt;
    case SecondStart::Failed:
        break;
    }
    err << "vorozo: " << message << "\n";
    return 1;
}

bool isDevelopmentExecutable(const QString &path)
{
    // The text can match anywhere in the path, for example in a parent folder such as
    // /home/u/build/vorozo.
    return path.contains(QLatin1String("build"));
}

}  // namespace vorozo
