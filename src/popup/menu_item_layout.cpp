/*
 * Computes the layout of one popup entry's view without drawing anything. construct() places the
 * title, icon and arrow for the item type and frame; setImage() and setText() then adjust that
 * placement; toTopLeft() hands the result out in y-down coordinates. A tab-item title without a
 * submenu becomes a grid, whose fields are measured one by one and stored twice: as drawn fields
 * (comments included) and as selectable cell records, linked by index. layoutMenuView() fixes the
 * call order (image before text), because a header centres its title around an icon only when an
 * image was set. entryFrameSize() sizes an entry from its title alone, before any view exists.
 */
#include "popup/menu_item_layout.h"

#include "core/setting_tables.h"
#include "library/record.h"
#include "popup/popup_entry.h"

#include <cstdio>

namespace vorozo {

namespace {

// Line ends are LF, VT, FF and CR (U+000A to U+000D), NEL, and the Unicode line and paragraph
// separators.
bool isLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Strips only line ends, at both sides, unlike QString::trimmed(), so a tab item's leading TAB
// survives: "\n\tA\tB\n" becomes "\tA\tB".
QString trimLineEnds(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isLineEnd(text[begin]))
        ++begin;
    while (end > begin && isLineEnd(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Empty fields are kept: "a\t\tb" gives three fields, the middle one empty.
QStringList fieldsOf(const QString &line)
{
    return line.split(QLatin1Char('\t'));
}

// The layout is worked out bottom-up (origin bottom left, y up): subviews
// keep their distance to the bottom when the view's height changes, and the
// grid is filled from the top line down. toTopLeft() turns it around at the end.
struct Frame {
    double x = 0, y = 0, w = 0, h = 0;
    // Flips y against the view's height: in a view 20 high, a frame at y 1 that is 18 high has its
    // top at 20 − 1 − 18 = 1.
    QRectF toTopLeft(double viewHeight) const { return QRectF(x, viewHeight - y - h, w, h); }
};

struct BottomUpView {
    int type = 0;
    bool submenu = false;
    double w = 0, h = 0;
    Frame title;
    QString titleText;
    bool titleCentred = false;
    MenuIconKind iconKind = MenuIconKind::None;
    Frame icon;
    bool iconVisible = false;
    bool iconWidthSizable = false;
    bool hasImage = false;  // "withIcon": an image was set
    bool arrow = false;
    Frame arrowFrame;
    bool table = false, grid = false;
    struct Cell {
        Frame field;
        QString text;
        GridFieldKind kind;
        QColor colour;
        int cell;
    };
    QList<Cell> cells;
    QList<MenuCell> records;  // cell records; their frames follow in recordFrames
    QList<Frame> recordFrames;

    // The title stretches with the view; everything else keeps its place
    // (the arrow relative to the right edge).
    void resize(double newW, double newH)
    {
        // Only the title's height follows dh; the icon and the arrow keep their y, and so their
        // distance to the bottom.
        const double dw = newW - w, dh = newH - h;
        title.w += dw;
        title.h += dh;
        if (iconWidthSizable)
            icon.w += dw;
        arrowFrame.x += dw;
        w = newW;
        h = newH;
    }
};

BottomUpView construct(int typeCode, QSizeF frame)
{
    BottomUpView v;
    // The low byte is the item type; any bit set in the next byte marks an entry with a submenu.
    v.type = typeCode & 0xFF;
    v.submenu = (typeCode & 0xFF00) != 0;
    v.w = frame.width();
    v.h = frame.height();
    const bool header = v.type == kTypeHeaderRow, footer = v.type == kTypeFooterRow;
    // The title starts at x 43, after the bullet or icon column; header and footer titles start at
    // 21, and the footer's sits two pixels lower.
    v.title = {43, 1, v.w, v.h - 2};
    if (header || footer)
        v.title.x = 21;
    if (footer)
        v.title.y = -1;
    v.titleCentred = header;
    if (header) {
        v.iconKind = MenuIconKind::Image;
        // The header's icon is one pixel from the top (y h − 19, 18 high), and it stretches with
        // the row.
        v.icon = {0, v.h - 19, 18, 18};
        v.iconWidthSizable = true;
    } else if (v.type == kTypeText) {
        v.iconKind = MenuIconKind::Bullet;
        v.icon = {21, v.h - 17, 18, 18};
        v.iconVisible = true;
    } else if (!footer) {
        v.iconKind = MenuIconKind::Image;
        v.icon = {21, v.h - 19, 16, 16};
    }
    if (v.submenu) {
        v.arrow = true;
        // The 16-pixel arrow sits 7 pixels from the right edge and is centred vertically, so in a
        // view 20 high it is at y 2.
        v.arrowFrame = {v.w - 23, (v.h - 16) / 2, 16, 16};
    }
    return v;
}

void setImage(BottomUpView &v)
{
    // Only image-kind icons take an image; the text item's bullet and the footer, which has no
    // icon, ignore it.
    if (v.iconKind == MenuIconKind::Image) {
        v.iconVisible = true;
        v.hasImage = true;
    }
}

void layoutPlain(BottomUpView &v, const QString &trimmed, std::uint64_t switches, const TextMeasurer &m)
{
    const bool header = v.type == kTypeHeaderRow;
    if (v.type == kTypeFolder && isEmoji(trimmed) && (switches & settingEmojiFolder)) {
        // The title's own emoji takes the icon's place.
        v.iconVisible = false;
        v.title.x = 21;
    }
    const QSizeF size = m.measure(trimmed);
    // The height is the text's height plus 4, with the title 1 pixel in from top and bottom. After
    // resize(), the title's width comes from the text (7 wider) and no longer from the view.
    const double H = size.height() + 4;
    v.resize(v.w, H);
    v.title.h = H - 2;
    v.title.w = size.width() + 7;
    v.titleText = trimmed;
    if (!header) {
        // The icon is placed again against the new height: its top lands 2 pixels down (H − (H −
        // 18) − 16), and a bullet's lands 1 pixel down.
        if (v.iconKind == MenuIconKind::Image)
            v.icon = {21, H - 18, 16, 16};
        else if (v.iconKind == MenuIconKind::Bullet)
            v.icon = {21, H - 18, 17, 17};
        return;
    }
    // A header without an image spans the whole width, so its centred title is centred in the row.
    if (!v.hasImage) {
        v.title.x = 0;
        v.title.w = v.w;
        return;
    }
    // The icon goes at m0 and the title 23 further on. In a row 200 wide with a title 57 wide, m0
    // = (200 − 57 − 16) / 2 = 63.5, and the title starts at 86.5.
    const double m0 = (v.w - v.title.w - 16) / 2;
    v.icon = {m0, v.h - 18, 16, 16};
    v.title.x = m0 + 23;
}

void layoutGrid(BottomUpView &v, const QStringList &lines, std::uint64_t switches, const TextMeasurer &m)
{
    v.grid = true;
    double x0 = 43;
    // A text item's grid starts at 21, in place of its hidden bullet; other grids start at 43.
    if (v.type == kTypeText) {
        v.iconVisible = false;
        x0 = 21;
    }
    double H = 1;
    for (const QString &line : lines)
        H += m.measure(rTrimTab(line)).height() + 1;

    // Rows go from the top down in y-up coordinates: with H 31 and rows 15 high, row 0 sits at y
    // 16 and row 1 at y 1.
    double y = H;
    // minWidth lives across fields and rows, so once raised by a colour cell it stays raised for
    // the rest of the grid.
    double minWidth = kCellMinWidth;
    double maxRight = 0;
    for (int row = 0; row < lines.size(); ++row) {
        const QString line = rTrimTab(lines[row]);
        const double r = m.measure(line).height() + 1;
        y -= r;
        double x = x0;
        int col = 0;
        for (const QString &field : fieldsOf(line)) {
            QString shown = field;
            GridFieldKind kind = GridFieldKind::Plain;
            QColor colour;
            // A colour cell is exactly '#' plus six more characters; its shown text stays the
            // whole field.
            if ((switches & settingCharColor) && field.size() == 7 && field.startsWith(QLatin1Char('#'))) {
                kind = GridFieldKind::Colour;
                colour = parseColourCell(field);
                minWidth = kColourCellMinWidth;
            } else if ((switches & settingCharComment) && field.startsWith(QLatin1String("//"))) {
                kind = GridFieldKind::Comment;
                shown = field.mid(2);
            }
            // The width is the larger of the minimum and the text width, plus the padding: text 30
            // wide gives 38, and text 12 wide gives 28.
            double c = minWidth + kCellPadding;
            if (!shown.isEmpty()) {
                const double textWidth = m.measure(shown).width();
                if (textWidth > minWidth)
                    c = textWidth + kCellPadding;
            }
            // An empty field draws nothing and counts no column, yet x still moves on by its
            // width, which leaves a gap in the row.
            if (!field.isEmpty()) {
                BottomUpView::Cell cell{{x, y, c, r}, shown, kind, colour, -1};
                // Comment cells are drawn but cannot be selected; every other cell gets a record,
                // and its drawn field keeps that record's index.
                if (kind != GridFieldKind::Comment) {
                    cell.cell = int(v.records.size());
                    v.records.append(MenuCell{shown, {}, row, col});
                    v.recordFrames.append(Frame{x, y, c - 1, r - 1});
                }
                v.cells.append(cell);
                ++col;
            }
            x += c;
        }
        // x is now the right edge of the row's last field; the widest row plus 16 becomes the
        // view's width.
        maxRight = std::max(maxRight, x);
    }

    const double newW = maxRight + 16;
    // The heights are compared at float precision; when they match, the view keeps its frame's
    // width.
    if (float(H) != float(v.h)) {
        v.resize(newW, H);
        // The icon's top is set 2 pixels below the top of the new height.
        v.icon.y = H - 18;
        v.icon.h = 16;
    }
}

void setText(BottomUpView &v, const QString &text, std::uint64_t switches, const TextMeasurer &m)
{
    if (v.type == kTypeFooterRow)
        return;
    // The tab-item test runs on the untrimmed text, so a leading TAB counts; the lines themselves
    // come from the trimmed text.
    v.table = isTabItemMenuString(text);
    const QStringList lines = splitMenuLines(text.trimmed());
    // A tab item with a submenu is laid out as plain text, while table stays true.
    if (!v.table || v.submenu)
        layoutPlain(v, lines.join(QLatin1Char('\n')), switches, m);
    else
        layoutGrid(v, lines, switches, m);
}

MenuViewLayout toTopLeft(const BottomUpView &v)
{
    MenuViewLayout l;
    l.itemType = v.type;
    l.hasSubmenu = v.submenu;
    l.size = QSizeF(v.w, v.h);
    l.table = v.table;
    l.grid = v.grid;
    // Every frame flips against the final height, so grid rows worked out from H come out top
    // down.
    l.titleRect = v.title.toTopLeft(v.h);
    l.titleText = v.titleText;
    l.titleCentred = v.titleCentred;
    l.iconKind = v.iconKind;
    l.iconRect = v.icon.toTopLeft(v.h);
    l.iconVisible = v.iconVisible;
    l.iconWidthSizable = v.iconWidthSizable;
    l.arrowVisible = v.arrow;
    l.arrowRect = v.arrowFrame.toTopLeft(v.h);
    for (const BottomUpView::Cell &c : v.cells)
        l.fields.append(GridField{c.field.toTopLeft(v.h), c.text, c.kind, c.colour, c.cell});
    for (qsizetype i = 0; i < v.records.size(); ++i) {
        // records and recordFrames were appended together, so index i pairs each record with its
        // frame.
        MenuCell cell = v.records[i];
        cell.frame = v.recordFrames[i].toTopLeft(v.h);
        l.cells.append(cell);
    }
    return l;
}

}  // namespace

bool isTabItemMenuString(const QString &title)
{
    // Three fields take two TABs: "a\tb" is not a tab item, but "a\t\tb" is.
    if (title.isEmpty())
        return false;
    if (title.front() == QLatin1Char('\t'))
        return true;
    const QStringList lines = splitMenuLines(title.trimmed());
    return !lines.isEmpty() && fieldsOf(lines.front()).size() >= 3;
}

QSizeF entryFrameSize(const QString &title, double orderHeight, std::uint64_t switches, const TextMeasurer &measurer)
{
    bool tab = isTabItemMenuString(title);
    // Tab items keep their TABs and spaces, and only line ends are stripped; other titles are
    // trimmed in full.
    const QStringList lines = splitMenuLines(tab ? trimLineEnds(title) : title.trimmed());
    const QString trimmed = lines.join(QLatin1Char('\n'));
    if (!lines.isEmpty() && fieldsOf(lines.front()).size() >= 3)
        tab = true;

    const QSizeF whole = measurer.measure(trimmed);
    double height;
    // Plain titles in single-line mode use the whole text's height plus 2; otherwise the order
    // height or a sum per line is used.
    if (!(switches & settingTextMultiLine) && !tab) {
        height = whole.height() + 2;
    } else if (orderHeight == 0) {
        height = 0;
        for (const QString &line : lines)
            height += measurer.measure(line).height() + 1;
    } else {
        height = orderHeight;
    }
    // Bullet or icon column, icon, gap, arrow, gap.
    return QSizeF(whole.width() + 21 + 16 + 7 + 16 + 7, height);
}

bool isEmoji(const QString &text)
{
    if (text.size() < 2)
        return false;
    if (text[1].unicode() == 0xFE0F)
        return true;
    if (text[0].isHighSurrogate()) {
        const char32_t cp = QChar::surrogateToUcs4(text[0], text[1]);
        return cp >= 0x1D000 && cp <= 0x1F77F;
    }
    const char16_t u = text[0].unicode();
    return u >= 0x2100 && u <= 0x27BF;
}

QString rTrimTab(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char('\t'))
        --end;
    return text.left(end);
}

QStringList splitMenuLines(const QString &text)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i]))
            continue;
        // Each line end closes a line, so "a\n" gives "a" and then an empty line, and "a\n\nb"
        // gives three lines.
        lines.append(text.mid(start, i - start));
        // CR followed by LF ends one line, not two.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

