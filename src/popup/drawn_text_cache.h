#pragma once
// Text drawn once and kept as a picture. Colour emoji come from bitmap
// fonts, whose glyphs the painter decodes and scales again on every paint
// (a tenth of a millisecond or more per title); a title that holds one is
// drawn into a pixmap once per look (text, font, colour, box, flags) and
// copied after that. Other text is drawn as it is: its glyphs are cached by
// the painter already.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace vorozo {

// Whether the text holds a character that may come from a colour emoji
// font: one outside the Basic Multilingual Plane, a symbol from U+2100 to
// U+27BF, or a variation selector.
bool mayHoldColourEmoji(const QString &text);

// Draws the text as QPainter::drawText(box, flags, text) does with the
// painter's font and the given colour, from the cache where it pays.
void drawMenuText(QPainter &painter, const QRectF &box, int flags, const QString &text, const QColor &colour);

// The pictures kept, and how many bytes they take (at most a few hundred
// kilobytes: the least recently drawn go first).
int drawnTextCacheCount();
qint64 drawnTextCacheBytes();
void clearDrawnTextCache();

}  // namespace vorozo
