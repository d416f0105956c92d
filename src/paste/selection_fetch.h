#pragma once
// Fetching the target application's selection for a script entry that reads
// it: a synthetic copy (Ctrl+C, or Ctrl+Shift+C in a terminal), then one look
// at the clipboard's change count a moment later to see whether the
// application answered. Terminals that paste with Shift+Insert need no copy:
// their selection is the PRIMARY selection, which is read instead.
#include "library/record.h"
#include "paste/paste_keystroke.h"
#include "paste/script_runner.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vorozo {

// Delay between the synthetic copy and the look at the clipboard (0.0618 s).
inline constexpr int kSelectionRecheckMs = 62;
// How long the owner of PRIMARY gets to answer.
inline constexpr int kPrimaryReadTimeoutMs = 500;

class SelectionFetch {
public:
    struct Hooks {
        std::function<qint64()> changeCount;                    // the clipboard's change count
        std::function<std::optional<QString>()> clipboardText;  // its text, none without text
        std::function<void(const KeyChord &)> postCopy;         // the synthetic copy
        std::function<void()> nothingRun;                       // the fetch ended and no script started
        // How the application in front pastes (Ctrl+V when unset): the copy
        // goes with it.
        std::function<PasteKeystroke()> pasteKeystroke{};
        // Reads PRIMARY's text, asynchronously; none when there is none.
        std::function<void(std::function<void(std::optional<QString>)>)> readPrimary{};
    };

    // popupClipboardText: the clipboard text captured for the current popup;
    // a fetched selection replaces it.
    SelectionFetch(Hooks hooks, std::optional<QString> &popupClipboardText, ScriptRunner &runner);

    // With `PBCount` −1: notes the change count, copies, and looks again after
    // kSelectionRecheckMs; where Shift+Insert pastes, reads PRIMARY instead
    // and runs the script with it as the selection (and the popup's
    // clipboard text as the clipboard), or, with nothing selected, as an
    // unchanged count does. Otherwise: a raised count runs the script with the
    // copied selection; an unchanged one runs it with the popup's clipboard
    // text as both texts, when there is one; a lower one runs nothing. When
    // nothing runs, nothingRun says so.
    void fetchSelectionAndRun(Record copy);
    // Takes the clipboard text as the selection and runs the pasting script
    // with it as both selection and clipboard, when it is not empty.
    void runWithFetchedSelection(const Record &copy);

private:
    void runPasting(const Record &copy, const QString &text);
    void runWithPrimary(const Record &copy, const std::optional<QString> &primary);

    Hooks m_hooks;
    std::optional<QString> &m_popupClipboardText;
    ScriptRunner &m_runner;
    QObject m_timers;  // context of the pending re-check; its end cancels it
};

}  // namespace vorozo
