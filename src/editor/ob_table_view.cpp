/*
 * A QTableView that shows one editor column through EditorColumnModel. The column keeps the real
 * selection: mouse changes are proposed to the chain, and the view mirrors back what the column
 * chose. Keys and context-menu entries go to the item commands, and EditorDragDrop judges and
 * performs drags and drops. Row heights come from the chain and are measured only for rows that
 * have none yet. While the item popover is shown, clicks and title editing are refused. paintEvent
 * draws the drop place over the table.
 */
#include "editor/ob_table_view.h"

#include "editor/editor_column_model.h"
#include "editor/editor_columns.h"
#include "editor/editor_drag_drop.h"
#include "editor/editor_host.h"
#include "editor/editor_item_commands.h"
#include "editor/editor_row_content.h"
#include "editor/separator_cell.h"
#include "library/pasteboard_import.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace vorozo {

OBTableView::OBTableView(EditorColumn &column, EditorColumns &chain, EditorItemCommands &commands,
                         EditorDragDrop &dragDrop, QWidget *parent)
    : QTableView(parent), m_column(column), m_chain(chain), m_commands(commands), m_dragDrop(dragDrop),
      m_model(new EditorColumnModel(column, chain, this))
{
    // Named TableView0 to TableView2 after the column's index.
    setObjectName(QStringLiteral("TableView%1").arg(column.getIndex()));
    setModel(m_model);
    setItemDelegate(new SeparatorCell(this));
    setFont(menuFont());
    setShowGrid(false);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only on the platform's edit key or a click on an already selected row; edit()
    // narrows this further.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setIconSize(QSize(kRowIconSize, kRowIconSize));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Drops are judged by the drag-and-drop rules, not by the model.
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The view's own indicator is off; paintEvent draws the place from m_dropPlace instead.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);

    horizontalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(kRowIconSize);
    // The icon and sub columns keep fixed widths, and the text column takes the rest.
    horizontalHeader()->setSectionResizeMode(EditorColumnModel::IconColumn, QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(EditorColumnModel::TextColumn, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(EditorColumnModel::SubColumn, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(EditorColumnModel::IconColumn, kIconColumnWidth);
    horizontalHeader()->resizeSection(EditorColumnModel::SubColumn, kSubColumnWidth);
    verticalHeader()->hide();
    // A minimum of 1 lets a separator row be as short as its measured height, which is below the
    // default minimum.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The height of any row not yet measured, rounded up.
    verticalHeader()->setDefaultSectionSize(qCeil(kEmptyColumnRowHeight));

    connect(m_model, &EditorColumnModel::rowsReplaced, this, [this] {
        // A replaced set of rows makes every measured height stale, so all rows are measured
        // again.
        m_rowsWithHeights = 0;
        applyRowHeights();
        mirrorSelection();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int) {
        // Inserted rows shift the rows after them, so measuring starts again at the first inserted
        // row. Example: with 10 rows measured and one inserted at 4, rows 4 to 10 are measured.
        m_rowsWithHeights = std::min(m_rowsWithHeights, first);
        applyRowHeights();
        mirrorSelection();
    });
    // A reload keeps the measured heights and measures only rows past them.
    connect(&m_column, &EditorColumn::reloadData, this, [this] {
        applyRowHeights();
        viewport()->update();
    });
    connect(&m_column, &EditorColumn::selectionChanged, this, &OBTableView::mirrorSelection);
    connect(&m_column, &EditorColumn::scrollRowToVisible, this,
            [this](int row) { scrollTo(m_model->index(row, EditorColumnModel::TextColumn)); });
}

bool OBTableView::popoverIsShown() const
{
    return m_chain.host().popoverIsShown();
}

void OBTableView::applyRowHeights()
{
    // Measuring every row of a large menu again on each reload would cost
    // far more than the change that asked for it.
    QHeaderView *rows = verticalHeader();
    const int count = m_model->rowCount();
    // Only rows from m_rowsWithHeights on are measured: with 12 measured and 15 rows, that is rows
    // 12 to 14. After a removal, the start is clamped to the count.
    for (int row = std::min(m_rowsWithHeights, count); row < count; ++row)
        rows->resizeSection(row, qCeil(m_chain.heightOfRow(m_column, row)));
    m_rowsWithHeights = count;
}

void OBTableView::mirrorSelection()
{
    // While set, selectionCommand lets the changes below through instead of proposing them back to
    // the column.
    m_mirroring = true;
    const int row = m_column.selectedRow();
    if (row < 0) {
        // Row -1 means the column has nothing selected.
        selectionModel()->clearSelection();
    } else {
        const QModelIndex index = m_model->index(row, EditorColumnModel::TextColumn);
        // Moves the current index without touching the selection; the next call then selects that
        // whole row alone.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_mirroring = false;
}

QItemSelectionModel::SelectionFlags OBTableView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    if (m_mirroring)
        return QTableView::selectionCommand(index, event);
    // With no event the type is None, so a change with a valid index, from the keyboard for
    // example, is still proposed. Releases change nothing, and an invalid index counts only on a
    // press, which proposes row -1.
    const QEvent::Type type = event ? event->type() : QEvent::None;
    // The selection is the column's: a proposal goes to it, and the view
    // then mirrors whatever the column decided.
    if (type == QEvent::MouseButtonRelease || !(index.isValid() || type == QEvent::MouseButtonPress))
        return QItemSelectionModel::NoUpdate;
    // The right button opens the context menu, which selects the row under
    // it or not as the user chose; its press alone changes nothing.
    if (type == QEvent::MouseButtonPress && static_cast<const QMouseEvent *>(event)->button() == Qt::RightButton)
        return QItemSelectionModel::NoUpdate;
    const int row = index.isValid() ? index.row() : -1;
    // Dragging the pointer within the selected row sends no proposal on each move.
    if (type == QEvent::MouseMove && row == m_column.selectedRow())
        return QItemSelectionModel::NoUpdate;
    // The chain may refuse; either way the column's selectionChanged drives mirrorSelection, so
    // the view never selects on its own.
    m_chain.proposeSelection(m_column, row);
    return QItemSelectionModel::NoUpdate;
}

bool OBTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // After a SelectedClicked, Qt's delayed edit calls edit with AllEditTriggers;
    // m_clickedSelectedRow marks that such a call is pending.
    if (trigger == QAbstractItemView::AllEditTriggers && m_clickedSelectedRow >= 0) {
        // A click on the selected row opens its title field only after the
        // double-click time (the click may become a double click, which
        // opens the item editor). By then the user may have clicked another
        // row or column and be typing there: the field opens only on the row
        // clicked, still selected, in a column that still has the keyboard.
        const int clickedRow = std::exchange(m_clickedSelectedRow, -1);
        // The mark is cleared just above, so a later AllEditTriggers call is not taken for this
        // click; any failed check refuses the edit.
        if (index.row() != clickedRow || m_column.selectedRow() != clickedRow || !hasFocus())
            return false;
    }
    // Any trigger that would open an editor is refused outside the text column, while the popover
    // is shown, or when the chain forbids editing the row's title.
    if (trigger == QAbstractItemView::AllEditTriggers || (editTriggers() & trigger)) {
        if (index.column() != EditorColumnModel::TextColumn || popoverIsShown()
            || !m_chain.mayEditTitle(m_column, index.row()))
            return false;
    }
    // Remembers the row so that the delayed edit which follows can be checked against it.
    if (trigger == QAbstractItemView::SelectedClicked)
        m_clickedSelectedRow = index.row();
    return QTableView::edit(index, trigger, event);
}

void OBTableView::keyPressEvent(QKeyEvent *event)
{
    // keyDown decides first; keys it leaves, such as the arrows, go to the table's own handling.
    if (m_commands.keyDown(m_column, event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool OBTableView::viewportEvent(QEvent *event)
{
    // While the item popover is open the rows take no clicks at all.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        // The event is accepted and stopped, so the table neither selects, drags nor edits.
        if (popoverIsShown()) {
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void OBTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class never sees the double click, so it opens the item popover rather than a title
    // editor; below the last row nothing happens.
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        m_chain.host().openPopover(m_column, index.row());
}

void OBTableView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // The row is -1 below the last row; menuForEvent then decides what the menu holds, and an
    // empty menu is not shown.
    const int row = rowAt(event->pos().y());
    const EditorMenu described = menuForEvent(m_chain, m_column, row);
    if (described.entries.isEmpty())
        return;
    QMenu *menu = buildMenu(described, this, [this](const Record &record) { m_commands.menuSel(m_column, record); });
    // Each menu deletes itself when closed, so a new one is built on every right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void OBTableView::startDrag(Qt::DropActions)
{
    // The drag carries the current row; when writeRows gives no data, no drag starts.
    const int row = currentIndex().row();
    std::unique_ptr<QMimeData> data = m_dragDrop.writeRows(m_column, row);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data.release());
    const QModelIndex text = m_model->index(row, EditorColumnModel::TextColumn);
    // The picture is the row's icon and text cells as drawn, with the hot spot where the pointer
    // is within them.
    QRect rect = visualRect(text).united(visualRect(m_model->index(row, EditorColumnModel::IconColumn)));
    if (rect.isValid()) {
        drag->setPixmap(viewport()->grab(rect));
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - rect.topLeft());
    }
    // Moves and copies inside the editor; other programs get a copy of the row.
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // dragEnded is told whether the target took the drag as a move.
    m_dragDrop.dragEnded(result == Qt::MoveAction);
}

OBTableView::DropPlace OBTableView::dropPlaceAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    // Below the last row the place is after the last row, never onto a row.
    if (row < 0)
        return {m_model->rowCount(), false};
    const QRect rect = visualRect(m_model->index(row, EditorColumnModel::TextColumn));
    const int y = point.y() - rect.top();
    const int quarter = rect.height() / 4;
    const std::optional<Record> record = m_column.objectAtIndex(row);
    // The middle half of a row that may hold a submenu means onto it. For a 20-pixel row the
    // quarter is 5, so y from 5 to 14 drops onto the row.
    if (record && isAllowSubmenuType(record->type()) && y >= quarter && y < rect.height() - quarter)
        return {row, true};
    // Otherwise the upper half places the drop above the row and the lower half below it: y 3
    // gives row, y 15 gives row + 1.
    return {y < rect.height() / 2 ? row : row + 1, false};
}

EditorColumn *OBTableView::dragSource(const QDropEvent *event) const
{
    // Only a drag from a column of this editor is a move inside it.
    auto *table = qobject_cast<OBTableView *>(event->source());
    // A table of another editor, or another program, counts as no source, which makes the drop a
    // copy.
    return table && &table->m_chain == &m_chain ? &table->m_column : nullptr;
}

void OBTableView::showDropPlace(const std::optional<DropPlace> &place)
{
    // Repaints only when the place changed, since dragMoveEvent calls this on every move.
    const bool same = place.has_value() == m_dropPlace.has_value()
                      && (!place || (place->row == m_dropPlace->row && place->onto == m_dropPlace->onto));
    m_dropPlace = place;
    if (!same)
        viewport()->update();
}

void OBTableView::dragEnterEvent(QDragEnterEvent *event)
{
    // Taken whenever it holds anything a column reads: whether it may be
    // dropped depends on where, which each move decides.
    if (!event->mimeData()->hasFormat(kMimeEditorRow) && !isContainSupportPBType(*event->mimeData())) {
        event->ignore();
        return;
    }
    // The first place is judged at once, but the enter is still accepted so that later moves,
    // which may find a valid place, keep arriving.
    dragMoveEvent(event);
    event->accept();
}

void OBTableView::dragMoveEvent(QDragMoveEvent *event)
{
    // The view's own handling scrolls when the pointer nears an edge; the
    // answer is then given here.
    QTableView::dragMoveEvent(event);
    const DropPlace place = dropPlaceAt(event->position().toPoint());
    EditorColumn *source = dragSource(event);
    // Onto a row maps to On; between rows maps to Above the row at place.row.
    const DropOperation op = place.onto ? DropOperation::On : DropOperation::Above;
    if (!m_dragDrop.validateDrop(m_column, *event->mimeData(), source, place.row, op)) {
        showDropPlace(std::nullopt);
        event->ignore();
        return;
    }
    // A drop from outside the editor is always a copy; inside it, Control makes a copy and
    // otherwise it is a move.
    const bool copy = !source || (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    showDropPlace(place);
}

void OBTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTableView::dragLeaveEvent(event);
    showDropPlace(std::nullopt);
    event->accept();
}

void OBTableView::dropEvent(QDropEvent *event)
{
    // The base class's dropEvent is not called, so auto-scroll and the drag state are ended here.
    stopAutoScroll();
    setState(NoState);
    showDropPlace(std::nullopt);
    const DropPlace place = dropPlaceAt(event->position().toPoint());
    EditorColumn *source = dragSource(event);
    // The keyboard as it is at the drop, asked of the display server: the
    // event's own modifiers may be those of the drag's start.
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    const bool copy = !source || (keys & Qt::ControlModifier);
    // True only for Shift with no other modifier; acceptDrop receives it as is.
    const bool shiftAlone = keys == Qt::ShiftModifier;
    if (!m_dragDrop.acceptDrop(m_column, *event->mimeData(), source, place.row,
                               place.onto ? DropOperation::On : DropOperation::Above, copy, shiftAlone)) {
        event->ignore();
        return;
    }
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void OBTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!m_dropPlace)
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    const int rows = m_model->rowCount();
    // Onto a row: a frame round the whole row.
    if (m_dropPlace->onto) {
        const QModelIndex index = m_model->index(m_dropPlace->row, EditorColumnModel::TextColumn);
        painter.drawRect(QRect(0, visualRect(index).top(), viewport()->width() - 1, rowHeight(index.row()) - 1));
        return;
    }
    int y = 0;
    // Between rows: a line at the top of the target row, under the last row when dropping after
    // it, or at the top of an empty column.
    if (m_dropPlace->row < rows)
        y = rowViewportPosition(m_dropPlace->row);
    else if (rows > 0)
        y = rowViewportPosition(rows - 1) + rowHeight(rows - 1);
    painter.drawLine(0, y, viewport()->width(), y);
}

namespace {

// An open menu takes every key for itself and runs no shortcut, not even
// the ones it shows beside its entries. This filter, on the menu and each
// of its submenus, runs the entry whose shown shortcut was pressed.
class ShownShortcutsRun : public QObject {
public:
    explicit ShownShortcutsRun(QMenu *top) : QObject(top), m_top(top) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        // keyCombination holds the key and its modifiers together, as a shortcut does.
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        QAction *hit = find(m_top, pressed);
        if (!hit)
            return QObject::eventFilter(watched, event);
        // The menu closes first, as it would when an entry is chosen, and then the entry runs.
        m_top->close();
        hit->trigger();
        return true;
    }

private:
    static QAction *find(const QMenu *menu, const QKeySequence &pressed)
    {
        // Depth first, with submenus searched where they appear; the first enabled entry whose
        // shortcut matches wins, and disabled entries never run.
        for (QAction *action : menu->actions()) {
            if (action->menu()) {
                if (QAction *inner = find(action->menu(), pressed))
                    return inner;
            } else if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                return action;
            }
        }
        return nullptr;
    }

    QMenu *m_top;
};

}  // namespace

