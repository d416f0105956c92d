#pragma once
// The settings: which gesture opens which menus, where the data folder lies,
// where no popup is shown, and the switch word. Kept in memory while the
// program runs and stored with QSettings under the keys Version, Settings,
// ModPopUp, OtherPopUp, DataDir, Disable and PasteKeys.
#include "core/setting_tables.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vorozo {

class Settings {
public:
    std::uint64_t settings = kDefaultSettingsWord;  // the switch word
    std::uint64_t modPopUp = kDefaultModPopUp;      // one action byte per modifier key
    std::uint64_t otherPopUp = kDefaultOtherPopUp;  // the right double click's action
    QString dataDir;                                // the folder holding the data folder
    QStringList disable = defaultDisable();         // front-application prefixes with no popup
    // The user's paste keystroke rules, "NAME=KEYSTROKE" each (application id
    // or window class, and "ctrl+v", "ctrl+shift+v" or "shift+insert"),
    // as written: the paste layer reads them.
    QStringList pasteKeys;
    bool firstRun = false;  // no Version was stored before this launch
    // Why the stored data folder place was not used; empty when it was.
    QString dataDirProblem;

    static QStringList defaultDisable();
    static QString currentVersion();

    // Marks the first run (and stores the Version then) and sets the data
    // folder location to the home directory. Defaults need no registering:
    // every read falls back to them.
    void settingInit();
    // Reads the stored values, falling back to the defaults. An empty data
    // folder place means the default (the home folder); a relative one would
    // depend on where Vorozo was started, so it is refused for the default
    // and dataDirProblem says so. A Disable or PasteKeys value that is no
    // list of texts (such as "@Invalid()") is logged and replaced by the
    // defaults.
    void settingLoad();
    // Writes every key and syncs; false when the store could not be written.
    bool settingSave() const;

    bool isOn(SettingSwitch bit) const { return (settings & bit) != 0; }
    void setSwitch(std::uint64_t bit, bool on);
    // The radio pair: turning one on turns the other off.
    void settingRadioBtnClick(std::uint64_t bit);
    // A trigger choice for a modifier key (by its pop-up button) or for the
    // right double click.
    void setTriggerCode(const char *outlet, int code);
    int triggerCode(const char *outlet) const;

    bool isUseClipHist() const;
};

// Trigger-choice table lookups, as the pop-up buttons use them.
// The code of a title, by its first position in the table; 0 when unlisted.
int triggerCodeOf(const QString &title);
// The table row of the first title with that code; -1 when no row has it.
int triggerChoiceRow(int code);
// Puts code into the byte of word at shift.
std::uint64_t withByteAt(int shift, int code, std::uint64_t word);
// True when any of the eight key bytes includes the history action.
bool isUseClipHist(std::uint64_t modPopUp);

}  // namespace vorozo
