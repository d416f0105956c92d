/*
 * Drives one popup request: buildMenu gathers the host's front application, settings, trigger
 * state and loaders into a PopupRequest, lets assemblePopup decide, then acts on the outcome
 * through the host's callbacks, handing a built level to the PopupMenu with edit, right-press and
 * title-script hooks. showAtPointer opens that menu at the trigger's anchor and reports opening
 * and closing to the trigger, and a choice returns through the constructor's connection. warmUp
 * builds a menu of the common file ahead of time and discards it.
 */
#include "popup/popup_controller.h"

#include "core/settings.h"
#include "library/menu_file_store.h"
#include "popup/menu_item_layout.h"
#include "popup/popup_menu_edits.h"
#include "popup/popup_qmenu.h"
#include "popup/popup_tags.h"
#include "trigger/front_app_tracker.h"
#include "trigger/trigger_detector.h"

#include <QFontInfo>
#include <QMenu>
#include <QThread>

#include <memory>

namespace vorozo {

PopupController::PopupController(PopupHost host, QObject *parent) : QObject(parent), m_host(std::move(host))
{
    // The held modifiers are read from the trigger when the choice arrives, overwriting whatever
    // the choice carried.
    connect(&m_menu, &PopupMenu::chosen, this, [this](PopupChoice choice) {
        if (m_host.trigger)
            choice.modifiers = m_host.trigger->state().heldFlags;
        if (m_host.onChosen)
            m_host.onChosen(choice);
    });
}

PopupOutcome PopupController::buildMenu()
{
    // The previous menu is dropped first, so a request that ends without a popup leaves nothing
    // stale to show.
    m_menu.clear();
    const FrontAppState front = m_host.frontApp ? m_host.frontApp() : FrontAppState();
    const std::uint64_t switches = m_host.settings ? m_host.settings->settings : 0;

    PopupRequest request;
    // Without a trigger the action is 0, which assemblePopup answers with Nothing after resetting
    // the context.
    request.action = m_host.trigger ? m_host.trigger->state().popupAction : 0;
    request.frontBundleId = front.frontBundleId;
    request.frontName = front.frontName;
    request.frontAppPath = front.frontAppPath;
    request.ownBundleId = m_host.ownBundleId;
    // With no check given the data folder counts as present.
    request.dataFolderExists = !m_host.dataFolderExists || m_host.dataFolderExists();
    if (m_host.editorBundleId)
        request.editorBundleId = m_host.editorBundleId();
    request.loadMenuFile = [this](const QString &name) -> std::optional<Record> {
        return m_host.store ? m_host.store->loadMenuFile(name) : std::nullopt;
    };
    request.readPasteboardText = m_host.readPasteboardText;
    request.readPasteboardContents = m_host.readPasteboardContents;
    request.env.disable = m_host.settings ? m_host.settings->disable : QStringList();
    request.env.switches = switches;
    request.env.runTitleScript = m_host.runTitleScript;
    // Title scripts are deferred whenever a non-blocking starter exists; runTitleScript still goes
    // to the menu as runDeferredTitle.
    request.env.titlesLater = bool(m_host.startTitleScript);
    const QFontInfo font(menuFont());
    request.env.systemFontSize = font.pixelSize();
    request.env.labelFontSize = font.pixelSize();

    PopupBuildResult result = vorozo::assemblePopup(request, m_context);
    if (result.activateAppFirst && m_host.activateApp)
        m_host.activateApp();
    // The trigger forgets its right-pressed entry only when the context was really reset.
    if (result.contextReset && m_host.trigger)
        m_host.trigger->forgetRightPressedEntry();

    switch (result.outcome) {
    case PopupOutcome::Nothing:
        break;
    case PopupOutcome::MissingDataFolder:
        if (m_host.onAlertMissingDataFolder)
            m_host.onAlertMissingDataFolder(result.alertMessage, result.alertInformative);
        break;
    case PopupOutcome::Editor:
        if (m_host.onEditorAction)
            m_host.onEditorAction(result.editor);
        break;
    case PopupOutcome::Popup: {
        PopupMenuOptions options = defaultPopupMenuOptions(switches);
        TriggerDetector *trigger = m_host.trigger;
        // The trigger pointer is captured by value; PopupHost requires it to outlive the
        // controller.
        options.onRightPress = [trigger](qint64 tag) {
            if (trigger)
                trigger->rightPressedOn(tag);
        };
        options.onHeaderDoubleClick = m_host.onHeaderDoubleClick;
        // The popup's editing keys change the menu files through the store.
        PopupEditHost editHost;
        editHost.store = m_host.store;
        editHost.clipboard = m_host.readPasteboardContents;
        // Reads the context when an edit happens, so it sees the files of the latest request
        // rather than a copy taken now.
        editHost.loadedMenuFiles = [this] { return m_context.loadedMenuFiles; };
        editHost.beep = m_host.beep;
        editHost.env = request.env;
        // One edit object is shared by both callbacks and lives as long as the options keep them.
        auto edits = std::make_shared<PopupMenuEdits>(std::move(editHost));
        options.onAddAfter = [edits](qint64 tag, bool separator) { return edits->addAfter(tag, separator); };
        options.onRemove = [edits](qint64 tag) { return edits->remove(tag); };
        options.runDeferredTitle = m_host.runTitleScript;
        if (m_host.startTitleScript)
            options.titles = std::make_shared<TitleWork>(m_host.startTitleScript, QThread::idealThreadCount());
        m_menu.setEntries(result.menu, options);
        break;
    }
    }
    return result.outcome;
}

namespace {

constexpr std::size_t kWarmUpEntries = 40;

// Measures the titles of the entries a popup of this level makes at once,
// and of their submenus, as making them would.
void measureTitles(const PopupLevel &level, const PopupMenuOptions &options)
{
    // Only the entries a popup makes at once are followed into their submenus, so the unseen rest
    // of a large level and its children are skipped.
    const std::size_t made = entriesMadeAtFirst(level, options);
    for (std::size_t i = 0; i < made; ++i)
        measureTitles(level[i].children, options);
}

}  // namespace

void PopupController::warmUp()
{
    // No warm-up without a store or while a popup is on screen.
    if (!m_host.store || (m_host.trigger && m_host.trigger->state().popupShowing))
        return;
    const std::optional<Record> common = m_host.store->loadMenuFile(kCommonName);
    if (!common)
        return;
    const std::uint64_t switches = m_host.settings ? m_host.settings->settings : 0;
    // The env has no runner, no starter and no disable list, so no title script runs and the
    // common file is built even if its identifier is disabled.
    PopupBuildEnv env;
    env.switches = switches;
    const QFontInfo font(menuFont());
    env.systemFontSize = font.pixelSize();
    env.labelFontSize = font.pixelSize();
    int depth = 0;
    std::optional<PopupLevel> level = appendMenuFileEntries(*common, std::nullopt, kSourceCommon, &depth, env);
    if (!level)
        return;
    // The titles the first popup shows are measured (the sizes are kept);
    // a menu too large for the screen shows only its first screenfuls, so
    // the rest of a large file is left unmeasured. Only a screenful of
    // entries is made: enough to load the fonts and the menu's style,
    // without the memory of a whole menu of widgets, which the allocator
    // would keep after the menu is gone.
    const PopupMenuOptions options = defaultPopupMenuOptions(switches);
    // Titles are measured before the level is cut to 40 entries, so every entry made at first is
    // covered.
    measureTitles(*level, options);
    if (level->size() > kWarmUpEntries)
        level->resize(kWarmUpEntries);
    // The menu is deleted when this function returns; polishing it and asking its size hint make
    // Qt load the style and fonts and lay it out.
    const std::unique_ptr<QMenu> menu(buildPopupQMenu(*level, options, {}));
    menu->ensurePolished();
    menu->sizeHint();
}

void PopupController::showPopup()
{
    // Every other outcome was already acted on inside buildMenu.
    if (buildMenu() == PopupOutcome::Popup)
        showAtPointer();
}

bool PopupController::showAtPointer()
{
    // Refused without a trigger, since the anchor comes from it, or while a popup is already open.
    if (!m_host.trigger || m_host.trigger->state().popupShowing)
        return false;
    if (m_host.activateApp)
        m_host.activateApp();
    const bool shiftLeft = m_host.settings && m_host.settings->isOn(settingPopupPos);
    TriggerDetector *trigger = m_host.trigger;
    const QPoint anchor(trigger->state().mouseAnchorX, trigger->state().mouseAnchorY);
    return m_menu.showAtPointer(
        anchor, shiftLeft,
        [this, trigger] {
            trigger->popupOpened();
            if (m_host.onWillShow)
                m_host.onWillShow();
        },
        [trigger] { trigger->popupClosed(); });
}

void PopupController::closePopup()
{
    m_menu.closePopup();
}

}  // namespace vorozo
