// The settings view on the offscreen platform: what the user chooses is
// what is stored, at once, and what is stored is what the view shows.
#include "app/settings_view.h"
#include "core/settings.h"
#include "library/record.h"
#include "popup/popup_assembly.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// Object names of the trigger buttons: the left and right modifier keys and the right double
// click.
const char *const kTriggerOutlets[] = {
    "settingPopupLCmd",   "settingPopupRCmd",  "settingPopupLOpt",  "settingPopupROpt",      "settingPopupLShift",
    "settingPopupRShift", "settingPopupLCtrl", "settingPopupRCtrl", "settingPopupRDblClick",
};

// Reads a key through a default QSettings as an unsigned 64-bit word; the words are stored as
// decimal strings, which toULongLong parses.
std::uint64_t storedWord(const char *key)
{
    return QSettings().value(QString::fromLatin1(key)).toULongLong();
}

class SettingsViewTest : public ::testing::Test {
protected:
    // The settings are initialised and loaded before the view is made, so the view starts from
    // them; settingInterfaceUpdate then puts those values on the buttons.
    void SetUp() override
    {
        settings.settingInit();
        settings.settingLoad();
        view = std::make_unique<SettingsView>(settings);
        view->showSettings();
        view->settingInterfaceUpdate();
        // Counts historyChosen signals, which the trigger test compares with choices whose code
        // has kActionHistory.
        QObject::connect(view.get(), &SettingsView::historyChosen, [this] { ++historyChoices; });
    }

