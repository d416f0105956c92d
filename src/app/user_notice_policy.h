#pragma once
// Whether and when a message for the user also goes out as a desktop
// notification. The footer that shows messages sits in the main window,
// which is usually closed; while it is hidden, a message goes out as a
// notification too. Messages come in bursts (a script failing on every
// paste), so at most one notification goes out per interval: a message
// within the interval waits for its end, the newest waiting one winning,
// and a message equal to the one on show replaces it with a repeat count.
#include <QString>

#include <optional>

namespace vorozo {

// Where a notification goes: the desktop's notification service, else the
// tray icon's message, else nowhere (the footer alone).
enum class NoticeRoute { None, Desktop, Tray };
NoticeRoute chooseNoticeRoute(bool desktopServiceAvailable, bool trayAvailable);

struct NoticeSend {
    QString text;            // the message, with its repeat count when repeated
    quint32 replacesId = 0;  // the notification on show it replaces; 0 for a new one
};

class UserNoticePolicy {
public:
    static constexpr qint64 kIntervalMs = 2500;

    // A message for the user at nowMs (a steady clock). What to send now;
    // none while the window is shown or while the interval runs (then
    // dueAt() tells when the message waiting is due).
    std::optional<NoticeSend> submit(const QString &text, bool windowShown, qint64 nowMs);
    // When the waiting message is due; none when none waits.
    std::optional<qint64> dueAt() const;
    // The waiting message once it is due; dropped when the window is shown
    // by then.
    std::optional<NoticeSend> takeDue(bool windowShown, qint64 nowMs);
    // The id the notification service gave the notification last sent.
    void sent(quint32 id) { m_shownId = id; }

private:
    struct Waiting {
        QString text;
        int count = 0;
    };
    NoticeSend send(const Waiting &message, qint64 nowMs);

    std::optional<qint64> m_lastSentAt;
    std::optional<Waiting> m_waiting;
    QString m_shownText;
    int m_shownCount = 0;
    quint32 m_shownId = 0;
};

}  // namespace vorozo
