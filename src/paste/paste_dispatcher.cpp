#include "paste/paste_dispatcher.h"

#include "core/settings.h"
#include "library/menu_file_store.h"
#include "paste/paste_sender.h"
#include "paste/script_runner.h"
#include "paste/selection_fetch.h"
#include "popup/popup_context.h"
#include "popup/popup_tags.h"
#include "trigger/trigger_detector.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace vorozo {

namespace {
const QString kSelectedItemsMarker = QStringLiteral("${TITLE_SEL_ITEMS}");

QString trimmedEnds(const QString &text)
{
    return text.trimmed();
}
} // namespace

void PasteDispatcher::maPaste(QAction *entry)
{
    const qint64 tag = entry ? entry->property("tag").toLongLong() : 0;
    if (tag == 0) {
        if (m_host.activateApp)
            m_host.activateApp();
        return;
    }
    pasteBusy = true;
    const bool popoverEditing = m_host.popoverIsEditing && m_host.popoverIsEditing();
    if (maPasteAllDidCallCount != 0)
        return;
    maPasteAllDidCallCount = 1;

    // A modifier held while choosing opens the editor at the entry instead.
    if (m_host.settings->isOn(settingModClickEdit) && m_host.trigger->heldFlags != 0 && !popoverEditing) {
        openEditorAtTag(tag, true);
        pasteBusy = false;
        return;
    }

    const Record record(entry->data().toMap());
    const int type = record.type();
    m_host.store->addToListFile(kRecentlyName, record);
    const qint64 flag = record.flag();

    if (type == kTypeFile || type == kTypeRoot || type == kTypeUrl) {
        if (!record.data().isEmpty() && m_host.openUrl)
            m_host.openUrl(record.data());
        pasteBusy = false;
        return;
    }
    if (m_host.activateApp)
        m_host.activateApp();

    if (m_host.settings->isOn(settingMultiplePaste) && !(flag & kFlagBodyScript)) {
        const QMenu *menu = qobject_cast<QMenu *>(entry->parent());
        while (menu && qobject_cast<QMenu *>(menu->parent()))
            menu = qobject_cast<QMenu *>(menu->parent());
        const QString joined = joinMarkedTexts(menu, m_host.settings->isOn(settingTextAutoCR));
        if (!joined.isEmpty()) {
            pasteText(joined);
            return;
        }
    }
    paste(record, flag, type);
}

void PasteDispatcher::paste(const Record &record, qint64 flag, int type)
{
    switch (type) {
    case kTypeText: {
        QString data = record.data();
        if (flag & kFlagSelectedItems)
            data.replace(kSelectedItemsMarker, record.title());
        pasteText(!data.isEmpty() ? data : record.title());
        return;
    }
    case kTypeFolder:
        pasteText(!record.data().isEmpty() ? record.data() : record.title());
        return;
    case kTypeScript:
    case kTypeShell:
        // Shell script entries run like script entries whose text is shell:
        // the runner picks /bin/sh by the entry's flags.
        if (flag & kFlagBodyArg1) {
            Record copy = record;
            copy.set(kKeyPBCount, -1);
            SelectionFetch *fetch = m_host.selectionFetch;
            QTimer::singleShot(kSelectionFetchDelayMs, [fetch, copy] { fetch->fetchSelectionAndRun(copy); });
        } else {
            m_host.scripts->runPhpScript(
                record, m_host.context->popupSelectedText, m_host.context->popupClipboardText, true);
        }
        return;
    default:
        pasteBusy = false;
        return;
    }
}

void PasteDispatcher::pasteText(const QString &text)
{
    if (m_host.activateApp)
        m_host.activateApp();
    const std::optional<QString> restore =
        m_host.settings->isOn(settingBackPasteBoard) ? m_host.context->popupClipboardText : std::nullopt;
    m_host.sender->paste(text, restore);
    pasteBusy = false;
}

QString PasteDispatcher::joinMarkedTexts(const QMenu *menu, bool autoLineBreak)
{
    QString text;
    if (!menu)
        return text;
    int count = 0;
    for (const QAction *action : menu->actions()) {
        if (action->menu()) {
            text += joinMarkedTexts(action->menu(), autoLineBreak);
            continue;
        }
        const QString item = action->data().toMap().value(kKeyDataMultiSel).toString();
        if (item.isEmpty())
            continue;
        if (count > 0)
            text = trimmedEnds(text) + QStringLiteral("\n\n\n");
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

int PasteDispatcher::resolveTag(qint64 tag, std::vector<int> *positions)
{
    const TagPath path = parseTag(tag);
    positions->clear();
    for (int position : path.positions)
        positions->push_back(position - 1);
    switch (path.source) {
    case kSourceCommon:
        parsedBundleId = kCommonName;
        break;
    case kSourceRecently:
        parsedBundleId = kRecentlyName;
        break;
    case kSourceHistory:
        parsedBundleId = kHistoryName;
        break;
    case kSourceApp: {
        // The application's menu file is the last one loaded that is not reserved.
        QString found;
        for (const QString &name : m_host.context->loadedMenuFiles) {
            if (!isReservedMenuName(name))
                found = name;
        }
        parsedBundleId = found;
        break;
    }
    default:
        break;
    }
    return path.source == 0 ? 0 : int(path.positions.size()) + 1;
}

void PasteDispatcher::openEditorAtTag(qint64 tag, bool orderFront)
{
    if (m_host.activateApp)
        m_host.activateApp();
    if (tag == 0)
        return;
    std::vector<int> positions;
    if (resolveTag(tag, &positions) > 0 && !parsedBundleId.isEmpty() && m_host.showInEditor)
        m_host.showInEditor(parsedBundleId, positions, orderFront);
}

void PasteDispatcher::StartEditor(qint64 rightClickedItemTag)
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
    ++maPasteAllDidCallCount;
}

} // namespace vorozo