    // A choice as the user makes it: the item becomes current, then activated.
    void choose(QComboBox *button, int row)
    {
        // setCurrentIndex alone does not emit activated, so the test emits it by hand after
        // setting the row, as a user's choice would.
        button->setCurrentIndex(row);
        Q_EMIT button->activated(row);
    }
    void pressKey(QWidget *widget, Qt::Key key)
    {
        // sendEvent hands the key press straight to the widget, so it needs no window focus on the
        // offscreen platform.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }

    test::TempHome home;
    Settings settings;
    std::unique_ptr<SettingsView> view;
    int historyChoices = 0;
};

TEST_F(SettingsViewTest, ChoosingATitleStoresItsCodeInTheButtonsOwnByte)
{
    for (const char *outlet : kTriggerOutlets) {
        QComboBox *button = view->triggerButton(QString::fromLatin1(outlet));
        ASSERT_NE(button, nullptr) << outlet;
        // Each trigger button has one row per entry of kTriggerChoices, in the same order,
        // separators included.
        ASSERT_EQ(button->count(), int(kTriggerChoices.size())) << outlet;
        for (std::size_t row = 0; row < kTriggerChoices.size(); ++row) {
            const TriggerChoice &choice = kTriggerChoices[row];
            // Separator rows hold kSeparatorCode and cannot be chosen, so they are skipped.
            if (choice.code == kSeparatorCode)
                continue;
            SCOPED_TRACE(std::string(outlet) + " " + choice.title);
            const std::uint64_t modBefore = settings.modPopUp;
            const std::uint64_t otherBefore = settings.otherPopUp;
            const int historyBefore = historyChoices;

            choose(button, int(row));

            // triggerCode reads back from the settings words the code stored for that button.
            EXPECT_EQ(settings.triggerCode(outlet), choice.code);
            // Nothing but the button's own byte changes.
            if (std::string(outlet) == kRightDoubleClickOutlet) {
                EXPECT_EQ(settings.modPopUp, modBefore);
            } else {
                EXPECT_EQ(settings.otherPopUp, otherBefore);
                // The byte's place for this button is found by its outlet name in
                // kModifierKeySettings.
                const int shift = [&] {
                    for (const ModifierKeySetting &key : kModifierKeySettings)
                        if (std::string(key.outlet) == outlet)
                            return key.shift;
                    return -1;
                }();
                // Worked case: with shift 16 the mask clears bits 16 to 23 only, so every other
                // byte of modPopUp must be as before.
                const std::uint64_t mask = ~(std::uint64_t(0xff) << shift);
                EXPECT_EQ(settings.modPopUp & mask, modBefore & mask);
            }
            // Saved at once.
            EXPECT_EQ(storedWord("ModPopUp"), settings.modPopUp);
            EXPECT_EQ(storedWord("OtherPopUp"), settings.otherPopUp);
            // Only a choice with the history asks for the launch check.
            EXPECT_EQ(historyChoices - historyBefore, (choice.code & kActionHistory) ? 1 : 0);
        }
    }
}

TEST_F(SettingsViewTest, SeparatorsCannotBeChosen)
{
    QComboBox *button = view->triggerButton(QStringLiteral("settingPopupLShift"));
    // The rows are items of a QStandardItemModel, whose flags tell whether a row can be picked.
    auto *model = qobject_cast<QStandardItemModel *>(button->model());
    ASSERT_NE(model, nullptr);
    for (std::size_t row = 0; row < kTriggerChoices.size(); ++row) {
        const Qt::ItemFlags flags = model->item(int(row))->flags();
        const bool separator = kTriggerChoices[row].code == kSeparatorCode;
        EXPECT_EQ(flags.testFlag(Qt::ItemIsEnabled), !separator) << row;
        EXPECT_EQ(flags.testFlag(Qt::ItemIsSelectable), !separator) << row;
    }

    // Arrow keys step over the separator lines.
    struct Step {
        int from;
        Qt::Key key;
        int to;
    };
    // From the table: Down from 0 lands on 2, so row 1 is a separator and is passed over; rows 6
    // and 9 are passed over the same way.
    const Step steps[] = {{0, Qt::Key_Down, 2}, {2, Qt::Key_Up, 0},    {5, Qt::Key_Down, 7},
                          {7, Qt::Key_Up, 5},   {8, Qt::Key_Down, 10}, {10, Qt::Key_Up, 8}};
    for (const Step &step : steps) {
        button->setCurrentIndex(step.from);
        pressKey(button, step.key);
        EXPECT_EQ(button->currentIndex(), step.to) << step.from;
        // A move by key also stores the new row's code, as a choice does.
        EXPECT_EQ(settings.triggerCode("settingPopupLShift"), kTriggerChoices[std::size_t(step.to)].code);
    }
}

TEST_F(SettingsViewTest, StoredCodeNotInTheTableLeavesTheSelection)
{
    // Rows are set first so that any change made by the update would show.
    view->triggerButton(QStringLiteral("settingPopupLCtrl"))->setCurrentIndex(4);
    view->triggerButton(QStringLiteral("settingPopupLShift"))->setCurrentIndex(3);
    view->triggerButton(QStringLiteral("settingPopupRDblClick"))->setCurrentIndex(8);
    // The codes given to the first three buttons have no row that can be chosen, so their rows
    // stay put, while the byte at 16 gets kActionRecently, which the test expects the left Opt
    // button to show as 最近.
    settings.modPopUp = withByteAt(0, 5, settings.modPopUp);
    settings.modPopUp = withByteAt(8, kSeparatorCode, settings.modPopUp);
    settings.otherPopUp = 7;
    settings.modPopUp = withByteAt(16, kActionRecently, settings.modPopUp);

    view->settingInterfaceUpdate();

    EXPECT_EQ(view->triggerButton(QStringLiteral("settingPopupLCtrl"))->currentIndex(), 4);
    EXPECT_EQ(view->triggerButton(QStringLiteral("settingPopupLShift"))->currentIndex(), 3);
    EXPECT_EQ(view->triggerButton(QStringLiteral("settingPopupRDblClick"))->currentIndex(), 8);
    EXPECT_EQ(view->triggerButton(QStringLiteral("settingPopupLOpt"))->currentText(), QStringLiteral("最近"));
}

TEST_F(SettingsViewTest, EachCheckBoxSetsAndClearsItsBitAndSaves)
{
    // The two popover bits are radio buttons, tested on their own below, so they are skipped here.
    for (const SwitchInfo &info : kSwitches) {
        if (info.bit == settingPopoverCloseLimit || info.bit == settingPopoverSaveDefault)
            continue;
        SCOPED_TRACE(info.outlet);
        auto *box = qobject_cast<QCheckBox *>(view->switchButton(QString::fromLatin1(info.outlet)));
        ASSERT_NE(box, nullptr);
        // Each box carries its bit as a decimal string in its "identifier" property.
        EXPECT_EQ(box->property("identifier").toString(), QString::number(info.bit));
        EXPECT_FALSE(box->text().isEmpty());
        // The text must be a label for the user, not the object name.
        EXPECT_NE(box->text(), QString::fromLatin1(info.outlet));
        EXPECT_EQ(box->isChecked(), info.defaultOn);

        const std::uint64_t before = settings.settings;
        box->click();
        // One click flips exactly the box's bit and stores the whole word at once; a second click
        // brings both back.
        EXPECT_EQ(settings.settings, before ^ info.bit);
        EXPECT_EQ(storedWord("Settings"), settings.settings);
        box->click();
        EXPECT_EQ(settings.settings, before);
        EXPECT_EQ(storedWord("Settings"), before);
    }
}

TEST_F(SettingsViewTest, RadioPairIsExclusiveInTheWordAndOnScreen)
{
    QAbstractButton *closeLimit = view->switchButton(QStringLiteral("settingPopoverCloseLimit"));
    QAbstractButton *saveDefault = view->switchButton(QStringLiteral("settingPopoverSaveDefault"));
    ASSERT_TRUE(qobject_cast<QRadioButton *>(closeLimit));
    ASSERT_TRUE(qobject_cast<QRadioButton *>(saveDefault));
    EXPECT_EQ(closeLimit->property("identifier").toString(), QStringLiteral("4294967296"));
    EXPECT_EQ(saveDefault->property("identifier").toString(), QStringLiteral("8589934592"));

    struct Click {
        QAbstractButton *button;
        bool closeLimitOn;
    };
    // Clicking the button that is already on keeps it on.
    const Click clicks[] = {
        {closeLimit, true}, {closeLimit, true}, {saveDefault, false}, {saveDefault, false}, {closeLimit, true}};
    // Bits outside the pair must survive every click, and after each click exactly one of the two
    // pair bits is set.
    const std::uint64_t others = settings.settings & ~(settingPopoverCloseLimit | settingPopoverSaveDefault);
    for (const Click &click : clicks) {
        click.button->click();
        const std::uint64_t expected =
            others | (click.closeLimitOn ? settingPopoverCloseLimit : settingPopoverSaveDefault);
        EXPECT_EQ(settings.settings, expected);
        EXPECT_EQ(storedWord("Settings"), expected);
        EXPECT_EQ(closeLimit->isChecked(), click.closeLimitOn);
        EXPECT_EQ(saveDefault->isChecked(), !click.closeLimitOn);
    }
}

TEST_F(SettingsViewTest, SettingLoadShowsTheStoredValues)
{
    // Every other switch flipped from its default, and a trigger per key.
    std::uint64_t word = kDefaultSettingsWord;
    // The flips are made against kDefaultSettingsWord, so each flipped switch differs from its
    // default and both states get shown.
    for (std::size_t i = 0; i < kSwitches.size(); i += 2)
        word ^= kSwitches[i].bit;
    {
        // The values are written as strings, the form the settings file holds; the block ends
        // before loading, so the QSettings object is gone and its writes synced first.
        QSettings raw;
        raw.setValue("Settings", QString::number(word));
        // Each byte of this word is one modifier key's trigger code; the titles expected below
        // follow from it.
        raw.setValue("ModPopUp", QString::number(0x1006030408010200ull));
        raw.setValue("OtherPopUp", "16");
        raw.setValue("DataDir", "/srv/共有");
    }
    // The view's settingLoad reloads the Settings it was built on, so settings.settings equals
    // word afterwards.
    view->settingLoad();
    view->settingInterfaceUpdate();

    EXPECT_EQ(settings.settings, word);
    for (const SwitchInfo &info : kSwitches)
        EXPECT_EQ(view->switchButton(QString::fromLatin1(info.outlet))->isChecked(), (word & info.bit) != 0)
            << info.outlet;
    struct Shown {
        const char *outlet;
        const char *title;
    };
    const Shown shown[] = {
        {"settingPopupLCtrl", "-"},           {"settingPopupLShift", "アプリ"}, {"settingPopupLOpt", "共通"},
        {"settingPopupLCmd", "履歴"},         {"settingPopupRCtrl", "最近"},    {"settingPopupRShift", "アプリ／共通"},
        {"settingPopupROpt", "最近／アプリ"}, {"settingPopupRCmd", "エディタ"}, {"settingPopupRDblClick", "エディタ"},
    };
    for (const Shown &s : shown)
        EXPECT_EQ(view->triggerButton(QString::fromLatin1(s.outlet))->currentText(), QString::fromUtf8(s.title))
            << s.outlet;
    // The stored DataDir becomes the data folder button's title.
    EXPECT_EQ(view->dataFolderButtonTitle(), QStringLiteral("/srv/共有"));
    // Loading saves nothing by itself.
    EXPECT_EQ(storedWord("Settings"), word);
}

TEST_F(SettingsViewTest, TabsAndInformationFields)
{
    QTabWidget *tabs = view->tabView();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->objectName(), QStringLiteral("tabView"));
    // Four tabs: 0 holds the triggers and the data folder button, 1 the switches, 2 the excluded
    // list, and 3 is the information tab.
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("情報"));
    EXPECT_TRUE(tabs->widget(0)->isAncestorOf(view->triggerButton(QStringLiteral("settingPopupRDblClick"))));
    EXPECT_TRUE(tabs->widget(0)->isAncestorOf(view->findChild<QPushButton *>(QStringLiteral("settingDataFolderBtn"))));
    EXPECT_TRUE(tabs->widget(1)->isAncestorOf(view->switchButton(QStringLiteral("settingDirectMenuEdit"))));
    EXPECT_TRUE(tabs->widget(2)->isAncestorOf(view->findChild<QListWidget *>(QStringLiteral("settingExcludedList"))));

    view->setVersionText(QStringLiteral("0.1.0"));
    view->setPhpVersionText(QStringLiteral("PHP 8.2.7 (cli)\nZend Engine v4.2.7"));
    // The version gets a "v" in front, and the environment field puts the command "/usr/bin/php
    // --version" on a line before the output given.
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("versionTextField"))->text(), QStringLiteral("v0.1.0"));
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("envInfoTextField"))->text(),
              QStringLiteral("/usr/bin/php --version\nPHP 8.2.7 (cli)\nZend Engine v4.2.7"));

    // A long location keeps the button narrow but is kept whole.
    const QString longPath = QStringLiteral("/home/user/") + QString(300, QLatin1Char('x'));
    view->setDataFolderButtonTitle(longPath);
    auto *button = view->findChild<QPushButton *>(QStringLiteral("settingDataFolderBtn"));
    EXPECT_EQ(view->dataFolderButtonTitle(), longPath);
    EXPECT_EQ(button->toolTip(), longPath);
    // The button's text is shortened, while the whole path stays in its tooltip and in
    // dataFolderButtonTitle.
    EXPECT_LT(button->text().size(), longPath.size());
}

