#pragma once
// The editor's clipboard over QClipboard (the X CLIPBOARD selection).
#include "editor/editor_clipboard.h"

namespace vorozo {

class Pasteboard;

class QtEditorClipboard : public EditorClipboard {
public:
    // With a pasteboard, contents() answers from what it read last, so that
    // a clipboard owner that does not answer never holds the editor up;
    // without one, or when that read kept only the start of a long copy,
    // QClipboard is asked.
    explicit QtEditorClipboard(const Pasteboard *cached = nullptr) : m_cached(cached) {}
    std::shared_ptr<const QMimeData> contents() const override;
    void setContents(std::unique_ptr<QMimeData> data) override;

private:
    const Pasteboard *m_cached;
};

}  // namespace vorozo
