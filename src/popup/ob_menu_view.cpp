/*
 * OBMenuView is the widget a QMenu shows for one entry, and it keeps that entry's layout twice.
 * m_layout is the natural size from layoutMenuView(), and m_current is that layout stretched to
 * the widget's actual width; painting uses m_current. relayout() recomputes both when the title,
 * frame, image or type changes, while resizes and a maximum row width recompute only m_current.
 * For grids, the view follows the pointer to set the focus cell, marks cells on request and draws
 * both. One static MenuViewSharedState, shared by every view, counts marks to order them and
 * records the tag of the entry last painted highlighted.
 */
#include "popup/ob_menu_view.h"

#include "core/setting_tables.h"
#include "library/record.h"
#include "popup/drawn_text_cache.h"
#include "popup/popup_entry.h"

#include <QAction>
#include <QEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorozo {

namespace {

constexpr double kTextInset = 2;  // a text field's own margin left and right
constexpr int kIconSize = 16;

// Interpolates each channel in a straight line and forces alpha to 1: t 0.35 lies 35% of the way
// from a to b.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, 1.0);
}

// Black or white, whichever reads better on the swatch.
QColor textOn(const QColor &swatch)
{
    // Relative luminance weights: yellow (1, 1, 0) gives about 0.93 and so black text, while pure
    // blue gives 0.07 and so white text.
    const double luminance = 0.2126 * swatch.redF() + 0.7152 * swatch.greenF() + 0.0722 * swatch.blueF();
    return luminance > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace

MenuViewSharedState &OBMenuView::shared()
{
    // One instance serves all views; it is made on the first call.
    static MenuViewSharedState state;
    return state;
}

// Without a measurer, one is made for the view's font; the relayout() at the end depends on it.
OBMenuView::OBMenuView(int typeCode, QSizeF frameSize, std::uint64_t switches, const QFont &font,
                       std::shared_ptr<const TextMeasurer> measurer, QWidget *parent)
    : QWidget(parent), m_typeCode(typeCode), m_frameSize(frameSize), m_switches(switches), m_font(font),
      m_measurer(measurer ? std::move(measurer) : std::make_shared<FontTextMeasurer>(font))
{
    setFont(font);
    // The menu keeps the keyboard and handles clicks. Moves of the pointer
    // are seen here (a grid's cell under the pointer becomes its focus) and
    // then go on to the menu, which highlights the entry and opens folders:
    // without tracking, Qt would drop them at the view.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    relayout();
}

void OBMenuView::setMenuItem(QAction *action)
{
    m_action = action;
    update();
}

void OBMenuView::setImage(const QIcon &icon)
{
    // A null icon is ignored, so setImage never clears an image.
    if (icon.isNull())
        return;
    m_icon = icon;
    m_hasImage = true;
    // Without a title, the view is laid out bare and is neither resized nor stretched: m_current
    // equals m_layout until a title arrives.
    if (m_title)
        relayout();
    else
        m_layout = m_current = layoutMenuView(m_typeCode, m_frameSize, std::nullopt, true, m_switches, *m_measurer);
}

void OBMenuView::setText(const QString &title)
{
    m_title = title;
    // The cells change with the title, so a focus cell left over from the old title is dropped.
    m_focusCell.reset();
    relayout();
}

void OBMenuView::setTextInFrame(const QString &title, QSizeF frameSize)
{
    // The frame size must be set first, because setText() lays the view out again with it.
    m_frameSize = frameSize;
    setText(title);
}

void OBMenuView::relayout()
{
    m_layout = layoutMenuView(m_typeCode, m_frameSize, m_title, m_hasImage, m_switches, *m_measurer);
    // updateGeometry() tells the menu the size hint changed; m_current is then taken from the
    // resized width directly, without waiting for a resize event.
    updateGeometry();
    resize(sizeHint());
    m_current = resizeMenuViewWidth(m_layout, width());
    update();
}

void OBMenuView::setCharFocusDic(const std::optional<MenuCell> &cell)
{
    m_focusCell = cell;
    update();
}

void OBMenuView::dropSubmenuMark()
{
    // Clearing the high byte clears the submenu flag: the arrow goes, and a tab title becomes a
    // grid.
    m_typeCode &= 0xFF;
    relayout();
}

void OBMenuView::setSelected(bool selected)
{
    // The order is stamped only when the view becomes selected, from the counter all views share:
    // with markCount at 4, this view gets 5.
    if (selected && !m_selected)
        m_markOrder = ++shared().markCount;
    m_selected = selected;
    update();
}

void OBMenuView::changeFocusCellMark(MarkChange change)
{
    if (!m_focusCell)
        return;
    // MenuCell equality compares title, frame, row and column, so a cell is marked at most once.
    const qsizetype at = m_markedCells.indexOf(*m_focusCell);
    // Mark only adds, Unmark only removes, and any other change toggles; the first cell marked
    // stamps the view's mark order.
    if (at < 0 && change != MarkChange::Unmark) {
        if (m_markedCells.isEmpty())
            m_markOrder = ++shared().markCount;
        m_markedCells.append(*m_focusCell);
    } else if (at >= 0 && change != MarkChange::Mark) {
        m_markedCells.removeAt(at);
    }
    update();
}

QStringList OBMenuView::markedCellTitles() const
{
    QStringList titles;
    // The titles come in the order the cells were marked.
    for (const MenuCell &cell : m_markedCells)
        titles.append(cell.title);
    return titles;
}

bool OBMenuView::isHighlighted() const
{
    // A disabled entry is never highlighted; otherwise the parent menu's active action decides.
    if (!m_action || !m_action->isEnabled())
        return false;
    const auto *menu = qobject_cast<const QMenu *>(parentWidget());
    return menu && menu->activeAction() == m_action;
}

qint64 OBMenuView::tag() const
{
    // The tag is 0 when there is no action, or when the property is missing or not a number.
    return m_action ? m_action->property(kTagProperty).toLongLong() : 0;
}

void OBMenuView::setMaximumRowWidth(int width)
{
    m_maxRowWidth = width;
    // These are the same steps as in relayout(), with the natural layout kept.
    updateGeometry();
    resize(sizeHint());
    m_current = resizeMenuViewWidth(m_layout, this->width());
}

QSize OBMenuView::sizeHint() const
{
    double width = m_layout.size.width();
    // Titles can be elided; grid cells cannot.
    if (m_maxRowWidth > 0 && !m_layout.grid)
        width = std::min<double>(width, m_maxRowWidth);
    // Sizes are rounded up so nothing is cut off: 120.3 becomes 121.
    return QSize(int(std::ceil(width)), int(std::ceil(m_layout.size.height())));
}

QSize OBMenuView::minimumSizeHint() const
{
    // A width of 0 lets the menu narrow the row below its hint.
    return QSize(0, sizeHint().height());
}

void OBMenuView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_current always follows the widget's width, while m_layout keeps the natural width.
    m_current = resizeMenuViewWidth(m_layout, width());
}

