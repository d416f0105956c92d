// The platform on a Qt platform other than xcb (these tests run offscreen):
// no input watching, no keystrokes, no front application, and saying why;
// the clipboard still works through Qt.
#include "platform/platform.h"
#include "platform/x11/x11_input_monitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(OffscreenPlatform, ReportsWhatIsUnavailable)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Platform platform = makeNativePlatform();
    EXPECT_FALSE(platform.input->start());
    EXPECT_TRUE(platform.input->error().contains(QStringLiteral("X11"))) << qPrintable(platform.input->error());
    EXPECT_FALSE(platform.keys->isAvailable());
    EXPECT_FALSE(platform.workspace->start());
    EXPECT_FALSE(platform.workspace->frontApplication().isValid());
}

TEST(OffscreenPlatform, ClipboardWorksThroughQt)
{
    Platform platform = makeNativePlatform();
    Pasteboard &board = *platform.pasteboard;
    const qint64 before = board.changeCount();
    ASSERT_TRUE(board.writeText(QStringLiteral("über")));
    EXPECT_GT(board.changeCount(), before);
    EXPECT_EQ(board.text(), QStringLiteral("über"));

    std::shared_ptr<const QMimeData> read;
    bool called = false;
    board.readContents(1000, [&](std::shared_ptr<const QMimeData> m) {
        read = m;
        called = true;
    });
    EXPECT_FALSE(called);
    QElapsedTimer timer;
    timer.start();
    while (!called && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(), QStringLiteral("über"));
}

TEST(X11InputMonitorStart, ExplainsAMissingDisplay)
{
    X11InputMonitor unreachable(QStringLiteral(":999"));
    EXPECT_FALSE(unreachable.start());
    EXPECT_FALSE(unreachable.isRunning());
    EXPECT_TRUE(unreachable.error().contains(QStringLiteral(":999"))) << qPrintable(unreachable.error());

    const QByteArray display = qgetenv("DISPLAY"), session = qgetenv("XDG_SESSION_TYPE");
    qunsetenv("DISPLAY");
    qputenv("XDG_SESSION_TYPE", "wayland");
    X11InputMonitor onWayland;
    const bool started = onWayland.start();
    qputenv("DISPLAY", display);
    qputenv("XDG_SESSION_TYPE", session);
    EXPECT_FALSE(started);
    EXPECT_TRUE(onWayland.error().contains(QStringLiteral("Wayland"))) << qPrintable(onWayland.error());
    EXPECT_EQ(onWayland.description(), onWayland.error());
}

}  // namespace
