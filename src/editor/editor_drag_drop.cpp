#include "editor/editor_drag_drop.h"

#include "editor/editor_columns.h"
#include "editor/editor_host.h"
#include "library/export_file.h"
#include "library/pasteboard_import.h"
#include "library/plist.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace vorozo {

namespace {

// Export folders of earlier drags are removed once they are this old: a
// file manager has long copied (or moved) the file by then.
constexpr qint64 kExportFolderLifetimeSeconds = 24 * 60 * 60;

void removeOldExportFolders(const QString &root)
{
    const QDateTime oldest = QDateTime::currentDateTime().addSecs(-kExportFolderLifetimeSeconds);
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        if (folder.lastModified() < oldest)
            QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

std::optional<Record> draggedRecord(const QMimeData &data)
{
    if (!data.hasFormat(kMimeEditorRow))
        return std::nullopt;
    return Record::fromVariant(plist::read(data.data(kMimeEditorRow)).value);
}

// Where a selected row is after count rows were inserted at row.
int afterInsert(int selected, int row, int count)
{
    return selected >= 0 && selected >= row ? selected + count : selected;
}

// Where a selected row is after the row at row was removed; -1 when it was that row.
int afterRemove(int selected, int row)
{
    if (selected == row)
        return -1;
    return selected > row ? selected - 1 : selected;
}

}  // namespace

RowDragData::RowDragData(Record record, QString exportRoot, std::function<void(const QString &)> report)
    : m_record(std::move(record)), m_exportRoot(std::move(exportRoot)), m_report(std::move(report))
{
}

QStringList RowDragData::formats() const
{
    QStringList list = QMimeData::formats();
    if (offersFile() && !list.contains(kMimeUriList))
        list << kMimeUriList;
    return list;
}

bool RowDragData::hasFormat(const QString &mimeType) const
{
    return (offersFile() && mimeType == kMimeUriList) || QMimeData::hasFormat(mimeType);
}

QVariant RowDragData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != kMimeUriList || !offersFile())
        return QMimeData::retrieveData(mimeType, type);
    const QString path = writeExport();
    if (path.isEmpty())
        return QVariant();
    const QUrl url = QUrl::fromLocalFile(path);
    if (type.id() == QMetaType::QByteArray)
        return QByteArray(url.toEncoded() + "\r\n");
    if (type.id() == QMetaType::QString)
        return QString::fromLatin1(url.toEncoded() + "\r\n");
    return QVariant(QList<QVariant>{url});
}

QString RowDragData::writeExport() const
{
    // One file per drag, however often the destination asks.
    if (m_exportTried)
        return m_exported;
    m_exportTried = true;
    if (!QDir().mkpath(m_exportRoot)) {
        if (m_report)
            m_report(QStringLiteral("書き出しエラー %1 ").arg(m_exportRoot));
        return QString();
    }
    removeOldExportFolders(m_exportRoot);
    // A folder of its own, so that the file keeps the name the export
    // writer gives it even when an earlier drag of the same row is there.
    QTemporaryDir folder(QDir(m_exportRoot).filePath(QStringLiteral("drag-XXXXXX")));
    folder.setAutoRemove(false);
    if (!folder.isValid()) {
        if (m_report)
            m_report(QStringLiteral("書き出しエラー %1 ").arg(m_exportRoot));
        return QString();
    }
    const ExportResult result = writeExportFile(m_record, folder.path());
    if (m_report)
        m_report(result.footerText);
    if (result.status == ExportResult::Written)
        m_exported = result.path;
    return m_exported;
}

QString dragExportRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/vorozo/drag");
}

std::unique_ptr<QMimeData> EditorDragDrop::writeRows(EditorColumn &column, int row, const QString &exportRoot)
{
    column.setDragRow(row);
    const std::optional<Record> record = column.objectAtIndex(row);
    if (!record)
        return nullptr;
    const QByteArray bytes = plist::write(record->toVariant());
    if (bytes.isEmpty())
        return nullptr;
    const bool offerFile = m_chain.isOn(settingPlistDragDrop) && isAllowDropPlistType(record->type());
    EditorHost &host = m_chain.host();
    auto data =
        std::make_unique<RowDragData>(*record, offerFile ? exportRoot : QString(),
                                      [&host](const QString &text) { host.footer(text, kFooterExportSeconds); });
    data->setData(kMimeEditorRow, bytes);
    if (isAllowDragTextType(record->type())) {
        const QString dataText = record->data();
        data->setText(dataText.isEmpty() ? record->title() : dataText);
    }
    return data;
}

