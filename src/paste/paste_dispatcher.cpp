/*
 * Carries out the entry chosen in a popup: file, root and address entries are opened, text and
 * folder entries are pasted, script entries are run, and a modifier-click opens the editor at the
 * entry instead. pasteChoice accepts one choice per popup through m_choicesThisPopup and adds it
 * to the recent list, and paste then picks the action by type. m_busy stays set from the start of
 * a paste until pasteText, a refused script or an unpasteable type clears it.
 */
#include "paste/paste_dispatcher.h"

#include "core/settings.h"
#include "library/menu_file_store.h"
#include "paste/entry_opener.h"
#include "paste/paste_sender.h"
#include "paste/script_runner.h"
#include "paste/selection_fetch.h"
#include "popup/popup_context.h"
#include "popup/popup_tags.h"

#include <QTimer>

namespace vorozo {

void PasteDispatcher::pasteChoice(const PopupChoice &choice)
{
    // Tag 0 only brings the application forward; it neither counts as a choice nor pastes.
    if (choice.tag == 0) {
        if (m_host.activateApp)
            m_host.activateApp();
        return;
    }
    // A second choice in the same popup is ignored; openHeaderInEditor also raises this count, so
    // once a header has opened the editor no entry is pasted.
    if (m_choicesThisPopup != 0)
        return;
    m_choicesThisPopup = 1;
    const bool popoverEditing = m_host.popoverIsEditing && m_host.popoverIsEditing();

    // A modifier held while choosing opens the editor at the entry instead.
    if (m_host.settings->isOn(settingModClickEdit) && choice.modifiers != 0 && !popoverEditing) {
        openEditorAtTag(choice.tag, true);
        return;
    }

    const Record &record = choice.record;
    const int type = record.type();
    // The entry goes into the recent list before any action, so files and addresses that fail to
    // open are still recorded.
    m_host.store->addToListFile(kRecentlyName, record);

    if (type == kTypeFile || type == kTypeRoot || type == kTypeUrl) {
        if (record.data().isEmpty())
            return;
        if (const QString problem = openEntryTarget(record.data(), m_host.openUrl); !problem.isEmpty() && m_host.tell)
            m_host.tell(problem);
        return;
    }
    m_busy = true;
    if (m_host.activateApp)
        m_host.activateApp();

    // Marked texts are joined and pasted in place of the entry only when multiple paste is on and
    // the entry's body is not a script.
    if (m_host.settings->isOn(settingMultiplePaste) && !(record.flag() & kFlagBodyScript)
        && !choice.markedTexts.isEmpty()) {
        pasteText(joinMarkedTexts(choice.markedTexts, m_host.settings->isOn(settingTextAutoCR)));
        return;
    }
    paste(choice);
}

void PasteDispatcher::paste(const PopupChoice &choice)
{
    Record record = choice.record;
    // A grid cell's title replaces the entry's title, so the placeholder below takes the cell's
    // title.
    if (choice.cellTitle)
        record.set(kKeyTitle, *choice.cellTitle);
    const qint64 flag = record.flag();
    switch (record.type()) {
    case kTypeText: {
        QString data = record.data();
        if (flag & kFlagSelectedItems)
            data.replace(kSelectedItemsPlaceholder, record.title());
        // An empty Data, after substitution, falls back to the title.
        pasteText(!data.isEmpty() ? data : record.title());
        return;
    }
    case kTypeFolder:
        pasteText(!record.data().isEmpty() ? record.data() : record.title());
        return;
    case kTypeScript:
    case kTypeShell:
        startScript(choice);
        return;
    default:
        m_busy = false;
        return;
    }
}

void PasteDispatcher::startScript(const PopupChoice &choice)
{
    // Shell script entries run like script entries whose text is shell: the
    // runner picks /bin/sh by the entry's flags. A marked script runs its
    // marked text.
    Record script = choice.record;
    if (choice.ownMarkedText)
        script.set(kKeyDataMultiSel, *choice.ownMarkedText);
    // A body that reads argv[1] waits for the selected text: the copy gets PBCount -1 and is
    // handed to the selection fetch after kSelectionFetchDelayMs, with m_busy left set.
    if (script.flag() & kFlagBodyArg1) {
        script.set(kKeyPBCount, -1);
        SelectionFetch *fetch = m_host.selectionFetch;
        QTimer::singleShot(kSelectionFetchDelayMs, [fetch, script] { fetch->fetchSelectionAndRun(script); });
        return;
    }
    // A refusal comes back at once; a started run ends in pasteText or scriptFailed.
    const QString refused = m_host.scripts->runPhpScript(script, m_host.context->popupSelectedText,
                                                         m_host.context->popupClipboardText, true);
    // A non-empty result means the run was refused, so nothing else will end the paste and busy is
    // cleared here.
    if (!refused.isEmpty())
        m_busy = false;
}

void PasteDispatcher::pasteText(const QString &text)
{
    if (m_host.activateApp)
        m_host.activateApp();
    m_host.sender->paste(text, m_host.settings->isOn(settingBackPasteBoard) ? contentsToRestore() : nullptr);
    m_busy = false;
}

std::shared_ptr<const QMimeData> PasteDispatcher::contentsToRestore() const
{
    const PopupContext &context = *m_host.context;
    // Everything the clipboard held, its marks included; an empty clipboard
    // stays as the paste leaves it.
    if (context.popupClipboardContents)
        return context.popupClipboardContents->formats().isEmpty() ? nullptr : context.popupClipboardContents;
    // Not read in time for the popup: its text, as far as it is known.
    if (!context.popupClipboardText)
        return nullptr;
    // When only the clipboard text was captured, a new text-only MIME object carries that text
    // back.
    auto text = std::make_shared<QMimeData>();
    text->setText(*context.popupClipboardText);
    return text;
}

QString PasteDispatcher::joinMarkedTexts(const QStringList &texts, bool autoLineBreak)
{
    QString text;
    int count = 0;
    for (const QString &item : texts) {
        if (item.isEmpty())
            continue;
        // With autoLineBreak, ["a。", "b\nc"] gives "a。\n" after the first item; trimming plus
        // three newlines then gives "a。\n\n\nb\nc\n", the final LF added because the multi-line
        // item lacks one.
        if (count > 0)
            text = text.trimmed() + QStringLiteral("\n\n\n");
        text += item;
        if (!item.contains(QLatin1Char('\n'))) {
            if (autoLineBreak && item.endsWith(QStringLiteral("。")))
                text += QLatin1Char('\n');
        } else if (!item.endsWith(QLatin1Char('\n'))) {
            text += QLatin1Char('\n');
        }
        ++count;
    }
    return text;
}

std::optional<TagTarget> PasteDispatcher::resolveTag(qint64 tag) const
{
    return vorozo::resolveTag(tag, m_host.context->loadedMenuFiles);
}

void PasteDispatcher::openEditorAtTag(qint64 tag, bool orderFront)
{
    if (m_host.activateApp)
        m_host.activateApp();
    // A tag that resolves to no loaded menu file still activates the application but shows nothing
    // in the editor.
    if (const std::optional<TagTarget> target = PasteDispatcher::resolveTag(tag); target && m_host.showInEditor)
        m_host.showInEditor(target->menuFile, target->positions, orderFront);
}

void PasteDispatcher::openEditorFromPopup(qint64 rightClickedItemTag)
{
    if (m_host.cancelPopup)
        m_host.cancelPopup();
    openEditorAtTag(rightClickedItemTag, true);
}

void PasteDispatcher::openHeaderInEditor(const Record &header)
{
    if (m_host.activateApp)
        m_host.activateApp();
    if (m_host.showInEditor)
        m_host.showInEditor(header.bundleId(), {}, true);
    ++m_choicesThisPopup;
}

}  // namespace vorozo
