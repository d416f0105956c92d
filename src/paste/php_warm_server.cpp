/*
 * Keeps one PHP process running with a server script loaded, so that each run is forked from it
 * instead of php being started again. PhpWarmServer starts that process with one end of a
 * socketpair as fd 3 and waits for its "ready" message. For each run it sends a numeric id with
 * three descriptors: a memfd holding the request, and the write ends of an output pipe and an
 * error pipe. The server's S, E and F messages carry that id, and readMessages routes them to the
 * WarmPhpRun held in m_runs. When the server ends, every open run is lost.
 */
#include "paste/php_warm_server.h"

#include "core/child_environment.h"
#include "paste/php_warm_server_source.h"
#include "paste/script_process.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorozo {

namespace {

// A server that leaves a run this long without forking it is taken for hung.
constexpr int kAnswerMs = 1000;
// The most read from a pipe at a time, so that a child writing without pause
// cannot keep the reader in one call.
constexpr qsizetype kReadChunk = 1024 * 1024;
// The server's exit status when this php lacks what the server needs.
constexpr int kServerUnusable = 3;

// This is the reason given to runs lost when the server goes, and the first words of the status
// message written when it exits.
const QString kServerGone = QStringLiteral("the warm PHP process ended");

// Setting the descriptor to -1 makes a second call harmless. It also lets callers test fd >= 0 to
// see whether a pipe is still open.
void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads what the pipe holds, up to kReadChunk; closes it at end of file.
bool readInto(int &fd, QByteArray &buffer)
{
    // Reads in 64 KiB pieces and retries after EINTR. It stops at EAGAIN, leaving the pipe open
    // for the next notification, or once kReadChunk bytes have been read. End of file and any
    // other error close the pipe. The result tells whether any byte arrived.
    bool got = false;
    char chunk[65536];
    for (qsizetype total = 0; fd >= 0 && total < kReadChunk;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, n);
            total += n;
            got = true;
        } else if (n == 0) {
            closeDescriptor(fd);
        } else if (errno != EINTR) {
            if (errno != EAGAIN)
                closeDescriptor(fd);
            break;
        }
    }
    return got;
}

