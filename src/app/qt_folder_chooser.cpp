#include "app/qt_folder_chooser.h"

#include <QFileDialog>

namespace vorozo {

void QtFolderChooser::chooseFolder(const QString &title, const QString &startFolder,
                                   std::function<void(const QString &)> done)
{
    // One chooser at a time: a second request while one is open is dropped.
    if (m_dialog) {
        m_dialog->raise();
        return;
    }
    auto *dialog = new QFileDialog(m_parent, title, startFolder);
    dialog->setFileMode(QFileDialog::Directory);
    // Read-only: no new folders made in the dialog.
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontResolveSymlinks);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList chosen = dialog->selectedFiles();
        done(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString());
    });
    m_dialog = dialog;
    dialog->open();
}

}  // namespace vorozo
