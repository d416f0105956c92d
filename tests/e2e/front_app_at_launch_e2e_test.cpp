// Started with its window closed while another application is in front:
// the first popup works for that application, with its own menu file, and
// pastes into it, before the user has switched windows at all.
#include "app/log_lines.h"
#include "core/setting_tables.h"
#include "e2e/running_vorozo.h"
#include "library/plist.h"
#include "library/record.h"
#include "platform/x11/x11_test_target.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

const QString kTargetId = QStringLiteral("org.vorozo.TestTarget");

TEST(FrontAppAtLaunchE2E, TheFirstPopupWorksForTheApplicationInFrontAtLaunch)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    QTemporaryDir dir;
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);
    ASSERT_EQ(x.activeWindow(), target.window);

    const QByteArray closeWindowAtLaunch =
        "Settings=" + QByteArray::number(qulonglong(kDefaultSettingsWord | settingLaunchCloseWindow)) + "\n";
    RunningVorozo vorozo(x, {}, closeWindowAtLaunch);
    Record targetMenu = makeRootRecord(QStringLiteral("Test Target"), kTargetId);
    targetMenu.setItems({*makeRecord(kTypeText, QStringLiteral("target snippet"))});
    ASSERT_TRUE(plist::writeFile(vorozo.home() + QStringLiteral("/ZedovaDaze/") + kTargetId + QStringLiteral(".plist"),
                                 targetMenu.toVariant()));
    ASSERT_TRUE(vorozo.waitForLog(QLatin1String(logline::kWatchingInput), 20000)) << vorozo.log().toStdString();
    XSession::waitFor([] { return false; }, 800);
    // Vorozo showed no window: the target is still the active one.
    ASSERT_EQ(x.activeWindow(), target.window);
    EXPECT_TRUE(vorozo.logged(logline::frontAtLaunch(kTargetId))) << vorozo.log().toStdString();

    // The application's menu, asked for before any window switch.
    const ProcessResult popup =
        vorozo.runVerb({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("2")});
    ASSERT_TRUE(popup.ok()) << popup.err.toStdString();
    ASSERT_TRUE(XSession::waitFor([&] { return vorozo.logged(logline::popupRequested(kActionApp, kTargetId)); }, 5000))
        << vorozo.log().toStdString();
    XSession::waitFor([] { return false; }, 500);
    // The target's entry, the first (the header row is passed over).
    x.xdotool({"key", "Down"});
    x.xdotool({"key", "Return"});
    EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("target snippet"); }, 8000))
        << target.text().toStdString() << vorozo.log().toStdString();

    x.stopProgram(target.process);
}

}  // namespace