// Makes each argument what exec would hand over: its bytes up to a NUL.
QByteArray argumentBytes(const QString &text)
{
    // For example, an argument holding "a", NUL, "b" is sent as "a", so the NUL separators in the
    // request stay unambiguous.
    QByteArray bytes = text.toUtf8();
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

// A memfd holding the working directory, the script and its arguments,
// each ended by a NUL (which none of them can hold).
int requestFile(const QString &script, const QStringList &scriptArguments)
{
    // The layout is the directory, a NUL, the script, then a NUL before each argument, with no NUL
    // at the end. A script with two arguments therefore gives three separators.
    QByteArray request = QDir::currentPath().toUtf8();
    request += '\0';
    request += argumentBytes(script);
    for (const QString &argument : scriptArguments) {
        request += '\0';
        request += argumentBytes(argument);
    }
    // MFD_CLOEXEC keeps this descriptor out of programs this process starts; the server receives
    // its own copy over the socket.
    int fd = ::memfd_create("vorozo-php-run", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // Partial writes are resumed and EINTR is retried. A write that returns zero or fails closes
    // the memfd and returns -1.
    for (qsizetype done = 0; done < request.size();) {
        const ssize_t n = ::write(fd, request.constData() + done, size_t(request.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            closeDescriptor(fd);
            return -1;
        }
        done += n;
    }
    return fd;
}

// Sends the run's id with its three descriptors, without blocking.
bool sendRequest(int socket, const QByteArray &id, const int (&fds)[3])
{
    // The id text is the message's only payload, and the three descriptors travel in one
    // SCM_RIGHTS control message. MSG_DONTWAIT makes a full socket fail with EAGAIN rather than
    // block. MSG_NOSIGNAL makes a closed peer fail with an error rather than raise SIGPIPE. The
    // send counts only when the whole id went out.
    iovec text{const_cast<char *>(id.constData()), size_t(id.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr message{};
    message.msg_iov = &text;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof fds);
    std::copy_n(reinterpret_cast<const char *>(fds), sizeof fds, reinterpret_cast<char *>(CMSG_DATA(header)));
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == id.size();
}

}  // namespace

// --- one run ---

WarmPhpRun::WarmPhpRun(PhpWarmServer *server, quint64 id, int outFd, int errFd, QObject *parent)
    : QObject(parent), m_server(server), m_id(id), m_outFd(outFd), m_errFd(errFd),
      m_outNotifier(new QSocketNotifier(qintptr(outFd), QSocketNotifier::Read, this)),
      m_errNotifier(new QSocketNotifier(qintptr(errFd), QSocketNotifier::Read, this))
{
    // begin checks how long this timer has run: a run with no pid after kAnswerMs makes the server
    // count as hung.
    m_sent.start();
    connect(m_outNotifier, &QSocketNotifier::activated, this, &WarmPhpRun::readPipes);
    connect(m_errNotifier, &QSocketNotifier::activated, this, &WarmPhpRun::readPipes);
}

// Forgetting the run lets a late S message end the child's process group, because the run no
// longer has an owner.
WarmPhpRun::~WarmPhpRun()
{
    if (m_server)
        m_server->forget(this);
    closeDescriptor(m_outFd);
    closeDescriptor(m_errFd);
}

QByteArray WarmPhpRun::takeOutput()
{
    // Each take hands over the buffered bytes and clears them, so a reader that takes after each
    // readyRead sees every byte once.
    return std::exchange(m_output, {});
}

QByteArray WarmPhpRun::takeErrors()
{
    return std::exchange(m_errors, {});
}

void WarmPhpRun::readPipes()
{
    // The bitwise | reads both pipes even when the first already gave data. A pipe that was closed
    // has its notifier turned off, and readyRead fires only for new bytes.
    const bool got = readInto(m_outFd, m_output) | readInto(m_errFd, m_errors);
    m_outNotifier->setEnabled(m_outFd >= 0);
    m_errNotifier->setEnabled(m_errFd >= 0);
    if (got)
        Q_EMIT readyRead();
}

// Waits without the event loop, so it polls the pipes and the server socket itself. poll skips a
// closed pipe's -1. Returns true once the run has ended or been lost; returns false when the
// deadline passes or poll fails.
bool WarmPhpRun::waitForEnd(int ms)
{
    const QDeadlineTimer deadline(qMax(0, ms));
    while (!m_end && m_lost.isEmpty()) {
        pollfd fds[3] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}, {m_server ? m_server->m_socket : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, int(deadline.remainingTime()));
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents || fds[1].revents)
            readPipes();
        // With no server left, no end can ever be reported, so the run is lost at once.
        if (!m_server)
            lose(kServerGone);
        else if (fds[2].revents)
            m_server->readMessages();
        if (deadline.hasExpired())
            break;
    }
    return m_end || !m_lost.isEmpty();
}

void WarmPhpRun::started(qint64 pid)
{
    m_pid = pid;
    Q_EMIT pidKnown();
}

void WarmPhpRun::finish(bool crashed, int code)
{
    // The child has ended: its pipes hold all it wrote.
    readPipes();
    // m_end is set before ended is emitted, so slots connected to ended already see the result.
    m_end = End{crashed, code};
    Q_EMIT ended();
}

void WarmPhpRun::lose(const QString &why)
{
    // A run that has already ended or been lost stays as it is; otherwise its process group, when
    // the pid is known, is ended as well.
    if (m_end || !m_lost.isEmpty())
        return;
    m_lost = why;
    if (m_pid > 0)
        endProcessGroup(m_pid);
    Q_EMIT ended();
}

// --- the server ---

PhpWarmServer::PhpWarmServer(QString phpPath, QStringList leadingArguments, QObject *parent)
    : QObject(parent), m_phpPath(std::move(phpPath)), m_leadingArguments(std::move(leadingArguments))
{
}

PhpWarmServer::~PhpWarmServer()
{
    stopServer(kServerGone);
}

qint64 PhpWarmServer::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void PhpWarmServer::start()
{
    // start does nothing while a process exists, once this php has proved unusable, or when the
    // path is not executable. The last case is not reported.
    if (m_process || m_unusable || !QFileInfo(m_phpPath).isExecutable())
        return;
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries, so each recv returns one whole message. Only this
    // end is made non-blocking.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        qWarning().noquote() << "warm PHP: no socket:" << qt_error_string(errno);
        return;
    }
    m_socket = ends[0];
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    const int serverEnd = ends[1];

    // The environment is recorded so that begin can notice when it changes.
    m_environment = childProgramEnvironment();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_phpPath);
    m_process->setArguments(m_leadingArguments
                            + QStringList{QStringLiteral("-r"), QString::fromUtf8(phpWarmServerSource())});
    m_process->setProcessEnvironment(m_environment);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // This runs in the child between fork and exec. When serverEnd is already 3, clearing its
    // close-on-exec flag is enough; otherwise dup2 gives fd 3 without that flag.
    m_process->setChildProcessModifier([serverEnd] {
        // The request socket becomes fd 3; nothing else of Vorozo's
        // outlives the exec. The server ends with Vorozo.
        if (serverEnd == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(serverEnd, 3);
        // If close_range fails, descriptors 4 to 1023 are marked close-on-exec one at a time.
        if (::close_range(4, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 4; fd < 1024; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    QProcess *process = m_process.get();
    // Anything the server writes to its standard error is logged as a warning.
    connect(process, &QProcess::readyReadStandardError, this, [process] {
        qWarning().noquote() << "warm PHP:" << QString::fromUtf8(process->readAllStandardError()).trimmed();
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        // These signals may come from a process that has already been released; they are ignored.
        if (process != m_process.get())
            return;
        // The server exits with status 3 when this php lacks what it needs. m_unusable then keeps
        // start from trying again.
        if (status == QProcess::NormalExit && code == kServerUnusable) {
            m_unusable = true;  // no pcntl, posix or FFI: plain runs from now on
            qWarning().noquote() << "warm PHP: this PHP cannot keep a process ready (pcntl, posix and FFI needed)";
        }
        serverEnded(QStringLiteral("%1 (status %2)").arg(kServerGone).arg(code));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == m_process.get())
            serverEnded(process->errorString());
    });
    // Closing serverEnd here leaves the child as the only holder of that end, so the socket reads
    // end of file once the child is gone.
    m_process->start();
    ::close(serverEnd);
    if (!m_process)
        return;  // failed inside start()
    m_notifier = new QSocketNotifier(qintptr(m_socket), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PhpWarmServer::readMessages);
}

bool PhpWarmServer::waitUntilReady(int ms)
{
    const QDeadlineTimer deadline(qMax(0, ms));
    // The loop stops at the ready message, at the deadline, or when the socket has been closed
    // because the server ended.
    while (m_socket >= 0 && !m_ready && !deadline.hasExpired()) {
        pollfd socket{m_socket, POLLIN, 0};
        if (::poll(&socket, 1, int(deadline.remainingTime())) > 0)
            readMessages();
    }
    return m_ready;
}

// Returns null when the server is not ready (starting it when none runs), when the environment has
// changed, when the server looks hung, or when the request cannot be sent. The first call only
// starts the server, so callers must handle null.
WarmPhpRun *PhpWarmServer::begin(const QString &script, const QStringList &scriptArguments, QObject *parent)
{
    if (!m_ready) {
        start();
        return nullptr;
    }
    // The environment is fixed when the server starts: one changed since is
    // met by a new server.
    if (childProgramEnvironment() != m_environment) {
        stopServer(kServerGone);
        start();
        return nullptr;
    }
    for (const WarmPhpRun *run : std::as_const(m_runs)) {
        // For example, a run sent more than 1000 ms ago that has no pid and has not been lost
        // counts as an unanswered request.
        if (run->m_pid == 0 && run->m_lost.isEmpty() && run->m_sent.hasExpired(kAnswerMs)) {
            qWarning().noquote() << "warm PHP: the server does not answer; starting it again";
            stopServer(kServerGone);
            start();
            return nullptr;
        }
    }

    // The server receives the memfd, then the write end of the output pipe, then the write end of
    // the error pipe.
    int fds[3] = {requestFile(script, scriptArguments), -1, -1};
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    const bool made = fds[0] >= 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0;
    fds[1] = out[1];
    fds[2] = err[1];
    // The id is used up even when sending fails, so an id is never sent twice.
    const quint64 id = m_nextId++;
    const bool sent = made && sendRequest(m_socket, QByteArray::number(id), fds);
    // errno is saved before the closes below can change it. It is read only when the descriptors
    // were made.
    const int sendError = errno;
    // After sendmsg the server holds its own copies. Closing ours means the pipes reach end of
    // file once the child closes its ends.
    for (int &fd : fds)
        closeDescriptor(fd);
    if (!sent) {
        closeDescriptor(out[0]);
        closeDescriptor(err[0]);
        if (made && sendError != EAGAIN)  // a full socket is a busy server; anything else a gone one
            serverEnded(kServerGone);
        return nullptr;
    }
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    // The caller's parent owns the run; the server keeps only a pointer in m_runs until E, F,
    // forget or serverEnded removes it.
    auto *run = new WarmPhpRun(this, id, out[0], err[0], parent);
    m_runs.insert(id, run);
    return run;
}

void PhpWarmServer::readMessages()
{
    char buffer[256];
    while (m_socket >= 0) {
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            handleMessage(QByteArray(buffer, n));
        } else if (n == 0) {
            // A read of zero means the server closed its end. serverEnded sets m_socket to -1,
            // which ends the loop.
            serverEnded(kServerGone);
        } else if (errno != EINTR) {
            if (errno != EAGAIN)
                serverEnded(kServerGone);
            return;
        }
    }
}

// Messages are words separated by spaces: "ready", "S id pid", "E id flag code" or "F id". For
// example, "E 7 K 9" finishes run 7 as crashed with code 9. An unknown message returns false.
bool PhpWarmServer::handleMessage(const QByteArray &message)
{
    const QList<QByteArray> words = message.split(' ');
    if (words.value(0) == "ready") {
        m_ready = true;
        return true;
    }
    bool ok = false;
    const quint64 id = words.value(1).toULongLong(&ok);
    if (!ok)
        return false;
    WarmPhpRun *run = m_runs.value(id);
    // When the run's owner has already dropped it, the child just started has no reader and is
    // ended at once.
    if (words[0] == "S" && words.size() == 3) {
        const qint64 pid = words[2].toLongLong();
        if (run)
            run->started(pid);
        else if (m_abandoned.remove(id))
            endProcessGroup(pid);  // its owner is gone: so is the run
        return true;
    }
    if (words[0] == "E" && words.size() == 4) {
        // The run is removed before it is finished, so forget finds nothing when the run is
        // deleted later.
        m_runs.remove(id);
        if (run)
            run->finish(words[2] == "K", words[3].toInt());
        return true;
    }
    if (words[0] == "F") {
        m_runs.remove(id);
        m_abandoned.remove(id);
        if (run)
            run->lose(QStringLiteral("the warm PHP process could not fork"));
        return true;
    }
    return false;
}

void PhpWarmServer::forget(WarmPhpRun *run)
{
    // Only a run still waiting for its pid is marked abandoned, so that the coming S message ends
    // its child.
    if (m_runs.remove(run->m_id) && run->m_pid == 0 && run->m_lost.isEmpty())
        m_abandoned.insert(run->m_id);
}

void PhpWarmServer::serverEnded(const QString &why)
{
    m_ready = false;
    delete m_notifier;
    m_notifier = nullptr;
    closeDescriptor(m_socket);
    if (m_process) {
        // Called from the process's own signals: it goes from the event loop.
        QProcess *process = m_process.release();
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning)
            process->kill();
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        if (process->state() == QProcess::NotRunning)
            process->deleteLater();
    }
    m_abandoned.clear();
    const QList<WarmPhpRun *> lost = m_runs.values();
    // The map is cleared before runs are lost, so a run deleted by a slot of ended finds nothing
    // when it calls forget.
    m_runs.clear();
    for (WarmPhpRun *run : lost)
        run->lose(why);
}

void PhpWarmServer::stopServer(const QString &why)
{
    if (m_process) {
        // The process is killed and waited for here, up to kAnswerMs, and is deleted at the end of
        // this scope. serverEnded then finds no process and cleans up only the socket and the
        // runs.
        std::unique_ptr<QProcess> process = std::move(m_process);
        process->disconnect(this);
        process->kill();
        process->waitForFinished(kAnswerMs);
    }
    serverEnded(why);
}

}  // namespace vorozo
