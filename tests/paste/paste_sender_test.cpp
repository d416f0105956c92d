/*
 * Tests PasteSender against a fake pasteboard and a fake key injector. The text goes to the
 * pasteboard at once. The target's paste keystroke is posted once the idle check reports the keys
 * up, or after kKeysUpWaitMs. The earlier contents come back only after the target has fetched the
 * write, or after kRestoreGiveUpMs if it never does. Time is driven by spinning the event loop,
 * and the fakes let a test play a target that fetches (fetchOwnWrite) or an owner that hangs.
 */
#include "fakes/fake_key_injector.h"
#include "fakes/fake_pasteboard.h"
#include "paste/paste_sender.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// Wraps text as shared read-only contents, the form paste() takes for what to put back afterwards.
std::shared_ptr<const QMimeData> textContents(const QString &text)
{
    auto mime = std::make_shared<QMimeData>();
    mime->setText(text);
    return mime;
}

TEST(PasteSender, CtrlVWaitsForTheKeysToBeUpButNotForever)
{
    FakePasteboard pasteboard;
    FakeKeyInjector keys;
    bool idle = false;
    // The idle check captures the local by reference, so flipping idle mid-test changes what the
    // sender sees on its next check.
    PasteSender sender(pasteboard, keys, [&] { return idle; });

    sender.paste(QStringLiteral("text"), nullptr);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("text"));  // written at once
    // 100 ms with idle still false must pass without a keystroke.
    test::spinEventLoop(100);
    EXPECT_TRUE(keys.keystrokes.empty());  // the user still holds a key
    idle = true;
    test::spinEventLoop(50);
    ASSERT_EQ(keys.keystrokes.size(), 1u);

    // With idle false for good, the keystroke goes out once kKeysUpWaitMs has run out; the extra
    // 200 ms is margin for timers.
    idle = false;  // keys never come up: the paste still goes out
    sender.paste(QStringLiteral("again"), nullptr);
    test::spinEventLoop(kKeysUpWaitMs + 200);
    EXPECT_EQ(keys.keystrokes.size(), 2u);
}

TEST(PasteSender, PostsTheTargetsPasteKeystrokeAndFillsPrimaryForShiftInsert)
{
    const struct {
        PasteKeystroke keystroke;
        FakeKeyInjector::Keystroke posted;
        bool primary;  // the text is the PRIMARY selection too
    } cases[] = {
        {PasteKeystroke::CtrlV, {kShortcutFlag, kKeyV, 0}, false},
        {PasteKeystroke::CtrlShiftV, {kShortcutFlag | kModShiftL, kKeyV, 0}, false},
        {PasteKeystroke::ShiftInsert, {kModShiftL, kKeyInsert, 0}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(pasteKeystrokeName(c.keystroke).toStdString());
        FakePasteboard pasteboard;
        // PRIMARY starts with other text, so the test can tell whether the paste replaced it.
        pasteboard.primary = QStringLiteral("selected before");
        FakeKeyInjector keys;
        // The idle check always says true, so the keystroke goes out without waiting on keys.
        PasteSender sender(pasteboard, keys, [] { return true; });
        // Forces the keystroke of this case rather than letting the sender choose one for the
        // target.
        sender.keystroke = [&c] { return c.keystroke; };
        // What the target would paste at the moment the keystroke arrives.
        std::optional<QString> clipboardAtKey, primaryAtKey;
        // Records both selections at the instant the keystroke is posted, which proves the writes
        // came before it.
        keys.onKeystroke = [&](const FakeKeyInjector::Keystroke &) {
            clipboardAtKey = pasteboard.text();
            primaryAtKey = pasteboard.primary;
        };

        sender.paste(QStringLiteral("貼る text"), nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return !keys.keystrokes.empty(); }));
        EXPECT_EQ(keys.keystrokes, std::vector<FakeKeyInjector::Keystroke>{c.posted});
        EXPECT_EQ(clipboardAtKey, QStringLiteral("貼る text"));
        // Only ShiftInsert puts the text into PRIMARY; the other keystrokes leave the earlier
        // selection in place.
        EXPECT_EQ(primaryAtKey, c.primary ? QStringLiteral("貼る text") : QStringLiteral("selected before"));
    }
}

