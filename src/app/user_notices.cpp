/*
 * Connects UserNoticePolicy to its outlets. tell() shows the text in the footer, asks the policy
 * whether to notify now, and arms a single-shot timer when a message has to wait; when the timer
 * fires, sendDue hands out the due message. All times come from one elapsed timer started in the
 * constructor, and the id the desktop notifier reports goes back to the policy so that repeats
 * replace it.
 */
#include "app/user_notices.h"

#include "app/desktop_notifier.h"

#include <QLoggingCategory>

namespace vorozo {

Q_LOGGING_CATEGORY(lcNotices, "vorozo.notices")

namespace {
const QString kTitle = QStringLiteral("Vorozo");
}

UserNotices::UserNotices(NoticeOutlets outlets, DesktopNotifier &notifier, QObject *parent)
    : QObject(parent), m_outlets(std::move(outlets)), m_notifier(notifier)
{
    m_clock.start();
    m_dueTimer.setSingleShot(true);
    connect(&m_dueTimer, &QTimer::timeout, this, &UserNotices::sendDue);
    // Without this id the policy's shown id stays 0, and every repeat would go out as a new
    // notification.
    connect(&m_notifier, &DesktopNotifier::sent, this, [this](quint32 id) { m_policy.sent(id); });
    connect(&m_notifier, &DesktopNotifier::failed, this, [](const QString &error) {
        qCWarning(lcNotices).noquote() << "the desktop notification failed:" << error;
    });
}

void UserNotices::tell(const QString &text, double footerSeconds)
{
    if (m_outlets.footer)
        m_outlets.footer(text, footerSeconds);
    // With no windowShown outlet, the window counts as hidden.
    const bool shown = m_outlets.windowShown && m_outlets.windowShown();
    if (const std::optional<NoticeSend> notice = m_policy.submit(text, shown, m_clock.elapsed()))
        deliver(*notice);
    // Run whether or not a notice went out, so a message held back gets its timer.
    scheduleDue();
}

void UserNotices::sendDue()
{
    const bool shown = m_outlets.windowShown && m_outlets.windowShown();
    if (const std::optional<NoticeSend> notice = m_policy.takeDue(shown, m_clock.elapsed()))
        deliver(*notice);
    scheduleDue();
}

void UserNotices::scheduleDue()
{
    const std::optional<qint64> due = m_policy.dueAt();
    // A running timer is kept: while a message waits nothing is sent, so its due time cannot move.
    if (!due || m_dueTimer.isActive())
        return;
    // Clamped at 0, so a due time already past fires on the next turn of the event loop; last sent
    // at 1000 ms and now 2000 ms gives due 3500 and a 1500 ms wait.
    m_dueTimer.start(int(std::max<qint64>(0, *due - m_clock.elapsed())));
}

void UserNotices::deliver(const NoticeSend &notice)
{
    // The tray route is chosen only when a trayMessage outlet is set.
    switch (chooseNoticeRoute(m_notifier.isAvailable(), bool(m_outlets.trayMessage))) {
    case NoticeRoute::Desktop:
        qCInfo(lcNotices).noquote() << "desktop notification:" << notice.text;
        m_notifier.notify(kTitle, notice.text, notice.replacesId);
        break;
    case NoticeRoute::Tray:
        qCInfo(lcNotices).noquote() << "tray message:" << notice.text;
        m_outlets.trayMessage(kTitle, notice.text);
        break;
    case NoticeRoute::None:
        break;
    }
}

}  // namespace vorozo
