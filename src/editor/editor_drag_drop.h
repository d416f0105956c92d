#pragma once
// Drag and drop in the editor's columns, apart from the widgets: what a
// drag from a row carries, which drops a column takes, and how a drop
// changes the columns (and so the menu file) and their selections.
#include "editor/editor_column.h"
#include "library/pasteboard_import.h"
#include "library/record.h"

#include <QDateTime>
#include <QMimeData>

#include <functional>
#include <memory>
#include <optional>

namespace vorozo {

class EditorColumns;

inline const QString kFooterDropTip = QStringLiteral("(TIPS) shiftを押しながらdropすると行ごとに登録");
inline constexpr double kFooterDropSeconds = 3.0;
inline constexpr double kFooterExportSeconds = 8.0;

// A row dragged out of the editor. Besides the row itself and its text, a
// file manager can ask for text/uri-list: only then is the row written as
// an export file into a fresh folder under exportRoot, and its URL given.
class RowDragData : public QMimeData {
public:
    // exportRoot empty: no file is offered. report gets the export's footer text.
    RowDragData(Record record, QString exportRoot, std::function<void(const QString &)> report);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;
    // The export file written for this drag; empty until one was asked for.
    QString exportedPath() const { return m_exported; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    bool offersFile() const { return !m_exportRoot.isEmpty(); }
    QString writeExport() const;

    Record m_record;
    QString m_exportRoot;
    std::function<void(const QString &)> m_report;
    mutable QString m_exported;
    mutable bool m_exportTried = false;
};

// Where rows dragged out are written as export files: the user's cache.
QString dragExportRoot();

class EditorDragDrop {
public:
    explicit EditorDragDrop(EditorColumns &chain) : m_chain(chain) {}

    // Starts a drag from a row: remembers the row as the column's drag row
    // and answers what the drag carries; none refuses the drag.
    std::unique_ptr<QMimeData> writeRows(EditorColumn &column, int row, const QString &exportRoot = dragExportRoot());
    // Whether the column takes a drop at row (op Above: before it; the row
    // count for the end). source: the column the drag started from, null
    // for a drag from another program.
    bool validateDrop(EditorColumn &destination, const QMimeData &data, EditorColumn *source, int row,
                      DropOperation op);
    // Performs an accepted drop; copy keeps a row moved inside the editor in
    // its place too. shiftAlone: text dropped gives one record per line.
    bool acceptDrop(EditorColumn &destination, const QMimeData &data, EditorColumn *source, int row, DropOperation op,
                    bool copy, bool shiftAlone);
    // A drag from a column ended; moved when it ended as a move.
    void dragEnded(bool moved);

private:
    bool validateForeignDrop(EditorColumn &destination, const QMimeData &data);
    bool validateMove(EditorColumn &destination, EditorColumn &source, int row, DropOperation op) const;
    bool moveRow(EditorColumn &destination, EditorColumn &source, const Record &record, int row, DropOperation op,
                 bool copy);
    void dropForeign(EditorColumn &destination, const QList<Record> &records, int row, DropOperation op);
    void reselect(const ColumnPath &path);
    // checkDroppedFile, remembered while the file and the switch stay the
    // same: a drag asks again at every movement of the pointer.
    DroppedFileCheck checkFile(const QString &path, bool plistDragDrop);

    struct CheckedFile {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        bool plistDragDrop = false;
        DroppedFileCheck check;
    };

    EditorColumns &m_chain;
    std::optional<CheckedFile> m_checked;
};

}  // namespace vorozo