TEST_F(SettingsViewTest, DataFolderButtonAsksForTheChooser)
{
    int asked = 0;
    QObject::connect(view.get(), &SettingsView::dataFolderButtonClicked, [&] { ++asked; });
    // A click only emits dataFolderButtonClicked, once per click; choosing a folder is left to
    // whatever is connected.
    view->findChild<QPushButton *>(QStringLiteral("settingDataFolderBtn"))->click();
    EXPECT_EQ(asked, 1);
}

// The excluded applications as a view shows them.
QStringList listed(const SettingsView &v)
{
    // Reads the list widget row by row, in the order shown.
    QStringList ids;
    const auto *list = v.findChild<QListWidget *>(QStringLiteral("settingExcludedList"));
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->text();
    return ids;
}

// Whether a popup over an application with that id is refused, through the
// check every popup request passes.
bool popupRefusedFor(const Settings &settings, const QString &frontId)
{
    // A request for the application menu over frontId; a refusal shows as PopupOutcome::Nothing.
    PopupRequest request;
    request.action = kActionApp;
    request.frontBundleId = frontId;
    request.frontName = frontId;
    request.ownBundleId = QStringLiteral("org.vorozo.Vorozo");
    // Only the exclusion list comes from the settings; the rest of env keeps its default.
    request.env.disable = settings.disable;
    PopupContext context;
    return assemblePopup(request, context).outcome == PopupOutcome::Nothing;
}

