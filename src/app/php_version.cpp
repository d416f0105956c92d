/*
 * Runs the PHP interpreter with -v and returns its first output line trimmed, or a sentence when
 * it is not executable or silent for three seconds.
 */
#include "app/php_version.h"

#include <QFileInfo>
#include <QProcess>

namespace vorozo {

QString phpVersionLine()
{
    if (!QFileInfo(kPhpPath).isExecutable())
        return QStringLiteral("%1 is missing: PHP snippets cannot run (install php-cli)").arg(kPhpPath);
    QProcess php;
    php.start(kPhpPath, {QStringLiteral("-v")});
    if (!php.waitForFinished(3000)) {
        php.kill();
        php.waitForFinished(1000);
        return QStringLiteral("%1 -v did not answer").arg(kPhpPath);
    }
    return QString::fromUtf8(php.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace vorozo
