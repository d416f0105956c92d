// The launch check's decision, and the alerts on the main window: which
// buttons they offer and what each one does.
#include "app/alerts.h"
#include "app/data_folder.h"
#include "app/main_window.h"
#include "app/settings_view.h"
#include "core/settings.h"
#include "library/menu_file_store.h"
#include "support/temp_home.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(LaunchCheck, Decisions)
{
    // Each row gives launch inputs and the expected decision: which alerts show, whether a footer
    // shows, whether the state line reads trusted, and a text that the alert or the footer must
    // contain.
    struct Case {
        const char *name;
        bool firstRun, folderExists, monitorRunning, useClipHist;
        SessionKind session;
        bool folderAlert, notTrustedAlert, footer, trusted;
        const char *mentions;  // in the alert's or the footer's text
    };
    // Both first-run rows expect no alert, no footer and an untrusted state line, even with the
    // folder gone or on Wayland only. Turning history off removes the not-trusted alert, yet under
    // XWayland the footer remains.
    const Case cases[] = {
        {"first run stays quiet", true, false, false, true, SessionKind::X11, false, false, false, false, ""},
        {"first run on Wayland stays quiet", true, true, false, true, SessionKind::WaylandOnly, false, false, false,
         false, ""},
        {"missing folder", false, false, true, true, SessionKind::X11, true, false, false, true, ""},
        {"monitor running", false, true, true, true, SessionKind::X11, false, false, false, true, ""},
        {"not trusted, history in use", false, true, false, true, SessionKind::X11, false, true, true, false,
         "XInput 2"},
        {"not trusted, no history", false, true, false, false, SessionKind::X11, false, false, false, false, ""},
        {"missing folder and not trusted", false, false, false, true, SessionKind::X11, true, true, true, false, ""},
        {"XWayland, history", false, true, false, true, SessionKind::WaylandWithXWayland, false, true, true, false,
         "QT_QPA_PLATFORM=xcb"},
        {"XWayland, no history", false, true, false, false, SessionKind::WaylandWithXWayland, false, false, true, false,
         "QT_QPA_PLATFORM=xcb"},
        {"Wayland only, history", false, true, false, true, SessionKind::WaylandOnly, false, true, true, false,
         "vorozo popup"},
        {"offscreen", false, true, false, true, SessionKind::Other, false, true, true, false, "offscreen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LaunchCheckInput input;
        input.firstRun = c.firstRun;
        input.dataFolderExists = c.folderExists;
        input.inputMonitorRunning = c.monitorRunning;
        input.inputMonitorError = QStringLiteral("The X server offers neither XInput 2 nor RECORD.");
        input.useClipHist = c.useClipHist;
        input.session = c.session;
        // Only the Other session is given the offscreen platform; every other row reports xcb.
        input.qtPlatform = c.session == SessionKind::Other ? QStringLiteral("offscreen") : QStringLiteral("xcb");

        const LaunchCheckDecision d = decideLaunchCheck(input);
        EXPECT_EQ(d.dataFolderAlert, c.folderAlert);
        EXPECT_EQ(d.notTrustedAlert, c.notTrustedAlert);
        // A footer counts as shown when its text is not empty.
        EXPECT_EQ(!d.footer.isEmpty(), c.footer);
        if (c.trusted)
            EXPECT_EQ(d.accessibilityText, kTrustedText);
        else
            EXPECT_TRUE(d.accessibilityText.startsWith(kNotTrustedText)) << d.accessibilityText.toStdString();
        if (d.notTrustedAlert) {
            EXPECT_TRUE(d.notTrusted.message.startsWith(QStringLiteral("[クリップボード履歴用の設定]")));
            EXPECT_TRUE(
                d.notTrusted.informative.contains(QStringLiteral("\n設定後はVorozoを立ち上げ直してください。")));
        }
        // The mention may sit in the informative text or in the footer, so both are searched
        // together. The footer must always stay on one line.
        const QString told = d.notTrusted.informative + d.footer;
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.mentions))) << told.toStdString();
        EXPECT_FALSE(d.footer.contains(QLatin1Char('\n')));
    }
}