void OBMenuView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_current.cells.isEmpty()) {
        std::optional<MenuCell> under;
        // The first cell under the pointer wins; when no cell is under it, the focus is cleared,
        // and a repaint happens only on a change.
        for (const MenuCell &cell : m_current.cells) {
            if (cell.frame.contains(event->position())) {
                under = cell;
                break;
            }
        }
        if (under != m_focusCell)
            setCharFocusDic(under);
    }
    event->ignore();  // on to the menu
}

void OBMenuView::leaveEvent(QEvent *event)
{
    // Leaving the view drops the grid's focus cell.
    if (!m_current.cells.isEmpty() && m_focusCell)
        setCharFocusDic(std::nullopt);
    QWidget::leaveEvent(event);
}

void OBMenuView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Enabled and palette changes alter the colours that textColour() and paintEvent() pick.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        update();
}

QColor OBMenuView::textColour() const
{
    // An entry with no action counts as enabled, and a header row always uses the active colours.
    const bool enabled = !m_action || m_action->isEnabled() || itemType() == kTypeHeaderRow;
    return palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
}

void OBMenuView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(m_font);
    const QRectF r = rect();
    const int type = itemType();

    // Footer rows are only a grey-to-white gradient, with no icon, title or highlight.
    if (type == kTypeFooterRow) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor::fromRgbF(0.882f, 0.882f, 0.882f, 1));
        g.setColorAt(1, Qt::white);
        p.fillRect(r, g);
        return;
    }
    // Header rows draw over a gradient that grows more opaque toward the bottom; they are never
    // highlighted and have no arrow.
    if (type == kTypeHeaderRow) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor::fromRgbF(0.91f, 0.91f, 0.91f, 0));
        g.setColorAt(1, QColor::fromRgbF(0.82f, 0.82f, 0.82f, 0.618f));
        p.fillRect(r, g);
        drawIcon(p, textColour());
        drawTitle(p, textColour());
        return;
    }

    const bool highlighted = isHighlighted();
    const bool textBackground = (m_switches & settingMenuTextBkgndColor) != 0;
    const QColor selected = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor selectedText = palette().color(QPalette::Active, QPalette::HighlightedText);
    // The tinted row background is the highlight colour mixed 35% into the base colour.
    const QColor selectedTextBackground = mix(palette().color(QPalette::Active, QPalette::Base), selected, 0.35);

    if (!m_current.table) {
        QColor text = textColour();
        // With the text-background switch, the row is tinted and keeps its text colour; otherwise
        // it gets the full highlight and the highlighted text colour.
        if (highlighted) {
            if (textBackground) {
                p.fillRect(r, selectedTextBackground);
            } else {
                p.fillRect(r, selected);
                text = selectedText;
            }
            // The tag is recorded while painting, so it names the entry last painted highlighted.
            shared().lastHighlightedTag = tag();
        }
        drawIcon(p, text);
        drawTitle(p, text);
        drawArrow(p, text);
        if (m_selected) {
            // On a full highlight the frame takes the highlighted text colour, so it still shows
            // there; the rect is inset by 1.5 so the 1-pixel pen falls on whole pixels.
            const QColor frame = highlighted && !textBackground ? selectedText : selected;
            p.setPen(QPen(frame, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(r.x() + 1.5, r.y() + 1.5, r.width() - 3, r.height() - 4));
        }
        return;
    }

    // Tab items get no row fill, because drawGrid fills only the focus cell. A folder's tab title,
    // laid out as plain text, also ends up here, with no fields to draw.
    if (highlighted)
        shared().lastHighlightedTag = tag();
    drawIcon(p, textColour());
    drawTitle(p, textColour());
    drawArrow(p, textColour());
    drawGrid(p, highlighted);
}

