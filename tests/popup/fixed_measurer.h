#pragma once
// A text measurer with round numbers: 7 pixels per character of the longest
// line, 16 pixels per line. An empty text is one empty line.
#include "core/text_measurer.h"

#include <QStringList>

namespace vorozo::test {

class FixedMeasurer : public TextMeasurer {
public:
    static constexpr double kCharWidth = 7;
    static constexpr double kLineHeight = 16;
    QSizeF measure(const QString &text) const override
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        qsizetype longest = 0;
        for (const QString &line : lines)
            longest = std::max(longest, line.size());
        return QSizeF(kCharWidth * double(longest), kLineHeight * double(lines.size()));
    }
};

}  // namespace vorozo::test
