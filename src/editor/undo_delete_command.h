#pragma once
// The undo of a deletion in an editor column, on the window's undo stack.
#include "library/record.h"

#include <QList>
#include <QPointer>
#include <QUndoCommand>

namespace vorozo {

class EditorColumn;

// Restores a column's rows as a whole: deselects, stores and writes back.
void undoDelete(EditorColumn &column, const QList<Record> &array);

class UndoDeleteCommand : public QUndoCommand {
public:
    // before: the rows before the deletion; row: the deleted one's; after:
    // the rows the deletion left.
    UndoDeleteCommand(EditorColumn &column, QList<Record> before, int row, QList<Record> after);

    // Pushing runs redo(); the deletion has been made by then. An undone
    // deletion is not redone: the command leaves the stack when undone.
    void redo() override {}
    void undo() override;

private:
    QPointer<EditorColumn> m_column;
    QList<Record> m_before;
    int m_row;
    QList<Record> m_after;
};

}  // namespace vorozo
