#pragma once
// The clipboard operations the rest of Vorozo uses. None of them waits
// for another application.
#include "platform/pasteboard.h"

#include <optional>

namespace vorozo {

// Delay of a deferred clipboard write.
inline constexpr int kDelayWriteMs = 618;

class PasteboardAccess {
public:
    explicit PasteboardAccess(Pasteboard &pasteboard) : m_pasteboard(pasteboard) {}

    // Raised on every change, own writes included.
    qint64 changeCount() const { return m_pasteboard.changeCount(); }
    // The clipboard's text; none when it holds no text.
    std::optional<QString> readText() const { return m_pasteboard.text(); }
    // Everything the clipboard holds as last read; none while that read is
    // under way.
    std::shared_ptr<const QMimeData> lastContents() const { return m_pasteboard.lastContents(); }
    // Replaces the whole clipboard with the text; none is refused.
    bool writeText(const std::optional<QString> &text);
    // The same, 0.618 seconds later.
    void writeTextLater(const QString &text);

    Pasteboard &pasteboard() { return m_pasteboard; }

private:
    Pasteboard &m_pasteboard;
};

}  // namespace vorozo