void OBMenuView::drawIcon(QPainter &p, const QColor &text) const
{
    if (!m_current.iconVisible)
        return;
    const QRectF box = m_current.iconRect;
    if (m_current.iconKind == MenuIconKind::Bullet) {
        p.setPen(text);
        p.drawText(box.adjusted(kTextInset, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("•"));
        return;
    }
    if (m_icon.isNull())
        return;
    // The image is never larger than 16 or than its box and is centred in the box, so the header's
    // stretching box keeps it in the middle.
    const double side = std::min<double>({kIconSize, box.width(), box.height()});
    const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The pixmap is requested at the device pixel ratio, and the source rect is the whole pixmap.
    const QPixmap pixmap = m_icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF());
    p.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

void OBMenuView::drawTitle(QPainter &p, const QColor &colour) const
{
    if (m_current.titleText.isEmpty())
        return;
    const QRectF box = m_current.titleRect.adjusted(kTextInset, 0, -kTextInset, 0);
    // The inset can leave no room, and then nothing is drawn.
    if (box.width() <= 0)
        return;
    QString text = m_current.titleText;
    // The fit is checked on the whole text with the measurer; once the text is too wide, every
    // line is elided in the middle using the font's metrics.
    if (m_measurer->measure(text).width() > box.width()) {
        // Too narrow: each line loses its middle.
        const QFontMetricsF metrics(m_font);
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString &line : lines)
            line = metrics.elidedText(line, Qt::ElideMiddle, box.width());
        text = lines.join(QLatin1Char('\n'));
    }
    const int align = (m_current.titleCentred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    drawMenuText(p, box, align | kMenuTextFlags, text, colour);
}

void OBMenuView::drawArrow(QPainter &p, const QColor &colour) const
{
    if (!m_current.arrowVisible)
        return;
    const QPointF c = m_current.arrowRect.center();
    QPainterPath chevron;
    // The chevron is 4 wide and 8 high, centred on the arrow box.
    chevron.moveTo(c.x() - 2, c.y() - 4);
    chevron.lineTo(c.x() + 2, c.y());
    chevron.lineTo(c.x() - 2, c.y() + 4);
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
}

void OBMenuView::drawGrid(QPainter &p, bool highlighted) const
{
    const bool textBackground = (m_switches & settingMenuTextBkgndColor) != 0;
    const QColor text = textColour();
    const QColor comment = palette().color(QPalette::Disabled, QPalette::Text);
    const QColor selected = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor selectedText = palette().color(QPalette::Active, QPalette::HighlightedText);

    // The focus cell shows only while the row is highlighted and the grid has cells.
    const bool showFocus = highlighted && m_focusCell && !m_current.cells.isEmpty();
    if (showFocus) {
        const QColor fill =
            textBackground ? mix(palette().color(QPalette::Active, QPalette::Base), selected, 0.35) : selected;
        // The fill uses the frame stored when the focus was set.
        p.fillRect(m_focusCell->frame, fill);
    }
    for (const GridField &field : m_current.fields) {
        QColor colour = field.kind == GridFieldKind::Comment ? comment : text;
        int align = Qt::AlignHCenter | Qt::AlignTop;
        if (field.kind == GridFieldKind::Colour) {
            // The swatch leaves the cell's one-pixel seam, so that neighbours stay apart.
            p.fillRect(field.rect.adjusted(0, 1, -1, 0), field.colour);
            // Swatch text is black or white according to the swatch's luminance, and it is
            // left-aligned past the inset.
            colour = textOn(field.colour);
            align = Qt::AlignLeft | Qt::AlignTop;
        }
        // Only a full-highlight fill switches the focused cell's text colour; comment fields, with
        // cell −1, never match.
        if (showFocus && !textBackground && field.cell >= 0 && m_current.cells[field.cell] == *m_focusCell)
            colour = selectedText;
        const QRectF box = field.kind == GridFieldKind::Colour ? field.rect.adjusted(kTextInset, 0, 0, 0) : field.rect;
        drawMenuText(p, box, align | kMenuTextFlags, field.text, colour);
    }
    if (!m_markedCells.isEmpty()) {
        // Marks use the highlight colour when rows are tinted, and the text colour otherwise.
        QPen pen(textBackground ? selected : palette().color(QPalette::Active, QPalette::Text), 1);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The outline is inset by half a pixel so the 1-pixel pen lies inside the cell frame on
        // whole pixels.
        for (const MenuCell &cell : m_markedCells)
            p.drawRect(cell.frame.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

}  // namespace vorozo
