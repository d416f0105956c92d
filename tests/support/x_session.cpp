/*
 * Runs a private Xvfb with openbox on it and keeps an Xlib connection for reading window
 * properties. Tests use it to run, start and stop programs in that session, to set the clipboard
 * through xclip and to wait for windows and activation. The constructor starts the server and then
 * the window manager; when either fails, both are ended and m_error says why. Programs from
 * start() stay owned in m_programs until stopProgram or stopPrograms ends them. Every wait spins a
 * Qt event loop, so this process keeps answering while it waits.
 */
#include "support/x_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib last: its macros clash with Qt's names.
#include "platform/x11/x11_util.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

extern char **environ;

namespace vorozo::test {

namespace {

// Set through setShared; tests reach the session of the run through shared().
XSession *g_shared = nullptr;

// Starts a program with the environment given as "NAME=value" strings
// (overriding this process's), output appended to logPath. It dies with us.
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &overrides, const std::string &logPath,
            int keepFd = -1)
{
    // The environment is built before fork, because only async-signal-safe calls may follow it.
    // Every inherited entry is kept unless an override names the same variable or the entry is
    // WAYLAND_DISPLAY.
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string &o : overrides)
            replaced = replaced || o.substr(0, o.find('=')) == name;
        if (!replaced && name != "WAYLAND_DISPLAY")
            envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), overrides.begin(), overrides.end());
    std::vector<char *> args, envp;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : envStrings)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Child: only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, the signal will never come, so the child stops
    // at once.
    if (getppid() != parent)
        _exit(1);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0)
        dup2(null, 0);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
    }
    // Closes inherited descriptors up to 1023 except keepFd, which lets Xvfb keep the write end of
    // the display pipe.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

void endProcess(pid_t &pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {  // up to 3 s, then no more asking
        // Polling with WNOHANG every 10 ms both notices the end and reaps the child; pid becomes
        // -1 so that a second call does nothing.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

Atom atom(Display *display, const char *name)
{
    return XInternAtom(display, name, False);
}

}  // namespace

bool XSession::isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

XSession *XSession::shared()
{
    return g_shared;
}

void XSession::setShared(XSession *session)
{
    g_shared = session;
}

XSession::XSession(const QStringList &serverArguments) : m_serverArguments(serverArguments)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // On failure the Xlib connection is closed before the processes end, so no connection is left
    // to a server that is gone.
    if (!startServer() || !startWindowManager()) {
        if (m_xlib) {
            x11::closeDisplay(m_xlib);
            m_xlib = nullptr;
        }
        endProcess(m_windowManager);
        endProcess(m_server);
    }
}

XSession::~XSession()
{
    // Programs go first, then the display connection, then openbox and then Xvfb, so each part
    // ends while what it uses still runs.
    stopPrograms();
    if (m_xlib)
        x11::closeDisplay(m_xlib);
    m_xlib = nullptr;
    endProcess(m_windowManager);
    endProcess(m_server);
}

bool XSession::startServer()
{
    // Xvfb picks a free display number and writes it to the pipe when it is
    // ready for clients.
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = QStringLiteral("pipe failed");
        return false;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string log = m_dir.filePath(QStringLiteral("xvfb.log")).toStdString();
    std::vector<std::string> command = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"};
    for (const QString &argument : m_serverArguments)
        command.push_back(argument.toStdString());
    m_server = spawn(command, {}, log, fds[1]);
    // Once this process drops its write end, Xvfb holds the only one, so a server that dies before
    // writing makes read return 0 and ends the loop.
    close(fds[1]);
    std::string number;
    QElapsedTimer timer;
    timer.start();
    // Reads one byte at a time up to the newline: if Xvfb prints "1\n", number becomes "1" and the
    // display ":1". Polls of 100 ms keep the 20 s limit in force when nothing arrives.
    while (timer.elapsed() < 20000) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        QFile file(QString::fromStdString(log));
        file.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(file.readAll());
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromStdString(number);
    m_xlib = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (!m_xlib) {
        m_error = QStringLiteral("cannot connect to Xvfb on ") + m_display;
        return false;
    }
    x11::ignoreErrorsOn(m_xlib);
    return true;
}

bool XSession::startWindowManager()
{
    const std::string home = m_dir.path().toStdString();
    // Its themes are in the system's data folders, which the tests replace.
    m_windowManager = spawn({"openbox", "--sm-disable"},
                            {"DISPLAY=" + m_display.toStdString(), "HOME=" + home,
                             "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_DIRS=/usr/local/share:/usr/share"},
                            home + "/openbox.log");
    QElapsedTimer timer;
    timer.start();
    // The window manager counts as ready once the EWMH check window is in place; this is polled
    // every 20 ms for up to 20 s.
    while (timer.elapsed() < 20000) {
        if (windowManagerRunning())
            return true;
        usleep(20000);
    }
    QFile log(m_dir.filePath(QStringLiteral("openbox.log")));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("openbox did not start: ") + QString::fromLocal8Bit(log.readAll());
    return false;
}

// EWMH: the root names a check window that names itself.
bool XSession::windowManagerRunning() const
{
    const Atom check = atom(m_xlib, "_NET_SUPPORTING_WM_CHECK");
    const Window window = x11::readWindow(m_xlib, DefaultRootWindow(m_xlib), check);
    // Both properties must agree, so a root property left naming a window that no longer names
    // itself does not count.
    return window != None && x11::readWindow(m_xlib, window, check) == window;
}

