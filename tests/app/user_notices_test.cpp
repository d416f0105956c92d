// Messages for the user beyond the footer: when a notification goes out,
// how bursts are held back and equal ones merged, and the notification
// itself through a notification service on a private session bus.
#include "app/desktop_notifier.h"
#include "app/user_notice_policy.h"
#include "app/user_notices.h"
#include "support/event_loop.h"
#include "support/notification_server.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

// kGap is the policy's hold-back interval; all timestamps passed below are milliseconds measured
// against it.
constexpr qint64 kGap = UserNoticePolicy::kIntervalMs;

TEST(UserNoticePolicyTest, NothingWhileTheWindowShowsTheFooter)
{
    UserNoticePolicy policy;
    // With the window showing the footer (second argument true), submit returns nothing and
    // nothing is left due.
    EXPECT_FALSE(policy.submit(QStringLiteral("失敗"), true, 0));
    EXPECT_FALSE(policy.dueAt());
    // A first message with the window hidden goes out at once, as a fresh notification with
    // replaces id 0.
    const std::optional<NoticeSend> sent = policy.submit(QStringLiteral("失敗"), false, 10);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text, QStringLiteral("失敗"));
    EXPECT_EQ(sent->replacesId, 0u);
}

TEST(UserNoticePolicyTest, EqualMessagesInABurstReplaceTheOneOnShowWithACount)
{
    UserNoticePolicy policy;
    ASSERT_TRUE(policy.submit(QStringLiteral("時間切れ"), false, 1000));
    // sent records the id the service returned, 7, which later merged messages replace.
    policy.sent(7);
    // Equal messages inside the interval are held back; dueAt becomes the first send time plus the
    // interval, here 1000 + kGap.
    EXPECT_FALSE(policy.submit(QStringLiteral("時間切れ"), false, 1500));
    EXPECT_FALSE(policy.submit(QStringLiteral("時間切れ"), false, 1900));
    ASSERT_EQ(policy.dueAt(), 1000 + kGap);
    // One millisecond early nothing is due; at the due time the three equal messages come out as
    // one text with the count 3, replacing notification 7, and nothing stays due.
    EXPECT_FALSE(policy.takeDue(false, 1000 + kGap - 1));
    const std::optional<NoticeSend> merged = policy.takeDue(false, 1000 + kGap);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->text, QStringLiteral("時間切れ（3回）"));
    EXPECT_EQ(merged->replacesId, 7u);
    EXPECT_FALSE(policy.dueAt());

    // Once the interval is over, the same message goes out at once, still counted.
    const std::optional<NoticeSend> later = policy.submit(QStringLiteral("時間切れ"), false, 1000 + 3 * kGap);
    // The count carries on from the burst, so the fourth equal message reads （4回） and still
    // replaces notification 7.
    ASSERT_TRUE(later);
    EXPECT_EQ(later->text, QStringLiteral("時間切れ（4回）"));
    EXPECT_EQ(later->replacesId, 7u);
}

TEST(UserNoticePolicyTest, OtherMessagesWaitForTheIntervalAndTheNewestWins)
{
    UserNoticePolicy policy;
    ASSERT_TRUE(policy.submit(QStringLiteral("一つ目"), false, 0));
    policy.sent(3);
    // Different texts during the interval overwrite each other; only the newest is sent at kGap,
    // as a new notification because it differs from the one on show.
    EXPECT_FALSE(policy.submit(QStringLiteral("二つ目"), false, 100));
    EXPECT_FALSE(policy.submit(QStringLiteral("三つ目"), false, 200));
    const std::optional<NoticeSend> due = policy.takeDue(false, kGap);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->text, QStringLiteral("三つ目"));
    EXPECT_EQ(due->replacesId, 0u);

    // A message still waiting when the window comes up is left to the footer.
    policy.sent(4);
    // After id 4 is sent at kGap, a new text arrives inside the next interval and waits; takeDue
    // with the window shown drops it, so nothing remains due.
    EXPECT_FALSE(policy.submit(QStringLiteral("四つ目"), false, kGap + 100));
    EXPECT_FALSE(policy.takeDue(true, 2 * kGap));
    EXPECT_FALSE(policy.dueAt());
}

TEST(UserNoticePolicyTest, RouteByWhatTheDesktopOffers)
{
    // The first flag alone decides for Desktop; the second one matters only when the first is
    // false.
    EXPECT_EQ(chooseNoticeRoute(true, true), NoticeRoute::Desktop);
    EXPECT_EQ(chooseNoticeRoute(true, false), NoticeRoute::Desktop);
    EXPECT_EQ(chooseNoticeRoute(false, true), NoticeRoute::Tray);
    EXPECT_EQ(chooseNoticeRoute(false, false), NoticeRoute::None);
}

