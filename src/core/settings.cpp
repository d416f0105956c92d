#include "core/settings.h"

#include "core/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

#include <cstring>

namespace vorozo {

Q_LOGGING_CATEGORY(lcSettings, "vorozo.settings")

namespace {
const QString kVersionKey = QStringLiteral("Version");
const QString kSettingsKey = QStringLiteral("Settings");
const QString kModPopUpKey = QStringLiteral("ModPopUp");
const QString kOtherPopUpKey = QStringLiteral("OtherPopUp");
const QString kDataDirKey = QStringLiteral("DataDir");
const QString kDisableKey = QStringLiteral("Disable");
const QString kPasteKeysKey = QStringLiteral("PasteKeys");

constexpr std::uint64_t kRadioPair = settingPopoverCloseLimit | settingPopoverSaveDefault;

std::uint64_t readWord(const QSettings &store, const QString &key, std::uint64_t fallback)
{
    bool ok = false;
    const std::uint64_t value = store.value(key).toULongLong(&ok);
    return ok ? value : fallback;
}

// A list of texts as stored (the excluded applications, the paste key
// rules). INI keeps a list of two or more as a list, one of one as a plain
// text and an empty one as "" (see settingSave); anything else, such as
// "@Invalid()" or "@ByteArray(...)", cannot be such a list and gives way to
// the fallback.
QStringList readTextList(const QSettings &store, const QString &key, const QStringList &fallback, const char *what)
{
    if (!store.contains(key))
        return fallback;
    const QVariant value = store.value(key);
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QString:
        return value.toString().isEmpty() ? QStringList() : QStringList{value.toString()};
    default:
        qCWarning(lcSettings).noquote() << what << "in" << store.fileName() << "are not a list of texts;"
                                        << (fallback.isEmpty() ? "none are used" : "the default list is used");
        return fallback;
    }
}

// INI writes an empty list as "@Invalid()", which reads back as no value:
// an empty text keeps "none" apart from that.
QVariant storedTextList(const QStringList &list)
{
    return list.isEmpty() ? QVariant(QString()) : QVariant(list);
}

// The settings file names the data folder and the applications the user
// works in: it is the user's alone. QSettings keeps a file's mode when it
// writes it again, so this matters for a new file or one left open.
void syncPrivately(QSettings &store)
{
    store.sync();
    if (QFileInfo::exists(store.fileName()))
        makeFilePrivate(store.fileName());
}
}  // namespace

QStringList Settings::defaultDisable()
{
    // Remote desktops and virtual machines: a popup there would land on the
    // wrong machine. Prefixes of the front application's id, which is its
    // GTK application id, its desktop entry id or else its WM_CLASS class,
    // so each program is listed under each name its windows can carry.
    return {
        QStringLiteral("org.remmina.Remmina"),    // Remmina
        QStringLiteral("remmina"),                // its GNOME session entry and WM_CLASS
        QStringLiteral("org.gnome.Connections"),  // GNOME Connections
        QStringLiteral("org.gnome.vinagre"),      // Vinagre
        QStringLiteral("vinagre"),
        QStringLiteral("org.virt-manager.virt-viewer"),  // virt-viewer and remote-viewer
        QStringLiteral("virt-viewer"),
        QStringLiteral("remote-viewer"),
        QStringLiteral("org.virt-manager.virt-manager"),  // virt-manager
        QStringLiteral("virt-manager"),
        QStringLiteral("virtualbox"),  // VirtualBox: desktop entry
        QStringLiteral("VirtualBox"),  // WM_CLASS "VirtualBox Machine", "VirtualBox Manager"
        QStringLiteral("vmware"),      // VMware Workstation and Player
        QStringLiteral("Vmware"),
        QStringLiteral("xfreerdp"),         // FreeRDP (also xfreerdp3)
        QStringLiteral("xtigervncviewer"),  // TigerVNC
        QStringLiteral("TigerVNC Viewer"),
        QStringLiteral("vncviewer"),  // VNC viewers started as vncviewer
        QStringLiteral("Vncviewer"),
    };
}

QString Settings::currentVersion()
{
    return QStringLiteral(VOROZO_VERSION);
}

