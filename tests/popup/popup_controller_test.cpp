// The controller between the application and the popup: it reads what a
// request needs from the application's parts and reports back through the
// host's callbacks.
#include "core/setting_tables.h"
#include "core/settings.h"
#include "core/text_measurer.h"
#include "library/menu_file_store.h"
#include "popup/menu_item_layout.h"
#include "popup/popup_controller.h"
#include "trigger/front_app_tracker.h"
#include "trigger/trigger_detector.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// The detector's requests are not what these tests look at.
class NoRequests : public TriggerRequests {
public:
    // These stubs ignore every request, so the detector's scheduling has no side effects during
    // the tests.
    void schedulePopup() override {}
    void scheduleCopyCapture() override {}
    void scheduleEditorOpen() override {}
    void closePopup() override {}
    void activateApp() override {}
    void activateFrontApp() override {}
    void postKeystroke(std::uint64_t, std::uint16_t, std::uint64_t) override {}
    void postAppDefinedEvent(std::uint64_t) override {}
};

class PopupControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store reads its folder from settings.dataDir through a callback, so setting it here,
        // after the store is built, still counts.
        settings.dataDir = m_dir.path();
        settings.disable = Settings::defaultDisable();
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(kDataFolderName));
        Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
        // Common holds two text rows. Under the header they are actions 1 and 2 in the menu,
        // tagged 0x0101 and 0x0102.
        common.setItems({*makeRecord(kTypeText, QStringLiteral("a"), QStringLiteral("A")),
                         *makeRecord(kTypeText, QStringLiteral("b"))});
        ASSERT_TRUE(store.plistSaveRootDic(common));
        front.frontBundleId = QStringLiteral("org.example.Editor");
        front.frontName = QStringLiteral("Editor");

        host.settings = &settings;
        host.store = &store;
        host.trigger = &trigger;
        // The front application is read through a callback each time, so a test can change front
        // between builds.
        host.frontApp = [this] { return front; };
        host.ownBundleId = QStringLiteral("org.vorozo.Vorozo");
        host.dataFolderExists = [this] { return folderExists; };
        host.readPasteboardText = [] { return std::optional<QString>(QStringLiteral("clip")); };
        host.activateApp = [this] { ++activations; };
        host.onAlertMissingDataFolder = [this](const QString &m, const QString &i) { alerts << m << i; };
        host.onEditorAction = [this](const EditorRequest &r) { editor << r.bundleId; };
        host.onChosen = [this](const PopupChoice &choice) { chosen << choice.tag; };
        // This records whether the detector already counted the popup as showing when the host was
        // told it would show.
        host.onWillShow = [this] { willShow = trigger.state().popupShowing; };
    }

    QTemporaryDir m_dir;
    Settings settings;
    MenuFileStore store{[this] { return settings.dataDir; }};
    std::uint64_t modPopUp = kDefaultModPopUp, otherPopUp = kDefaultOtherPopUp, switches = kDefaultSettingsWord;
    NoRequests requests;
    // The detector keeps pointers to the three setting words, so they are declared before it and
    // live as long as it does.
    TriggerDetector trigger{{&modPopUp, &otherPopUp, &switches}, requests};
    FrontAppState front;
    PopupHost host;
    bool folderExists = true;
    int activations = 0;
    QStringList alerts, editor;
    QList<qint64> chosen;
    bool willShow = false;
};

