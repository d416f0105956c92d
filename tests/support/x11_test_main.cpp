// Entry point of the tests that need a real X session: one private Xvfb
// with openbox for the whole run, started before the QApplication so that Qt
// itself runs on it (xcb). Listing the tests starts nothing.
#include "support/temp_home.h"
#include "support/x_session.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    vorozo::test::TempHome home;  // before the session, whose programs inherit it
    std::unique_ptr<vorozo::test::XSession> session;
    if (!GTEST_FLAG_GET(list_tests) && vorozo::test::XSession::isAvailable()) {
        session = std::make_unique<vorozo::test::XSession>();
        if (!session->isRunning()) {
            std::fprintf(stderr, "Cannot start the X session: %s\n", qPrintable(session->error()));
            return 1;
        }
        qputenv("DISPLAY", session->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("XDG_SESSION_TYPE", "x11");
        qputenv("XDG_RUNTIME_DIR", session->env().value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit());
        qunsetenv("WAYLAND_DISPLAY");
    } else {
        // Without Xvfb the tests skip; Qt still needs a platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Vorozo"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorozo"));
        vorozo::test::XSession::setShared(session.get());
        result = RUN_ALL_TESTS();
        vorozo::test::XSession::setShared(nullptr);
        if (session)
            session->stopPrograms();
    }
    session.reset();  // after Qt has let go of the display
    return result;
}
