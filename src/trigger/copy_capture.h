#pragma once
// Copy capture: when the user types Ctrl+C or Ctrl+X anywhere, the copied
// item goes to the front of the `history` menu as soon as the clipboard
// changes, and a second after the keys at the latest (an owner may replace
// its contents without announcing a change).
#include "library/menu_file_store.h"
#include "library/pasteboard_import.h"
#include "platform/pasteboard.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace vorozo {

// Texts longer than this are not kept in the history.
inline constexpr int kHistoryTextLimit = 256;
// How long the capture waits for the clipboard's owner to answer.
inline constexpr int kCaptureReadTimeoutMs = 2000;
// The latest moment of a capture after the keys.
inline constexpr int kCopyCaptureDelayMs = 1000;

// What of the clipboard's contents goes into the history; empty when
// nothing should: Vorozo's own editor rows, secrets a password manager
// marked, texts over the limit.
QList<Record> recordsToCapture(const QMimeData &contents, const ImportOptions &options);

class CopyCapture : public QObject {
    Q_OBJECT
public:
    // Listens to the pasteboard's changes (its onChange).
    CopyCapture(Pasteboard &pasteboard, MenuFileStore &store, std::function<ImportOptions()> options,
                int latestDelayMs = kCopyCaptureDelayMs);
    ~CopyCapture() override;

    // The user typed Ctrl+C or Ctrl+X: captures on the clipboard's next
    // change by another application, or latestDelayMs later when none came.
    // Each copy typed waits for a change of its own, the oldest first.
    void copyTyped();

    // Reads the clipboard afresh from its owner (without blocking) and adds
    // what it holds to `history`; nothing while it still holds Vorozo's own
    // write.
    void captureCopy();

    enum class Moment { OnChange, AtLatest };

Q_SIGNALS:
    // After each capture, with the records added (possibly none), and
    // whether a change of the clipboard or the latest moment set it off.
    void captured(const QList<Record> &records, CopyCapture::Moment moment);

private:
    void clipboardChanged();
    void capture(Moment moment);

    Pasteboard &m_pasteboard;
    MenuFileStore &m_store;
    std::function<ImportOptions()> m_options;
    int m_latestDelayMs;
    // One timer for each copy typed that still waits, the oldest first.
    std::deque<std::unique_ptr<QTimer>> m_waiting;
};

}  // namespace vorozo
