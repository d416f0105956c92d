// Titles with colour emoji are drawn once and copied after that, onto the
// same pixels as drawing them each time gives.
#include "popup/drawn_text_cache.h"
#include "popup/menu_item_layout.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

QImage drawn(const QString &text, QPointF at, bool cached)
{
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(menuFont());
    p.translate(1, 2);  // as a view inside its menu
    const QRectF box(at, QSizeF(150, 20));
    if (cached) {
        drawMenuText(p, box, Qt::AlignLeft | Qt::AlignTop, text, QColor(20, 40, 200));
    } else {
        p.setPen(QColor(20, 40, 200));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    }
    return image;
}

// Where the image differs clearly from its white background.
QRect inkOf(const QImage &image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) < 100)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// The largest difference of one colour channel between the two images.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST(DrawnTextCache, EmojiTitlesAreDrawnOnceOntoTheSamePixels)
{
    clearDrawnTextCache();
    struct Case {
        QString text;
        QPointF at;
        int kept;  // pictures in the cache after drawing it twice
    };
    const Case cases[] = {
        {QStringLiteral("📅 日付"), {2, 0}, 1},
        {QStringLiteral("📁 フォルダ and text"), {3.5, 1.25}, 2},  // between pixels
        {QStringLiteral("✂️ 切り取り"), {0, 0}, 3},       // a BMP symbol and a variation selector
        {QStringLiteral("定型文 のタイトル"), {0, 0}, 3},         // no emoji: drawn as it is
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QImage direct = drawn(c.text, c.at, false);
        for (const char *when : {"drawn into the cache", "copied from it"}) {
            SCOPED_TRACE(when);
            const QImage cached = drawn(c.text, c.at, true);
            // In the same place, give or take a pixel's row of a scaled emoji bitmap.
            const QRect a = inkOf(cached), b = inkOf(direct);
            EXPECT_FALSE(b.isEmpty());
            for (const int edge :
                 {a.left() - b.left(), a.top() - b.top(), a.right() - b.right(), a.bottom() - b.bottom()}) {
                EXPECT_LE(std::abs(edge), 1) << a.x() << "," << a.y() << " " << a.width() << "x" << a.height();
            }
            // Edges differ a little: text on a picture is blended without the
            // gamma correction that text on an opaque surface gets.
            EXPECT_LE(largestDifference(direct, cached), 64);
        }
        EXPECT_EQ(drawnTextCacheCount(), c.kept);
    }
    EXPECT_GT(drawnTextCacheBytes(), 0);
    EXPECT_LT(drawnTextCacheBytes(), 100 * 1024);
}

TEST(DrawnTextCache, TellsWhichTextsMayHoldColourEmoji)
{
    EXPECT_TRUE(mayHoldColourEmoji(QStringLiteral("📅")));
    EXPECT_TRUE(mayHoldColourEmoji(QStringLiteral("a ☎ b")));
    EXPECT_TRUE(mayHoldColourEmoji(QStringLiteral("#\uFE0F")));
    EXPECT_FALSE(mayHoldColourEmoji(QStringLiteral("定型文・「abc」")));
    EXPECT_FALSE(mayHoldColourEmoji(QString()));
}

}  // namespace
