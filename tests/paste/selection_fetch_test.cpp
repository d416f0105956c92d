#include "paste/selection_fetch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

    SelectionFetch::Hooks hooks()
    {
        return {
            [this] {
                ++countReads;
                return count;
            },
            [this] { return text; },
            [this] {
                ++copies;
                count += onCopy;
                if (onCopy > 0)
                    text = textAfterCopy;
            },
            [this] { ++nothingRun; },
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
