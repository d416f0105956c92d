#include "editor/popover_text.h"

namespace vorozo {

namespace {

constexpr QChar kYen(0x00A5);

}  // namespace

QString strEscapeCRLFJPYEN(const QString &text, bool fixYen)
{
    QString result = text;
    if (fixYen) {
        // In this order: "¥r¥n" must be whole before "¥r" is seen alone.
        result.replace(QString(kYen) + QLatin1Char('t'), QStringLiteral("\\t"));
        result.replace(QString(kYen) + QLatin1Char('r') + kYen + QLatin1Char('n'), QStringLiteral("\\n"));
        result.replace(QString(kYen) + QLatin1Char('r'), QStringLiteral("\\n"));
        result.replace(QString(kYen) + QLatin1Char('n'), QStringLiteral("\\n"));
    }
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

}  // namespace vorozo
