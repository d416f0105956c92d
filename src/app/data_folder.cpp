/*
 * Keeps track of where the data folder lives. path() comes from the store, which builds it from
 * Settings::dataDir; createInHome and applyChosenFolder are the places that change dataDir.
 * createWithDefaults fills a new folder with default menu files from bundled resources.
 * chooseDataFolder asks a FolderChooser and passes the answer to applyChosenFolder, which saves
 * the settings only when the location changed. moveFolder tries a rename first and falls back to
 * copying, then removing. The button signal is emitted from exists, from createWithDefaults and
 * from a successful applyChosenFolder.
 */
#include "app/data_folder.h"

#include "core/private_files.h"
#include "library/bundled_resources.h"
#include "library/plist.h"
#include "platform/desktop_entries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace vorozo {

Q_LOGGING_CATEGORY(lcDataFolder, "vorozo.datafolder")

DataFolder::DataFolder(Settings &settings, const MenuFileStore &store, std::function<void()> activateApp)
    : m_settings(settings), m_store(store), m_activateApp(std::move(activateApp))
{
}

QString DataFolder::buttonTitle() const
{
    // A usable folder shows the location held in dataDir, not the full folder path.
    return QFileInfo(path()).isDir() ? m_settings.dataDir : kDataFolderMissingButtonTitle;
}

void DataFolder::refreshButton() const
{
    Q_EMIT buttonTitleRefreshed(buttonTitle());
}

bool DataFolder::exists() const
{
    // Checking existence also refreshes the button, so every caller of exists keeps the settings
    // view up to date.
    refreshButton();
    return QFileInfo(path()).isDir();
}

static bool copyDefault(const QString &name, const QString &folder)
{
    const QString target = QDir(folder).filePath(name + QStringLiteral(".plist"));
    // An existing file is never overwritten. The result is true only when a file was written; a
    // file that cannot be made private is logged but still counts as written.
    if (QFileInfo::exists(target))
        return false;
    const std::optional<Record> root = defaultMenuResource(name);
    if (!root)
        return false;
    QString error;
    if (!plist::writeFile(target, root->toVariant(), &error)) {
        qCWarning(lcDataFolder).noquote() << error;
        return false;
    }
    if (!makeFilePrivate(target))
        qCWarning(lcDataFolder).noquote() << "cannot make" << target << "readable by its owner alone";
    return true;
}

bool DataFolder::createWithDefaults()
{
    const QString folder = path();
    // Anything at the path, whether a file or a folder, stops the seeding, so an existing folder
    // is never filled again.
    if (QFileInfo::exists(folder))
        return false;
    if (!createPrivateFolder(folder)) {
        qCWarning(lcDataFolder).noquote() << "cannot create" << folder;
        return false;
    }
    bool copied = copyDefault(kCommonName, folder);
    for (const QString &id : seedBundleIds()) {
        // Vorozo's own menu is wanted however Vorozo was started, also
        // from a build without its desktop entry installed.
        if (id == kOwnBundleId || isApplicationInstalled(id))
            copied = copyDefault(id, folder) || copied;
    }
    refreshButton();
    return copied;
}

DataFolder::HomeCreation DataFolder::createInHome()
{
    const QString previous = m_settings.dataDir;
    // dataDir is switched before path() so that path() gives the home place. Each failing branch
    // puts back the previous value. AlreadyThere keeps home as the location without emitting
    // folderChosen.
    m_settings.dataDir = QDir::homePath();
    const QFileInfo place(path());
    if (place.isDir())
        return HomeCreation::AlreadyThere;
    // Whatever holds the name is the user's: it is neither removed nor
    // written over, and the data folder's place stays where it was.
    if (place.exists() || place.isSymLink()) {
        m_settings.dataDir = previous;
        return HomeCreation::PlaceTaken;
    }
    // The result is not used because it is false also when nothing was copied; success is judged
    // by whether a folder is there afterwards.
    createWithDefaults();
    if (!QFileInfo(path()).isDir()) {
        m_settings.dataDir = previous;
        return HomeCreation::Failed;
    }
    Q_EMIT folderChosen();
    return HomeCreation::Created;
}

void DataFolder::chooseDataFolder(FolderChooser &chooser)
{
    if (m_activateApp)
        m_activateApp();
    const QString current = path();
    const bool existed = QFileInfo(current).isDir();
    // existed and current are captured at the moment of asking, because the chooser may answer
    // later. A cancel (an empty path) changes nothing and emits nothing. Any other answer emits
    // folderChosen even when applyChosenFolder returns false.
    chooser.chooseFolder(existed ? kMoveChooserTitle : kLocateChooserTitle, m_settings.dataDir,
                         [this, existed, current](const QString &chosen) {
                             if (chosen.isEmpty())
                                 return;
                             applyChosenFolder(existed, current, chosen);
                             Q_EMIT folderChosen();
                         });
}

bool DataFolder::applyChosenFolder(bool existed, const QString &currentPath, const QString &chosen)
{
    // Choosing either the folder itself or its parent gives the same result. For example, both
    // /home/u and /home/u/<kDataFolderName> give the location /home/u.
    QString location = QDir::cleanPath(chosen);
    if (QFileInfo(location).fileName() == kDataFolderName)
        location = QFileInfo(location).absolutePath();
    const QString newPath = QDir(location).filePath(kDataFolderName);

    bool changed = false;
    // An existing folder is moved only when the new place differs from the current one. A missing
    // folder is only located, and the choice is accepted only if a folder with that name is there.
    if (existed) {
        changed = QDir::cleanPath(newPath) != QDir::cleanPath(currentPath) && moveFolder(currentPath, newPath);
    } else {
        changed = QFileInfo(newPath).isDir();
    }
    if (changed) {
        m_settings.dataDir = location;
        m_settings.settingSave();
        refreshButton();
    }
    return changed;
}

// Copies a folder tree, each folder with the permissions of its original
// (files keep theirs through QFile::copy); false at the first failure.
static bool copyTree(const QString &from, const QString &to)
{
    // Private until it is whole: its files are the user's texts.
    if (!createPrivateFolder(to))
        return false;
    const QDir source(from);
    // Hidden and system entries are included so that the copy is whole.
    const auto entries = source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        // Symlinks are not descended into; they go through QFile::copy like files.
        const bool ok = entry.isDir() && !entry.isSymLink() ? copyTree(entry.filePath(), target)
                                                            : QFile::copy(entry.filePath(), target);
        if (!ok)
            return false;
    }
    // Last, so that a folder its owner made read-only is still filled.
    return QFile::setPermissions(to, QFileInfo(from).permissions());
}

bool moveFolder(const QString &from, const QString &to)
{
    // The target must not exist and the source must be a folder; otherwise nothing is touched.
    if (QFileInfo::exists(to) || !QFileInfo(from).isDir())
        return false;
    if (QDir().rename(from, to))
        return true;
    // rename() cannot cross file systems: copy, then remove the original
    // only once the copy is whole.
    if (!QFileInfo(QFileInfo(to).absolutePath()).isDir())
        return false;
    if (!copyTree(from, to)) {
        // A partial copy is removed and the original is left as it was.
        QDir(to).removeRecursively();
        qCWarning(lcDataFolder).noquote() << "cannot copy" << from << "to" << to;
        return false;
    }
    // Once the copy is whole, the move counts as done even when the original cannot be removed;
    // both copies then remain.
    if (!QDir(from).removeRecursively())
        qCWarning(lcDataFolder).noquote() << "copied to" << to << "but could not remove" << from;
    return true;
}

}  // namespace vorozo
