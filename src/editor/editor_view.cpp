/*
 * Builds the editor's view as one OBTableView per column of the chain, placed left to right in a
 * horizontal splitter. The tables share one drag-and-drop helper owned here, and the item commands
 * passed in.
 */
#include "editor/editor_view.h"

#include "editor/editor_columns.h"
#include "editor/editor_drag_drop.h"
#include "editor/ob_table_view.h"

#include <QHBoxLayout>
#include <QSplitter>

namespace vorozo {

EditorView::EditorView(EditorColumns &chain, EditorItemCommands &commands, QWidget *parent)
    : QWidget(parent), m_dragDrop(std::make_unique<EditorDragDrop>(chain)),
      m_splitter(new QSplitter(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("EditorView"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    QList<int> widths;
    // Every column gets stretch factor 1 and the same starting width, so spare width is shared
    // evenly, and none can collapse below its minimum.
    for (int i = 0; i < EditorColumns::kColumnCount; ++i) {
        auto *table = new OBTableView(chain.column(i), chain, commands, *m_dragDrop, m_splitter);
        table->setMinimumWidth(kEditorColumnMinimumWidth);
        m_splitter->addWidget(table);
        m_splitter->setStretchFactor(i, 1);
        m_tables[std::size_t(i)] = table;
        widths << kEditorColumnInitialWidth;
    }
    m_splitter->setSizes(widths);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
}

// Defined here, where EditorDragDrop is a complete type, so the unique_ptr can delete it.
EditorView::~EditorView() = default;

}  // namespace vorozo
