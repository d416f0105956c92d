// vorozo: the resident program when started without arguments, a command-line
// tool with a verb.
#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/single_instance.h"
#include "core/child_environment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    if (vorozo::isCommandLineVerb(args)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Vorozo"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorozo"));
        QTextStream out(stdout);
        QTextStream err(stderr);
        return vorozo::runCommandLine(args, out, err);
    }

    // Menus and windows draw nothing with OpenGL; without this, Qt loads a
    // GL stack with the first window, tens of megabytes for nothing. Set as
    // Vorozo's own: the programs it starts get the environment it received.
    vorozo::setOwnEnvironmentVariable("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vorozo"));
    QApplication::setApplicationName(QStringLiteral("Vorozo"));
    QApplication::setDesktopFileName(QStringLiteral("org.vorozo.Vorozo"));

    // One Vorozo per user: a later start shows the running one's window.
    vorozo::SingleInstance instance;
    QTextStream err(stderr);
    if (const std::optional<int> status = vorozo::claimSingleCopy(instance, err))
        return *status;

    vorozo::AppDelegate delegate;
    delegate.listenForRequests(instance);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
