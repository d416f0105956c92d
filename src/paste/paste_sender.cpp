#include "paste/paste_sender.h"

#include <QLoggingCategory>
#include <QPointer>

namespace vorozo {

Q_LOGGING_CATEGORY(lcPaste, "vorozo.paste")

namespace {
constexpr int kPollMs = 5;
}

PasteSender::PasteSender(Pasteboard &pasteboard, KeyInjector &keys, std::function<bool()> inputIdle)
    : m_pasteboard(pasteboard), m_keys(keys), m_inputIdle(std::move(inputIdle))
{
    m_keystrokeTimer.setInterval(kPollMs);
    connect(&m_keystrokeTimer, &QTimer::timeout, this, &PasteSender::sendWhenIdle);
    m_restoreTimer.setInterval(10);
    connect(&m_restoreTimer, &QTimer::timeout, this, &PasteSender::checkRestore);
    m_pasteboard.onOwnWriteFetched = [this] {
        if (m_fetchedAtMs < 0 && m_sinceWrite.isValid())
            m_fetchedAtMs = m_sinceWrite.elapsed();
    };
}

void PasteSender::paste(const QString &text, std::shared_ptr<const QMimeData> restore)
{
    // A restore still pending belongs to an earlier paste, whose text this
    // one replaces: the clipboard is no longer what that restore expects.
    m_restoreTimer.stop();
    m_keystroke = keystroke ? keystroke() : PasteKeystroke::CtrlV;
    if (restore && isPartial(*restore)) {
        // Only the start of a long copy was read; bringing that back would
        // lose the rest. Read all of it before the paste takes the clipboard.
        QPointer<PasteSender> self(this);
        m_pasteboard.readWholeContents(kWholeReadTimeoutMs, [self, text](std::shared_ptr<const QMimeData> whole) {
            if (!self)
                return;
            if (!whole)
                qCWarning(lcPaste) << "the clipboard's owner did not hand over all of its long copy in time;"
                                      " it is not brought back after this paste";
            self->writeAndSend(text, std::move(whole));
        });
        return;
    }
    writeAndSend(text, std::move(restore));
}

void PasteSender::writeAndSend(const QString &text, std::shared_ptr<const QMimeData> restore)
{
    m_pasteboard.writeText(text);
    if (m_keystroke == PasteKeystroke::ShiftInsert)
        m_pasteboard.writePrimaryText(text);
    m_sinceWrite.start();
    m_fetchedAtMs = -1;
    m_restore = std::move(restore);
    sendWhenIdle();
    if (m_restore)
        m_restoreTimer.start();
}

void PasteSender::sendWhenIdle()
{
    if (!m_inputIdle() && m_sinceWrite.elapsed() < kKeysUpWaitMs) {
        if (!m_keystrokeTimer.isActive())
            m_keystrokeTimer.start();
        return;
    }
    m_keystrokeTimer.stop();
    const KeyChord chord = pasteChord(m_keystroke);
    m_keys.postKeystroke(chord.flags, chord.keyCode, 0);
    if (onPasted)
        onPasted();
}

void PasteSender::checkRestore()
{
    if (!m_pasteboard.holdsOwnWrite()) {
        // The user copied something after the paste: that copy stays.
        m_restoreTimer.stop();
        m_restore.reset();
        if (onRestoreDone)
            onRestoreDone(false);
        return;
    }
    const qint64 elapsed = m_sinceWrite.elapsed();
    const bool fetched = m_fetchedAtMs >= 0 && elapsed >= m_fetchedAtMs + kRestoreAfterFetchMs;
    if (elapsed < kRestoreDelayMs || (!fetched && elapsed < kRestoreGiveUpMs))
        return;
    m_restoreTimer.stop();
    m_pasteboard.writeContents(*m_restore);
    m_restore.reset();
    if (onRestoreDone)
        onRestoreDone(true);
}

}  // namespace vorozo
