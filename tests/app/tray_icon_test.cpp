// The tray icon's menu and what its entries and a click on the icon do.
#include "app/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(TrayIcon, MenuEntriesAndClicks)
{
    // Counters for the two callbacks the tray is given: the first runs whenever the window should
    // be shown, the second on quit, as the triggers below check.
    int shown = 0, quits = 0;
    TrayIcon tray([&] { ++shown; }, [&] { ++quits; });

    QStringList titles;
    // Separators are skipped, so only the two titled entries are compared, in menu order.
    for (QAction *action : tray.menu()->actions()) {
        if (!action->isSeparator())
            titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("ウィンドウを表示"), QStringLiteral("終了")}));
    EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());
    EXPECT_FALSE(tray.icon()->icon().isNull());

    // Entries are found by object name, so the check holds whatever their visible text is.
    tray.menu()->findChild<QAction *>(QStringLiteral("trayShow"))->trigger();
    EXPECT_EQ(shown, 1);
    struct Click {
        QSystemTrayIcon::ActivationReason reason;
        int shows;
    };
    // Only Trigger and DoubleClick should show the window; a context or middle click must show
    // nothing.
    const Click clicks[] = {{QSystemTrayIcon::Trigger, 1},
                            {QSystemTrayIcon::DoubleClick, 1},
                            {QSystemTrayIcon::Context, 0},
                            {QSystemTrayIcon::MiddleClick, 0}};
    for (const Click &click : clicks) {
        const int before = shown;
        // The activated signal is emitted directly, so no real tray is clicked; the difference in
        // the counter gives each reason's effect alone, and the reason is printed on failure.
        Q_EMIT tray.icon()->activated(click.reason);
        EXPECT_EQ(shown - before, click.shows) << int(click.reason);
    }
    // No show entry and no click may reach the quit callback.
    EXPECT_EQ(quits, 0);
    tray.menu()->findChild<QAction *>(QStringLiteral("trayQuit"))->trigger();
    EXPECT_EQ(quits, 1);
}

}  // namespace
