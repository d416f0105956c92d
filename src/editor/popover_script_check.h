#pragma once
// The popover's script check: runs the title or the text as PHP on sample
// input, at once, and gives the text to show: the output, or the error
// listing when the interpreter names a line.
#include <QString>

#include <optional>

namespace vorozo {

class ScriptRunner;

// The clipboard stand-in when the clipboard holds no text.
inline const QString kPopoverCheckSample = QStringLiteral("ClipBoard Text Sample");
// What a text's "${TITLE_SEL_ITEMS}" stands for in a check: there is no
// marked popup entry to take titles from.
inline const QString kPopoverCheckSelectedItems = QStringLiteral("SELECTED TITLE REPLACED TEXT");

enum class PopoverCheckSource { Title, Data };

struct PopoverCheck {
    QString script;
    qint64 flags = 0;  // scriptFlagsOf of the script
};

// What a check of the title or of the text runs; none when the text is
// empty or holds no script.
std::optional<PopoverCheck> popoverCheckScript(PopoverCheckSource source, const QString &title, const QString &data);

// Runs a PHP script that prints (flags with 0x10) and waits for it within
// the runner's bound for synchronous runs. The script sees the selection as
// argv[1] and the clipboard text, or the sample when there is none, as
// argv[2]. Anything else runs nothing and gives "".
QString checkScript(ScriptRunner &runner, const QString &script, qint64 flags, const std::optional<QString> &clipboard,
                    const std::optional<QString> &selection);

}  // namespace vorozo
