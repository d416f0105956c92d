/*
 * Routes the quit signals through a nonblocking socket pair. The handler writes the signal number
 * as a byte, and a notifier on the other end makes readPipe() emit quitRequested() from the event
 * loop.
 */
#include "app/quit_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorozo {

namespace {

// The pipe the handler writes to and the event loop reads from.
int g_pipe[2] = {-1, -1};

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signalNumber)
{
    // errno is restored because write() may change it under the interrupted code.
    const int saved = errno;
    const char byte = char(signalNumber);
    // A full pipe already holds a request to quit: the byte may be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    // A second object finds the pipe open and returns without a notifier, so isInstalled() is
    // false for it.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kQuitSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    // Handlers return to default before the pipe closes, so none writes to a closed descriptor.
    for (int signalNumber : kQuitSignals)
        std::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::readPipe()
{
    char byte = 0;
    // The socket is nonblocking, so the loop ends when read() finds it empty.
    while (::read(g_pipe[0], &byte, 1) == 1)
        Q_EMIT quitRequested(int(byte));
}

}  // namespace vorozo
