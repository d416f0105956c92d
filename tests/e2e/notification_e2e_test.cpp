// A script that fails while the main window is closed: its message, which
// the footer of the hidden window would keep to itself, reaches the user as
// a desktop notification through the session bus's notification service.
#include "app/log_lines.h"
#include "core/setting_tables.h"
#include "e2e/running_vorozo.h"
#include "library/record.h"
#include "support/notification_server.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

TEST(NotificationE2E, AScriptFailingWhileTheWindowIsClosedIsNotified)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    XSession &x = *session;
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    NotificationServer server;
    ASSERT_TRUE(server.registerOn(bus.connect(QStringLiteral("e2e-notification-server"))));

    QProcessEnvironment onTheBus;
    onTheBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    const QByteArray closeWindowAtLaunch =
        "Settings=" + QByteArray::number(qulonglong(kDefaultSettingsWord | settingLaunchCloseWindow)) + "\n";
    const Record crash = *makeRecord(kTypeScript, QStringLiteral("crash"), QStringLiteral("#!/bin/sh\nkill -9 $$"));
    RunningVorozo vorozo(x, {crash}, closeWindowAtLaunch, onTheBus);
    ASSERT_TRUE(vorozo.waitForLog(QLatin1String(logline::kWatchingInput), 20000)) << vorozo.log().toStdString();
    XSession::waitFor([] { return false; }, 800);

    const ProcessResult popup =
        vorozo.runVerb({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("1")});
    ASSERT_TRUE(popup.ok()) << popup.err.toStdString();
    ASSERT_TRUE(vorozo.waitForLog(QLatin1String(logline::kPopupRequested))) << vorozo.log().toStdString();
    XSession::waitFor([] { return false; }, 500);
    // The script, the first entry (the header row is passed over).
    x.xdotool({"key", "Down"});
    x.xdotool({"key", "Return"});

    ASSERT_TRUE(XSession::waitFor([&] { return !server.calls.empty(); }, 8000)) << vorozo.log().toStdString();
    const NotifyCall &call = server.calls.front();
    EXPECT_EQ(call.appName, QStringLiteral("Vorozo"));
    EXPECT_TRUE(call.body.contains(QStringLiteral("異常終了"))) << call.body.toStdString();
    EXPECT_TRUE(call.body.contains(QStringLiteral("貼り付けなし"))) << call.body.toStdString();
}

}  // namespace
