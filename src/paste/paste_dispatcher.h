#pragma once
// What choosing a popup entry does: type its text into the application in
// front, join the texts of several marked entries, open a file or a web
// address, start an application, start a script, or open the editor at the
// entry. The choice also
// goes to the front of `recently`.
#include "library/record.h"
#include "popup/popup_choice.h"
#include "popup/popup_tags.h"

#include <QMimeData>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorozo {

class MenuFileStore;
class PasteSender;
class ScriptRunner;
class SelectionFetch;
class Settings;
struct PopupContext;

// The delay before a script that reads the selection asks for it: the popup
// has closed and the target has the keyboard again by then.
inline constexpr int kSelectionFetchDelayMs = 618;

struct PasteHost {
    const Settings *settings = nullptr;
    MenuFileStore *store = nullptr;
    const PopupContext *context = nullptr;
    PasteSender *sender = nullptr;
    ScriptRunner *scripts = nullptr;
    SelectionFetch *selectionFetch = nullptr;
    std::function<void()> activateApp;
    // The desktop's opener of files and web addresses.
    std::function<bool(const QString &urlOrPath)> openUrl;
    // Tells the user why something chosen could not be opened.
    std::function<void(const QString &message)> tell;
    std::function<void()> cancelPopup;
    // Shows a menu file in the editor, with the path (0-based positions) selected.
    std::function<void(const QString &bundleId, const std::vector<int> &path, bool orderFront)> showInEditor;
    std::function<bool()> popoverIsEditing;
};

class PasteDispatcher {
public:
    explicit PasteDispatcher(PasteHost host) : m_host(std::move(host)) {}

    // The popup's choice. Only the first choice of a popup pastes.
    void pasteChoice(const PopupChoice &choice);
    // Pastes a text into the application in front; ends the paste.
    void pasteText(const QString &text);
    // A script started for a paste ended with nothing to paste.
    void scriptFailed() { m_busy = false; }
    // The marked texts joined as one paste: three line ends between two
    // texts, one after a text of several lines (and, with autoLineBreak,
    // after a one-line text ending in "。").
    static QString joinMarkedTexts(const QStringList &texts, bool autoLineBreak);
    // What a tag stands for; none for tag 0 or an application menu that was
    // not loaded.
    std::optional<TagTarget> resolveTag(qint64 tag) const;
    void openEditorAtTag(qint64 tag, bool orderFront);
    // A right double click on an entry while the popup shows.
    void openEditorFromPopup(qint64 rightClickedItemTag);
    // A double click on a menu file's header row.
    void openHeaderInEditor(const Record &header);

    // Called when a popup is about to show: one paste per popup.
    void popupWillShow() { m_choicesThisPopup = 0; }
    // A paste is under way: from the choice until its text is pasted or its
    // script has failed.
    bool isBusy() const { return m_busy; }

private:
    void paste(const PopupChoice &choice);
    void startScript(const PopupChoice &choice);
    // What the clipboard restore after a paste writes back; null for none.
    std::shared_ptr<const QMimeData> contentsToRestore() const;

    PasteHost m_host;
    int m_choicesThisPopup = 0;
    bool m_busy = false;
};

}  // namespace vorozo
