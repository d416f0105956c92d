#include "paste/selection_fetch.h"

#include <QPointer>
#include <QTimer>

namespace vorozo {

SelectionFetch::SelectionFetch(Hooks hooks, std::optional<QString> &popupClipboardText, ScriptRunner &runner)
    : m_hooks(std::move(hooks)), m_popupClipboardText(popupClipboardText), m_runner(runner)
{
}

void SelectionFetch::fetchSelectionAndRun(Record copy)
{
    const qint64 before = copy.value(kKeyPBCount).toLongLong();
    if (before == -1) {
        const PasteKeystroke paste = m_hooks.pasteKeystroke ? m_hooks.pasteKeystroke() : PasteKeystroke::CtrlV;
        const std::optional<KeyChord> copyKeys = copyChord(paste);
        if (!copyKeys && m_hooks.readPrimary) {
            QPointer<QObject> alive(&m_timers);
            m_hooks.readPrimary([this, alive, copy](const std::optional<QString> &primary) {
                if (alive)
                    runWithPrimary(copy, primary);
            });
            return;
        }
        copy.set(kKeyPBCount, m_hooks.changeCount());
        if (copyKeys)
            m_hooks.postCopy(*copyKeys);
        QTimer::singleShot(kSelectionRecheckMs, &m_timers, [this, copy] { fetchSelectionAndRun(copy); });
        return;
    }
    // One look only: an application slower than the re-check is not waited for.
    const qint64 now = m_hooks.changeCount();
    if (now > before)
        runWithFetchedSelection(copy);
    else if (now == before && m_popupClipboardText && !m_popupClipboardText->isEmpty())
        runPasting(copy, *m_popupClipboardText);
    else if (m_hooks.nothingRun)
        m_hooks.nothingRun();
}

void SelectionFetch::runWithFetchedSelection(const Record &copy)
{
    m_popupClipboardText = m_hooks.clipboardText();
    if (m_popupClipboardText && !m_popupClipboardText->isEmpty())
        runPasting(copy, *m_popupClipboardText);
    else if (m_hooks.nothingRun)
        m_hooks.nothingRun();
}

void SelectionFetch::runWithPrimary(const Record &copy, const std::optional<QString> &primary)
{
    if (primary && !primary->isEmpty()) {
        // The clipboard was not touched: the script gets what it held, an
        // empty text when none (the runner passes no selection without one).
        const QString clipboard = m_popupClipboardText.value_or(QString());
        if (!m_runner.runPhpScript(copy, *primary, clipboard, true).isEmpty() && m_hooks.nothingRun)
            m_hooks.nothingRun();
    } else if (m_popupClipboardText && !m_popupClipboardText->isEmpty()) {
        runPasting(copy, *m_popupClipboardText);
    } else if (m_hooks.nothingRun) {
        m_hooks.nothingRun();
    }
}

void SelectionFetch::runPasting(const Record &copy, const QString &text)
{
    // A refusal comes back at once; a started run ends through the runner's callbacks.
    if (!m_runner.runPhpScript(copy, text, text, true).isEmpty() && m_hooks.nothingRun)
        m_hooks.nothingRun();
}

}  // namespace vorozo
