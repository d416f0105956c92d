#include "editor/qt_editor_clipboard.h"

#include "platform/pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vorozo {

std::shared_ptr<const QMimeData> QtEditorClipboard::contents() const
{
    if (m_cached) {
        // A long copy was read only in part; a paste takes all of it, from
        // Qt, which waits for the owner.
        std::shared_ptr<const QMimeData> last = m_cached->lastContents();
        if (!last || !isPartial(*last))
            return last;
    }
    // QClipboard may replace its data object at any time: keep a copy.
    const QMimeData *source = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!source)
        return nullptr;
    auto copy = std::make_shared<QMimeData>();
    for (const QString &format : source->formats())
        copy->setData(format, source->data(format));
    return copy;
}

void QtEditorClipboard::setContents(std::unique_ptr<QMimeData> data)
{
    QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
}

}  // namespace vorozo
