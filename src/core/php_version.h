#pragma once
#include <QObject>
#include <QString>

#include <functional>

namespace vorozo {

inline const QString kPhpPath = QStringLiteral("/usr/bin/php");

// The first line of "php -v", or a sentence saying why there is none.
// Bounded in time: a broken interpreter cannot hang the caller.
QString phpVersionLine();

struct PhpVersionResult {
    enum Status { Ok, Missing, Failed, TimedOut };
    Status status = Failed;
    QString output;  // the whole output of "php -v" when Ok, else the error
};

// Runs "php -v" without blocking the caller and calls done on the caller's
// thread with the result; gives up after timeoutMs. Nothing is called once
// context is gone.
void readPhpVersion(QObject *context, std::function<void(const PhpVersionResult &)> done, int timeoutMs = 5000,
                    const QString &program = kPhpPath);

}  // namespace vorozo
