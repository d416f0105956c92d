/*
 * Checks how Settings starts, loads, saves and validates the stored preferences; tests that touch
 * storage run under a temporary home so QSettings writes there. Settings holds a 64-bit switch
 * word, modifier-key and other popup trigger words built one byte per key, a data folder, disabled
 * app ids and paste-key rules. settingInit decides first run and the data folder, settingLoad
 * reads the stored keys and falls back to defaults, and settingSave writes them back readable by
 * the owner alone. Free helpers map trigger titles to codes and list rows, and replace single
 * bytes of a word.
 */
#include "core/settings.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(Settings, FreshInstallationDefaults)
{
    test::TempHome home;
    Settings s;
    s.settingInit();
    EXPECT_TRUE(s.firstRun);
    EXPECT_EQ(s.dataDir, QDir::homePath());
    // Empty storage loads the default words; LCtrl's code shows how trigger codes combine, holding
    // app and common at once.
    s.settingLoad();
    EXPECT_EQ(s.settings, 0x162DF7D9100u);
    EXPECT_EQ(s.modPopUp, 0x02010003u);
    EXPECT_EQ(s.triggerCode("settingPopupLCtrl"), kActionApp | kActionCommon);
    EXPECT_EQ(s.triggerCode("settingPopupLOpt"), kActionCommon);
    EXPECT_EQ(s.triggerCode("settingPopupLCmd"), kActionApp);
    EXPECT_EQ(s.triggerCode("settingPopupRDblClick"), kActionApp);
    EXPECT_EQ(s.dataDir, QDir::homePath());
    EXPECT_EQ(s.disable, Settings::defaultDisable());

    // The second start is not a first run.
    Settings again;
    again.settingInit();
    EXPECT_FALSE(again.firstRun);
}

TEST(Settings, DefaultWordIsTheSwitchTable)
{
    std::uint64_t word = 0;
    QStringList outlets;
    // The default word is rebuilt by OR-ing the bit of each switch that is on by default; there
    // must be 28 outlets, all distinct, so no two switches share one.
    for (const SwitchInfo &info : kSwitches) {
        if (info.defaultOn)
            word |= info.bit;
        outlets << QString::fromLatin1(info.outlet);
    }
    EXPECT_EQ(word, kDefaultSettingsWord);
    EXPECT_EQ(outlets.size(), 28);
    EXPECT_EQ(QSet<QString>(outlets.begin(), outlets.end()).size(), 28);
}

TEST(Settings, SaveWritesTheExactKeysAndLoadReadsThemBack)
{
    test::TempHome home;
    Settings s;
    s.settingInit();
    s.settings = 0xFFFFFFFFFFFFFFFFull;  // all 64 bits survive
    // RCmd is a modifier key, so its code lands in modPopUp; RDblClick lands in otherPopUp
    // instead, as the loaded values show.
    s.setTriggerCode("settingPopupRCmd", kActionEditor);
    s.setTriggerCode("settingPopupRDblClick", kActionRecently);
    s.dataDir = QStringLiteral("/srv/共有");
    s.disable = {QStringLiteral("org.remmina.Remmina")};
    s.pasteKeys = {QStringLiteral("URxvt=shift+insert"), QStringLiteral("My Term, beta=ctrl+shift+v")};
    ASSERT_TRUE(s.settingSave());

    // raw reads the same store without Settings, so exactly the seven listed keys may exist.
    const QSettings raw;
    const QStringList keys = raw.allKeys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()),
              (QSet<QString>{"Version", "Settings", "ModPopUp", "OtherPopUp", "DataDir", "Disable", "PasteKeys"}));
    EXPECT_EQ(raw.value("Version").toString(), Settings::currentVersion());
    // This is the default 0x02010003 with the editor code 16 (0x10) in its top byte, which is
    // where the right Command key's code sits.
    EXPECT_EQ(raw.value("ModPopUp").toULongLong(), 0x1000000002010003ull);

    Settings loaded;
    loaded.settingLoad();
    EXPECT_EQ(loaded.settings, s.settings);
    EXPECT_EQ(loaded.modPopUp, s.modPopUp);
    EXPECT_EQ(loaded.otherPopUp, std::uint64_t(kActionRecently));
    EXPECT_EQ(loaded.dataDir, s.dataDir);
    EXPECT_EQ(loaded.disable, s.disable);
    EXPECT_EQ(loaded.pasteKeys, s.pasteKeys);
}

TEST(Settings, TheStoredSettingsAreReadableByTheUserAlone)
{
    test::TempHome home;
    const QString path = QSettings().fileName();
    Settings s;
    s.settingInit();  // the first run stores the version
    EXPECT_EQ(test::fileMode(path), 0600);

    // A file left open to everyone is closed when the settings are next saved.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // Saving resets the mode to 0600 even on a file that already exists.
    ASSERT_TRUE(s.settingSave());
    EXPECT_EQ(test::fileMode(path), 0600);
}

TEST(Settings, DamagedValuesReadAsDefaults)
{
    test::TempHome home;
    {
        QSettings raw;
        // Non-numeric text and a bad byte array must not be read as partial values.
        raw.setValue("Settings", "lots");
        raw.setValue("ModPopUp", "-");
        raw.setValue("PasteKeys", QByteArray("\x01"));
    }
    Settings s;
    // pasteKeys is filled beforehand to show that loading clears it instead of keeping the old
    // list.
    s.pasteKeys = {QStringLiteral("left over")};
    s.settingLoad();
    EXPECT_EQ(s.settings, kDefaultSettingsWord);
    EXPECT_EQ(s.modPopUp, kDefaultModPopUp);
    EXPECT_TRUE(s.pasteKeys.isEmpty());
}

