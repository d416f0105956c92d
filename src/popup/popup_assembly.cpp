/*
 * Turns menu-file records into popup levels and decides which menu files a popup request shows.
 * assemblePopup resets the context, settles the early outcomes, then adds blocks in a fixed order
 * (recently, history, application, common), threading one optional level through
 * appendMenuFileEntries, which adds a header, one entry per record and a footer. makePopupEntry
 * builds each entry and recurses into appendMenuFileEntries for records with items; one shared
 * depth counter stops nesting at kMaxSubmenuDepth. Entry numbers start at levelBase of the block's
 * code and rise by one per entry made.
 */
#include "popup/popup_assembly.h"

#include "core/setting_tables.h"
#include "library/menu_file_store.h"
#include "popup/popup_tags.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace vorozo {

Q_LOGGING_CATEGORY(lcPopup, "vorozo.popup")

namespace {

// An empty path counts as missing without any check; the env's check, when set, replaces the disk
// lookup by QFileInfo.
bool fileExistsAt(const PopupBuildEnv &env, const QString &path)
{
    if (path.isEmpty())
        return false;
    return env.fileExists ? env.fileExists(path) : QFileInfo::exists(path);
}

PopupEntry placeholderEntry(qint64 tag)
{
    PopupEntry e;
    e.kind = PopupEntryKind::Placeholder;
    e.title = kPlaceholderTitle;
    e.tag = tag;
    e.enabled = false;
    return e;
}

// An empty record gives type code 0; the separators placed between recently items are of this
// kind, with tag 0.
PopupEntry separatorEntry(const Record &record, qint64 tag)
{
    PopupEntry e;
    e.kind = PopupEntryKind::Separator;
    e.record = record;
    e.tag = tag;
    e.typeCode = record.isEmpty() ? 0 : kTypeSeparator;
    return e;
}

// Files and roots are not listed here because recordEntry lets them through itself, giving them
// their path as title when missing.
bool takesEntry(int type)
{
    switch (type) {
    case kTypeText:
    case kTypeFolder:
    case kTypeUrl:
    case kTypeScript:
    case kTypeShell:
    case kTypeMultipleDocuments:
    case kTypeFileIcon:
    case kTypeOpaque:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool isDisabledBundle(const QString &bundleId, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        if (!prefix.isEmpty() && bundleId.startsWith(prefix))
            return true;
    }
    return false;
}

// A separator keeps the number it is given, so it uses up a number like any entry; unlisted types
// give none and the caller's count stays put.
std::optional<PopupEntry> recordEntry(const Record &record, qint64 number, int *nest, const PopupBuildEnv &env)
{
    const int type = getDicType(record);
    if (type == kTypeSeparator)
        return separatorEntry(record, number);
    if (!takesEntry(type) && type != kTypeFile && type != kTypeRoot)
        return std::nullopt;
    // A file that is gone shows its path.
    const bool isFile = type == kTypeFile || type == kTypeRoot;
    // Example: a file record whose Data path no longer exists is titled with that path instead of
    // its own title.
    const QString title = isFile && !fileExistsAt(env, record.data()) ? record.data() : record.title();
    PopupEntry e = makePopupEntry(title, EntryIcon::Record, record, 0, number, nest, env);
    e.tag = number;
    return e;
}

PopupEntry makePopupEntry(const QString &title, EntryIcon icon, const Record &record, double height, qint64 flag,
                          int *nest, const PopupBuildEnv &env)
{
    // The script flag is stored on a copy, leaving the caller's record untouched; that copy is
    // also what a title script receives.
    Record copy = record;
    const int type = getDicType(record);
    const std::optional<qint64> flags = recordScriptFlag(record);
    if (flags)
        copy.set(kKeyFlag, qlonglong(*flags));

    PopupEntry entry;
    entry.title = title;
    // Only a printing title script on a titled script record is special: the PHP-exec switch shows
    // a fixed pending title, titlesLater leaves the title empty for the menu, otherwise the script
    // runs now; with no runner the given title stays.
    if (type == kTypeScript && record.has(kKeyTitle) && flags && (*flags & kFlagPrints)
        && (*flags & kFlagTitleScript)) {
        if (env.switches & settingPopPopstPHPExec) {
            entry.title = kPendingTitleScript;
        } else if (env.titlesLater) {
            entry.title.clear();
            entry.titleLater = true;
        } else if (env.runTitleScript)
            entry.title = env.runTitleScript(copy);
    }
    entry.record = copy;
    entry.tag = flag;
    entry.typeCode = type & 0xFF;
    entry.orderHeight = height;
    // Number 0 means choosing the entry does nothing; headers and footers pass 0 and are enabled
    // by their builders afterwards.
    entry.hasAction = flag != 0;
    entry.icon = icon;

    if (record.itemCount() > 0) {
        // A folder with items only opens its submenu, so beyond the depth limit it has neither
        // action nor submenu and ends up disabled.
        if (type == kTypeFolder)
            entry.hasAction = false;
        // Without a depth counter (header, footer) no submenu is built; the counter is raised
        // around the recursion and lowered after it, so siblings see the same depth.
        if (nest && *nest < kMaxSubmenuDepth) {
            ++*nest;
            std::optional<PopupLevel> child = appendMenuFileEntries(record, std::nullopt, flag, nest, env);
            --*nest;
            if (child) {
                entry.children = std::move(*child);
                entry.hasSubmenu = true;
            }
            // The arrow mark is set whenever a submenu was tried, even when a disabled root
            // brought back no children.
            entry.typeCode |= kSubmenuMark;
        }
    }
    entry.enabled = entry.hasAction || entry.hasSubmenu;
    return entry;
}

std::optional<PopupLevel> appendMenuFileEntries(const Record &root, std::optional<PopupLevel> menu, qint64 flag,
                                                int *nest, const PopupBuildEnv &env)
{
    // A disabled root adds nothing and hands back the menu it was given, which is none when no
    // earlier block existed; the next block then counts as first.
    if (isDisabledBundle(root.bundleId(), env.disable))
        return menu;
    const bool recently = root.bundleId() == kRecentlyName;
    const qint64 base = levelBase(flag);
    qint64 number = base;
    const bool firstBlock = !menu.has_value();
    PopupLevel level = menu ? std::move(*menu) : PopupLevel();

    const bool isRoot = root.type() == kTypeRoot;
    if (isRoot)
        level.push_back(buildMenuItemRootHeader(root, env));

    const QVariantList items = root.value(kKeyMenuItems).toList();
    // An empty list shows one placeholder numbered base + 1; number follows it so the footer
    // shares that number.
    if (items.isEmpty()) {
        number = base + 1;
        level.push_back(placeholderEntry(number));
    }
    if (items.size() == 1 && items.front().typeId() != QMetaType::QVariantMap) {
        // A lone element that is not a record: the level shows as empty.
        qCWarning(lcPopup).noquote()
            << QStringLiteral("%1 Ignore <dict/> probrem").arg(QString::fromLatin1(items.front().typeName()));
        level.push_back(placeholderEntry(base + 1));
        return level;
    }

    // Each entry made takes the next number: from base 10, three records give 11, 12 and 13;
    // records that make no entry use no number.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qsizetype p = i + 1;
        if (const std::optional<Record> record = Record::fromVariant(items[i])) {
            if (std::optional<PopupEntry> e = recordEntry(*record, number + 1, nest, env)) {
                ++number;
                level.push_back(std::move(*e));
            }
        }
        // The recently list shows at most its first two items with an unnumbered separator between
        // them: five items give item, separator, item.
        if (recently) {
            if (p >= 2)
                break;
            if (p < items.size())
                level.push_back(separatorEntry(Record(), 0));
        }
    }

    // Only the block that opened the menu gets a footer unless the footer switch is on; it carries
    // the last entry's number (base when none was made) and an empty text, so its height is 1.
    if (isRoot && (firstBlock || (env.switches & settingShowMenuFooter))) {
        PopupEntry footer = buildMenuItemRootFooter(QString(QLatin1String("")), env);
        footer.tag = number;
        level.push_back(std::move(footer));
    }
    return level;
}

PopupEntry buildMenuItemRootHeader(const Record &root, const PopupBuildEnv &env)
{
    Record header;
    header.set(kKeyTitle, root.title());
    header.set(kKeyData, root.data());
    header.set(kKeyType, qlonglong(kTypeHeaderRow));
    header.set(kKeyBundleId, root.bundleId());
    // With a 13-pixel system font the header is 13 × 1.618 + 2 ≈ 23.03 high.
    const double height = env.systemFontSize * kHeaderHeightFactor + 2.0;
    const EntryIcon icon = root.data() == QLatin1String("/") ? EntryIcon::None : EntryIcon::AppFile;
    PopupEntry e = makePopupEntry(root.title(), icon, header, height, 0, nullptr, env);
    e.kind = PopupEntryKind::Header;
    e.enabled = true;
    return e;
}

PopupEntry buildMenuItemRootFooter(const std::optional<QString> &text, const PopupBuildEnv &env)
{
    Record footer;
    footer.set(kKeyType, qlonglong(kTypeFooterRow));
    // Example: with a 13-pixel label font a footer with text is 19 high.
    const double height = !text ? 0.0 : text->isEmpty() ? 1.0 : env.labelFontSize + 6.0;
    PopupEntry e = makePopupEntry(text.value_or(QString()), EntryIcon::None, footer, height, 0, nullptr, env);
    e.kind = PopupEntryKind::Footer;
    e.enabled = true;
    return e;
}

PopupBuildResult assemblePopup(const PopupRequest &request, PopupContext &context)
{
    PopupBuildResult result;
    // Cleared before any early return, so the list belongs to this request even when nothing is
    // shown.
    context.loadedMenuFiles.clear();

    const bool selfInFront = request.frontBundleId == request.ownBundleId;
    result.activateAppFirst = selfInFront;
    // A disabled front application ends the request before the reset, so the previous capture
    // stays and contextReset stays false.
    if (isDisabledBundle(request.frontBundleId, request.env.disable))
        return result;
    if (!request.dataFolderExists) {
        result.outcome = PopupOutcome::MissingDataFolder;
        result.alertMessage = kMissingDataMessage;
        result.alertInformative = kMissingDataInformative;
        return result;
    }

    context.reset();
    result.contextReset = true;
    if (request.readPasteboardText) {
        if (std::optional<QString> text = request.readPasteboardText())
            context.popupClipboardText = *text;
    }
    if (request.readPasteboardContents)
        context.popupClipboardContents = request.readPasteboardContents();

    // The clipboard was already captured above, so an editor request also records it.
    if (request.action & kActionEditor) {
        result.outcome = PopupOutcome::Editor;
        result.editor.close = selfInFront;
        if (!selfInFront)
            result.editor.bundleId = request.frontBundleId;
        return result;
    }
    if ((request.action & (kActionCommon | kActionApp | kActionRecently | kActionHistory)) == 0)
        return result;

    // While Vorozo is in front, the menu file its editor shows stands in for
    // the application's.
    const std::optional<QString> editorChoice = selfInFront ? request.editorBundleId : std::nullopt;
    // Each name is recorded before loading, so menu files that don't exist, or an unset loader,
    // still appear in loadedMenuFiles.
    const auto load = [&](const QString &name) -> std::optional<Record> {
        context.loadedMenuFiles.append(name);
        return request.loadMenuFile ? request.loadMenuFile(name) : std::nullopt;
    };

    std::optional<PopupLevel> menu;
    int depth = 0;
    const auto addBlock = [&](const Record &root, qint64 code) {
        menu = appendMenuFileEntries(root, std::move(menu), code, &depth, request.env);
    };

    // An editor choice of recently or common adds that block once, even without its action bit.
    if ((request.action & kActionRecently) || editorChoice == kRecentlyName)
        addBlock(load(kRecentlyName).value_or(*defaultListRoot(kRecentlyName)), kSourceRecently);
    if (request.action & kActionHistory)
        addBlock(load(kHistoryName).value_or(*defaultListRoot(kHistoryName)), kSourceHistory);
    if (request.action & kActionApp) {
        if (editorChoice) {
            // Recently and common chosen in the editor are shown by their own blocks, so the
            // application block adds nothing for them.
            if (*editorChoice != kRecentlyName && *editorChoice != kCommonName)
                addBlock(load(*editorChoice).value_or(Record()), kSourceApp);
        } else {
            const std::optional<Record> root = load(request.frontBundleId);
            // A front application with no menu file still gets a root made from its name, path and
            // identifier.
            addBlock(root.value_or(makeAppRootRecord(request.frontName, request.frontAppPath, request.frontBundleId)),
                     kSourceApp);
        }
    }
    if ((request.action & kActionCommon) || editorChoice == kCommonName)
        addBlock(load(kCommonName).value_or(Record()), kSourceCommon);

    // A menu that stayed none (every root disabled) or empty leaves the outcome Nothing.
    if (menu && !menu->empty()) {
        result.outcome = PopupOutcome::Popup;
        result.menu = std::move(*menu);
    }
    return result;
}

}  // namespace vorozo