QColor parseColourCell(const QString &field)
{
    unsigned int rgb[3] = {0, 0, 0};
    const QByteArray bytes = field.toUtf8();
    std::sscanf(bytes.constData(), "#%02X%02X%02X", &rgb[0], &rgb[1], &rgb[2]);
    return QColor(int(rgb[0]), int(rgb[1]), int(rgb[2]));
}

MenuViewLayout layoutMenuView(int typeCode, QSizeF frameSize, const std::optional<QString> &title, bool hasImage,
                              std::uint64_t switches, const TextMeasurer &measurer)
{
    BottomUpView v = construct(typeCode, frameSize);
    // The image is set before the text, because layoutPlain centres a header's title around the
    // icon only when hasImage is set.
    if (hasImage)
        setImage(v);
    if (title)
        setText(v, *title, switches, measurer);
    return toTopLeft(v);
}

MenuViewLayout resizeMenuViewWidth(const MenuViewLayout &layout, double width)
{
    MenuViewLayout l = layout;
    const double dw = width - l.size.width();
    // An unchanged width returns the copy as it is.
    if (dw == 0)
        return l;
    l.size.setWidth(width);
    // Widths never go below 0; heights and the icon's position stay the same.
    l.titleRect.setWidth(std::max(0.0, l.titleRect.width() + dw));
    if (l.iconWidthSizable)
        l.iconRect.setWidth(std::max(0.0, l.iconRect.width() + dw));
    l.arrowRect.translate(dw, 0);
    return l;
}

}  // namespace vorozo