TEST(LaunchCheck, AServerWithoutKeyInjectionIsToldAtLaunch)
{
    struct Case {
        const char *name;
        bool firstRun, monitorRunning;
        SessionKind session;
        bool noPasteAlert, notTrustedAlert;
    };
    // Every row has keysCanBeSent false and history on. The no-paste alert shows on X11 unless it
    // is the first run. On Wayland only, just the not-trusted alert carries the news.
    const Case cases[] = {
        {"X11 without XTEST", false, true, SessionKind::X11, true, false},
        {"first run stays quiet", true, true, SessionKind::X11, false, false},
        {"neither input nor keys", false, false, SessionKind::X11, true, true},
        {"Wayland says so its own way", false, false, SessionKind::WaylandOnly, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LaunchCheckInput input;
        input.firstRun = c.firstRun;
        input.inputMonitorRunning = c.monitorRunning;
        input.useClipHist = true;
        input.keysCanBeSent = false;
        input.session = c.session;
        const LaunchCheckDecision d = decideLaunchCheck(input);
        EXPECT_EQ(d.noPasteAlert, c.noPasteAlert);
        EXPECT_EQ(d.notTrustedAlert, c.notTrustedAlert);
        // The footer names XTEST exactly when the no-paste alert is expected.
        EXPECT_EQ(d.footer.contains(QLatin1String("XTEST")), c.noPasteAlert) << d.footer.toStdString();
    }
}

TEST(LaunchCheck, SessionKinds)
{
    struct Case {
        const char *platform;
        bool wayland, x;
        const char *type;
        SessionKind kind;
    };
    // The Qt platform decides before the session type: xcb counts as X11 even in a Wayland
    // session, and wayland with X available is WaylandWithXWayland, without X WaylandOnly.
    // Offscreen is Other whatever the environment says.
    const Case cases[] = {
        {"xcb", false, true, "x11", SessionKind::X11},
        {"xcb", true, true, "wayland", SessionKind::X11},  // XWayland: watching works
        {"wayland", true, true, "wayland", SessionKind::WaylandWithXWayland},
        {"wayland-egl", true, false, "wayland", SessionKind::WaylandOnly},
        {"offscreen", false, false, "", SessionKind::Other},
        {"offscreen", true, true, "wayland", SessionKind::Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sessionKind(QString::fromLatin1(c.platform), c.wayland, c.x, QString::fromLatin1(c.type)), c.kind)
            << c.platform << " " << c.type;
}

// A chooser that answers with a prepared folder.
class FakeChooser final : public FolderChooser {
public:
    // Records the title and calls done at once with the prepared answer, so the alert's handling
    // finishes inside press().
    void chooseFolder(const QString &title, const QString &, std::function<void(const QString &)> done) override
    {
        titles << title;
        done(answer);
    }
    QStringList titles;
    QString answer;
};

class AlertsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, and store, dataFolder and alerts take members
    // declared above them. The store's lambda reads settings.dataDir when it is called, so the
    // settingLoad in the body is what it sees. The quit callback only counts calls.
    AlertsTest()
        : store([this] { return settings.dataDir; }), dataFolder(settings, store),
          alerts(window, settings, dataFolder, chooser, nullptr, [this] { ++quits; })
    {
        settings.settingInit();
        settings.settingLoad();
        view = new SettingsView(settings);
        window.setSettingView(view);
        // Lets the view's button title follow the data folder, which the tests read back through
        // dataFolderButtonTitle.
        QObject::connect(&dataFolder, &DataFolder::buttonTitleRefreshed, view, &SettingsView::setDataFolderButtonTitle);
    }

    // The alert showing now; null when none shows.
    QMessageBox *box() const { return alerts.current(); }
    QStringList buttonTexts() const
    {
        QStringList texts;
        for (QAbstractButton *button : box()->buttons())
            texts << button->text();
        return texts;
    }
    // Clicks the first button with exactly this text, then processes events so that whatever the
    // click queued, such as the next alert, has run before the checks. A missing button fails the
    // test without stopping it.
    void press(const QString &text)
    {
        for (QAbstractButton *button : box()->buttons()) {
            if (button->text() == text) {
                button->click();
                QApplication::processEvents();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // The data folder lies elsewhere and is gone.
    void loseDataFolder()
    {
        // A path under the temporary home that is never created. Saving puts it in QSettings as
        // well as in the object.
        settings.dataDir = home.file(QStringLiteral("gone"));
        settings.settingSave();
    }

    test::TempHome home;
    Settings settings;
    MenuFileStore store;
    DataFolder dataFolder;
    MainWindow window;
    SettingsView *view = nullptr;
    FakeChooser chooser;
    Alerts alerts;
    int quits = 0;
};

TEST_F(AlertsTest, MissingFolderAlertOffersItsThreeChoicesOnTheSettingsView)
{
    loseDataFolder();
    // The settings view starts on its third tab. The checks below show the alert switching the
    // window to the settings view and its first tab.
    view->tabView()->setCurrentIndex(2);
    alerts.showAlert(kDataFolderMissingMessage, kDataFolderMissingInformative, 2);

    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(box()->windowModality(), Qt::WindowModal);
    // The alert is a window-modal box on the main window.
    EXPECT_EQ(box()->parentWidget(), &window);
    EXPECT_EQ(box()->text(), kDataFolderMissingMessage);
    EXPECT_EQ(box()->informativeText(), kDataFolderMissingInformative);
    EXPECT_EQ(buttonTexts().size(), 3);
    for (const QString &text : {kChooseMovedFolderButton, kCreateInHomeButton, QStringLiteral("Cancel")})
        EXPECT_TRUE(buttonTexts().contains(text)) << text.toStdString();
    EXPECT_EQ(window.currentView(), int(MainWindow::SettingsView));
    EXPECT_EQ(view->tabView()->currentIndex(), 0);

    // Cancel closes the alert and changes nothing: dataDir keeps the lost path and no chooser
    // opened.
    press(QStringLiteral("Cancel"));
    EXPECT_EQ(box(), nullptr);
    EXPECT_EQ(settings.dataDir, home.file(QStringLiteral("gone")));
    EXPECT_TRUE(chooser.titles.isEmpty());
}

TEST_F(AlertsTest, CreateInHomeMakesTheFolderThereAndSaves)
{
    loseDataFolder();
    alerts.showAlert(kDataFolderMissingMessage, kDataFolderMissingInformative, 2);
    press(kCreateInHomeButton);

    // After "create", dataDir is the home folder, ZedovaDaze/common.plist exists there, the choice
    // is saved under DataDir, and the button title shows the path.
    EXPECT_EQ(settings.dataDir, QDir::homePath());
    EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral("ZedovaDaze/common.plist"))));
    EXPECT_EQ(QSettings().value("DataDir").toString(), QDir::homePath());
    EXPECT_EQ(view->dataFolderButtonTitle(), QDir::homePath());
}

// A file where the folder belongs is the user's: "create" says why it cannot
// make the folder and leaves the file as it is, and choosing the folder
// elsewhere still works.
TEST_F(AlertsTest, CreateInHomeOverAFileSaysSoAndKeepsTheFile)
{
    // A file takes the folder's place while dataDir is still the home folder, which the assertion
    // confirms.
    const QString place = home.file(QStringLiteral("ZedovaDaze"));
    test::writeFile(place, "my notes");
    ASSERT_EQ(settings.dataDir, QDir::homePath());
    alerts.showAlert(kDataFolderMissingMessage, kDataFolderMissingInformative, 2);
    press(kCreateInHomeButton);

    ASSERT_NE(box(), nullptr) << "the button did nothing";
    EXPECT_EQ(box()->text(), kDataFolderPlaceIsAFileMessage);
    EXPECT_EQ(buttonTexts(), QStringList{QStringLiteral("OK")});
    press(QStringLiteral("OK"));
    EXPECT_EQ(box(), nullptr);
    EXPECT_EQ(test::readFile(place), "my notes");
    // With the folder unusable, the button shows the missing-folder title instead of a path.
    EXPECT_EQ(view->dataFolderButtonTitle(), kDataFolderMissingButtonTitle);

    // The answer is the parent that holds ZedovaDaze, and choosing it works while the file stays
    // as it was.
    QDir().mkpath(home.file(QStringLiteral("moved/ZedovaDaze")));
    chooser.answer = home.file(QStringLiteral("moved"));
    alerts.showAlert(kDataFolderMissingMessage, kDataFolderMissingInformative, 2);
    press(kChooseMovedFolderButton);
    EXPECT_EQ(settings.dataDir, home.file(QStringLiteral("moved")));
    EXPECT_EQ(QSettings().value("DataDir").toString(), home.file(QStringLiteral("moved")));
    EXPECT_EQ(test::readFile(place), "my notes");
}

TEST_F(AlertsTest, ChooseMovedFolderLocatesIt)
{
    loseDataFolder();
    QDir().mkpath(home.file(QStringLiteral("moved/ZedovaDaze")));
    chooser.answer = home.file(QStringLiteral("moved/ZedovaDaze"));  // the folder itself is as good as its parent
    alerts.showAlert(kDataFolderMissingMessage, kDataFolderMissingInformative, 2);
    press(kChooseMovedFolderButton);

    // Exactly one chooser opened, with the locate title. dataDir is stored as the parent even
    // though the folder itself was chosen.
    EXPECT_EQ(chooser.titles, QStringList{kLocateChooserTitle});
    EXPECT_EQ(settings.dataDir, home.file(QStringLiteral("moved")));
    EXPECT_EQ(QSettings().value("DataDir").toString(), home.file(QStringLiteral("moved")));
    EXPECT_EQ(view->dataFolderButtonTitle(), home.file(QStringLiteral("moved")));
}

TEST_F(AlertsTest, AlertsComeOneAtATime)
{
    // The second alert is asked for while the first still shows.
    alerts.showAlert(QStringLiteral("一つ目"), QString(), 1);
    alerts.showAlert(QStringLiteral("二つ目"), QStringLiteral("詳しく"), 1);
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(), QStringLiteral("一つ目"));
    EXPECT_TRUE(box()->informativeText().isEmpty());
    EXPECT_EQ(buttonTexts(), QStringList{QStringLiteral("OK")});
    // Only one message box exists under the window, so the second alert waits rather than
    // stacking.
    EXPECT_EQ(window.findChildren<QMessageBox *>().size(), 1);

    press(QStringLiteral("OK"));
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(), QStringLiteral("二つ目"));
    EXPECT_EQ(box()->informativeText(), QStringLiteral("詳しく"));
    press(QStringLiteral("OK"));
    EXPECT_EQ(box(), nullptr);
}

