#pragma once
// Copy capture: a second after the user types Ctrl+C or Ctrl+X anywhere, the
// copied item goes to the front of the `history` menu.
#include "library/menu_file_store.h"
#include "library/pasteboard_import.h"
#include "platform/pasteboard.h"

#include <QObject>

#include <functional>

namespace vorozo {

// Texts longer than this are not kept in the history.
inline constexpr int kHistoryTextLimit = 256;
// How long the capture waits for the clipboard's owner to answer.
inline constexpr int kCaptureReadTimeoutMs = 2000;
inline constexpr double kCopyCaptureDelay = 1.0;

// What of the clipboard's contents goes into the history; empty when
// nothing should: Vorozo's own editor rows, secrets a password manager
// marked, texts over the limit.
QList<Record> recordsToCapture(const QMimeData &contents, const ImportOptions &options);

class CopyCapture : public QObject {
    Q_OBJECT
public:
    CopyCapture(Pasteboard &pasteboard, MenuFileStore &store, std::function<ImportOptions()> options);

    // Reads the clipboard afresh from its owner (without blocking) and adds
    // what it holds to `history`; nothing while it still holds Vorozo's own
    // write.
    void captureCopy();

Q_SIGNALS:
    // After each capture, with the records added (possibly none).
    void captured(const QList<Record> &records);

private:
    Pasteboard &m_pasteboard;
    MenuFileStore &m_store;
    std::function<ImportOptions()> m_options;
};

}  // namespace vorozo
