/*
 * Builds the right-click menu of an editor column as plain data. It returns no entries while the
 * data folder is missing or the popover is shown. When the column cannot take items, it beeps and
 * also returns no entries. Otherwise it lists new-item records, template records loaded from
 * bundled resources, and the duplicate, copy, cut and paste commands. Last comes a "duplicate to
 * file" submenu built from the host's selector entries.
 */
#include "editor/editor_context_menu.h"

#include "editor/editor_clipboard.h"
#include "editor/editor_columns.h"
#include "editor/editor_host.h"
#include "editor/editor_item_commands.h"
#include "library/bundled_resources.h"
#include "library/pasteboard_import.h"

namespace vorozo {

namespace {

// Pairs a menu title with the resource name passed to templateResource. An entry whose resource
// yields no record is left out of the menu.
struct TemplateEntry {
    const char *title;  // UTF-8
    const char *resource;
};
constexpr TemplateEntry kTemplateEntries[] = {
    {"新規PHPひな形 ↔️ 範囲変換", "context-php1"},
    {"新規 PHPひな形 📋 加工", "context-php2"},
    {"新規 PHPひな形 📅 日付時刻", "context-php3"},
    {"新規PHPひな形 ✂️ タブ区切り選択", "context-php4"},
};

// Builds a record that carries only a type and, when title is not null, a title. The default
// QString() is null, so typed(kTypeSeparator) gets no title key at all.
Record typed(int type, const QString &title = QString())
{
    Record r;
    r.set(kKeyType, qlonglong(type));
    if (!title.isNull())
        r.set(kKeyTitle, title);
    return r;
}

// Icon, checked and submenu keep their defaults. Only the duplicate targets fill them in.
EditorMenuEntry entry(const QString &title, const Record &record, bool enabled,
                      const QKeySequence &shortcut = QKeySequence())
{
    EditorMenuEntry e;
    e.title = title;
    e.record = record;
    e.enabled = enabled;
    e.shortcut = shortcut;
    return e;
}

// A separator stays disabled and carries no record, so menuSel has nothing to run for it.
EditorMenuEntry separatorLine()
{
    EditorMenuEntry e;
    e.separator = true;
    return e;
}

// The selector's entries with each menu file turned into a "duplicate
// there" command; the file being edited is left disabled.
QList<EditorMenuEntry> duplicateTargets(const QList<SelectorMenuItem> &selector)
{
    QList<EditorMenuEntry> entries;
    for (const SelectorMenuItem &s : selector) {
        // Selector separators, and entries without a record, both become plain separator lines.
        if (s.separator || s.record.isEmpty()) {
            entries << separatorLine();
            continue;
        }
        EditorMenuEntry e;
        e.title = s.title;
        e.icon = s.icon;
        e.record = s.record;
        // Only root records are retyped. They keep their other keys, so menuSel later reads the
        // target file's bundleId from the same record.
        if (e.record->type() == kTypeRoot)
            e.record->set(kKeyType, qlonglong(kCommandDuplicateToFile));
        e.enabled = !s.checked;
        entries << e;
    }
    return entries;
}

}  // namespace

EditorMenu menuForEvent(EditorColumns &chain, EditorColumn &column, int clickedRow)
{
    EditorMenu menu;
    EditorHost &host = chain.host();
    // No entries at all, so the view has nothing to show.
    if (!host.dataFolderExists() || host.popoverIsShown())
        return menu;
    // With the setting on, a click on an unselected item row selects it first, and reloadColumns
    // lets the columns to the right follow. A click below the rows (-1) finds no object and leaves
    // the selection alone.
    if (chain.isOn(settingSelectItemDefMenu) && column.objectAtIndex(clickedRow)
        && column.selectedRow() != clickedRow) {
        column.selectRow(clickedRow);
        chain.reloadColumns();
    }
    if (!column.isPutOnItemEnable()) {
        host.beep();
        return menu;
    }

    // Duplicate, copy, cut and the target submenu all need a selected item.
    const bool hasSelection = column.objectAtIndex(column.selectedRow()).has_value();
    const std::shared_ptr<const QMimeData> clipboard = chain.clipboard().contents();
    // Paste is enabled only for clipboard contents that pasteItem can import.
    const bool canPaste = clipboard && isContainSupportPBType(*clipboard);

    QList<EditorMenuEntry> &e = menu.entries;
    e << entry(QStringLiteral("新規 📄 テキスト"), typed(kTypeText, QStringLiteral("テキスト")), true,
               QKeySequence(Qt::CTRL | Qt::Key_T));
    e << entry(QStringLiteral("新規 ➖ セパレーター"), typed(kTypeSeparator), true, QKeySequence(Qt::CTRL | Qt::Key_S));
    e << entry(QStringLiteral("新規 📂 フォルダ サブメニュー"), typed(kTypeFolder, QStringLiteral("サブメニュー")), true,
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    e << separatorLine();
    for (const TemplateEntry &t : kTemplateEntries) {
        if (const std::optional<Record> record = templateResource(QString::fromLatin1(t.resource)))
            e << entry(QString::fromUtf8(t.title), *record, true);
    }
    e << separatorLine();
    e << entry(QStringLiteral("複製"), typed(kCommandDuplicate), hasSelection);
    e << entry(QStringLiteral("コピー"), typed(kCommandCopy), hasSelection);
    e << entry(QStringLiteral("カット"), typed(kCommandCut), hasSelection);
    e << entry(QStringLiteral("ペースト"), typed(kCommandPaste), canPaste);
    e << separatorLine();
    // With no selection the submenu stays empty, so the entry is disabled. With a selection it is
    // still disabled when the selector gives no entries.
    EditorMenuEntry targets = entry(QStringLiteral("指定先に複製"), typed(kCommandDuplicateToFile), hasSelection);
    if (hasSelection)
        targets.submenu = duplicateTargets(host.selectorEntries());
    targets.enabled = !targets.submenu.isEmpty();
    e << targets;
    return menu;
}

}  // namespace vorozo
