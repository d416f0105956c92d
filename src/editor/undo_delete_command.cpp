#include "editor/undo_delete_command.h"

#include "editor/editor_column.h"

namespace vorozo {

void undoDelete(EditorColumn &column, const QList<Record> &array)
{
    column.deselectAll();
    column.setTableDicArray(array);
    column.overwriteOwnerDicArray(array);
}

UndoDeleteCommand::UndoDeleteCommand(EditorColumn &column, QList<Record> before, int row, QList<Record> after)
    : m_column(&column), m_before(std::move(before)), m_row(row), m_after(std::move(after))
{
    setText(QStringLiteral("削除"));
}

void UndoDeleteCommand::undo()
{
    setObsolete(true);
    if (!m_column)
        return;
    const std::optional<QList<Record>> current = m_column->getTableDicArray();
    if (!current)
        return;
    // Rows changed since the deletion (a rename, an insertion) are kept: only
    // the deleted record comes back, at its place.
    QList<Record> restored = *current == m_after ? m_before : *current;
    if (*current != m_after)
        restored.insert(std::min<qsizetype>(m_row, restored.size()), m_before.at(m_row));
    undoDelete(*m_column, restored);
}

}  // namespace vorozo