QMenu *OBTableView::buildMenu(const EditorMenu &described, QWidget *parent,
                              const std::function<void(const Record &)> &run)
{
    auto *menu = new QMenu(described.title, parent);
    menu->setObjectName(described.title);
    // A std::function, so that the lambda can call itself for each submenu.
    const std::function<void(QMenu *, const QList<EditorMenuEntry> &)> fill =
        [&](QMenu *into, const QList<EditorMenuEntry> &entries) {
            for (const EditorMenuEntry &e : entries) {
                if (e.separator) {
                    into->addSeparator();
                    continue;
                }
                if (!e.submenu.isEmpty()) {
                    QMenu *sub = into->addMenu(e.icon, e.title);
                    fill(sub, e.submenu);
                    // A disabled submenu is still filled; only its entry in the parent is
                    // disabled.
                    sub->menuAction()->setEnabled(e.enabled);
                    continue;
                }
                QAction *action = into->addAction(e.icon, e.title);
                action->setShortcut(e.shortcut);
                action->setShortcutVisibleInContextMenu(true);
                // An entry without a record is shown but disabled, and no slot is connected.
                action->setEnabled(e.enabled && e.record.has_value());
                if (e.record && e.enabled) {
                    const Record record = *e.record;
                    // The record is copied into the slot, and the menu is the connection's
                    // context, so the slot goes when the menu is deleted.
                    QObject::connect(action, &QAction::triggered, menu, [run, record] { run(record); });
                }
            }
        };
    fill(menu, described.entries);
    auto *shortcuts = new ShownShortcutsRun(menu);
    menu->installEventFilter(shortcuts);
    // addMenu gives each submenu the menu it was added to as parent, so this recursive search
    // reaches nested submenus at every depth.
    for (QMenu *sub : menu->findChildren<QMenu *>())
        sub->installEventFilter(shortcuts);
    return menu;
}

void OBTableView::commitOpenEdit()
{
    // Nothing is done when no title editor is open.
    if (state() != QAbstractItemView::EditingState)
        return;
    // The delegate's title editor is a line edit on the viewport.
    for (auto *editor : viewport()->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible())
            continue;
        // commitData writes the text to the model before closeEditor removes the editor; NoHint
        // moves to no other cell.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

}  // namespace vorozo
