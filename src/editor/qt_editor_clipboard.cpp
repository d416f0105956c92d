#include "editor/qt_editor_clipboard.h"

#include "platform/pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vorozo {

std::shared_ptr<const QMimeData> QtEditorClipboard::contents() const
{
    if (m_cached)
        return m_cached->lastContents();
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
