#include "editor/selector_menu_builder.h"

#include "platform/desktop_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace vorozo {

Q_LOGGING_CATEGORY(lcSelector, "vorozo.selector")

namespace {

const QString kPlistSuffix = QStringLiteral(".plist");

// What an entry stands for: the menu file of that name.
Record entryRecord(const QString &bundleId)
{
    Record record;
    record.set(kKeyType, qlonglong(kTypeRoot));
    record.set(kKeyBundleId, bundleId);
    return record;
}

// Only a menu root (Type 100) whose MenuItems is missing or an empty list
// counts as empty: another property list in the folder is not a menu file at
// all, and a MenuItems of another kind is something we do not understand,
// not nothing.
bool isEmptyMenuRoot(const Record &root)
{
    if (root.type() != kTypeRoot)
        return false;
    if (!root.has(kKeyMenuItems))
        return true;
    const QVariant items = root.value(kKeyMenuItems);
    return items.typeId() == QMetaType::QVariantList && items.toList().isEmpty();
}

SelectorIcon applicationIcon(const QString &bundleId, const QString &fallbackFile = QString())
{
    if (!isApplicationInstalled(bundleId))
        return fallbackFile.isEmpty() ? SelectorIcon{SelectorIconKind::NotFound, {}}
                                      : SelectorIcon{SelectorIconKind::File, fallbackFile};
    const std::optional<DesktopEntry> entry = findDesktopEntry(bundleId);
    return {SelectorIconKind::DesktopEntry, entry ? entry->icon : QString()};
}

}  // namespace

SelectorMenuBuilder::SelectorMenuBuilder(MenuFileStore &store, std::function<bool()> autoDelete)
    : m_store(store), m_autoDelete(std::move(autoDelete))
{
}

QList<SelectorEntry> SelectorMenuBuilder::rebuildSelectorMenu(const FrontAppState &front)
{
    QList<SelectorEntry> menu;
    const bool autoDelete = m_autoDelete && m_autoDelete();
    const QString folder = m_store.dataFolderPath();
    bool frontHasFile = false;

    const QStringList names =
        QFileInfo(folder).isDir() ? QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted) : QStringList();
    for (const QString &name : names) {
        if (!name.endsWith(kPlistSuffix) || name.size() == kPlistSuffix.size())
            continue;
        const QString bundleId = name.chopped(kPlistSuffix.size());
        if (bundleId == front.frontBundleId)
            frontHasFile = true;
        // Names the store refuses are no menu files: hidden files, such as
        // editors' and other systems' companions, among them.
        if (isReservedMenuName(bundleId) || !menuNameProblem(bundleId).isEmpty())
            continue;

        // A file that cannot be read is listed under its name and never
        // deleted: it may hold the user's menus in a form we do not read.
        const std::optional<Record> root = m_store.loadMenuFile(bundleId);
        QString title = root && !root->title().isEmpty() ? root->title() : bundleId;
        // The application in front keeps its file even when empty: the
        // build would otherwise delete it and make it again on the next one.
        if (root && autoDelete && isEmptyMenuRoot(*root) && bundleId != front.frontBundleId) {
            const QString path = QDir(folder).filePath(name);
            if (QFile::remove(path)) {
                qCInfo(lcSelector).noquote() << "deleted the empty menu file" << path;
                continue;
            }
            qCWarning(lcSelector).noquote() << "cannot delete the empty menu file" << path;
        }

        SelectorEntry entry;
        entry.record = entryRecord(bundleId);
        entry.icon = applicationIcon(bundleId);
        if (entry.icon.kind == SelectorIconKind::NotFound)
            title = kAppNotFoundFormat.arg(title);
        entry.title = title;
        menu.append(entry);
    }

    // A front application whose id names no file in the data folder gets
    // neither a file nor an entry.
    if (!front.frontBundleId.isEmpty() && !isReservedMenuName(front.frontBundleId) && !frontHasFile
        && menuNameProblem(front.frontBundleId).isEmpty()) {
        const Record root = makeAppRootRecord(front.frontName, front.frontAppPath, front.frontBundleId);
        SelectorEntry entry;
        entry.title = front.frontName.isEmpty() ? front.frontBundleId : front.frontName;
        entry.record = root;
        entry.icon = applicationIcon(front.frontBundleId, front.frontAppPath);
        if (entry.icon.kind == SelectorIconKind::NotFound)
            entry.icon = {};
        menu.append(entry);
        m_store.plistSaveRootDic(root);  // skipped when the data folder is missing
    }

    menu.append(SelectorEntry::separatorLine());
    for (const QString &name : {kCommonName, kRecentlyName, kHistoryName}) {
        if (std::optional<SelectorEntry> entry = reservedFileEntry(name))
            menu.append(*entry);
    }
    return menu;
}

std::optional<SelectorEntry> SelectorMenuBuilder::reservedFileEntry(const QString &name)
{
    const QString path = m_store.menuFilePath(name);
    if (path.isEmpty())
        return std::nullopt;
    if (!QFileInfo::exists(path)) {
        // The lists come back empty; common is the user's own and is not made up.
        if (const std::optional<Record> list = defaultListRoot(name))
            m_store.plistSaveRootDic(list);
        return std::nullopt;
    }
    const std::optional<Record> root = m_store.loadMenuFile(name);
    SelectorEntry entry;
    entry.record = entryRecord(name);
    if (!root)
        entry.title = name;  // unreadable: still listed, so the user sees it is there
    else if (!root->title().isEmpty())
        entry.title = root->title();
    else
        return std::nullopt;
    return entry;
}

}  // namespace vorozo
