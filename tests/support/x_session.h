#pragma once
// A private X session for tests: an Xvfb server with the openbox window
// manager, helpers to run programs in it (xdotool, xclip, the test target)
// and to wait for conditions while Qt's event loop keeps running. Everything
// it started is ended when it goes.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

struct _XDisplay;

namespace vorozo::test {

struct ProcessResult {
    bool finished = false;  // false: did not start or timed out (then killed)
    int exitCode = -1;
    QByteArray out, err;
    bool ok() const { return finished && exitCode == 0; }
};

class XSession {
public:
    // Whether Xvfb and openbox are installed; tests skip without them.
    static bool isAvailable();
    // The session the test program started for everyone (see x11_test_main),
    // null when there is none.
    static XSession *shared();
    static void setShared(XSession *session);

    // Starts Xvfb (with these extra arguments, such as "-extension XTEST"
    // to leave an extension out) and openbox, and waits until the window
    // manager runs.
    explicit XSession(const QStringList &serverArguments = {});
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    bool isRunning() const { return m_xlib != nullptr; }
    QString error() const { return m_error; }
    QString display() const { return m_display; }  // ":N"
    // The environment of this process with DISPLAY set, Wayland removed and
    // Qt programs on xcb; HOME and XDG folders are the test's own.
    QProcessEnvironment env() const;
    // A connection of the harness's own, for checks with plain Xlib.
    _XDisplay *xlib() const { return m_xlib; }

    // Runs a program to its end (killed after timeoutMs), input on stdin.
    ProcessResult run(const QString &program, const QStringList &args, int timeoutMs = 15000,
                      const QByteArray &input = QByteArray()) const;
    // "xdotool" with arguments; true when it succeeded.
    bool xdotool(const QStringList &args) const;
    // Puts text on the CLIPBOARD with xclip (which stays in the background
    // to serve it until another owner comes), target UTF8_STRING unless given.
    bool setClipboard(const QByteArray &data, const QString &target = QString()) const;

    // Starts a program in the background; it is killed with the session, or
    // earlier by stopProgram / stopPrograms. Owned by the session.
    QProcess *start(const QString &program, const QStringList &args,
                    const QProcessEnvironment &environment = QProcessEnvironment());
    void stopProgram(QProcess *process);
    void stopPrograms();

    // The window that has the focus according to the window manager
    // (_NET_ACTIVE_WINDOW), and the pid a window carries (_NET_WM_PID).
    unsigned long activeWindow() const;
    qint64 windowPid(unsigned long window) const;
    // The top-level window of a process (by _NET_WM_PID), or the newest one
    // whose WM_CLASS class is className, waiting up to timeoutMs for it.
    unsigned long waitForWindowOf(qint64 pid, int timeoutMs = 15000) const;
    unsigned long waitForWindowOfClass(const QString &className, int timeoutMs = 15000) const;
    // Activates a window with xdotool and waits until the window manager
    // reports it active.
    bool activate(unsigned long window) const;

    // Pumps the Qt event loop until predicate holds; false on timeout.
    static bool waitFor(const std::function<bool()> &predicate, int timeoutMs = 15000);

private:
    bool startServer();
    bool startWindowManager();
    bool windowManagerRunning() const;

    QTemporaryDir m_dir;  // openbox's HOME and config
    QStringList m_serverArguments;
    QString m_display, m_error;
    pid_t m_server = -1, m_windowManager = -1;
    _XDisplay *m_xlib = nullptr;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

}  // namespace vorozo::test