QProcessEnvironment XSession::env() const
{
    // Starts from this process's environment and adds the session's display, runtime folder and
    // the xcb platform; WAYLAND_DISPLAY is dropped, as spawn does.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

ProcessResult XSession::run(const QString &program, const QStringList &args, int timeoutMs,
                            const QByteArray &input) const
{
    ProcessResult result;
    QProcess process;
    process.setProcessEnvironment(env());
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // Standard input is always closed, so a program that reads it sees end of file instead of
    // waiting.
    process.closeWriteChannel();
    // The event loop runs meanwhile: the program may be asking this very
    // process for something (the clipboard, say).
    if (!waitFor([&process] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        // On timeout the program is killed, and err holds only what it wrote to standard error
        // before that.
        process.kill();
        process.waitForFinished(3000);
        result.err = process.readAllStandardError();
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

bool XSession::xdotool(const QStringList &args) const
{
    const ProcessResult r = run(QStringLiteral("xdotool"), args);
    if (!r.ok())
        std::fprintf(stderr, "xdotool %s failed: %s\n", qPrintable(args.join(QLatin1Char(' '))), r.err.constData());
    return r.ok();
}

bool XSession::setClipboard(const QByteArray &data, const QString &target) const
{
    const Atom clipboard = atom(m_xlib, "CLIPBOARD");
    // The owner from before the call tells a new claim apart from an old owner that still holds
    // the clipboard.
    const Window before = XGetSelectionOwner(m_xlib, clipboard);
    QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")};
    if (!target.isEmpty())
        args << QStringLiteral("-t") << target;
    // xclip forks a child that keeps serving the selection; it must not hold
    // our pipes open.
    QProcess process;
    process.setProcessEnvironment(env());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("xclip"), args);
    if (!process.waitForStarted(10000))
        return false;
    process.write(data);
    process.closeWriteChannel();
    if (!waitFor([&process] { return process.state() == QProcess::NotRunning; }, 30000) || process.exitCode() != 0)
        return false;
    // The child claims the selection after the parent exits.
    return waitFor([&] {
        const Window owner = XGetSelectionOwner(m_xlib, clipboard);
        return owner != None && owner != before;
    });
}

QProcess *XSession::start(const QString &program, const QStringList &args, const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    // An empty environment means the session's own. Output goes straight to this process's
    // channels, so a program's messages show with the tests' output.
    process->setProcessEnvironment(environment.isEmpty() ? env() : environment);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, args);
    process->waitForStarted(10000);
    // A program that failed to start is still kept and returned. m_programs owns it, and the
    // pointer stays valid until stopProgram erases it.
    m_programs.push_back(std::move(process));
    return m_programs.back().get();
}

void XSession::stopProgram(QProcess *process)
{
    for (auto it = m_programs.begin(); it != m_programs.end(); ++it) {
        if (it->get() != process)
            continue;
        // terminate comes first and kill follows after 3 s; the entry is erased either way, which
        // deletes the QProcess.
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
        m_programs.erase(it);
        return;
    }
}

void XSession::stopPrograms()
{
    // Stops the newest program first; each call erases one entry, until none is left.
    while (!m_programs.empty())
        stopProgram(m_programs.back().get());
}

unsigned long XSession::activeWindow() const
{
    return x11::readWindow(m_xlib, DefaultRootWindow(m_xlib), atom(m_xlib, "_NET_ACTIVE_WINDOW"));
}

qint64 XSession::windowPid(unsigned long window) const
{
    unsigned long pid = 0;
    // Returns 0 when the window has no readable _NET_WM_PID.
    return x11::readCardinal(m_xlib, window, atom(m_xlib, "_NET_WM_PID"), &pid) ? qint64(pid) : 0;
}

unsigned long XSession::waitForWindowOf(qint64 pid, int timeoutMs) const
{
    const Atom clientList = atom(m_xlib, "_NET_CLIENT_LIST");
    Window found = None;
    waitFor(
        [&] {
            // Rereads the whole client list on each try; when several windows carry the pid, the
            // last one in the list wins.
            x11::Property list;
            if (x11::readProperty(m_xlib, DefaultRootWindow(m_xlib), clientList, XA_WINDOW, &list))
                for (const unsigned long window : list.longs)
                    if (windowPid(window) == pid)
                        found = window;
            return found != None;
        },
        timeoutMs);
    return found;
}

unsigned long XSession::waitForWindowOfClass(const QString &className, int timeoutMs) const
{
    const Atom clientList = atom(m_xlib, "_NET_CLIENT_LIST");
    Window found = None;
    waitFor(
        [&] {
            x11::Property list;
            if (x11::readProperty(m_xlib, DefaultRootWindow(m_xlib), clientList, XA_WINDOW, &list)) {
                for (const unsigned long window : list.longs) {
                    XClassHint hint = {nullptr, nullptr};
                    if (!XGetClassHint(m_xlib, window, &hint))
                        continue;
                    // Only the class part of WM_CLASS is compared, not the instance name.
                    if (className == QString::fromLocal8Bit(hint.res_class))
                        found = window;  // the list is in mapping order: the last is the newest
                    // XGetClassHint allocates both strings, so they are freed for every window
                    // read, whether it matched or not.
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                }
            }
            return found != None;
        },
        timeoutMs);
    return found;
}

bool XSession::activate(unsigned long window) const
{
    // Both must hold: xdotool's --sync waits on its side, and then this side waits until the
    // root's _NET_ACTIVE_WINDOW names the window.
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)})
           && waitFor([&] { return activeWindow() == window; });
}

bool XSession::waitFor(const std::function<bool()> &predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The predicate is checked again once the time is up, so a condition met during the last wait
    // still counts.
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs)
            return predicate();
        // Let the event loop run a little, then look again.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace vorozo::test