TEST_F(SettingsViewTest, ExcludedApplicationsAreAddedAndRemovedAndStoredAtOnce)
{
    auto *field = view->findChild<QLineEdit *>(QStringLiteral("settingExcludedField"));
    auto *list = view->findChild<QListWidget *>(QStringLiteral("settingExcludedList"));
    auto *add = view->findChild<QPushButton *>(QStringLiteral("settingExcludedAddBtn"));
    auto *remove = view->findChild<QPushButton *>(QStringLiteral("settingExcludedRemoveBtn"));
    ASSERT_TRUE(field && list && add && remove);
    EXPECT_EQ(listed(*view), Settings::defaultDisable());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    const QString remote = QStringLiteral("org.example.RemoteDesk");
    // Checked with a longer id, which the popup check refuses once the shorter id is listed.
    EXPECT_FALSE(popupRefusedFor(settings, remote + QStringLiteral(".Viewer")));

    // Typed with blanks around it, added by the button (or Return): trimmed,
    // stored at once, and popups over it are refused.
    field->setText(QStringLiteral("  ") + remote + QStringLiteral(" "));
    // The add button is enabled only while the field holds text.
    EXPECT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(listed(*view), Settings::defaultDisable() << remote);
    EXPECT_EQ(QSettings().value(QStringLiteral("Disable")).toStringList(), Settings::defaultDisable() << remote);
    // After an add the field is cleared and the new row becomes current.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(list->currentItem()->text(), remote);
    EXPECT_TRUE(popupRefusedFor(settings, remote + QStringLiteral(".Viewer")));
    field->setText(QStringLiteral("Xfreerdp-Window"));
    pressKey(field, Qt::Key_Return);
    // Return in the field adds as the button does, and the case is kept as typed.
    EXPECT_EQ(settings.disable.last(), QStringLiteral("Xfreerdp-Window"));

    // Listed already, or blank: nothing changes.
    const QStringList before = settings.disable;
    // remote is already listed, and "   " trims to nothing.
    for (const QString &text : {remote, QStringLiteral("   ")}) {
        field->setText(text);
        pressKey(field, Qt::Key_Return);
        EXPECT_EQ(settings.disable, before);
        EXPECT_EQ(listed(*view), before);
    }

    // Removing the selected ones: a default and the added one.
    list->clearSelection();
    // Two rows selected together are removed by one click.
    list->findItems(QStringLiteral("vmware"), Qt::MatchExactly).first()->setSelected(true);
    list->findItems(remote, Qt::MatchExactly).first()->setSelected(true);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    QStringList expected = before;
    expected.removeAll(QStringLiteral("vmware"));
    expected.removeAll(remote);
    EXPECT_EQ(settings.disable, expected);
    EXPECT_EQ(listed(*view), expected);
    EXPECT_EQ(QSettings().value(QStringLiteral("Disable")).toStringList(), expected);
    EXPECT_FALSE(popupRefusedFor(settings, remote + QStringLiteral(".Viewer")));
    // With vmware removed, an id starting with it is no longer refused, while the other added id
    // still is.
    EXPECT_FALSE(popupRefusedFor(settings, QStringLiteral("vmware-view")));
    EXPECT_TRUE(popupRefusedFor(settings, QStringLiteral("Xfreerdp-Window")));

    // A view opened afresh shows what is stored.
    Settings reloaded;
    // A new Settings loads what was stored, so a fresh view built on it shows whether the list was
    // saved.
    reloaded.settingLoad();
    SettingsView fresh(reloaded);
    fresh.showSettings();
    EXPECT_EQ(listed(fresh), expected);

    // Everything removed stays empty; the defaults come back on request.
    list->selectAll();
    remove->click();
    EXPECT_TRUE(listed(*view).isEmpty());
    Settings emptied;
    emptied.settingLoad();
    // An empty list is stored and read back empty; loading does not put the defaults in its place.
    EXPECT_TRUE(emptied.disable.isEmpty());
    view->findChild<QPushButton *>(QStringLiteral("settingExcludedDefaultsBtn"))->click();
    EXPECT_EQ(listed(*view), Settings::defaultDisable());
    EXPECT_EQ(QSettings().value(QStringLiteral("Disable")).toStringList(), Settings::defaultDisable());
}

