// `vorozo doctor [--wait SECONDS]`: what Vorozo sees of this session — the
// window system, whether it can watch the keyboard and type, the application
// in front, php, and the data folder.
#include "app/command_line.h"
#include "core/php_version.h"
#include "core/private_files.h"
#include "library/data_folder_check.h"
#include "platform/x11/x11_input_monitor.h"
#include "platform/x11/x11_key_injector.h"
#include "platform/x11/x11_workspace.h"

#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace vorozo {

namespace {

// An hour is more than enough to focus a window, and keeps the timer's
// milliseconds within an int.
constexpr int kMaxWaitSeconds = 3600;

// Builds one line from XDG_SESSION_TYPE, or "unknown" when it is unset, and adds the X and Wayland
// display names when those are set; under XWayland both can appear, as in "wayland (X display :0)
// (Wayland display wayland-0)".
QString sessionType()
{
    const QString type = qEnvironmentVariable("XDG_SESSION_TYPE");
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString text = type.isEmpty() ? QStringLiteral("unknown") : type;
    if (!display.isEmpty())
        text += QStringLiteral(" (X display %1)").arg(display);
    if (!wayland.isEmpty())
        text += QStringLiteral(" (Wayland display %1)").arg(wayland);
    return text;
}

}  // namespace

// Takes at most one --wait, as "--wait N" or "--wait=N", then prints one labelled line per check.
// Only usage errors go to err; every finding, good or bad, goes to out.
int runDoctorVerb(const QStringList &args, QTextStream &out, QTextStream &err)
{
    double wait = 0;
    if (!args.isEmpty()) {
        QString seconds;
        if (args[0] == QLatin1String("--wait") && args.size() > 1)
            seconds = args[1];
        else if (args[0].startsWith(QLatin1String("--wait=")))
            seconds = args[0].mid(7);
        else if (args[0] == QLatin1String("--wait"))
            return usageError(err, "doctor", QStringLiteral("--wait needs a number of seconds"));
        else
            return usageError(err, "doctor", QStringLiteral("unknown argument ") + args[0]);
        // The separate form consumes two arguments and the '=' form one. Anything after them is
        // refused, so "--wait 2 x" reports "unknown argument x".
        const qsizetype used = args[0] == QLatin1String("--wait") ? 2 : 1;
        if (args.size() > used)
            return usageError(err, "doctor", QStringLiteral("unknown argument ") + args[used]);
        bool ok = false;
        wait = seconds.toDouble(&ok);
        // Fractions such as 0.5 are taken; negative, infinite and NaN values are refused.
        if (!ok || wait < 0 || !std::isfinite(wait))
            return usageError(err, "doctor", QStringLiteral("--wait takes a number of seconds, not '%1'").arg(seconds));
        // The cap keeps wait * 1000 at or below 3,600,000, which the int passed to the timer can
        // hold.
        if (wait > kMaxWaitSeconds)
            return usageError(err, "doctor", QStringLiteral("--wait takes at most %1 seconds").arg(kMaxWaitSeconds));
    }
    // Only DISPLAY decides whether the X checks run, so a Wayland session without XWayland skips
    // all of them.
    const bool hasX = !qEnvironmentVariableIsEmpty("DISPLAY");

    out << "session:        " << sessionType() << "\n";
    if (hasX) {
        // The monitor is started only to learn whether it can watch the keyboard, and it is
        // stopped again right away.
        X11InputMonitor monitor;
        const bool watching = monitor.start();
        out << "input monitor:  "
            << (watching ? QStringLiteral("yes, %1").arg(monitor.description())
                         : QStringLiteral("no: %1").arg(monitor.error()))
            << "\n";
        monitor.stop();
        X11KeyInjector keys;
        out << "key injection:  " << (keys.isAvailable() ? "yes, XTEST" : "no: the X server has no XTEST") << "\n";
    } else {
        out << "input monitor:  no: there is no X display (DISPLAY is not set); Vorozo needs X11 or XWayland\n";
        out << "key injection:  no: there is no X display\n";
    }
    // Flushed before the wait, so the user already sees these lines while focusing another window.
    out.flush();

    if (hasX) {
        X11Workspace workspace;
        if (!workspace.start()) {
            out << "front app:      unknown: " << workspace.error() << "\n";
        } else {
            if (wait > 0) {
                out << "(waiting " << wait << " s: focus the application to look at)\n";
                out.flush();
                // The wait runs an event loop rather than blocking, so events keep being handled
                // until the timer quits it; only then is the front application read. For example,
                // --wait 1.5 gives 1500 ms.
                QEventLoop loop;
                QTimer::singleShot(int(wait * 1000), &loop, &QEventLoop::quit);
                loop.exec();
            }
            const RunningApp app = workspace.frontApplication();
            if (app.isValid())
                out << "front app:      " << app.bundleId << " \"" << app.name << "\" pid " << app.pid << " ("
                    << app.path << ")\n";
            else
                out << "front app:      none (no application window is active)\n";
        }
    }

    out << "php:            " << phpVersionLine() << "\n";

    const CommandLineLibrary library;
    const QString folder = library.dataFolder.path();
    const DataFolderCheck check = checkDataFolder(folder);
    // "(missing)" is shown only for the Missing state. NotAFolder and Unreadable get their own
    // problem line below.
    out << "data folder:    " << folder << (check.state == DataFolderCheck::Missing ? " (missing)" : "") << "\n";
    // There, but unusable: neither missing nor in order.
    if (check.state == DataFolderCheck::NotAFolder || check.state == DataFolderCheck::Unreadable)
        out << "problem:        " << check.problem << "\n";
    // The settings' own data-folder problem is printed whatever the folder check found.
    if (!library.settings.dataDirProblem.isEmpty())
        out << "warning:        " << library.settings.dataDirProblem << "\n";
    // A folder the user opened is left so, but they should know what it shows.
    if (check.state == DataFolderCheck::Usable && isOpenToOthers(folder))
        out << "warning:        the data folder is open to other users (mode "
            << QStringLiteral("%1").arg(permissionBits(folder), 4, 8, QLatin1Char('0'))
            << "): they can see its file names and read any file in it that is not private; `chmod 700 " << folder
            << "` keeps them out\n";
    // The result is 0 whatever the checks found; only bad arguments give another exit code.
    return 0;
}

}  // namespace vorozo