bool EditorDragDrop::validateDrop(EditorColumn &destination, const QMimeData &data, EditorColumn *source, int row,
                                  DropOperation op)
{
    const EditorHost &host = m_chain.host();
    if (!host.dataFolderExists() || host.popoverIsShown() || host.popupShowing())
        return false;
    if (op == DropOperation::On) {
        const std::optional<Record> target = destination.objectAtIndex(row);
        // Items can be dropped onto folders only.
        if (!target || !isAllowSubmenuType(target->type()))
            return false;
    }
    if (!source || !data.hasFormat(kMimeEditorRow))
        return validateForeignDrop(destination, data);
    return validateMove(destination, *source, row, op);
}

bool EditorDragDrop::validateForeignDrop(EditorColumn &destination, const QMimeData &data)
{
    // Columns 1 and 2 take items only while a folder is selected to their left.
    if (!destination.isPutOnItemEnable())
        return false;
    const std::optional<QString> file = firstDroppedFile(data);
    if (file) {
        const DroppedFileCheck check = checkFile(*file, m_chain.isOn(settingPlistDragDrop));
        if (check.refused) {
            if (!check.message.isEmpty())
                m_chain.host().footer(check.message, kFooterDropSeconds);
            return false;
        }
    }
    if (!m_chain.isOn(settingDDAcceptText))
        return false;
    if (!file && hasPlainText(data) && !hasWebAddress(data)) {
        m_chain.host().footer(kFooterDropTip, kFooterDropSeconds);
        return true;
    }
    if (file)
        return m_chain.isOn(settingDDAcceptPath);
    return isContainSupportPBType(data);
}

DroppedFileCheck EditorDragDrop::checkFile(const QString &path, bool plistDragDrop)
{
    const QFileInfo info(path);
    if (m_checked && m_checked->path == path && m_checked->plistDragDrop == plistDragDrop
        && m_checked->modified == info.lastModified() && m_checked->size == info.size())
        return m_checked->check;
    ImportOptions options;
    options.plistDragDrop = plistDragDrop;
    options.dropped = true;
    m_checked = CheckedFile{path, info.lastModified(), info.size(), plistDragDrop, checkDroppedFile(path, options)};
    return m_checked->check;
}

bool EditorDragDrop::validateMove(EditorColumn &destination, EditorColumn &source, int row, DropOperation op) const
{
    const int srcIdx = source.getIndex();
    const int dstIdx = destination.getIndex();
    const int dragRow = source.getDragRow();
    const int dstSel = destination.selectedRow();
    const int srcOwnerSel = source.getOwner() ? source.getOwner()->selectedRow() : -1;
    const int dstOwnerSel = destination.getOwner() ? destination.getOwner()->selectedRow() : -1;
    int dstOwnerType = 0;
    if (destination.getOwner()) {
        if (const std::optional<Record> owner = destination.getOwner()->objectAtIndex(dstOwnerSel))
            dstOwnerType = owner->type();
    }
    const bool on = op == DropOperation::On;
    const bool rightOfSource = dstIdx > srcIdx;

    if (srcOwnerSel == -1 && dstOwnerSel == dragRow)
        return false;
    // Not onto the folder in column 0 that already holds the item.
    if (on && dstOwnerSel == -1 && srcOwnerSel == row)
        return false;
    if (rightOfSource && srcOwnerSel == -1 && dstOwnerSel == -1)
        return false;
    if (rightOfSource && (dstOwnerSel == -1 || (dstSel == -1 && dstOwnerSel == dragRow)))
        return false;
    // The destination lists the dragged record's own items, or those of a
    // folder inside it: a record is never dropped into itself.
    if (rightOfSource && source.selectedRow() == dragRow)
        return false;
    if (dragRow == row && &source == &destination)
        return false;
    if (rightOfSource && !isAllowSubmenuType(dstOwnerType))
        return false;
    // A move to where the row already is.
    if (&source == &destination && (dragRow == row || (!on && dragRow == row - 1)))
        return false;
    return true;
}

