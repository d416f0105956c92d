#pragma once
// Which keystroke pastes in the application in front. Most applications
// paste on Ctrl+V; terminals, where Ctrl+V types a literal ^V, take
// Ctrl+Shift+V, and xterm and its kin Shift+Insert, which pastes the
// PRIMARY selection rather than the clipboard. The user's own rules come
// first, then a table of known terminals, then the desktop entry's
// TerminalEmulator category.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vorozo {

enum class PasteKeystroke { CtrlV, CtrlShiftV, ShiftInsert };

// What is known of the application that receives the paste.
struct PasteTarget {
    QString appId;           // its desktop entry id (or GTK application id)
    QString windowClass;     // WM_CLASS class
    QString windowInstance;  // WM_CLASS instance
    QStringList categories;  // the desktop entry's Categories
};

// One rule: an application id or window class (either part of WM_CLASS),
// compared without regard to case, and its keystroke.
struct PasteKeyRule {
    QString name;
    PasteKeystroke keystroke = PasteKeystroke::CtrlV;
    bool operator==(const PasteKeyRule &) const = default;
};

struct ParsedPasteKeyRules {
    QList<PasteKeyRule> rules;
    QStringList errors;  // one line per rule that was left out, saying why
};

// "ctrl+v", "ctrl+shift+v" or "shift+insert"; case, spaces and the order of
// the modifiers do not matter ("Shift + Ctrl + V").
std::optional<PasteKeystroke> parsePasteKeystroke(const QString &text);
QString pasteKeystrokeName(PasteKeystroke keystroke);

// Rules written as "NAME=KEYSTROKE", one per text. Empty texts are skipped;
// a rule without a name or with an unknown keystroke is left out and named
// in errors.
ParsedPasteKeyRules parsePasteKeyRules(const QStringList &texts);

// The built-in table of applications whose paste is not Ctrl+V.
const QList<PasteKeyRule> &knownPasteKeyRules();

// The keystroke that pastes in target: the first user rule that names it,
// else the first row of the table that does, else Ctrl+Shift+V for any
// terminal emulator, else Ctrl+V.
PasteKeystroke pasteKeystrokeFor(const PasteTarget &target, const QList<PasteKeyRule> &userRules);

// The keys of a keystroke, as the key injector takes them.
struct KeyChord {
    std::uint64_t flags = 0;
    std::uint16_t keyCode = 0;
    bool operator==(const KeyChord &) const = default;
};
KeyChord pasteChord(PasteKeystroke keystroke);
// The copy that goes with a paste keystroke: Ctrl+C, or Ctrl+Shift+C where
// Ctrl+Shift+V pastes (Ctrl+C would interrupt the terminal's program);
// none where Shift+Insert pastes, since there the selected text is the
// PRIMARY selection already.
std::optional<KeyChord> copyChord(PasteKeystroke keystroke);

}  // namespace vorozo