TEST(Settings, TheDataFolderPlaceIsAbsoluteOrTheHomeFolder)
{
    test::TempHome home;
    struct Case {
        const char *stored;
        QString expected;
        bool problem;
    };
    const Case cases[] = {
        {nullptr, QDir::homePath(), false},  // never stored
        {"", QDir::homePath(), false},       // empty means the default
        {"/srv/shared", QStringLiteral("/srv/shared"), false},
        {"Documents/menus", QDir::homePath(), true},  // relative to wherever Vorozo started
        {"./menus", QDir::homePath(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        {
            QSettings raw;
            // A null entry removes the key, so an absent key is tested apart from an empty string.
            if (c.stored)
                raw.setValue("DataDir", QString::fromUtf8(c.stored));
            else
                raw.remove("DataDir");
        }
        Settings s;
        s.settingLoad();
        EXPECT_EQ(s.dataDir, c.expected);
        EXPECT_EQ(!s.dataDirProblem.isEmpty(), c.problem) << s.dataDirProblem.toStdString();
        if (c.problem) {
            // The problem text quotes the rejected path as it was stored.
            EXPECT_TRUE(s.dataDirProblem.contains(QString::fromUtf8(c.stored)));
        }
    }
}

TEST(Settings, TriggerChoiceTable)
{
    struct Case {
        const char *title;
        int code;
        int row;
    };
    // Combined titles give the OR of their parts' codes, 2|1 = 3 and 4|2 = 6; row 1 belongs to the
    // separator checked below.
    const Case cases[] = {
        {"-", 0, 0},    {"アプリ", 2, 2},       {"共通", 1, 3},         {"最近", 4, 4},
        {"履歴", 8, 5}, {"アプリ／共通", 3, 7}, {"最近／アプリ", 6, 8}, {"エディタ", 16, 10},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(triggerCodeOf(QString::fromUtf8(c.title)), c.code) << c.title;
        EXPECT_EQ(triggerChoiceRow(c.code), c.row) << c.title;
    }
    EXPECT_EQ(triggerCodeOf(QStringLiteral("--")), kSeparatorCode);  // first position wins
    EXPECT_EQ(triggerChoiceRow(kSeparatorCode), 1);
    EXPECT_EQ(triggerCodeOf(QStringLiteral("unknown")), 0);
    EXPECT_EQ(triggerChoiceRow(5), -1);  // an unlisted code selects nothing
}

TEST(Settings, BitOperations)
{
    // withByteAt(shift, code, word) replaces the byte starting at bit shift: code 2 at shift 24
    // turns 0x00010003 into 0x02010003, and code 0 at shift 16 clears the 0x01.
    EXPECT_EQ(withByteAt(0, 3, 0), 3u);
    EXPECT_EQ(withByteAt(24, 2, 0x00010003), 0x02010003u);
    EXPECT_EQ(withByteAt(16, 0, 0x02010003), 0x02000003u);
    EXPECT_EQ(withByteAt(56, 0xff, 0), 0xff00000000000000ull);
    EXPECT_EQ(withByteAt(8, 0x1ff, 0), 0xff00u);  // a code never spills into the next byte

    // The default modifier word holds no history code; putting kActionHistory into any one
    // modifier key's byte is enough to turn it on.
    EXPECT_FALSE(isUseClipHist(kDefaultModPopUp));
    for (const ModifierKeySetting &key : kModifierKeySettings) {
        EXPECT_TRUE(isUseClipHist(withByteAt(key.shift, kActionHistory, kDefaultModPopUp))) << key.outlet;
    }
    Settings s;
    s.otherPopUp = kActionHistory;  // the right double click does not count
    EXPECT_FALSE(s.isUseClipHist());
}

TEST(Settings, SwitchesAndTheRadioPair)
{
    Settings s;
    // setSwitch sets or clears a single bit of the switch word, and isOn reads it back.
    s.setSwitch(settingBackPasteBoard, true);
    EXPECT_TRUE(s.isOn(settingBackPasteBoard));
    s.setSwitch(settingPopupPos, false);
    EXPECT_FALSE(s.isOn(settingPopupPos));

    // SaveDefault and CloseLimit form a radio pair: SaveDefault is on by default, clicking either
    // turns the other off, and a click on a switch outside the pair leaves the word unchanged.
    EXPECT_TRUE(s.isOn(settingPopoverSaveDefault));
    s.settingRadioBtnClick(settingPopoverCloseLimit);
    EXPECT_TRUE(s.isOn(settingPopoverCloseLimit));
    EXPECT_FALSE(s.isOn(settingPopoverSaveDefault));
    s.settingRadioBtnClick(settingPopoverSaveDefault);
    EXPECT_FALSE(s.isOn(settingPopoverCloseLimit));
    EXPECT_TRUE(s.isOn(settingPopoverSaveDefault));
    const std::uint64_t before = s.settings;
    s.settingRadioBtnClick(settingBackPasteBoard);  // not a radio button
    EXPECT_EQ(s.settings, before);
}

}  // namespace
