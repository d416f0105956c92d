#include "trigger/pasteboard_access.h"

#include <QTimer>

namespace vorozo {

bool PasteboardAccess::WriteToPasteBoard(const std::optional<QString> &text)
{
    if (!text)
        return false;
    return m_pasteboard.writeText(*text);
}

void PasteboardAccess::DelayWriteToPasteBoard(const QString &text)
{
    Pasteboard *pasteboard = &m_pasteboard;
    QTimer::singleShot(kDelayWriteMs, [pasteboard, text] { pasteboard->writeText(text); });
}

} // namespace vorozo