TEST_F(AlertsTest, LaunchCheckWithoutKeyInjectionShowsItsAlertAndFooter)
{
    // The input monitor runs but keys cannot be sent, so the no-paste alert shows with XTEST in
    // its text and its own footer.
    LaunchCheckInput input;
    input.inputMonitorRunning = true;
    input.keysCanBeSent = false;
    alerts.showLaunchCheck(decideLaunchCheck(input));
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(box()->text(), kNoPasteMessage);
    EXPECT_TRUE(box()->informativeText().contains(QLatin1String("XTEST")));
    EXPECT_EQ(window.footerText(), kNoPasteFooter);
}

TEST_F(AlertsTest, LaunchCheckShowsAlertFooterAndStateLine)
{
    QString stateLine;
    // Catches the state line that the launch check sends out.
    QObject::connect(&alerts, &Alerts::accessibilityTextDecided, [&](const QString &text) { stateLine = text; });
    LaunchCheckInput input;
    input.useClipHist = true;
    input.session = SessionKind::WaylandWithXWayland;
    alerts.showLaunchCheck(decideLaunchCheck(input));

    ASSERT_NE(box(), nullptr);
    // The alert offers Quit and, as pressed below, Cancel.
    EXPECT_EQ(buttonTexts().size(), 2);
    EXPECT_TRUE(buttonTexts().contains(kQuitButton));
    EXPECT_TRUE(box()->informativeText().contains(QStringLiteral("QT_QPA_PLATFORM=xcb")));
    EXPECT_TRUE(stateLine.startsWith(kNotTrustedText));
    EXPECT_TRUE(window.footerText().contains(QStringLiteral("Wayland")));

    // Cancel leaves the application running. Showing the not-trusted alert again and pressing Quit
    // calls the quit callback exactly once.
    press(QStringLiteral("Cancel"));
    EXPECT_EQ(quits, 0);
    alerts.showNotTrustedAlert(decideLaunchCheck(input).notTrusted);
    press(kQuitButton);
    EXPECT_EQ(quits, 1);
}

}  // namespace
