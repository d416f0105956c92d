#pragma once
// The data folder's chooser as a folder dialog, window-modal on the main window.
#include "app/data_folder.h"

#include <QFileDialog>
#include <QPointer>

namespace vorozo {

class QtFolderChooser final : public FolderChooser {
public:
    explicit QtFolderChooser(QWidget *parent) : m_parent(parent) {}
    // Folders only, one of them, no new folders; the result arrives when the
    // dialog closes.
    void chooseFolder(const QString &title, const QString &startFolder,
                      std::function<void(const QString &)> done) override;
    QFileDialog *dialog() const { return m_dialog; }

private:
    QWidget *m_parent;
    QPointer<QFileDialog> m_dialog;
};

}  // namespace vorozo
