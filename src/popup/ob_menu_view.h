#pragma once
// The view of one popup entry: icon, title, submenu arrow, the grid of a tab
// item, the header and footer rows of a menu file. It draws the highlight
// itself, following its QMenu's active action. Layout numbers come from
// layoutMenuView(); this class only draws them.
#include "popup/menu_item_layout.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include <QAction>

class QPainter;

namespace vorozo {

// State shared by all entry views of the process (one value each).
struct MenuViewSharedState {
    qint64 lastHighlightedTag = 0;  // the entry that last drew itself highlighted
    double lastKeyTime = -1e9;      // seconds, of the last key press a view handled
    QPointF rememberedCell;         // the cell grid navigation chose last
    std::uint64_t markCount = 0;    // entries marked so far: the marking order
};

class OBMenuView : public QWidget {
    Q_OBJECT
public:
    // initWithFrame: the size from entryFrameSize and
    // the type code (item type | kSubmenuMark).
    // The measurer must measure with `font`; by default the view makes one.
    OBMenuView(int typeCode, QSizeF frameSize, std::uint64_t switches, const QFont &font = menuFont(),
               std::shared_ptr<const TextMeasurer> measurer = nullptr, QWidget *parent = nullptr);

    // The entry that shows this view: its tag, record and highlight.
    void setMenuItem(QAction *action);
    QAction *menuItem() const { return m_action; }

    // The icon; ignored by text items and the footer row.
    void setImage(const QIcon &icon);
    // Lays the view out for the title; ignored by the footer row.
    void setText(const QString &title);
    // A title that comes later (a script's output) brings its own frame: the
    // size entryFrameSize gives for it. Lays the view out again.
    void setTextInFrame(const QString &title, QSizeF frameSize);

    int itemType() const { return m_typeCode & 0xFF; }
    int hasSubMenu() const { return m_typeCode & 0xFF00; }
    bool isTable() const { return m_layout.table; }
    // The layout at the view's natural size and at its current width.
    const MenuViewLayout &naturalLayout() const { return m_layout; }
    const MenuViewLayout &currentLayout() const { return m_current; }
    QString titleText() const { return m_layout.titleText; }

    // Grid cells and their focus.
    const QList<MenuCell> &getCharDicArray() const { return m_layout.cells; }
    std::optional<MenuCell> getCharFocusDic() const { return m_focusCell; }
    void setCharFocusDic(const std::optional<MenuCell> &cell);
    void setNeedsDisplayYES() { update(); }

    // Marking for multiple paste: the whole entry, and grid cells. Marking
    // an entry (or the first cell of a grid) numbers it, so that marked
    // texts join in the order marked.
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    std::uint64_t markOrder() const { return m_markOrder; }
    enum class MarkChange { Mark, Unmark, Toggle };
    // Marks or unmarks the focus cell; nothing without one.
    void changeFocusCellMark(MarkChange change);
    // The marked cells, in marking order.
    const QList<MenuCell> &markedCells() const { return m_markedCells; }
    QStringList markedCellTitles() const;

    // True while the entry's menu highlights it.
    bool isHighlighted() const;
    qint64 tag() const;

    // The entry's submenu is gone: no arrow any more.
    void dropSubmenuMark();

    // Rows wider than this are narrowed and their titles elided (0: none).
    void setMaximumRowWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static MenuViewSharedState &shared();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void relayout();
    QColor textColour() const;
    void drawIcon(QPainter &p, const QColor &text) const;
    void drawTitle(QPainter &p, const QColor &colour) const;
    void drawArrow(QPainter &p, const QColor &colour) const;
    void drawGrid(QPainter &p, bool highlighted) const;

    int m_typeCode;
    QSizeF m_frameSize;
    std::uint64_t m_switches;
    QFont m_font;
    std::shared_ptr<const TextMeasurer> m_measurer;
    QIcon m_icon;
    bool m_hasImage = false;
    std::optional<QString> m_title;  // none until setText
    MenuViewLayout m_layout;
    MenuViewLayout m_current;
    QPointer<QAction> m_action;
    std::optional<MenuCell> m_focusCell;
    bool m_selected = false;
    QList<MenuCell> m_markedCells;
    std::uint64_t m_markOrder = 0;
    int m_maxRowWidth = 0;
};

}  // namespace vorozo
