#pragma once
// Messages for the user: always in the main window's footer, and while the
// window is hidden also as a desktop notification, or as the tray icon's
// message where the desktop has no notification service. UserNoticePolicy
// decides when; this sends.
#include "app/user_notice_policy.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace vorozo {

class DesktopNotifier;

struct NoticeOutlets {
    std::function<void(const QString &text, double seconds)> footer;
    std::function<bool()> windowShown;
    // The tray icon's message; unset where there is no tray.
    std::function<void(const QString &title, const QString &text)> trayMessage;
};

class UserNotices : public QObject {
    Q_OBJECT
public:
    UserNotices(NoticeOutlets outlets, DesktopNotifier &notifier, QObject *parent = nullptr);

    // Shows the message in the footer for so many seconds, and beyond the
    // window when it is hidden.
    void tell(const QString &text, double footerSeconds);

private:
    void sendDue();
    void deliver(const NoticeSend &notice);
    void scheduleDue();

    NoticeOutlets m_outlets;
    DesktopNotifier &m_notifier;
    UserNoticePolicy m_policy;
    QElapsedTimer m_clock;
    QTimer m_dueTimer;
};

}  // namespace vorozo
