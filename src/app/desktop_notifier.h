#pragma once
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus.
#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace vorozo {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // Whether a notification service runs on the bus, or the bus can start one.
    bool isAvailable() const;
    // Asks the service to show a notification, replacing the one with that
    // id unless it is 0. Does not wait: the service's id comes with sent(),
    // an error with failed().
    void notify(const QString &summary, const QString &body, quint32 replacesId);

Q_SIGNALS:
    void sent(quint32 id);
    void failed(const QString &error);

private:
    QDBusConnection m_bus;
};

}  // namespace vorozo
