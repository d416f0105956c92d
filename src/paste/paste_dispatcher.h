#pragma once
// What choosing a popup entry does: type its text into the application in
// front, join the texts of several marked entries, open a file or a web
// address, start a script, or open the editor at the entry. The choice also
// goes to the front of `recently`.
#include "library/record.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace vorozo {

class MenuFileStore;
class PasteSender;
class ScriptRunner;
class SelectionFetch;
class Settings;
struct PopupContext;
struct TriggerState;

// The delay before a script that reads the selection asks for it: the popup
// has closed and the target has the keyboard again by then.
inline constexpr int kSelectionFetchDelayMs = 618;

struct PasteHost {
    const Settings *settings = nullptr;
    MenuFileStore *store = nullptr;
    const TriggerState *trigger = nullptr;
    PopupContext *context = nullptr;
    PasteSender *sender = nullptr;
    ScriptRunner *scripts = nullptr;
    SelectionFetch *selectionFetch = nullptr;
    std::function<void()> activateApp;
    std::function<bool(const QString &urlOrPath)> openUrl;
    std::function<void()> cancelPopup;
    // Shows a menu file in the editor, with the path (0-based positions) selected.
    std::function<void(const QString &bundleId, const std::vector<int> &path, bool orderFront)> showInEditor;
    std::function<bool()> popoverIsEditing;
};

class PasteDispatcher {
public:
    explicit PasteDispatcher(PasteHost host) : m_host(std::move(host)) {}

    // The action of every entry: the action's "tag" property and its record
    // (QAction::data()).
    void maPaste(QAction *entry);
    void pasteText(const QString &text);
    // The joined texts of the marked entries of a menu and its submenus;
    // empty when none is marked.
    static QString joinMarkedTexts(const QMenu *menu, bool autoLineBreak);
    // The menu file and the 0-based positions a tag stands for; the number
    // of tag bytes read (0 for tag 0). Sets parsedBundleId when it resolves.
    int resolveTag(qint64 tag, std::vector<int> *positions);
    void openEditorAtTag(qint64 tag, bool orderFront);
    // A right double click on an entry while the popup shows.
    void StartEditor(qint64 rightClickedItemTag);
    // A double click on a menu file's header row.
    void openHeaderInEditor(const Record &header);

    // Called when a popup is about to show: one paste per popup.
    void popupWillShow() { maPasteAllDidCallCount = 0; }

    int maPasteAllDidCallCount = 0;
    bool pasteBusy = false;
    QString parsedBundleId;

private:
    void paste(const Record &record, qint64 flag, int type);

    PasteHost m_host;
};

} // namespace vorozo
