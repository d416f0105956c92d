// The main window: the footer line's rule, switching between the editor and
// the settings with their sizes, and coming back when asked.
#include "app/main_window.h"
#include "support/event_loop.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// showFooter takes a text and a time in seconds; while the first message's 0.3 s runs, a second
// call is ignored, so the line still holds the first one.
TEST(MainWindowFooter, SecondMessageWithinTheFirstsTimeIsDropped)
{
    MainWindow window;
    window.showFooter(QStringLiteral("一つ目"), 0.3);
    window.showFooter(QStringLiteral("二つ目"), 8.0);
    EXPECT_EQ(window.footerText(), QStringLiteral("一つ目"));

    // The line empties when the first one's time is up, not the second's.
    EXPECT_TRUE(test::waitUntil([&] { return window.footerText().isEmpty(); }, 5000));
    // Once the line has emptied, a new message is taken again.
    window.showFooter(QStringLiteral("三つ目"), 8.0);
    EXPECT_EQ(window.footerText(), QStringLiteral("三つ目"));
}

TEST(MainWindowFooter, LineBreaksBecomeBlanks)
{
    struct Case {
        const char *text;
        const char *shown;
    };
    // Each of \n, \r\n and \r becomes one blank: "a\r\nb\rc\n" gives "a b c ", the final newline
    // turning into a trailing blank, and "\n\n" gives two blanks.
    const Case cases[] = {
        {"一行目\n二行目", "一行目 二行目"},
        {"a\r\nb\rc\n", "a b c "},
        {"\n\n", "  "},
        {"そのまま", "そのまま"},
    };
    for (const Case &c : cases) {
        MainWindow window;
        window.showFooter(QString::fromUtf8(c.text), 1.0);
        EXPECT_EQ(window.footerText(), QString::fromUtf8(c.shown)) << c.text;
        // The label named FooterTextField is what the user sees, and it must hold the same text as
        // footerText().
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("FooterTextField"))->text(), QString::fromUtf8(c.shown));
    }
}

TEST(MainWindowViews, SettingsHaveTheirSizeAndTheEditorGetsItsOwnBack)
{
    MainWindow window;
    window.show();
    // The window is shown and resized before processEvents so that 1100x700 is the editor size it
    // returns to later.
    window.resize(1100, 700);
    QApplication::processEvents();
    ASSERT_EQ(window.size(), QSize(1100, 700));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vorozo"));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.editorAction->text(), QStringLiteral("エディタ"));
    EXPECT_EQ(window.settingsAction->text(), QStringLiteral("設定"));

    window.settingsAction->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window.currentView(), int(MainWindow::SettingsView));
    EXPECT_TRUE(window.settingsAction->isChecked());
    EXPECT_FALSE(window.editorAction->isChecked());
    // The settings view pins the window by setting the maximum size to kSettingsWindowSize too, so
    // it cannot be made larger.
    EXPECT_EQ(window.size(), kSettingsWindowSize);
    EXPECT_EQ(window.maximumSize(), kSettingsWindowSize);

    // Asking for the settings again keeps the remembered editor size.
    window.showPane(MainWindow::SettingsView);
    window.editorAction->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window.currentView(), int(MainWindow::EditorView));
    EXPECT_TRUE(window.editorAction->isChecked());
    EXPECT_EQ(window.size(), QSize(1100, 700));
    // Back in the editor the maximum size is lifted to QWIDGETSIZE_MAX, so the user can resize
    // freely again.
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // Showing the editor while it shows changes nothing.
    window.resize(900, 500);
    QApplication::processEvents();
    window.showPane(MainWindow::EditorView);
    EXPECT_EQ(window.size(), QSize(900, 500));
}

TEST(MainWindowViews, ViewsCanBeReplaced)
{
    MainWindow window;
    auto *settings = new QWidget;
    // A replacement view is a plain widget; the getters must return the same pointer afterwards.
    window.setSettingView(settings);
    window.showPane(MainWindow::SettingsView);
    EXPECT_EQ(window.settingView(), settings);
    auto *editor = new QWidget;
    window.setEditorView(editor);
    EXPECT_EQ(window.editorView(), editor);
    // Replacing the editor view while the settings show leaves the current view as it is.
    EXPECT_EQ(window.currentView(), int(MainWindow::SettingsView));
    window.showPane(MainWindow::EditorView);
    EXPECT_EQ(window.editorView(), editor);
}

TEST(MainWindowViews, ReopenShowsAClosedWindow)
{
    MainWindow window;
    EXPECT_FALSE(window.isVisible());
    // applicationShouldHandleReopen makes the window visible whether it was never shown or closed,
    // and a minimized window is restored.
    window.applicationShouldHandleReopen();
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.applicationShouldHandleReopen();
    EXPECT_TRUE(window.isVisible());
    window.showMinimized();
    window.applicationShouldHandleReopen();
    EXPECT_FALSE(window.isMinimized());
}

}  // namespace
