/*
 * Draws menu text, copying it from a process-wide cache of pixmaps when the text may hold colour
 * emoji and the painter only translates. The key joins everything that changes the pixels: text,
 * font, colour, box size, sub-pixel offset, flags and device pixel ratio. A picture is drawn once
 * at the device's ratio and then copied at a whole-pixel origin with the painter's transform set
 * aside. Costs are in kilobytes, and QCache drops the least recently used pictures once their
 * total passes 1024.
 */
#include "popup/drawn_text_cache.h"

#include <QCache>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <memory>

namespace vorozo {

namespace {

// Enough for a few screenfuls of titles, in kilobytes.
constexpr int kCacheKilobytes = 1024;

QCache<QString, QPixmap> &cache()
{
    // Built on first use and shared by every caller.
    static QCache<QString, QPixmap> pictures(kCacheKilobytes);
    return pictures;
}

QString keyOf(const QString &text, const QFont &font, const QColor &colour, QSizeF size, QPointF offset, int flags,
              qreal ratio)
{
    // A control character separates the fields, so that adjacent numbers cannot run together into
    // the same key.
    return QStringLiteral("%1\x1f%2\x1f%3\x1f%4x%5\x1f%6,%7\x1f%8\x1f%9")
        .arg(text, font.key())
        .arg(colour.rgba())
        .arg(size.width())
        .arg(size.height())
        .arg(offset.x())
        .arg(offset.y())
        .arg(flags)
        .arg(ratio);
}

}  // namespace

bool mayHoldColourEmoji(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSurrogate() || (u >= 0x2100 && u <= 0x27BF) || (u >= 0xFE00 && u <= 0xFE0F))
            return true;
    }
    return false;
}

void drawMenuText(QPainter &painter, const QRectF &box, int flags, const QString &text, const QColor &colour)
{
    painter.setPen(colour);
    // A scaled or rotated painter would not land the picture on whole pixels, so such text, like
    // text without emoji and an empty box, is drawn directly.
    if (!mayHoldColourEmoji(text) || painter.transform().type() > QTransform::TxTranslate || box.isEmpty()) {
        painter.drawText(box, flags, text);
        return;
    }
    // The picture covers the whole pixels under the box, and the text keeps
    // its place within them, so that it lands on the pixels drawn text would.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF at = painter.transform().map(box.topLeft());
    // With the box at (10.6, 4.25) the origin is (10, 4) and the offset (0.6, 0.25); a 100 by 20
    // box then needs 101 by 21 pixels, 202 by 42 at ratio 2.
    const QPointF origin(std::floor(at.x()), std::floor(at.y()));
    const QPointF offset = at - origin;
    const QString key = keyOf(text, painter.font(), colour, box.size(), offset, flags, ratio);
    if (!cache().contains(key)) {
        const QSize pixels(int(std::ceil(offset.x() + box.width())), int(std::ceil(offset.y() + box.height())));
        auto picture = std::make_unique<QPixmap>(pixels * ratio);
        picture->setDevicePixelRatio(ratio);
        picture->fill(Qt::transparent);
        QPainter p(picture.get());
        p.setRenderHints(painter.renderHints());
        p.setFont(painter.font());
        p.setPen(colour);
        p.drawText(QRectF(offset, box.size()), flags, text);
        p.end();
        // An estimate at four bytes a pixel, at least 1: 202 by 42 pixels gives 33936 bytes, 33
        // kilobytes.
        const int kilobytes = std::max(1, int(qint64(picture->width()) * picture->height() * 4 / 1024));
        // A picture larger than the whole cache is not kept (insert deletes it).
        if (!cache().insert(key, picture.release(), kilobytes)) {
            painter.drawText(box, flags, text);
            return;
        }
    }
    const QTransform kept = painter.transform();
    // The origin is already mapped through the transform, so the picture is drawn with none and
    // restored afterwards.
    painter.resetTransform();
    painter.drawPixmap(origin, *cache().object(key));
    painter.setTransform(kept);
}

int drawnTextCacheCount()
{
    return int(cache().count());
}

qint64 drawnTextCacheBytes()
{
    // The cache counts in kilobytes, so this is the sum of the estimates above.
    return qint64(cache().totalCost()) * 1024;
}

void clearDrawnTextCache()
{
    cache().clear();
}

}  // namespace vorozo
