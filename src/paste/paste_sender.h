#pragma once
// Puts a text into the application in front: the clipboard, then the
// keystroke that pastes there (Ctrl+V, or a terminal's own), then, when
// asked, the clipboard's earlier contents back. Where Shift+Insert pastes,
// that is the PRIMARY selection, so the text becomes PRIMARY as well.
//
// The keystroke waits until the popup has let go of the keyboard and the
// user's keys are up (a held Shift would turn Ctrl+V into Ctrl+Shift+V),
// for half a second at most. The earlier contents come back only after the
// target has fetched the pasted one, and never over a copy the user made
// in the meantime.
#include "paste/paste_keystroke.h"
#include "platform/key_injector.h"
#include "platform/pasteboard.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace vorozo {

inline constexpr int kKeysUpWaitMs = 500;
inline constexpr int kRestoreDelayMs = 618;       // the earliest restore
inline constexpr int kRestoreAfterFetchMs = 50;   // the target has its text by then
inline constexpr int kRestoreGiveUpMs = 3000;     // a target that never fetches
inline constexpr int kWholeReadTimeoutMs = 5000;  // reading a long copy whole before the paste

class PasteSender : public QObject {
    Q_OBJECT
public:
    // inputIdle: true once the popup is closed and no key of the user is down.
    PasteSender(Pasteboard &pasteboard, KeyInjector &keys, std::function<bool()> inputIdle);

    // Writes the text and pastes it; restore: the contents to bring back
    // after, every format of them (null: leave the pasted text on the
    // clipboard). Partial contents are read whole first, which delays the
    // paste by that read.
    void paste(const QString &text, std::shared_ptr<const QMimeData> restore);

    // The keystroke that pastes in the application in front, asked at each
    // paste; Ctrl+V when unset.
    std::function<PasteKeystroke()> keystroke;
    // Called after the keystroke went out (tests and measurements).
    std::function<void()> onPasted;
    // Called when the earlier contents were written back, or when that was given
    // up because the user copied something else.
    std::function<void(bool restored)> onRestoreDone;

private:
    void writeAndSend(const QString &text, std::shared_ptr<const QMimeData> restore);
    void sendWhenIdle();
    void checkRestore();

    Pasteboard &m_pasteboard;
    KeyInjector &m_keys;
    std::function<bool()> m_inputIdle;
    PasteKeystroke m_keystroke = PasteKeystroke::CtrlV;
    QTimer m_keystrokeTimer;
    QTimer m_restoreTimer;
    QElapsedTimer m_sinceWrite;
    qint64 m_fetchedAtMs = -1;
    std::shared_ptr<const QMimeData> m_restore;
};

}  // namespace vorozo