void Settings::settingInit()
{
    dataDir = QDir::homePath();
    QSettings store;
    firstRun = !store.contains(kVersionKey);
    if (firstRun) {
        store.setValue(kVersionKey, currentVersion());
        syncPrivately(store);
    }
}

void Settings::settingLoad()
{
    const QSettings store;
    modPopUp = readWord(store, kModPopUpKey, kDefaultModPopUp);
    otherPopUp = readWord(store, kOtherPopUpKey, kDefaultOtherPopUp);
    settings = readWord(store, kSettingsKey, kDefaultSettingsWord);
    const QString storedDir = store.value(kDataDirKey).toString();
    dataDir = QDir::homePath();
    dataDirProblem.clear();
    if (!storedDir.isEmpty() && QDir::isRelativePath(storedDir))
        dataDirProblem =
            QStringLiteral("the data folder place \"%1\" in the settings is not an absolute path; %2 is used instead")
                .arg(storedDir, dataDir);
    else if (!storedDir.isEmpty())
        dataDir = storedDir;
    disable = readTextList(store, kDisableKey, defaultDisable(), "the excluded applications");
    pasteKeys = readTextList(store, kPasteKeysKey, {}, "the paste key rules");
}

bool Settings::settingSave() const
{
    QSettings store;
    store.setValue(kVersionKey, currentVersion());
    store.setValue(kSettingsKey, QString::number(settings));
    store.setValue(kModPopUpKey, QString::number(modPopUp));
    store.setValue(kOtherPopUpKey, QString::number(otherPopUp));
    store.setValue(kDataDirKey, dataDir);
    store.setValue(kDisableKey, storedTextList(disable));
    store.setValue(kPasteKeysKey, storedTextList(pasteKeys));
    syncPrivately(store);
    return store.status() == QSettings::NoError;
}

void Settings::setSwitch(std::uint64_t bit, bool on)
{
    settings = on ? (settings | bit) : (settings & ~bit);
}

void Settings::settingRadioBtnClick(std::uint64_t bit)
{
    if ((bit & kRadioPair) == 0 || (bit & kRadioPair) == kRadioPair)
        return;
    settings = (settings & ~kRadioPair) | bit;
}

void Settings::setTriggerCode(const char *outlet, int code)
{
    if (std::strcmp(outlet, kRightDoubleClickOutlet) == 0) {
        otherPopUp = std::uint64_t(code);
        return;
    }
    for (const ModifierKeySetting &key : kModifierKeySettings) {
        if (std::strcmp(outlet, key.outlet) == 0)
            modPopUp = withByteAt(key.shift, code, modPopUp);
    }
}

int Settings::triggerCode(const char *outlet) const
{
    if (std::strcmp(outlet, kRightDoubleClickOutlet) == 0)
        return int(otherPopUp);
    for (const ModifierKeySetting &key : kModifierKeySettings) {
        if (std::strcmp(outlet, key.outlet) == 0)
            return int((modPopUp >> key.shift) & 0xff);
    }
    return 0;
}

bool Settings::isUseClipHist() const
{
    return vorozo::isUseClipHist(modPopUp);
}

int triggerCodeOf(const QString &title)
{
    for (const TriggerChoice &choice : kTriggerChoices) {
        if (title == QString::fromUtf8(choice.title))
            return choice.code;
    }
    return 0;
}

int triggerChoiceRow(int code)
{
    for (std::size_t row = 0; row < kTriggerChoices.size(); ++row) {
        if (kTriggerChoices[row].code == code)
            return int(row);
    }
    return -1;
}

std::uint64_t withByteAt(int shift, int code, std::uint64_t word)
{
    const std::uint64_t mask = std::uint64_t(0xff) << shift;
    return (word & ~mask) | ((std::uint64_t(code) << shift) & mask);
}

bool isUseClipHist(std::uint64_t modPopUp)
{
    for (const ModifierKeySetting &key : kModifierKeySettings) {
        if ((modPopUp >> key.shift) & kActionHistory)
            return true;
    }
    return false;
}

}  // namespace vorozo
