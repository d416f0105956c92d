#pragma once
// Text measuring for the popup's layout. The layout functions take the
// interface so that their numbers can be checked with a fixed measurer; the
// program measures with the menu font.
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QSizeF>
#include <QString>

#include <memory>

namespace vorozo {

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The size the text takes in one text block: line feeds start new lines,
    // tabs are expanded. An empty text is one empty line (width 0).
    virtual QSizeF measure(const QString &text) const = 0;
};

// The font popup entries are drawn and measured with.
QFont menuFont();

class FontTextMeasurer : public TextMeasurer {
public:
    explicit FontTextMeasurer(const QFont &font = menuFont()) : m_font(font), m_metrics(font) {}
    QSizeF measure(const QString &text) const override;
    const QFont &font() const { return m_font; }
    const QFontMetricsF &metrics() const { return m_metrics; }

private:
    QFont m_font;
    QFontMetricsF m_metrics;
};

// Remembers the sizes another measurer gave: the size rule and the layout
// measure the same title several times, and shaping Japanese text is what
// building a large popup spends most of its time on.
// A cache that outlives one popup spares the shaping on every popup after
// the first, since the same snippets are shown all day. It forgets
// everything once it holds `limit` sizes, so that it stays small.
class CachingTextMeasurer : public TextMeasurer {
public:
    explicit CachingTextMeasurer(std::shared_ptr<const TextMeasurer> inner, qsizetype limit = 20000)
        : m_inner(std::move(inner)), m_limit(limit)
    {
    }
    QSizeF measure(const QString &text) const override;
    qsizetype cachedCount() const { return m_sizes.size(); }

private:
    std::shared_ptr<const TextMeasurer> m_inner;
    qsizetype m_limit;
    mutable QHash<QString, QSizeF> m_sizes;
};

// The caching measurer of a font, kept between popups while the font stays
// the same (main thread only).
std::shared_ptr<const TextMeasurer> sharedMenuMeasurer(const QFont &font);

// Text flags used both to measure and to draw, so that the two agree.
inline constexpr int kMenuTextFlags = Qt::TextExpandTabs;

}  // namespace vorozo
