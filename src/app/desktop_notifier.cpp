/*
 * Sends desktop notifications over D-Bus. isAvailable asks the bus whether the notification
 * service is registered or can be activated. notify sends a Notify call without blocking and turns
 * the reply into the sent or failed signal. Several calls can be pending at once, each with its
 * own watcher.
 */
#include "app/desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

namespace vorozo {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kAppName = QStringLiteral("Vorozo");
const QString kIcon = QStringLiteral("org.vorozo.Vorozo");
// The service's own time-out for showing it.
constexpr int kServerDefaultTimeout = -1;
}  // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) {}

bool DesktopNotifier::isAvailable() const
{
    if (!m_bus.isConnected())
        return false;
    QDBusConnectionInterface *bus = m_bus.interface();
    if (!bus)
        return false;
    // A registered service is checked first. The activatable list is asked only after that, and an
    // error reply to it counts as unavailable.
    if (bus->isServiceRegistered(kService))
        return true;
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

void DesktopNotifier::notify(const QString &summary, const QString &body, quint32 replacesId)
{
    // The interface name is the same as the service name. The arguments follow the Notify
    // signature: app name, replaced id, icon, summary, body, an empty list of actions, the hints
    // and the time-out.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kIcon);
    call << kAppName << replacesId << kIcon << summary << body << QStringList() << hints << kServerDefaultTimeout;
    // The watcher is a child of the notifier, so it goes away with the notifier if no reply comes.
    // Once the reply has been handled, deleteLater frees it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<quint32> reply = *finished;
        finished->deleteLater();
        if (reply.isError())
            Q_EMIT failed(reply.error().message());
        else
            Q_EMIT sent(reply.value());
    });
}

}  // namespace vorozo