bool EditorDragDrop::acceptDrop(EditorColumn &destination, const QMimeData &data, EditorColumn *source, int row,
                                DropOperation op, bool copy, bool shiftAlone)
{
    if (!validateDrop(destination, data, source, row, op))
        return false;
    if (source && data.hasFormat(kMimeEditorRow)) {
        const std::optional<Record> record = draggedRecord(data);
        if (!record)
            return false;
        return moveRow(destination, *source, *record, row, op, copy);
    }
    QList<Record> records;
    if (const std::optional<Record> row = draggedRecord(data)) {
        records << *row;  // a row dragged from the editor of another Vorozo
    } else {
        ImportOptions options;
        options.shiftAlone = shiftAlone;
        options.plistDragDrop = m_chain.isOn(settingPlistDragDrop);
        options.dropped = true;
        QString error;
        records = recordsFromMimeData(data, options, &error);
        // Nothing to add (a text of one character, a file that vanished):
        // the drop is taken, and the footer says why nothing came of it.
        if (records.isEmpty() && !error.isEmpty())
            m_chain.host().footer(error, kFooterDropSeconds);
    }
    dropForeign(destination, records, row, op);
    return true;
}

bool EditorDragDrop::moveRow(EditorColumn &destination, EditorColumn &source, const Record &record, int row,
                             DropOperation op, bool copy)
{
    const int dragRow = source.getDragRow();
    if (!source.objectAtIndex(dragRow))
        return false;
    const bool above = op == DropOperation::Above;
    const int srcIdx = source.getIndex();
    const int dstIdx = destination.getIndex();
    ColumnPath path{};
    for (int i = 0; i < EditorColumns::kColumnCount; ++i)
        path[std::size_t(i)] = m_chain.column(i).selectedRow();
    int &dstSel = path[std::size_t(dstIdx)];
    int &srcSel = path[std::size_t(srcIdx)];

    // Each change writes its column back up to column 0. The column further
    // right is changed first, since its write-back rewrites the folder in
    // the column to its left; in one column the larger index goes first so
    // that the other stays valid.
    if (copy) {
        destination.insertRecord(record, row, op);
        if (above)
            dstSel = afterInsert(dstSel, row, 1);
    } else if (srcIdx == dstIdx) {
        const int sel = srcSel;
        if (dragRow < row) {
            destination.insertRecord(record, row, op);
            source.removeObjectAtIndex(dragRow);
            if (sel == dragRow)
                srcSel = above ? row - 1 : -1;
            else
                srcSel = afterRemove(above ? afterInsert(sel, row, 1) : sel, dragRow);
        } else {
            source.removeObjectAtIndex(dragRow);
            destination.insertRecord(record, row, op);
            if (sel == dragRow)
                srcSel = above ? row : -1;
            else
                srcSel = above ? afterInsert(afterRemove(sel, dragRow), row, 1) : afterRemove(sel, dragRow);
        }
    } else if (dstIdx > srcIdx) {
        destination.insertRecord(record, row, op);
        source.removeObjectAtIndex(dragRow);
        if (above)
            dstSel = afterInsert(dstSel, row, 1);
        srcSel = afterRemove(srcSel, dragRow);
    } else {
        source.removeObjectAtIndex(dragRow);
        destination.insertRecord(record, row, op);
        srcSel = afterRemove(srcSel, dragRow);
        if (above)
            dstSel = afterInsert(dstSel, row, 1);
    }
    reselect(path);
    return true;
}

void EditorDragDrop::dropForeign(EditorColumn &destination, const QList<Record> &records, int row, DropOperation op)
{
    if (records.isEmpty())
        return;
    ColumnPath path{};
    for (int i = 0; i < EditorColumns::kColumnCount; ++i)
        path[std::size_t(i)] = m_chain.column(i).selectedRow();
    destination.insertRecords(records, row, op);
    if (op == DropOperation::Above && row >= 0) {
        int &sel = path[std::size_t(destination.getIndex())];
        sel = afterInsert(sel, row, int(records.size()));
    }
    reselect(path);
}

void EditorDragDrop::reselect(const ColumnPath &path)
{
    // Each selected row must again point at the record it pointed at, and
    // the columns to its right list that record as it now is: the write-back
    // of a later edit goes into the owner's selected row.
    for (int i = 0; i < EditorColumns::kColumnCount; ++i) {
        EditorColumn &column = m_chain.column(i);
        const int row = path[std::size_t(i)];
        if (row < 0 || !column.objectAtIndex(row)) {
            column.cascadeNextColumns(-1);
            column.deselectAll();
            break;
        }
        column.selectRow(row);
    }
    m_chain.reloadColumns();
}

void EditorDragDrop::dragEnded(bool moved)
{
    if (moved)
        m_chain.reloadColumns();
}

}  // namespace vorozo
