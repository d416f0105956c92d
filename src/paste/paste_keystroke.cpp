/*
 * Decides which keystroke pastes into a given application and turns it into the injector's key
 * codes. pasteKeystrokeFor tries the user's rules first, then a built-in table built once on first
 * use, then the desktop entry's TerminalEmulator category. A rule matches when its name equals,
 * ignoring case, the target's application id, WM_CLASS class or WM_CLASS instance.
 * parsePasteKeyRules reads "NAME=KEYSTROKE" texts through parsePasteKeystroke and keeps one error
 * line for each text it drops. pasteChord and copyChord turn the chosen keystroke into flags and a
 * key code.
 */
#include "paste/paste_keystroke.h"

#include "platform/input_event.h"
#include "platform/key_injector.h"

namespace vorozo {

namespace {

// Each program under every name its windows can carry: the desktop entry id
// (Debian's own where it differs), and the WM_CLASS instance or class.
QList<PasteKeyRule> buildKnownRules()
{
    // Each name becomes its own rule with the same keystroke, so every alias of a program is a
    // separate row that can match by itself.
    const auto rows = [](PasteKeystroke keystroke, std::initializer_list<const char *> names) {
        QList<PasteKeyRule> out;
        for (const char *name : names)
            out.append({QString::fromLatin1(name), keystroke});
        return out;
    };
    // Shift+Insert pastes PRIMARY; their Ctrl+Shift+V types ^V or nothing.
    QList<PasteKeyRule> rules = rows(PasteKeystroke::ShiftInsert,
                                     {
                                         "debian-xterm",   // xterm: Debian's entry; WM_CLASS xterm / XTerm
                                         "debian-uxterm",  // uxterm: WM_CLASS uxterm / UXTerm
                                         "xterm",
                                         "uxterm",
                                         "rxvt-unicode",  // urxvt: WM_CLASS urxvt / URxvt
                                         "urxvt",
                                         "urxvtc",
                                         "rxvt",
                                         "st-256color",  // st: WM_CLASS st-256color / st-256color
                                         "st",
                                         "stterm",
                                     });
    // Terminals that paste on Ctrl+Shift+V, for windows known by their
    // class alone (no desktop entry found, so no category to go by).
    rules += rows(PasteKeystroke::CtrlShiftV, {
                                                  "org.gnome.Terminal",  // WM_CLASS gnome-terminal-server
                                                  "gnome-terminal-server",
                                                  "gnome-terminal",
                                                  "org.gnome.Console",  // WM_CLASS kgx
                                                  "kgx",
                                                  "org.gnome.Ptyxis",
                                                  "org.kde.konsole",  // WM_CLASS konsole
                                                  "konsole",
                                                  "org.kde.yakuake",
                                                  "yakuake",
                                                  "xfce4-terminal",  // WM_CLASS xfce4-terminal / Xfce4-terminal
                                                  "org.xfce.terminal",
                                                  "com.gexperts.Tilix",  // WM_CLASS tilix / Tilix
                                                  "tilix",
                                                  "kitty",
                                                  "Alacritty",
                                                  "org.wezfurlong.wezterm",
                                                  "terminator",
                                                  "lxterminal",
                                                  "mate-terminal",
                                                  "qterminal",
                                                  "deepin-terminal",
                                                  "terminology",
                                                  "guake",
                                                  "tilda",
                                                  "sakura",
                                                  "cool-retro-term",
                                              });
    // No name appears in both groups, so the order of the groups never decides a match; only user
    // rules can override a row here.
    return rules;
}

// Only non-empty identities are compared, so a target with no desktop entry is judged by its
// WM_CLASS parts alone. For example, a window whose class is "XTerm" matches the rule "xterm".
bool names(const PasteKeyRule &rule, const PasteTarget &target)
{
    for (const QString *value : {&target.appId, &target.windowClass, &target.windowInstance})
        if (!value->isEmpty() && value->compare(rule.name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Returns the keystroke of the earliest rule in list order that names the target. When two user
// rules name the same application, the one written first wins.
std::optional<PasteKeystroke> firstMatch(const QList<PasteKeyRule> &rules, const PasteTarget &target)
{
    for (const PasteKeyRule &rule : rules)
        if (names(rule, target))
            return rule.keystroke;
    return std::nullopt;
}

}  // namespace

// The text is lower-cased and stripped of spaces before it is split on '+'. "Shift + Ctrl + V"
// becomes ["shift", "ctrl", "v"]; the last part is the key and the others are modifiers.
std::optional<PasteKeystroke> parsePasteKeystroke(const QString &text)
{
    QStringList parts = text.toLower().remove(QLatin1Char(' ')).split(QLatin1Char('+'));
    // A bare key such as "v" has no modifier and is refused. An empty text splits into a single
    // empty part and is refused as well.
    if (parts.size() < 2)
        return std::nullopt;
    const QString key = parts.takeLast();
    bool ctrl = false, shift = false;
    for (const QString &part : parts) {
        bool *held = nullptr;
        if (part == QLatin1String("ctrl") || part == QLatin1String("control"))
            held = &ctrl;
        else if (part == QLatin1String("shift"))
            held = &shift;
        if (!held || *held)
            return std::nullopt;  // an unknown modifier, or one named twice
        *held = true;
    }
    // For example, "ctrl+shift+v" sets both modifiers with key "v" and gives CtrlShiftV. "shift+v"
    // has no Ctrl and falls through to none.
    if (key == QLatin1String("v") && ctrl)
        return shift ? PasteKeystroke::CtrlShiftV : PasteKeystroke::CtrlV;
    // Ctrl must be absent here, so "ctrl+shift+insert" is refused.
    if (key == QLatin1String("insert") && shift && !ctrl)
        return PasteKeystroke::ShiftInsert;
    return std::nullopt;
}

// Each name is a lower-case form that parsePasteKeystroke accepts, so parsing a name gives back
// the keystroke it came from. CtrlV leaves the switch, and its name is given after it.
QString pasteKeystrokeName(PasteKeystroke keystroke)
{
    switch (keystroke) {
    case PasteKeystroke::CtrlShiftV:
        return QStringLiteral("ctrl+shift+v");
    case PasteKeystroke::ShiftInsert:
        return QStringLiteral("shift+insert");
    case PasteKeystroke::CtrlV:
        break;
    }
    return QStringLiteral("ctrl+v");
}

ParsedPasteKeyRules parsePasteKeyRules(const QStringList &texts)
{
    ParsedPasteKeyRules parsed;
    for (const QString &text : texts) {
        if (text.trimmed().isEmpty())
            continue;
        // The text is split at its last '=', so a name may contain '=' but a keystroke cannot. For
        // example, "a=b=ctrl+v" gives the name "a=b". A text with no '=' gets an empty name and is
        // reported.
        const qsizetype eq = text.lastIndexOf(QLatin1Char('='));
        const QString name = eq < 0 ? QString() : text.left(eq).trimmed();
        if (name.isEmpty()) {
            parsed.errors << QStringLiteral("paste key rule \"%1\" is not NAME=KEYSTROKE; it is ignored").arg(text);
            continue;
        }
        const std::optional<PasteKeystroke> keystroke = parsePasteKeystroke(text.mid(eq + 1));
        if (!keystroke) {
            parsed.errors << QStringLiteral("paste key rule \"%1\" names no known keystroke (ctrl+v, ctrl+shift+v, "
                                            "shift+insert); it is ignored")
                                 .arg(text);
            continue;
        }
        // The name keeps its case, since matching ignores case anyway. Rules stay in input order,
        // which is the order firstMatch tries them in.
        parsed.rules.append({name, *keystroke});
    }
    return parsed;
}

const QList<PasteKeyRule> &knownPasteKeyRules()
{
    // This function-local static is built on the first call; every later call returns the same
    // list.
    static const QList<PasteKeyRule> rules = buildKnownRules();
    return rules;
}

// Because user rules come first, a user rule "xterm=ctrl+shift+v" beats the table's Shift+Insert.
// The category test runs only when no rule names the target, and it compares "TerminalEmulator"
// with exact case.
PasteKeystroke pasteKeystrokeFor(const PasteTarget &target, const QList<PasteKeyRule> &userRules)
{
    if (const auto chosen = firstMatch(userRules, target))
        return *chosen;
    if (const auto known = firstMatch(knownPasteKeyRules(), target))
        return *known;
    if (target.categories.contains(QLatin1String("TerminalEmulator")))
        return PasteKeystroke::CtrlShiftV;
    return PasteKeystroke::CtrlV;
}

KeyChord pasteChord(PasteKeystroke keystroke)
{
    switch (keystroke) {
    case PasteKeystroke::CtrlShiftV:
        // Ctrl+Shift+V is the same flag as plain Ctrl+V with the left-Shift flag added.
        return {kShortcutFlag | kModShiftL, kKeyV};
    case PasteKeystroke::ShiftInsert:
        // Shift+Insert carries the Shift flag alone; the shortcut flag is not set.
        return {kModShiftL, kKeyInsert};
    case PasteKeystroke::CtrlV:
        break;
    }
    return {kShortcutFlag, kKeyV};
}

// Mirrors pasteChord, with C in place of V for the two Ctrl keystrokes.
std::optional<KeyChord> copyChord(PasteKeystroke keystroke)
{
    switch (keystroke) {
    case PasteKeystroke::CtrlShiftV:
        return KeyChord{kShortcutFlag | kModShiftL, kKeyC};
    case PasteKeystroke::ShiftInsert:
        return std::nullopt;
    case PasteKeystroke::CtrlV:
        break;
    }
    return KeyChord{kShortcutFlag, kKeyC};
}

}  // namespace vorozo