TEST_F(SettingsViewTest, PasteKeyRulesAreEditedInOneLineAndSavedAsAList)
{
    int changes = 0;
    QObject::connect(view.get(), &SettingsView::pasteKeysChanged, [&] { ++changes; });
    // The field is on tab 1 and starts empty, since no rules are stored yet.
    QLineEdit *field = view->pasteKeysField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(view->tabView()->widget(1)->isAncestorOf(field));
    EXPECT_TRUE(field->text().isEmpty());

    // Kept as written, bad rules included: the paste layer reports those.
    field->setText(QStringLiteral(" URxvt=shift+insert ;; My Term, beta=ctrl+shift+v; nonsense "));
    // editingFinished is emitted by hand, as the field would on Return or losing focus; the line
    // is split at ";", each rule trimmed and empty parts dropped, so ";;" adds nothing and a comma
    // stays inside its rule.
    Q_EMIT field->editingFinished();
    const QStringList rules = {QStringLiteral("URxvt=shift+insert"), QStringLiteral("My Term, beta=ctrl+shift+v"),
                               QStringLiteral("nonsense")};
    EXPECT_EQ(settings.pasteKeys, rules);
    EXPECT_EQ(QSettings().value("PasteKeys").toStringList(), rules);
    EXPECT_EQ(changes, 1);
    Q_EMIT field->editingFinished();  // nothing changed: nothing saved again
    EXPECT_EQ(changes, 1);

    // Loading shows the stored rules again.
    field->clear();
    view->settingLoad();
    // The stored list is shown joined with "; ".
    EXPECT_EQ(field->text(), QStringLiteral("URxvt=shift+insert; My Term, beta=ctrl+shift+v; nonsense"));

    field->clear();
    // An empty field stores an empty list, and that counts as a change, so changes goes to 2.
    Q_EMIT field->editingFinished();
    EXPECT_TRUE(settings.pasteKeys.isEmpty());
    Settings reloaded;
    reloaded.settingLoad();
    EXPECT_TRUE(reloaded.pasteKeys.isEmpty());
    EXPECT_EQ(changes, 2);
}

