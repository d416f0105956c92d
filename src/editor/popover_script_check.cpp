/*
 * Takes a check's script and flags from the title or the text, runs it with the clipboard or a
 * sample, and returns the output or the error listing.
 */
#include "editor/popover_script_check.h"

#include "library/record.h"
#include "paste/php_error_listing.h"
#include "paste/script_runner.h"

namespace vorozo {

std::optional<PopoverCheck> popoverCheckScript(PopoverCheckSource source, const QString &title, const QString &data)
{
    PopoverCheck check;
    if (source == PopoverCheckSource::Title) {
        check.script = title;
        check.flags = scriptFlagsOf(title, ScriptRole::Title);
    } else {
        check.script = data;
        check.flags = scriptFlagsOf(data, ScriptRole::Body);
        // Only a text script with the selected-items flag has its placeholder replaced.
        if (check.flags & kFlagSelectedItems)
            check.script.replace(kSelectedItemsPlaceholder, kPopoverCheckSelectedItems);
    }
    if (check.script.isEmpty() || check.flags == 0)
        return std::nullopt;
    return check;
}

QString checkScript(ScriptRunner &runner, const QString &script, qint64 flags, const std::optional<QString> &clipboard,
                    const std::optional<QString> &selection)
{
    // A script that does not print has nothing to show, so nothing runs.
    if (!(flags & kFlagPrints))
        return {};
    Record record;
    record.set(kKeyType, int(kTypeScript));
    record.set(kKeyFlag, flags);
    if (flags & kFlagTitleScript) {
        record.set(kKeyTitle, script);
    } else if (flags & kFlagBodyScript) {
        record.set(kKeyTitle, QString());
        record.set(kKeyData, script);
    }
    const QString sample = clipboard && !clipboard->isEmpty() ? *clipboard : kPopoverCheckSample;
    const QString output = runner.runPhpScript(record, selection, sample, false);
    // An empty listing means no line was named, so the raw output is shown.
    const QString listing = phpErrorLineNumber(output, script);
    return listing.isEmpty() ? output : listing;
}

}  // namespace vorozo
