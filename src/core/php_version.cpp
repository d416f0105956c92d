/*
 * Asks the PHP interpreter for its version in two ways: phpVersionLine blocks with bounded waits,
 * and readPhpVersion runs it asynchronously. In readPhpVersion, a normal finish, a start failure
 * and a timeout each call one report lambda, which stops the timer, disconnects the process,
 * schedules its deletion and hands done the result.
 */
#include "core/php_version.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace vorozo {

QString phpVersionLine()
{
    if (!QFileInfo(kPhpPath).isExecutable())
        return QStringLiteral("%1 is missing: PHP snippets cannot run (install php-cli)").arg(kPhpPath);
    QProcess php;
    php.start(kPhpPath, {QStringLiteral("-v")});
    // Waits up to 3000 ms; when that runs out, the process is killed and given 1000 ms to exit.
    if (!php.waitForFinished(3000)) {
        php.kill();
        php.waitForFinished(1000);
        return QStringLiteral("%1 -v did not answer").arg(kPhpPath);
    }
    return QString::fromUtf8(php.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

void readPhpVersion(QObject *context, std::function<void(const PhpVersionResult &)> done, int timeoutMs,
                    const QString &program)
{
    if (!QFileInfo(program).isExecutable()) {
        // A zero-delay timer makes done run after readPhpVersion has returned, as in every other
        // outcome.
        QTimer::singleShot(0, context, [done, program] { done({PhpVersionResult::Missing, program}); });
        return;
    }
    auto *php = new QProcess(context);
    auto *timeout = new QTimer(php);
    timeout->setSingleShot(true);
    // Exactly one of these reports; the others find the process disconnected.
    auto report = [php, timeout, done](const PhpVersionResult &result) {
        timeout->stop();
        // Disconnecting keeps any later signal from this process from reporting a second time.
        php->disconnect();
        php->deleteLater();
        done(result);
    };
    QObject::connect(php, &QProcess::finished, php, [php, report](int code, QProcess::ExitStatus exit) {
        const QString out = QString::fromUtf8(php->readAllStandardOutput()).trimmed();
        const QString err = QString::fromUtf8(php->readAllStandardError()).trimmed();
        if (exit == QProcess::NormalExit && code == 0)
            report({PhpVersionResult::Ok, out});
        else
            report({PhpVersionResult::Failed, err.isEmpty() ? out : err});
    });
    QObject::connect(php, &QProcess::errorOccurred, php, [php, report](QProcess::ProcessError error) {
        // Other errors, such as a crash, also emit finished, which reports them.
        if (error == QProcess::FailedToStart)
            report({PhpVersionResult::Failed, php->errorString()});
    });
    QObject::connect(timeout, &QTimer::timeout, php, [php, report] {
        php->disconnect();
        php->kill();
        php->waitForFinished(1000);
        report({PhpVersionResult::TimedOut, QString()});
    });
    timeout->start(timeoutMs);
    php->start(program, {QStringLiteral("-v")});
}

}  // namespace vorozo