// The login switch is the autostart entry's presence: a click writes or
// removes the file, and a view made afterwards shows what is on disk.
TEST_F(SettingsViewTest, LoginSwitchWritesAndRemovesTheAutostartEntry)
{
    const QString entry = home.file(QStringLiteral(".config/autostart/org.vorozo.Vorozo.desktop"));
    // Finds the login box in any view, so views made later can be checked too.
    auto loginBox = [](const SettingsView &shown) {
        return shown.findChild<QCheckBox *>(QStringLiteral("settingLoginAutostart"));
    };
    QCheckBox *box = loginBox(*view);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("ログイン時に起動"));
    EXPECT_TRUE(view->tabView()->widget(1)->isAncestorOf(box));
    EXPECT_FALSE(box->isChecked()) << "nothing starts at login until the user asks";
    EXPECT_FALSE(QFile::exists(entry));
    const std::uint64_t switchesBefore = settings.settings;

    // A click writes the entry file with an Exec line; the settings word stays the same, as the
    // state lives only in the file.
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(QString::fromUtf8(test::readFile(entry)).contains(QStringLiteral("\nExec=")));
    EXPECT_EQ(settings.settings, switchesBefore) << "the entry is not a bit of the settings word";
    // A new view built on the same settings reads the file to set its box.
    EXPECT_TRUE(loginBox(SettingsView(settings))->isChecked());

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(loginBox(SettingsView(settings))->isChecked());

    // Made or removed outside Vorozo: shown as it is when the view is shown.
    test::writeFile(entry, "[Desktop Entry]\nType=Application\nExec=vorozo\n");
    // show() reads the entry again, so the box follows a file written while the view was hidden.
    view->show();
    EXPECT_TRUE(box->isChecked());
}

TEST_F(SettingsViewTest, ALoginSwitchThatCannotWriteShowsOffAndSaysWhy)
{
    // A regular file where the autostart folder should be makes writing the entry fail.
    test::writeFile(home.file(QStringLiteral(".config/autostart")), "not a folder");
    QStringList failures;
    QObject::connect(view.get(), &SettingsView::loginAutostartFailed, [&](const QString &why) { failures << why; });
    QCheckBox *box = view->findChild<QCheckBox *>(QStringLiteral("settingLoginAutostart"));
    ASSERT_NE(box, nullptr);
    box->click();
    // After the failure the box shows off, one loginAutostartFailed signal names the path, and the
    // user's file keeps its bytes.
    EXPECT_FALSE(box->isChecked());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(home.file(QStringLiteral(".config/autostart")))) << failures[0].toStdString();
    EXPECT_EQ(test::readFile(home.file(QStringLiteral(".config/autostart"))), QByteArray("not a folder"));
}

}  // namespace
