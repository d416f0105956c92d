// The fake clipboard stands in for the real one in other subsystems' tests,
// so it must keep the interface's promises: change counts, asynchronous reads.
#include "fakes/fake_pasteboard.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

TEST(FakePasteboard, BehavesLikeAClipboard)
{
    FakePasteboard board;
    EXPECT_EQ(board.text(), std::nullopt);
    auto *copy = new QMimeData;
    copy->setText(QStringLiteral("copied"));
    copy->setData(QStringLiteral("text/uri-list"), "file:///tmp/a\r\n");
    board.setContents(copy);
    EXPECT_EQ(board.changeCount(), 1);
    EXPECT_EQ(board.text(), QStringLiteral("copied"));

    int calls = 0;
    std::shared_ptr<const QMimeData> read;
    board.readContents(1000, [&](std::shared_ptr<const QMimeData> m) {
        ++calls;
        read = m;
    });
    EXPECT_EQ(calls, 0) << "answers from the event loop, not from within the call";
    ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(), QStringLiteral("copied"));
    EXPECT_EQ(read->data(QStringLiteral("text/uri-list")), QByteArray("file:///tmp/a\r\n"));

    EXPECT_TRUE(board.writeText(QStringLiteral("own")));
    EXPECT_EQ(board.changeCount(), 2);
    EXPECT_FALSE(board.contents()->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(board.holdsOwnWrite());
    int fetches = 0;
    board.onOwnWriteFetched = [&] { ++fetches; };
    board.fetchOwnWrite();
    board.fetchOwnWrite();
    EXPECT_EQ(fetches, 1);
    board.setContents(new QMimeData);
    EXPECT_FALSE(board.holdsOwnWrite());

    board.hung = true;
    bool gotNull = false;
    board.readContents(20, [&](std::shared_ptr<const QMimeData> m) {
        gotNull = !m;
        ++calls;
    });
    ASSERT_TRUE(test::waitUntil([&] { return calls > 1; }));
    EXPECT_TRUE(gotNull);
}

}  // namespace
