#pragma once
// The editor's clipboard over QClipboard (the X CLIPBOARD selection).
#include "editor/editor_clipboard.h"

namespace vorozo {

class QtEditorClipboard : public EditorClipboard {
public:
    std::shared_ptr<const QMimeData> contents() const override;
    void setContents(std::unique_ptr<QMimeData> data) override;
};

} // namespace vorozo
