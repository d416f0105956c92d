/*
 * Decides what to notify and when without timers of its own: callers pass the time, and the policy
 * keeps the last send time, at most one waiting message, and the text, count and id of the
 * notification on show.
 */
#include "app/user_notice_policy.h"

namespace vorozo {

NoticeRoute chooseNoticeRoute(bool desktopServiceAvailable, bool trayAvailable)
{
    // The desktop service is preferred even when a tray is also there.
    if (desktopServiceAvailable)
        return NoticeRoute::Desktop;
    return trayAvailable ? NoticeRoute::Tray : NoticeRoute::None;
}

std::optional<NoticeSend> UserNoticePolicy::submit(const QString &text, bool windowShown, qint64 nowMs)
{
    if (windowShown || text.isEmpty())
        return std::nullopt;
    // While a message waits, an equal one raises its count and a different one replaces it: three
    // equal messages in a burst leave one waiting with count 3.
    if (m_waiting) {
        if (m_waiting->text == text)
            ++m_waiting->count;
        else
            m_waiting = Waiting{text, 1};
        return std::nullopt;
    }
    if (m_lastSentAt && nowMs - *m_lastSentAt < kIntervalMs) {
        m_waiting = Waiting{text, 1};
        return std::nullopt;
    }
    return send(Waiting{text, 1}, nowMs);
}

std::optional<qint64> UserNoticePolicy::dueAt() const
{
    if (!m_waiting)
        return std::nullopt;
    return m_lastSentAt ? *m_lastSentAt + kIntervalMs : 0;
}

std::optional<NoticeSend> UserNoticePolicy::takeDue(bool windowShown, qint64 nowMs)
{
    const std::optional<qint64> due = dueAt();
    if (!due || nowMs < *due)
        return std::nullopt;
    const Waiting message = *m_waiting;
    // The waiting message is cleared before the window check, so a message that falls due while
    // the window is shown is dropped, not kept.
    m_waiting.reset();
    if (windowShown)
        return std::nullopt;
    return send(message, nowMs);
}

NoticeSend UserNoticePolicy::send(const Waiting &message, qint64 nowMs)
{
    NoticeSend out;
    // The same message as the one on show replaces it: one notification
    // that counts, in place of a pile of equal ones.
    if (message.text == m_shownText && m_shownId != 0) {
        // A shown message with count 2 plus a waiting one with count 3 becomes count 5, replacing
        // the same id. An id of 0 means the service has not reported one, so a new notification
        // goes out.
        m_shownCount += message.count;
        out.replacesId = m_shownId;
    } else {
        m_shownText = message.text;
        m_shownCount = message.count;
        m_shownId = 0;
    }
    out.text = m_shownCount > 1 ? QStringLiteral("%1（%2回）").arg(m_shownText).arg(m_shownCount) : m_shownText;
    // Every send, a replacing one too, starts the interval again.
    m_lastSentAt = nowMs;
    return out;
}

}  // namespace vorozo
