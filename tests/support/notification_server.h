#pragma once
// A private session bus (its own dbus-daemon, no activatable services) and a
// notification service on it that records every Notify call, for tests of
// desktop notifications. Both end with their owners.
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <vector>

namespace vorozo::test {

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    bool isRunning() const { return !m_address.isEmpty(); }
    QString error() const { return m_error; }
    // The address to put into DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }
    // A new connection of this process to the bus, closed with the bus.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address, m_error;
    QStringList m_connections;
};

struct NotifyCall {
    QString appName;
    quint32 replacesId = 0;
    QString icon, summary, body;
    QVariantMap hints;
    int timeout = 0;
};

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Registers org.freedesktop.Notifications on the bus; false when taken.
    bool registerOn(const QDBusConnection &bus);

    std::vector<NotifyCall> calls;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    void CloseNotification(uint) {}

private:
    QDBusConnection m_bus{QString()};
    uint m_nextId = 1;
};

}  // namespace vorozo::test
