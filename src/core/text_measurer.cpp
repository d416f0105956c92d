#include "core/text_measurer.h"

#include <QApplication>
#include <QMenu>

#include <cmath>

namespace vorozo {

QFont menuFont()
{
    // The desktop's menu font where the platform theme names one.
    return QApplication::font("QMenu");
}

QSizeF FontTextMeasurer::measure(const QString &text) const
{
    // Whole pixels, so that rows and cells sit on the pixel grid.
    const QSizeF size = text.isEmpty() ? QSizeF(0, m_metrics.height()) : m_metrics.size(kMenuTextFlags, text);
    return QSizeF(std::ceil(size.width()), std::ceil(size.height()));
}

QSizeF CachingTextMeasurer::measure(const QString &text) const
{
    auto it = m_sizes.constFind(text);
    if (it != m_sizes.constEnd())
        return *it;
    const QSizeF size = m_inner->measure(text);
    if (m_sizes.size() >= m_limit)
        m_sizes.clear();
    m_sizes.insert(text, size);
    return size;
}

std::shared_ptr<const TextMeasurer> sharedMenuMeasurer(const QFont &font)
{
    static QFont cachedFont;
    static std::shared_ptr<const TextMeasurer> cached;
    if (!cached || cachedFont != font || cachedFont.resolveMask() != font.resolveMask()) {
        cachedFont = font;
        cached = std::make_shared<CachingTextMeasurer>(std::make_shared<FontTextMeasurer>(font));
    }
    return cached;
}

}  // namespace vorozo
