/*
 * Remembers, for each variable Vorozo overrides in its own process, the state it had before the
 * first override, and rebuilds that state for child programs; one mutex-guarded record, created on
 * first use, serves both.
 */
#include "core/child_environment.h"

#include <QHash>

#include <mutex>
#include <optional>

namespace vorozo {

namespace {

struct ReceivedValues {
    std::mutex lock;
    QHash<QString, std::optional<QString>> byName;  // none: the variable was not set
};

ReceivedValues &received()
{
    static ReceivedValues values;
    return values;
}

}  // namespace

void setOwnEnvironmentVariable(const char *name, const QByteArray &value)
{
    ReceivedValues &values = received();
    const std::lock_guard guard(values.lock);
    const QString key = QString::fromLocal8Bit(name);
    // Only the first call for a name saves the prior state; a later call would otherwise record
    // Vorozo's own value as the original.
    if (!values.byName.contains(key)) {
        std::optional<QString> before;
        if (qEnvironmentVariableIsSet(name))
            before = qEnvironmentVariable(name);
        values.byName.insert(key, before);
    }
    qputenv(name, value);
}

QProcessEnvironment childProgramEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    ReceivedValues &values = received();
    const std::lock_guard guard(values.lock);
    for (auto it = values.byName.cbegin(); it != values.byName.cend(); ++it) {
        // An empty optional removes the name, which keeps unset apart from set to an empty value.
        if (it.value())
            environment.insert(it.key(), *it.value());
        else
            environment.remove(it.key());
    }
    return environment;
}

}  // namespace vorozo