TEST_F(PopupControllerTest, BuildsShowsAndReportsTheChoice)
{
    PopupController controller(host);
    trigger.setPopupAction(kActionCommon);
    // A pending right-click tag is set here so the test can check it is cleared back to 0 when the
    // popup closes.
    trigger.rightPressedOn(0x0103);
    // The timer fires once the popup's loop is running. It picks action 2, "b" after the header
    // and "a", and presses Return to choose it.
    QTimer::singleShot(0, [&] {
        QMenu *menu = controller.menu();
        ASSERT_TRUE(menu);
        menu->setActiveAction(menu->actions().at(2));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &key);
    });
    // If the key never arrives, the popup is closed after ten seconds. The timer still being
    // active afterwards shows the choice closed it.
    QTimer safety;
    QObject::connect(&safety, &QTimer::timeout, [&] { controller.closePopup(); });
    safety.start(10000);
    controller.showPopup();
    EXPECT_TRUE(safety.isActive());
    EXPECT_EQ(chosen, QList<qint64>{0x0102});
    EXPECT_TRUE(willShow);
    EXPECT_FALSE(trigger.state().popupShowing);
    // Only one activation happens, before the menu shows, because the front application was not
    // Vorozo.
    EXPECT_EQ(activations, 1);  // only the one before showing: Vorozo was not in front
    EXPECT_EQ(trigger.state().rightClickedItemTag, 0);
    EXPECT_EQ(controller.context().loadedMenuFiles, QStringList{kCommonName});
    EXPECT_EQ(controller.context().popupClipboardText, QStringLiteral("clip"));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(PopupControllerTest, OutcomesWithoutAPopup)
{
    PopupController controller(host);
    trigger.setPopupAction(kActionCommon);
    folderExists = false;
    EXPECT_EQ(controller.buildMenu(), PopupOutcome::MissingDataFolder);
    EXPECT_EQ(alerts, (QStringList{QStringLiteral("データがありません"),
                                   QStringLiteral("ZedovaDazeフォルダのある場所を選択してください。")}));
    // A missing data folder reports its two alert texts through the host and leaves no menu.
    EXPECT_FALSE(controller.menu());

    folderExists = true;
    trigger.setPopupAction(kActionEditor);
    EXPECT_EQ(controller.buildMenu(), PopupOutcome::Editor);
    EXPECT_EQ(editor, QStringList{QStringLiteral("org.example.Editor")});

    // With this viewer in front, the build refuses the popup and keeps no menu.
    front.frontBundleId = QStringLiteral("org.virt-manager.virt-viewer");
    trigger.setPopupAction(kActionCommon);
    EXPECT_EQ(controller.buildMenu(), PopupOutcome::Nothing);
    EXPECT_FALSE(controller.menu());

    // With Vorozo in front it is activated first, as the popup needs.
    front.frontBundleId = host.ownBundleId;
    activations = 0;
    EXPECT_EQ(controller.buildMenu(), PopupOutcome::Popup);
    EXPECT_EQ(activations, 1);
    ASSERT_TRUE(controller.menu());
    // A popup already showing: the new one is refused.
    trigger.popupOpened();
    EXPECT_FALSE(controller.showAtPointer());
}

}  // namespace

namespace {

TEST_F(PopupControllerTest, WarmUpMeasuresCommonUnseenAndRunsNoScript)
{
    Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
    common.setItems({*makeRecord(kTypeText, QStringLiteral("ウォームアップ 定型文")),
                     *makeRecord(kTypeScript, QStringLiteral("echo 'title';"), QStringLiteral("echo 1;"))});
    ASSERT_TRUE(store.plistSaveRootDic(common));
    int scripts = 0;
    host.runTitleScript = [&](const Record &) {
        ++scripts;
        return QStringLiteral("ran");
    };
    // The measurer is shared per font and caches widths, so a growing cache count shows that
    // titles were measured.
    const auto *cache = dynamic_cast<const CachingTextMeasurer *>(sharedMenuMeasurer(menuFont()).get());
    ASSERT_TRUE(cache);
    const qsizetype before = cache->cachedCount();

    PopupController controller(host);
    controller.warmUp();
    // The script row's title is not run during warm-up, as the count of 0 shows, and no menu is
    // left behind.
    EXPECT_GT(cache->cachedCount(), before);  // its titles are measured
    EXPECT_EQ(scripts, 0);
    EXPECT_EQ(controller.menu(), nullptr);  // nothing is kept or shown
    EXPECT_FALSE(trigger.state().popupShowing);
}

// A file too large for the screen: the warm-up measures the titles its
// first popup shows, not the whole file.
TEST_F(PopupControllerTest, WarmUpMeasuresWhatTheFirstPopupShows)
{
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Each title is made about 2/5 of the screen width in x's. For example, 1920 px wide with an x
    // advance of 8 gives 96 x's, about 768 px, so only a couple of columns fit.
    const QString wide(screen.width() * 2 / 5 / QFontMetrics(menuFont()).horizontalAdvance(u'x'), u'x');
    Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
    QList<Record> items;
    for (int i = 0; i < 250; ++i)
        items << *makeRecord(kTypeText, QStringLiteral("warm-up %1 %2").arg(i).arg(wide));
    common.setItems(items);
    ASSERT_TRUE(store.plistSaveRootDic(common));
    const auto *cache = dynamic_cast<const CachingTextMeasurer *>(sharedMenuMeasurer(menuFont()).get());
    ASSERT_TRUE(cache);
    const qsizetype before = cache->cachedCount();

    PopupController controller(host);
    controller.warmUp();
    const qsizetype measured = cache->cachedCount() - before;
    // More than 20 but fewer than 200 of the 250 titles measured shows that the warm-up stopped at
    // what the first popup makes.
    EXPECT_GT(measured, 20);
    EXPECT_LT(measured, 200);
}

}  // namespace
