#include "paste/php_error_listing.h"

#include <QRegularExpression>
#include <QStringList>

namespace vorozo {

namespace {

const QString kMarker = QStringLiteral("on line ");
const QString kRule = QString(20, QChar(0x2500));

// The leading integer of a text, as a C-style conversion reads it: spaces,
// an optional sign, digits; 0 when there are none. Saturates instead of
// overflowing.
qint64 leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = qMin<qint64>(value * 10 + (text[i].unicode() - '0'), Q_INT64_C(1) << 40);
    return negative ? -value : value;
}

}  // namespace

QString phpErrorLineNumber(const QString &output, const QString &script)
{
    const qsizetype at = output.indexOf(kMarker);
    if (at < 0)
        return {};
    const qsizetype from = at + kMarker.size();
    // The number runs to the end of its line, or to the end of the output
    // when it is the last thing written.
    const qsizetype lineEnd = output.indexOf(QLatin1Char('\n'), from);
    const qint64 reported = leadingInteger(QStringView(output).mid(from, lineEnd < 0 ? -1 : lineEnd - from));
    const qint64 first = qMax<qint64>(0, reported - 3);

    // Lines are counted the way the interpreter counts them: CR LF, CR and LF
    // each end one line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = script.split(lineBreak);
    QString listed;
    for (qint64 index = first; index < first + 5 && index < lines.size(); ++index)
        listed += QStringLiteral("%1:\t%2\n").arg(QString::number(index + 1).rightJustified(2), lines[index]);
    return output + kRule + QLatin1Char('\n') + listed + kRule;
}

}  // namespace vorozo
