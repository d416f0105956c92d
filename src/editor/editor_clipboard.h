#pragma once
// The clipboard as the editor's copy and paste commands see it.
#include <QMimeData>

#include <memory>

namespace vorozo {

class EditorClipboard {
public:
    virtual ~EditorClipboard() = default;
    // A copy of what the clipboard holds now; null when it holds nothing.
    virtual std::shared_ptr<const QMimeData> contents() const = 0;
    // Replaces the whole clipboard.
    virtual void setContents(std::unique_ptr<QMimeData> data) = 0;
};

}  // namespace vorozo
