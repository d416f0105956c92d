/*
 * Carries out the popup's editing keys on the menu file behind an entry. editableTarget resolves a
 * tag to a menu file and record position among the popup's loaded files. addAfter and remove then
 * take the folder's write lock, load the file, change it and save it, beeping through refuse on
 * any failure. addAfter also builds the new entries, numbered after the tag, for the popup to
 * show.
 */
#include "popup/popup_menu_edits.h"

#include "library/menu_file_store.h"
#include "library/menu_path_edit.h"
#include "library/pasteboard_import.h"
#include "platform/pasteboard.h"
#include "popup/popup_tags.h"

#include <QLoggingCategory>

namespace vorozo {

namespace {
Q_LOGGING_CATEGORY(lcPopupEdit, "vorozo.popup.edit")

Record separatorRecord()
{
    Record separator;
    separator.set(kKeyType, qlonglong(kTypeSeparator));
    return separator;
}
}  // namespace

bool PopupMenuEdits::refuse()
{
    // Beeps only when the host supplies a beep callback.
    if (m_host.beep)
        m_host.beep();
    return false;
}

std::optional<TagTarget> PopupMenuEdits::editableTarget(qint64 tag)
{
    const QStringList loaded = m_host.loadedMenuFiles ? m_host.loadedMenuFiles() : QStringList();
    std::optional<TagTarget> target = resolveTag(tag, loaded);
    // `recently` is Vorozo's own record of what was pasted.
    if (!target || target->menuFile == kRecentlyName || target->positions.empty()) {
        refuse();
        return std::nullopt;
    }
    return target;
}

std::optional<PopupLevel> PopupMenuEdits::addAfter(qint64 tag, bool separator)
{
    if (!m_host.store)
        return std::nullopt;
    QList<Record> records;
    if (separator) {
        records = {separatorRecord()};
    } else {
        const std::shared_ptr<const QMimeData> contents = m_host.clipboard ? m_host.clipboard() : nullptr;
        // Only short texts: the popup is no place to paste pages into.
        if (!contents || contents->hasFormat(kMimeEditorRow)
            || (contents->hasText() && (isPartial(*contents) || contents->text().size() > kPopupAddTextLimit))) {
            refuse();
            return std::nullopt;
        }
        records = recordsFromMimeData(*contents, ImportOptions());
    }
    const std::optional<TagTarget> target = editableTarget(tag);
    if (!target)
        return std::nullopt;
    const MenuFolderLock lock = m_host.store->lockForWriting();
    // Nothing is loaded without the lock; a lock that is not held fails the same way a failed load
    // or save does.
    std::optional<Record> root = lock.held() ? m_host.store->loadMenuFile(target->menuFile) : std::nullopt;
    if (!root || !insertAfterRecordAt(*root, target->positions, records) || !m_host.store->plistSaveRootDic(root)) {
        qCWarning(lcPopupEdit).noquote() << "nothing added to" << target->menuFile;
        refuse();
        return std::nullopt;
    }
    PopupLevel entries;
    // Numbers follow on from the anchor: after tag 0x305 the first new entry gets 0x306, and a
    // record that makes no entry takes no number.
    qint64 number = tag;
    for (const Record &record : records) {
        int depth = 0;  // a fresh depth: the new entries get their submenus
        if (std::optional<PopupEntry> entry = recordEntry(record, number + 1, &depth, m_host.env)) {
            ++number;
            entries.push_back(std::move(*entry));
        }
    }
    qCInfo(lcPopupEdit).noquote() << "added" << records.size() << "records to" << target->menuFile;
    return entries;
}

std::optional<bool> PopupMenuEdits::remove(qint64 tag)
{
    if (!m_host.store)
        return std::nullopt;
    const std::optional<TagTarget> target = editableTarget(tag);
    if (!target)
        return std::nullopt;
    const MenuFolderLock lock = m_host.store->lockForWriting();
    std::optional<Record> root = lock.held() ? m_host.store->loadMenuFile(target->menuFile) : std::nullopt;
    const std::optional<Record> record = root ? recordAt(*root, target->positions) : std::nullopt;
    // A folder goes with everything in it: that is the editor's to do.
    if (!record || record->type() == kTypeFolder) {
        refuse();
        return std::nullopt;
    }
    // removeRecordAt reports whether the record's folder is now empty; this is returned so that
    // the popup can drop that submenu.
    bool emptied = false;
    if (!removeRecordAt(*root, target->positions, &emptied) || !m_host.store->plistSaveRootDic(root)) {
        refuse();
        return std::nullopt;
    }
    qCInfo(lcPopupEdit).noquote() << "removed an entry from" << target->menuFile;
    return emptied;
}

}  // namespace vorozo
