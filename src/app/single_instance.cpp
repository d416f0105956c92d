#include "app/single_instance.h"

#include "app/log_lines.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace vorozo {

Q_LOGGING_CATEGORY(lcInstance, "vorozo.instance")

namespace {
// A client that connects and says nothing is dropped after this long.
constexpr int kRequestTimeoutMs = 5000;
// A second start waits this long for a copy that is still starting.
constexpr int kStartWaitMs = 5000;

const QLatin1String kOk("ok");
const QLatin1String kError("error");
}  // namespace

QString InstanceReply::toLine() const
{
    QString line = ok ? QString(kOk) : QString(kError);
    if (!text.isEmpty())
        line += QLatin1Char(' ') + text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

InstanceReply InstanceReply::fromLine(const QString &line)
{
    const QString word = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (word == kOk)
        return success(rest);
    if (word == kError)
        return failure(rest);
    return failure(QStringLiteral("unexpected reply '%1'").arg(line));
}

QString instanceSocketName()
{
    return QStringLiteral("vorozo-%1").arg(::getuid());
}

QString instanceRuntimeDir(QString *error)
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return xdg;

    // Without a runtime folder the socket goes into a folder of our own in
    // /tmp, so that no other user can put a socket in its place.
    const QString dir = QDir::tempPath() + QLatin1Char('/') + instanceSocketName();
    const QByteArray local = QFile::encodeName(dir);
    ::mkdir(local.constData(), 0700);
    struct stat info {};
    if (::lstat(local.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 077) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a private folder of this user").arg(dir);
        return QString();
    }
    return dir;
}

SingleInstance::SingleInstance(const QString &runtimeDir, QObject *parent) : QObject(parent)
{
    m_runtimeDir = runtimeDir.isEmpty() ? instanceRuntimeDir(&m_error) : runtimeDir;
    if (!m_runtimeDir.isEmpty()) {
        m_socketPath = QDir(m_runtimeDir).filePath(instanceSocketName());
        m_lockPath = m_socketPath + QStringLiteral(".lock");
    }
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();  // removes the socket file
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_runtimeDir.isEmpty())
        return Claim::Failed;
    if (m_server && m_server->isListening())
        return Claim::Primary;

    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(m_lockPath);
        // Only a dead holder makes the lock stale, never its age: the
        // resident copy holds it for days.
        m_lock->setStaleLockTime(0);
    }
    if (!m_lock->isLocked() && !m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return Claim::Secondary;
        m_error = QStringLiteral("cannot create the lock file %1").arg(m_lockPath);
        return Claim::Failed;
    }

    // Holding the lock, any socket left at the path is stale: its copy died.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    if (!m_server->listen(m_socketPath)) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, m_server->errorString());
        return Claim::Failed;
    }
    qCInfo(lcInstance).noquote() << "listening on" << m_socketPath;
    return Claim::Primary;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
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
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString args = line.section(QLatin1Char(' '), 1);
    if (verb.isEmpty())
        return InstanceReply::failure(QStringLiteral("empty request"));
    const auto handler = m_handlers.constFind(verb);
    if (handler == m_handlers.constEnd())
        return InstanceReply::failure(QStringLiteral("unknown request '%1'").arg(verb));
    return (*handler)(args);
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    if (socket->property("answered").toBool())
        return;
    InstanceReply reply;
    if (socket->canReadLine()) {
        QString line = QString::fromUtf8(socket->readLine(kMaxRequestBytes + 1));
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        qCInfo(lcInstance).noquote() << logline::request(line.left(200));
        reply = dispatch(line);
    } else if (socket->bytesAvailable() > kMaxRequestBytes) {
        reply = InstanceReply::failure(QStringLiteral("request longer than %1 bytes").arg(kMaxRequestBytes));
    } else {
        return;  // the rest of the line is still on its way
    }
    socket->setProperty("answered", true);
    socket->write(reply.toLine().toUtf8() + '\n');
    socket->flush();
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
    if (line.contains(QLatin1Char('\n')))
        return fail(QStringLiteral("a request is one line"));
    if (!QFileInfo::exists(socketPath))
        return fail(QStringLiteral("Vorozo is not running (there is no %1)").arg(socketPath));

    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return fail(QStringLiteral("Vorozo is not running (%1: %2)").arg(socketPath, socket.errorString()));
    socket.write(line.toUtf8() + '\n');
    socket.flush();
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState
            || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            if (socket.canReadLine())
                break;
            return fail(QStringLiteral("the running Vorozo did not answer on %1").arg(socketPath));
        }
    }
    QString reply = QString::fromUtf8(socket.readLine());
    reply.chop(1);
    return InstanceReply::fromLine(reply);
}

SecondStart resolveSecondStart(SingleInstance &instance, const QString &ownExecutable, QString *message)
{
    const qint64 holder = instance.lockHolderPid();
    const QString holderExecutable =
        holder > 0 ? QFileInfo(QStringLiteral("/proc/%1/exe").arg(holder)).symLinkTarget() : QString();
    const QDeadlineTimer deadline(kStartWaitMs);
    QString error;

    if (isDevelopmentExecutable(ownExecutable) && !holderExecutable.isEmpty()
        && !isDevelopmentExecutable(holderExecutable)) {
        qCInfo(lcInstance).noquote() << "asking the installed copy" << holderExecutable << "to quit";
        sendInstanceRequest(instance.socketPath(), QStringLiteral("quit"), kStartWaitMs, &error);
        while (!deadline.hasExpired()) {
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
        err << "vorozo: " << instance.error() << "; later starts will not find this one\n";
        err.flush();
        return std::nullopt;
    case SingleInstance::Claim::Secondary:
        break;
    }
    QString message;
    switch (resolveSecondStart(instance, QCoreApplication::applicationFilePath(), &message)) {
    case SecondStart::Shown:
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
    return path.contains(QLatin1String("build"));
}

}  // namespace vorozo