TEST(PasteSender, RestoreNeverBeforeTheTargetFetchedUnlessItNeverDoes)
{
    FakePasteboard pasteboard;
    FakeKeyInjector keys;
    PasteSender sender(pasteboard, keys, [] { return true; });
    std::optional<bool> restored;
    sender.onRestoreDone = [&](bool done) { restored = done; };

    sender.paste(QStringLiteral("pasted"), textContents(QStringLiteral("earlier")));
    // Even past kRestoreDelayMs, nothing is restored while the target has not fetched the write.
    test::spinEventLoop(kRestoreDelayMs + 300);
    EXPECT_FALSE(restored.has_value());  // a slow target has not fetched yet
    EXPECT_EQ(pasteboard.text(), QStringLiteral("pasted"));
    pasteboard.fetchOwnWrite();
    // After the fetch, the restore follows within kRestoreAfterFetchMs.
    test::spinEventLoop(kRestoreAfterFetchMs + 100);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(pasteboard.text(), QStringLiteral("earlier"));

    // A target that never fetches: the earlier text comes back after all.
    restored.reset();
    // No fetch this time: only the kRestoreGiveUpMs bound brings the earlier text back.
    sender.paste(QStringLiteral("lost"), textContents(QStringLiteral("earlier")));
    test::spinEventLoop(kRestoreGiveUpMs + 300);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(pasteboard.text(), QStringLiteral("earlier"));
}

TEST(PasteSender, APartlyReadCopyIsReadWholeBeforeThePasteAndBroughtBackWhole)
{
    FakePasteboard pasteboard;
    FakeKeyInjector keys;
    PasteSender sender(pasteboard, keys, [] { return true; });
    bool restoredOnce = false;
    sender.onRestoreDone = [&](bool done) { restoredOnce = done; };
    const QString whole = QStringLiteral("the start of a long copy, and its end");
    auto other = new QMimeData;
    other->setText(whole);
    // The pasteboard's current owner holds the whole text, while the copy handed to paste() holds
    // only its first 12 characters, marked partial.
    pasteboard.setContents(other);
    auto start = std::make_shared<QMimeData>();
    start->setText(whole.left(12));
    markPartial(*start);

    sender.paste(QStringLiteral("pasted"), start);
    // Checked as soon as paste() returns: the keystroke waits until the whole copy has been read
    // from the owner.
    EXPECT_TRUE(keys.keystrokes.empty());  // not before the whole copy is in hand
    ASSERT_TRUE(test::waitUntil([&] { return keys.keystrokes.size() == 1; }, 2000));
    EXPECT_EQ(pasteboard.text(), QStringLiteral("pasted"));
    pasteboard.fetchOwnWrite();
    ASSERT_TRUE(test::waitUntil([&] { return restoredOnce; }, 2000));
    EXPECT_EQ(pasteboard.text(), whole);

    // An owner that never hands it over: the paste still goes out, and the
    // start is not put back in place of the whole.
    other = new QMimeData;
    other->setText(whole);
    pasteboard.setContents(other);
    // A hung owner never answers. The keystroke still goes out within kWholeReadTimeoutMs, and
    // restoredOnce stays false, so the partial start is never written back.
    pasteboard.hung = true;
    restoredOnce = false;
    sender.paste(QStringLiteral("pasted again"), start);
    ASSERT_TRUE(test::waitUntil([&] { return keys.keystrokes.size() == 2; }, kWholeReadTimeoutMs + 2000));
    test::spinEventLoop(kRestoreGiveUpMs + 300);
    EXPECT_FALSE(restoredOnce);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("pasted again"));
}

}  // namespace
