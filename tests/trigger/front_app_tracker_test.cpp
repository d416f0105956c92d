/*
 * Tests FrontAppTracker against a FakeWorkspace whose activations the fixture forwards to the
 * tracker, so each activateApp call stands for the desktop reporting a new front application.
 * After each step the tests read the tracker's state: front pid, id, name and path, the previous
 * pid and the target pid. They also compare the requests the tracker makes back to the workspace
 * with the pid and option pairs the fake records. The fixture's tracker always starts with Vorozo
 * itself in front.
 */
#include "fakes/fake_workspace.h"
#include "trigger/front_app_tracker.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// Vorozo's own id and pid. An activation counts as Vorozo's when either one matches, as pid 100
// named "Vorozo" and pid 300 carrying this id both show below.
const QString kOwn = QStringLiteral("org.vorozo.Vorozo");
constexpr qint64 kOwnPid = 100;

// The name is the id in capitals, so a check of frontName tells it apart from frontBundleId.
RunningApp app(qint64 pid, const char *id, const char *path = "/usr/share/applications/x.desktop")
{
    return {pid, QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), QString::fromLatin1(path)};
}

class FrontAppTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing space is there to show that the stored path is trimmed: the first test
        // expects "/opt/vorozo".
        tracker.startWithSelf(QStringLiteral("Vorozo"), QStringLiteral("/opt/vorozo "));
        workspace.onActivated = [this](const RunningApp &a) { tracker.applicationActivated(a); };
    }
    FakeWorkspace workspace;
    FrontAppTracker tracker{workspace, kOwn, kOwnPid};
};

TEST_F(FrontAppTrackerTest, StartsWithItselfAndFollowsActivations)
{
    EXPECT_EQ(tracker.state.frontPid, kOwnPid);
    EXPECT_EQ(tracker.state.frontBundleId, kOwn);
    EXPECT_EQ(tracker.state.frontAppPath, QStringLiteral("/opt/vorozo"));
    EXPECT_EQ(tracker.state.targetPid, 0);

    // The path has spaces around it and a newline, and is stored trimmed. The browser is another
    // application, so it becomes the target and Vorozo the previous one.
    workspace.activateApp(app(200, "firefox-esr", " /usr/share/applications/firefox-esr.desktop \n"));
    EXPECT_EQ(tracker.state.frontBundleId, QStringLiteral("firefox-esr"));
    EXPECT_EQ(tracker.state.frontName, QStringLiteral("FIREFOX-ESR"));
    EXPECT_EQ(tracker.state.frontAppPath, QStringLiteral("/usr/share/applications/firefox-esr.desktop"));
    EXPECT_EQ(tracker.state.previousPid, kOwnPid);
    EXPECT_EQ(tracker.state.targetPid, 200);

    // Vorozo's editor comes to the front: the target stays the browser.
    workspace.activateApp(app(kOwnPid, "Vorozo"));  // however the window names it
    EXPECT_EQ(tracker.state.frontBundleId, kOwn);
    EXPECT_EQ(tracker.state.previousPid, 200);
    EXPECT_EQ(tracker.state.targetPid, 200);

    // Windows of no application change nothing.
    workspace.activateApp(RunningApp{});
    // An empty id counts as no application even when a pid is given.
    workspace.activateApp(app(300, ""));
    EXPECT_EQ(tracker.state.frontPid, kOwnPid);
    EXPECT_EQ(tracker.state.previousPid, 200);
}

TEST_F(FrontAppTrackerTest, TheApplicationInFrontAtLaunchIsTheTarget)
{
    // Runs after startWithSelf in SetUp: an application other than Vorozo replaces it as front and
    // target, and previousPid stays 0 since nothing was in front before.
    tracker.startWithFront(app(200, "org.gnome.gedit", " /usr/share/applications/org.gnome.gedit.desktop"));
    EXPECT_EQ(tracker.state.frontPid, 200);
    EXPECT_EQ(tracker.state.frontBundleId, QStringLiteral("org.gnome.gedit"));
    EXPECT_EQ(tracker.state.frontName, QStringLiteral("ORG.GNOME.GEDIT"));
    EXPECT_EQ(tracker.state.frontAppPath, QStringLiteral("/usr/share/applications/org.gnome.gedit.desktop"));
    EXPECT_EQ(tracker.state.targetPid, 200);
    EXPECT_EQ(tracker.state.previousPid, 0);
    EXPECT_FALSE(tracker.isSelfInFront());
    tracker.reactivateVorozoIfLastActive();  // the target is in front: nothing
    EXPECT_TRUE(workspace.activations.empty());

    // Vorozo's own windows and windows of no application leave Vorozo in front.
    const RunningApp notTargets[] = {app(kOwnPid, "Vorozo"), app(300, "org.vorozo.Vorozo"), RunningApp{}, app(300, "")};
    for (const RunningApp &front : notTargets) {
        SCOPED_TRACE(front.bundleId.toStdString());
        // A fresh tracker for each case, since the fixture's one already has gedit as its target.
        FrontAppTracker fresh(workspace, kOwn, kOwnPid);
        fresh.startWithSelf(QStringLiteral("Vorozo"), QStringLiteral("/opt/vorozo"));
        fresh.startWithFront(front);
        EXPECT_EQ(fresh.state.frontPid, kOwnPid);
        EXPECT_EQ(fresh.state.frontBundleId, kOwn);
        EXPECT_EQ(fresh.state.targetPid, 0);
    }
}

TEST_F(FrontAppTrackerTest, Activations)
{
    workspace.activateApp(app(200, "org.gnome.gedit"));
    tracker.reactivateVorozoIfLastActive();  // the target is in front: nothing
    EXPECT_TRUE(workspace.activations.empty());

    workspace.activateApp(app(kOwnPid, "org.vorozo.Vorozo"));
    tracker.reactivateVorozoIfLastActive();  // Vorozo is in front: activate it again
    // The recorded requests do not come back as activations, so Vorozo stays in front and
    // activateFrontApp below asks for its pid. The previous application, gedit, is asked for with
    // all its windows.
    tracker.activatePreviousApp();
    tracker.activateVorozo();
    tracker.activateFrontApp();
    const std::vector<std::pair<qint64, int>> expected{{kOwnPid, kActivateIgnoringOtherApps},
                                                       {200, kActivateAllWindows},
                                                       {kOwnPid, kActivateIgnoringOtherApps},
                                                       {kOwnPid, kActivateIgnoringOtherApps}};
    EXPECT_EQ(workspace.activations, expected);
}

}  // namespace
