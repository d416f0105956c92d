// Which keystroke pastes where: user rules, then the table of known
// terminals, then the TerminalEmulator category, then Ctrl+V.
#include "paste/paste_keystroke.h"
#include "platform/input_event.h"
#include "platform/key_injector.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

const QStringList kTerminal = {QStringLiteral("System"), QStringLiteral("TerminalEmulator")};

TEST(PasteKeystroke, ChosenByUserRulesThenTableThenCategory)
{
    using K = PasteKeystroke;
    const QList<PasteKeyRule> userRules = {
        {QStringLiteral("org.example.Retro"), K::ShiftInsert},  // a terminal the table does not know
        {QStringLiteral("urxvt"), K::CtrlShiftV},               // overrides the table's row
        {QStringLiteral("org.example.Editor"), K::CtrlShiftV},  // any application at all
    };
    const struct {
        const char *name;
        PasteTarget target;
        PasteKeystroke expected;
    } cases[] = {
        {"plain application", {"org.gnome.gedit", "Gedit", "gedit", {"Utility", "TextEditor"}}, K::CtrlV},
        {"nothing known", {}, K::CtrlV},
        // The table, by id or by either part of WM_CLASS, whatever the case.
        {"xterm by Debian's entry and class", {"debian-xterm", "XTerm", "xterm", kTerminal}, K::ShiftInsert},
        {"xterm by class alone", {"", "XTerm", "", {}}, K::ShiftInsert},
        {"uxterm", {"debian-uxterm", "UXTerm", "uxterm", kTerminal}, K::ShiftInsert},
        {"st", {"st-256color", "st-256color", "st-256color", {}}, K::ShiftInsert},
        {"GNOME Terminal by class, no entry",
         {"gnome-terminal-server", "Gnome-terminal", "gnome-terminal-server", {}},
         K::CtrlShiftV},
        {"Konsole", {"org.kde.konsole", "konsole", "konsole", kTerminal}, K::CtrlShiftV},
        {"kitty", {"kitty", "kitty", "kitty", {}}, K::CtrlShiftV},
        // The category: any terminal emulator the table does not know.
        {"unknown terminal", {"org.example.NewTerm", "NewTerm", "newterm", kTerminal}, K::CtrlShiftV},
        // User rules, which win over table and category.
        {"user rule for an unknown terminal", {"org.example.Retro", "Retro", "retro", kTerminal}, K::ShiftInsert},
        {"user rule over the table", {"rxvt-unicode", "URxvt", "urxvt", kTerminal}, K::CtrlShiftV},
        {"user rule for a non-terminal", {"org.example.Editor", "Editor", "editor", {}}, K::CtrlShiftV},
        // A name is compared whole, never as a prefix.
        {"no prefix match", {"xterm-like", "XTermLike", "xtermlike", {}}, K::CtrlV},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pasteKeystrokeName(pasteKeystrokeFor(c.target, userRules)), pasteKeystrokeName(c.expected));
    }
    // Without user rules the table decides again.
    EXPECT_EQ(pasteKeystrokeFor({"rxvt-unicode", "URxvt", "urxvt", kTerminal}, {}), K::ShiftInsert);
}

TEST(PasteKeystroke, UserRulesAreReadAndBadOnesReported)
{
    const ParsedPasteKeyRules parsed = parsePasteKeyRules({
        QStringLiteral("URxvt=shift+insert"),
        QStringLiteral(" My Term = Shift + Ctrl + V "),
        QStringLiteral("org.example.Plain=CTRL+v"),
        QStringLiteral(""),  // skipped without a word
        QStringLiteral("no keystroke"),
        QStringLiteral("=ctrl+v"),
        QStringLiteral("org.example.A=ctrl+insert"),
        QStringLiteral("org.example.B=ctrl+ctrl+v"),
        QStringLiteral("org.example.C=alt+v"),
        QStringLiteral("org.example.D=v"),
    });
    EXPECT_EQ(parsed.rules, (QList<PasteKeyRule>{
                                {QStringLiteral("URxvt"), PasteKeystroke::ShiftInsert},
                                {QStringLiteral("My Term"), PasteKeystroke::CtrlShiftV},
                                {QStringLiteral("org.example.Plain"), PasteKeystroke::CtrlV},
                            }));
    ASSERT_EQ(parsed.errors.size(), 6) << parsed.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(parsed.errors[0].contains(QLatin1String("\"no keystroke\"")));
    EXPECT_TRUE(parsed.errors[2].contains(QLatin1String("ctrl+insert")));
}

TEST(PasteKeystroke, KeysOfEachPasteAndItsCopy)
{
    using K = PasteKeystroke;
    EXPECT_EQ(pasteChord(K::CtrlV), (KeyChord{kShortcutFlag, kKeyV}));
    EXPECT_EQ(pasteChord(K::CtrlShiftV), (KeyChord{kShortcutFlag | kModShiftL, kKeyV}));
    EXPECT_EQ(pasteChord(K::ShiftInsert), (KeyChord{kModShiftL, kKeyInsert}));
    EXPECT_EQ(copyChord(K::CtrlV), (KeyChord{kShortcutFlag, kKeyC}));
    EXPECT_EQ(copyChord(K::CtrlShiftV), (KeyChord{kShortcutFlag | kModShiftL, kKeyC}));
    EXPECT_FALSE(copyChord(K::ShiftInsert));  // the selection is PRIMARY already
    // The names read back as the same keystrokes.
    for (K k : {K::CtrlV, K::CtrlShiftV, K::ShiftInsert})
        EXPECT_EQ(parsePasteKeystroke(pasteKeystrokeName(k)), k);
}

}  // namespace
