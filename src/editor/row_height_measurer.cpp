/*
 * Reduces each line of a title to a height key and measures only that key through a caching
 * measurer, so titles that need the same fonts share one measurement. The raw primary font decides
 * which characters count as covered. For "ab😀\n\n", the key is "a😀\na\na".
 */
#include "editor/row_height_measurer.h"

#include <set>

namespace vorozo {

namespace {
inline constexpr char32_t kPrimarySample = U'a';
}

RowHeightMeasurer::RowHeightMeasurer(const QFont &font)
    : m_measurer(std::make_shared<FontTextMeasurer>(font)), m_primary(QRawFont::fromFont(font))
{
}

QString RowHeightMeasurer::heightKey(const QString &text) const
{
    QString key;
    bool primaryUsed = false;
    std::set<char32_t> others;
    const auto endLine = [&] {
        // A line with no uncovered characters, even an empty one, still gets the sample character,
        // so it keeps the primary font's height instead of measuring as nothing.
        if (primaryUsed || others.empty())
            key.append(QChar(kPrimarySample));
        for (char32_t c : others)
            key.append(QString::fromUcs4(&c, 1));
        primaryUsed = false;
        others.clear();
    };
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\n') {
            endLine();
            key.append(QLatin1Char('\n'));
        } else if (c < 0x20 || m_primary.supportsCharacter(c)) {
            primaryUsed = true;
        } else {
            others.insert(c);
        }
    }
    endLine();
    return key;
}

QSizeF RowHeightMeasurer::measure(const QString &text) const
{
    return QSizeF(0, m_measurer.measure(heightKey(text)).height());
}

}  // namespace vorozo
