#pragma once
// Layout of one popup entry's view: its size, where the icon, title and
// submenu arrow go, and the cells of a tab-item grid. Plain functions over a
// TextMeasurer; OBMenuView only draws what they compute.
//
// All rectangles are in the view's own coordinates, origin top left, y down.
#include "core/text_measurer.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vorozo {

// Minimum widths of a grid cell's text (before the 8-pixel padding): plain,
// and for every cell from the first colour cell on.
inline constexpr double kCellMinWidth = 20;
inline constexpr double kColourCellMinWidth = 64;
inline constexpr double kCellPadding = 8;

// A title is a tab item when it starts with a TAB, or when the first line of
// the trimmed title holds three or more TAB-separated fields.
bool isTabItemMenuString(const QString &title);

// The view size of an entry: from the title and the order height that the
// assembly passes (0 for records).
QSizeF entryFrameSize(const QString &title, double orderHeight, std::uint64_t switches, const TextMeasurer &measurer);

// True when the text starts with an emoji: a variation selector as second
// unit, a supplementary-plane symbol (U+1D000 to U+1F77F), or a BMP symbol
// from U+2100 to U+27BF.
bool isEmoji(const QString &text);
// Without trailing TABs.
QString rTrimTab(const QString &text);
// Lines split at any line end (CR LF counts once); no lines for "".
QStringList splitMenuLines(const QString &text);

// A cell record: what grid navigation, marking and pasting work with.
struct MenuCell {
    QString title;  // the cell's shown text
    QRectF frame;   // its area: one pixel narrower and one lower than its text field
    int row = 0;    // line in the trimmed title, every line counted
    int col = 0;    // index among the non-empty fields of the line
    bool operator==(const MenuCell &) const = default;
};

enum class GridFieldKind { Plain, Colour, Comment };

// One drawn cell of a grid, comment cells included.
struct GridField {
    QRectF rect;   // its text field
    QString text;  // the shown text
    GridFieldKind kind = GridFieldKind::Plain;
    QColor colour;  // a colour cell's swatch
    int cell = -1;  // index into MenuViewLayout::cells; -1 for comment cells
    bool operator==(const GridField &) const = default;
};

enum class MenuIconKind { None, Image, Bullet };

struct MenuViewLayout {
    int itemType = 0;
    bool hasSubmenu = false;
    QSizeF size;

    bool table = false;  // the title is a tab item
    bool grid = false;   // laid out as a grid of cells

    QRectF titleRect;
    QString titleText;  // trimmed; lines joined with '\n'
    bool titleCentred = false;

    MenuIconKind iconKind = MenuIconKind::None;
    QRectF iconRect;  // an image is drawn 16 x 16, centred in it
    bool iconVisible = false;
    bool iconWidthSizable = false;  // the header's icon grows with the row

    bool arrowVisible = false;
    QRectF arrowRect;

    QList<GridField> fields;
    QList<MenuCell> cells;  // the selectable cells, row by row
};

// The view of an entry: built for the size from buildMenuItemCalcRectTitle,
// given the image (hasImage) and laid out for the title (none: not yet laid
// out). The footer row ignores the title.
MenuViewLayout layoutMenuView(int typeCode, QSizeF frameSize, const std::optional<QString> &title, bool hasImage,
                              std::uint64_t switches, const TextMeasurer &measurer);

// The same view after its row became `width` wide: the title and the
// header's icon stretch, the submenu arrow keeps its distance to the right.
MenuViewLayout resizeMenuViewWidth(const MenuViewLayout &layout, double width);

// The colour of a "#RRGGBB" field, read the way "#%02X%02X%02X" scans:
// channels after the first that fails stay 0.
QColor parseColourCell(const QString &field);

}  // namespace vorozo
