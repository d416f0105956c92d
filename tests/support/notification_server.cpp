/*
 * Starts a dbus-daemon of its own from a config file written into a temporary folder, reads the
 * address the daemon prints and hands out named connections to that bus; the destructor closes
 * those connections before stopping the daemon. NotificationServer exports its slots at the
 * notifications path on the connection given to registerOn, stores every Notify call in `calls`
 * and answers each one with an id.
 */
#include "support/notification_server.h"

#include <QDBusConnectionInterface>
#include <QFile>

namespace vorozo::test {

// Each failure stores a reason in m_error and returns early, leaving m_address empty so that
// isRunning() reports false.
PrivateSessionBus::PrivateSessionBus()
{
    // No service directories: nothing is activated, only what registers.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return;
    }
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir="
               + m_dir.path().toUtf8()
               + "</listen><auth>EXTERNAL</auth>"
                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                                   QStringLiteral("--config-file=") + config});
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    // Waits until a whole line has arrived; the loop also ends when nothing comes within 5 s, and
    // readLine then yields an empty address.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(m_daemon.readAllStandardError());
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Connections are dropped first, while the daemon they talk to still runs.
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

QDBusConnection PrivateSessionBus::connect(const QString &name)
{
    // Connection names are process-wide: each bus gets its own.
    static int serial = 0;
    // Because serial is static, the name "app" is registered as "app-1" the first time and "app-2"
    // the second time, even on another bus.
    m_connections << QStringLiteral("%1-%2").arg(name).arg(++serial);
    return QDBusConnection::connectToBus(m_address, m_connections.last());
}

bool NotificationServer::registerOn(const QDBusConnection &bus)
{
    m_bus = bus;
    return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
           && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint NotificationServer::Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                                const QString &body, const QStringList &, const QVariantMap &hints, int timeout)
{
    calls.push_back({appName, replacesId, icon, summary, body, hints, timeout});
    // A nonzero replacesId is echoed back, and a zero one takes m_nextId, so the first such calls
    // return 1, 2, 3.
    return replacesId != 0 ? replacesId : m_nextId++;
}

}  // namespace vorozo::test
