#pragma once
// The popup request from start to end: decides and assembles with
// showPopup(), shows the menu, and hands the chosen entry, the alert and
// the editor requests to the application through callbacks.
#include "popup/popup_assembly.h"
#include "popup/popup_context.h"
#include "popup/popup_menu.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vorozo {

class MenuFileStore;
class Settings;
class TriggerDetector;
struct FrontAppState;

// What the controller reads and whom it tells. Pointers must outlive the
// controller; unset callbacks are skipped.
struct PopupHost {
    const Settings *settings = nullptr;
    MenuFileStore *store = nullptr;
    // Whose state says which popup is asked for and where; the controller
    // reports the popup's opening, closing and right presses to it.
    TriggerDetector *trigger = nullptr;
    std::function<FrontAppState()> frontApp;
    QString ownBundleId;
    std::function<bool()> dataFolderExists;
    std::function<std::optional<QString>()> readPasteboardText;
    // What the clipboard holds, all formats (see Pasteboard::lastContents).
    std::function<std::shared_ptr<const QMimeData>()> readPasteboardContents;
    // The menu file the editor shows; none when there is no editor.
    std::function<std::optional<QString>()> editorBundleId;
    TitleScriptRunner runTitleScript;
    // Runs title scripts without blocking. With it, a popup's title scripts
    // run as their menus open (or before, in the background) instead of
    // while the popup is built; without it, runTitleScript runs them then.
    TitleScriptStarter startTitleScript;

    std::function<void()> activateApp;
    std::function<void()> beep;  // a refused edit in the popup
    std::function<void(const QString &message, const QString &informative)> onAlertMissingDataFolder;
    std::function<void(const EditorRequest &request)> onEditorAction;
    // The chosen entry, with the modifiers held as it was chosen.
    std::function<void(const PopupChoice &choice)> onChosen;
    // Just before the menu opens.
    std::function<void()> onWillShow;
    // A header row was double-clicked: the popup has closed.
    std::function<void(const Record &header)> onHeaderDoubleClick;
};

class PopupController : public QObject {
    Q_OBJECT
public:
    explicit PopupController(PopupHost host, QObject *parent = nullptr);

    // The whole request: returns once the popup (if any) has closed.
    void showPopup();
    // Only decides and builds the menu; the outcome says what else is due.
    PopupOutcome buildMenu();
    // Shows the built menu at the pointer; false when refused.
    bool showAtPointer();
    void closePopup();
    // Builds the menu of `common` and drops it unseen, running no scripts:
    // the fonts, the menu's style and the sizes of its titles are then
    // ready, so that the first popup after start is as quick as the rest.
    void warmUp();

    PopupContext &context() { return m_context; }
    const PopupContext &context() const { return m_context; }
    PopupMenu &popupMenu() { return m_menu; }
    QMenu *menu() const { return m_menu.menu(); }

private:
    PopupHost m_host;
    PopupContext m_context;
    PopupMenu m_menu;
};

}  // namespace vorozo
