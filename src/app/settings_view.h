#pragma once
// The settings view: which gesture opens which menus, where the data folder
// lies, the switches, the applications where no popup opens, and a page
// about the program and its surroundings. Every change is saved at once.
#include "app/login_autostart.h"

#include <QWidget>

#include <cstdint>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace vorozo {

class Settings;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(Settings &settings, QWidget *parent = nullptr);

    // Reads the stored values and shows them.
    void settingLoad();
    // Shows the values in memory: the data folder location, the switches
    // and the excluded applications.
    void showSettings();
    // Selects in each trigger button the title of its current code.
    void settingInterfaceUpdate();

    void setDataFolderButtonTitle(const QString &title);
    QString dataFolderButtonTitle() const;

    void setVersionText(const QString &version);              // "v%s"
    void setPhpVersionText(const QString &phpVersionOutput);  // below "/usr/bin/php --version"
    void setAccessibilityText(const QString &text);

    // The trigger button or switch with that outlet name.
    QComboBox *triggerButton(const QString &outlet) const;
    QAbstractButton *switchButton(const QString &outlet) const;
    QTabWidget *tabView() const { return m_tabView; }
    QLineEdit *pasteKeysField() const { return m_pasteKeysField; }

Q_SIGNALS:
    // The user chose a trigger that includes the history.
    void historyChosen();
    void dataFolderButtonClicked();
    // The settings could not be written.
    void saveFailed();
    // The user's paste key rules were edited (and saved).
    void pasteKeysChanged();
    // The autostart entry could not be written or removed; why.
    void loginAutostartFailed(const QString &why);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTriggerTab();
    QWidget *buildSwitchTab();
    QWidget *buildExcludedTab();
    QWidget *buildInfoTab();
    QComboBox *makeTriggerButton(const char *outlet);
    QCheckBox *makeCheckBox(std::uint64_t bit);
    QRadioButton *makeRadioButton(std::uint64_t bit);

    void popupMenuSelect(QComboBox *sender);
    void settingCheckBox(QAbstractButton *sender);
    void settingRadioBtnClick(QAbstractButton *sender);
    void settingSetCBState(QAbstractButton *box, std::uint64_t bit);
    void showExcludedApps();
    void addExcludedApp();
    void removeExcludedApps();
    void restoreDefaultExcludedApps();
    void updateExcludedButtons();
    QWidget *buildPasteKeysGroup(QWidget *parent);
    void pasteKeysEdited();
    void showLoginAutostart();
    void loginAutostartClicked();
    void save();

    Settings &m_settings;
    QTabWidget *m_tabView = nullptr;
    QPushButton *m_dataFolderBtn = nullptr;
    QLineEdit *m_pasteKeysField = nullptr;
    QCheckBox *m_loginAutostartBox = nullptr;
    LoginAutostart m_loginAutostart;
    QString m_dataFolderTitle;
    QLabel *m_versionTextField = nullptr;
    QLabel *m_envInfoTextField = nullptr;
    QLabel *m_accessibilityTextField = nullptr;
    QListWidget *m_excludedList = nullptr;
    QLineEdit *m_excludedField = nullptr;
    QPushButton *m_excludedAddBtn = nullptr;
    QPushButton *m_excludedRemoveBtn = nullptr;
};

// Reads the bit value of a switch from its identifier (the decimal text of
// the value); 0 when there is none.
std::uint64_t switchIdentifier(const QAbstractButton *button);

// The caption of a switch, by its outlet name.
QString switchCaption(const char *outlet);

}  // namespace vorozo
