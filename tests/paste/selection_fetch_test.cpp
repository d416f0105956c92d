#include "paste/selection_fetch.h"
#include "platform/key_injector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace vorozo;

namespace {

using Text = std::optional<QString>;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A clipboard whose change count the synthetic copy moves by `onCopy`.
struct FakeClipboard {
    qint64 count = 40;
    Text text;
    int countReads = 0;
    int copies = 0;
    qint64 onCopy = 0;
    Text textAfterCopy;
    int nothingRun = 0;
    PasteKeystroke paste = PasteKeystroke::CtrlV;  // how the target pastes
    std::vector<KeyChord> copyKeys;
    Text primary;  // the PRIMARY selection's text
    int primaryReads = 0;

    SelectionFetch::Hooks hooks()
    {
        return {
            [this] {
                ++countReads;
                return count;
            },
            [this] { return text; },
            [this](const KeyChord &keys) {
                ++copies;
                copyKeys.push_back(keys);
                count += onCopy;
                if (onCopy > 0)
                    text = textAfterCopy;
            },
            [this] { ++nothingRun; },
            [this] { return paste; },
            [this](std::function<void(std::optional<QString>)> done) {
                ++primaryReads;
                QTimer::singleShot(0, [done = std::move(done), text = primary] { done(text); });
            },
        };
    }
};

// A script entry that reads the selection, before its selection is asked for.
Record selectionScript()
{
    Record r;
    r.set(kKeyType, kTypeScript);
    r.set(kKeyFlag, kFlagPrints | kFlagBodyScript | kFlagBodyArg1 | kFlagBodyArg2);
    r.set(kKeyData, QStringLiteral("echo $argv[1], '|', $argv[2];"));
    r.set(kKeyPBCount, -1);
    return r;
}

TEST(SelectionFetch, OneLookAtTheChangeCount)
{
    const struct {
        const char *name;
        qint64 onCopy;
        Text copied;     // clipboard text after a copy that raised the count
        Text popupText;  // popupClipboardText before the fetch
        Text pasted;     // the script's output, none when nothing runs
        Text popupAfter;
    } cases[] = {
        {"copied", 1, QStringLiteral("選択😀"), QStringLiteral("old"), QStringLiteral("選択😀|選択😀"),
         QStringLiteral("選択😀")},
        {"copied without text", 1, std::nullopt, QStringLiteral("old"), std::nullopt, std::nullopt},
        {"nothing copied", 0, std::nullopt, QStringLiteral("clip"), QStringLiteral("clip|clip"),
         QStringLiteral("clip")},
        {"nothing copied, no clipboard text", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"nothing copied, empty clipboard text", 0, std::nullopt, QString(), std::nullopt, QString()},
        {"count went down", -1, std::nullopt, QStringLiteral("clip"), std::nullopt, QStringLiteral("clip")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clipboard;
        clipboard.onCopy = c.onCopy;
        clipboard.textAfterCopy = c.copied;
        Text popupText = c.popupText;
        ScriptRunner runner;
        runner.pasteTimeoutMs = 60000;
        QStringList pasted, errors;
        QObject::connect(&runner, &ScriptRunner::pasteOutput, [&pasted](const QString &text) { pasted << text; });
        QObject::connect(&runner, &ScriptRunner::pasteFailed, [&errors](const QString &text) { errors << text; });
        SelectionFetch fetch(clipboard.hooks(), popupText, runner);

        fetch.fetchSelectionAndRun(selectionScript());
        EXPECT_EQ(clipboard.copies, 1);
        EXPECT_EQ(clipboard.countReads, 1);
        ASSERT_TRUE(waitUntil([&clipboard] { return clipboard.countReads == 2; }));

        if (c.pasted) {
            ASSERT_TRUE(waitUntil([&] { return !pasted.isEmpty() || !errors.isEmpty(); }));
            EXPECT_EQ(pasted, QStringList{*c.pasted});
        } else {
            // The decision is taken at the re-check: a run would have started by now.
            EXPECT_TRUE(runner.lastScript().isEmpty());
        }
        // A fetch that runs nothing says so, so that the paste it serves can end.
        EXPECT_EQ(clipboard.nothingRun, c.pasted ? 0 : 1);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(popupText, c.popupAfter);
        EXPECT_EQ(clipboard.copies, 1);  // exactly one copy and one look
        EXPECT_EQ(clipboard.copyKeys, std::vector<KeyChord>{copyChord(PasteKeystroke::CtrlV).value()});
        EXPECT_EQ(clipboard.primaryReads, 0);
    }
}

TEST(SelectionFetch, TerminalsCopyWithCtrlShiftC)
{
    FakeClipboard clipboard;
    clipboard.paste = PasteKeystroke::CtrlShiftV;
    clipboard.onCopy = 1;
    clipboard.textAfterCopy = QStringLiteral("ls -l");
    Text popupText;
    ScriptRunner runner;
    QStringList pasted;
    QObject::connect(&runner, &ScriptRunner::pasteOutput, [&pasted](const QString &text) { pasted << text; });
    SelectionFetch fetch(clipboard.hooks(), popupText, runner);

    fetch.fetchSelectionAndRun(selectionScript());
    ASSERT_TRUE(waitUntil([&] { return !pasted.isEmpty() || clipboard.nothingRun > 0; }));
    EXPECT_EQ(pasted, QStringList{QStringLiteral("ls -l|ls -l")});
    EXPECT_EQ(clipboard.copyKeys, (std::vector<KeyChord>{{kShortcutFlag | kModShiftL, kKeyC}}));
}

// Where Shift+Insert pastes, the selection is PRIMARY: it is read, no key is
// typed (Ctrl+C would interrupt the terminal's program) and the clipboard
// stays the script's second text.
TEST(SelectionFetch, ShiftInsertTerminalsGiveTheirPrimarySelection)
{
    const struct {
        const char *name;
        Text primary;
        Text popupText;
        Text pasted;  // none: nothing runs
    } cases[] = {
        {"selected", QStringLiteral("選択"), QStringLiteral("clip"), QStringLiteral("選択|clip")},
        {"selected, no clipboard text", QStringLiteral("選択"), std::nullopt, QStringLiteral("選択|")},
        {"nothing selected", std::nullopt, QStringLiteral("clip"), QStringLiteral("clip|clip")},
        {"nothing selected, no clipboard text", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clipboard;
        clipboard.paste = PasteKeystroke::ShiftInsert;
        clipboard.primary = c.primary;
        Text popupText = c.popupText;
        ScriptRunner runner;
        runner.pasteTimeoutMs = 60000;
        QStringList pasted;
        QObject::connect(&runner, &ScriptRunner::pasteOutput, [&pasted](const QString &text) { pasted << text; });
        SelectionFetch fetch(clipboard.hooks(), popupText, runner);

        fetch.fetchSelectionAndRun(selectionScript());
        ASSERT_TRUE(waitUntil([&] { return !pasted.isEmpty() || clipboard.nothingRun > 0; }));
        EXPECT_EQ(pasted, c.pasted ? QStringList{*c.pasted} : QStringList());
        EXPECT_EQ(clipboard.nothingRun, c.pasted ? 0 : 1);
        EXPECT_EQ(clipboard.primaryReads, 1);
        EXPECT_EQ(clipboard.copies, 0);
        EXPECT_EQ(popupText, c.popupText);  // the clipboard text is not replaced
    }
}

TEST(SelectionFetch, EndingTheFetchCancelsThePendingLook)
{
    FakeClipboard clipboard;
    Text popupText = QStringLiteral("clip");
    ScriptRunner runner;
    auto fetch = std::make_unique<SelectionFetch>(clipboard.hooks(), popupText, runner);
    fetch->fetchSelectionAndRun(selectionScript());
    fetch.reset();

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10 * kSelectionRecheckMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(clipboard.countReads, 1);
    EXPECT_TRUE(runner.lastScript().isEmpty());
}

}  // namespace