// Each test gets its own session bus from a dbus-daemon, and is skipped when dbus-daemon is not
// installed; the notification server registers only when a test calls startServer, so a test can
// first check behaviour with no service present.
class NotificationBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateSessionBus>();
        ASSERT_TRUE(bus->isRunning()) << bus->error().toStdString();
    }
    bool startServer() { return server.registerOn(bus->connect(QStringLiteral("notification-server"))); }

    std::unique_ptr<PrivateSessionBus> bus;
    NotificationServer server;
};

TEST_F(NotificationBusTest, NotifyReachesTheServiceAndReturnsItsId)
{
    // The notifier connects before any service exists, so isAvailable must turn true once the
    // server registers, with no new notifier.
    DesktopNotifier notifier(bus->connect(QStringLiteral("vorozo")));
    EXPECT_FALSE(notifier.isAvailable());
    ASSERT_TRUE(startServer());
    EXPECT_TRUE(notifier.isAvailable());

    // notify is asynchronous: the sent signal carries the id the service assigned, and waitUntil
    // runs the event loop for up to 5000 ms until the call arrives.
    QSignalSpy sent(&notifier, &DesktopNotifier::sent);
    notifier.notify(QStringLiteral("Vorozo"), QStringLiteral("⏱ スクリプトが5秒以内に終わりませんでした"), 0);
    ASSERT_TRUE(waitUntil([&] { return sent.count() == 1; }, 5000));
    ASSERT_EQ(server.calls.size(), 1u);
    const NotifyCall &call = server.calls.front();
    EXPECT_EQ(call.appName, QStringLiteral("Vorozo"));
    EXPECT_EQ(call.summary, QStringLiteral("Vorozo"));
    EXPECT_EQ(call.body, QStringLiteral("⏱ スクリプトが5秒以内に終わりませんでした"));
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.vorozo.Vorozo"));
    const quint32 id = sent.at(0).at(0).value<quint32>();
    EXPECT_NE(id, 0u);

    // Passing the returned id asks the service to replace that notification; the server records
    // the replaces id it received.
    notifier.notify(QStringLiteral("Vorozo"), QStringLiteral("again"), id);
    ASSERT_TRUE(waitUntil([&] { return server.calls.size() == 2; }, 5000));
    EXPECT_EQ(server.calls.back().replacesId, id);
}

TEST_F(NotificationBusTest, MessagesGoBeyondTheFooterOnlyWhileTheWindowIsHidden)
{
    DesktopNotifier notifier(bus->connect(QStringLiteral("vorozo")));
    // The outlets are lambdas that record into local lists, so the test sees which channel each
    // message took; windowShown is read on each tell.
    bool windowShown = true;
    QStringList footer, tray;
    NoticeOutlets outlets;
    outlets.footer = [&](const QString &text, double) { footer << text; };
    outlets.windowShown = [&] { return windowShown; };
    outlets.trayMessage = [&](const QString &, const QString &text) { tray << text; };
    UserNotices notices(outlets, notifier);

    // No notification service: the tray tells.
    windowShown = false;
    // No server is registered yet, so the message goes to the tray; the footer also gets it, as
    // the final check shows.
    notices.tell(QStringLiteral("開けませんでした"), 8);
    EXPECT_EQ(tray, QStringList{QStringLiteral("開けませんでした")});

    // With the service, after the interval: a notification, and the footer every time.
    ASSERT_TRUE(startServer());
    // Running the loop past kGap puts the next tell outside any interval started by the first one.
    spinEventLoop(int(kGap) + 100);
    notices.tell(QStringLiteral("異常終了"), 8);
    ASSERT_TRUE(waitUntil([&] { return server.calls.size() == 1; }, 5000));
    EXPECT_EQ(server.calls.front().body, QStringLiteral("異常終了"));
    // With the service up, the tray is not used again.
    EXPECT_EQ(tray.size(), 1);

    // Shown window: the footer alone.
    windowShown = true;
    spinEventLoop(int(kGap) + 100);
    notices.tell(QStringLiteral("見える"), 8);
    // The extra 300 ms gives any stray notification time to arrive before the count is checked.
    spinEventLoop(300);
    EXPECT_EQ(server.calls.size(), 1u);
    // The footer received all three messages, whatever the window state was.
    EXPECT_EQ(footer,
              (QStringList{QStringLiteral("開けませんでした"), QStringLiteral("異常終了"), QStringLiteral("見える")}));
}

}  // namespace
