#pragma once
// One editor column on screen. The column model holds the rows and the
// selection; this view shows them, proposes the user's selection changes,
// starts in-place title edits, and hands keys, the context menu and the
// double click to the item commands and the host.
#include "editor/editor_context_menu.h"

#include <QTableView>

#include <functional>
#include <optional>

class QMenu;

namespace vorozo {

class EditorColumn;
class EditorColumnModel;
class EditorColumns;
class EditorDragDrop;
class EditorItemCommands;

inline constexpr int kIconColumnWidth = 24;
inline constexpr int kSubColumnWidth = 24;
inline constexpr int kRowIconSize = 16;

class OBTableView : public QTableView {
    Q_OBJECT
public:
    OBTableView(EditorColumn &column, EditorColumns &chain, EditorItemCommands &commands, EditorDragDrop &dragDrop,
                QWidget *parent = nullptr);

    EditorColumn &column() const { return m_column; }
    EditorColumnModel *columnModel() const { return m_model; }
    // Starts an in-place title edit when the rules allow it.
    using QTableView::edit;

    // Builds a QMenu from a described one; run gets the record of a chosen entry.
    static QMenu *buildMenu(const EditorMenu &menu, QWidget *parent, const std::function<void(const Record &)> &run);

    // An open in-place edit of a title is stored and closed, as leaving the
    // field would; nothing when none is open.
    void commitOpenEdit();
    // An in-place title edit is open in this column.
    bool isEditingTitle() const { return state() == EditingState; }

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool popoverIsShown() const;
    // Sets the heights of the rows that have none for what they show.
    void applyRowHeights();
    void mirrorSelection();
    // Where a drop at a point of the viewport lands: onto a folder row's
    // middle, else between the rows nearest to it.
    struct DropPlace {
        int row = -1;
        bool onto = false;
    };
    DropPlace dropPlaceAt(const QPoint &point) const;
    EditorColumn *dragSource(const QDropEvent *event) const;
    void showDropPlace(const std::optional<DropPlace> &place);

    EditorColumn &m_column;
    EditorColumns &m_chain;
    EditorItemCommands &m_commands;
    EditorDragDrop &m_dragDrop;
    std::optional<DropPlace> m_dropPlace;  // the accepted drop's place, drawn while dragging over
    EditorColumnModel *m_model;
    bool m_mirroring = false;
    // The leading rows whose heights were set for what they show now.
    int m_rowsWithHeights = 0;
    int m_clickedSelectedRow = -1;  // a click on the selected row waits to open its title field
};

}  // namespace vorozo
