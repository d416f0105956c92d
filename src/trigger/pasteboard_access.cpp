/*
 * Thin wrappers over Pasteboard. writeText answers false for an absent text, and writeTextLater
 * repeats the write after kDelayWriteMs through a single-shot timer.
 */
#include "trigger/pasteboard_access.h"

#include <QTimer>

namespace vorozo {

bool PasteboardAccess::writeText(const std::optional<QString> &text)
{
    if (!text)
        return false;
    return m_pasteboard.writeText(*text);
}

void PasteboardAccess::writeTextLater(const QString &text)
{
    Pasteboard *pasteboard = &m_pasteboard;
    QTimer::singleShot(kDelayWriteMs, [pasteboard, text] { pasteboard->writeText(text); });
}

}  // namespace vorozo
