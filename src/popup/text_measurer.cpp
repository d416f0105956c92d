#include "popup/text_measurer.h"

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
    m_sizes.insert(text, size);
    return size;
}

} // namespace vorozo
