// The clipboard between real programs: xclip, a Qt program offering several
// formats, an owner that never answers, and Vorozo's own writes.
#include "platform/x11/x11_pasteboard.h"
#include "platform/x11/x11_test_target.h"
#include "support/tk_text.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

using Contents = std::shared_ptr<const QMimeData>;

class PasteboardX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_session = XSession::shared();
        if (!m_session)
            GTEST_SKIP() << "Xvfb is not installed";
        m_board = std::make_unique<X11Pasteboard>();
    }
    void TearDown() override
    {
        m_board.reset();
        if (m_session)
            m_session->stopPrograms();
    }

    // Reads the contents and waits for the answer; fails the test when done
    // is not called exactly once.
    Contents read(int timeoutMs = 10000)
    {
        int calls = 0;
        Contents contents;
        m_board->readContents(timeoutMs, [&](Contents c) {
            ++calls;
            contents = std::move(c);
        });
        EXPECT_TRUE(XSession::waitFor([&] { return calls > 0; }, timeoutMs + 20000));
        EXPECT_EQ(calls, 1);
        return contents;
    }

    bool waitForText(const QString &text)
    {
        return XSession::waitFor([&] { return m_board->text() == text; }, 30000);
    }

    XSession *m_session = nullptr;
    std::unique_ptr<X11Pasteboard> m_board;
    QTemporaryDir m_dir;
};

TEST_F(PasteboardX11, FollowsAnotherProgramsCopy)
{
    const qint64 before = m_board->changeCount();
    const QString text = QStringLiteral("copied by xclip ✓ 日本語");
    ASSERT_TRUE(m_session->setClipboard(text.toUtf8()));
    EXPECT_TRUE(waitForText(text)) << qPrintable(m_board->text().value_or(QStringLiteral("(none)")));
    EXPECT_GT(m_board->changeCount(), before);

    const qint64 afterFirst = m_board->changeCount();
    ASSERT_TRUE(m_session->setClipboard("second"));
    EXPECT_TRUE(waitForText(QStringLiteral("second")));
    EXPECT_GT(m_board->changeCount(), afterFirst);
}

TEST_F(PasteboardX11, ReadsTheFormatsTheOwnerOffers)
{
    const struct {
        const char *target;
        QByteArray data;
        const char *mime;
        QByteArray expected;
    } cases[] = {
        {"UTF8_STRING", "plain ✓", "text/plain", "plain ✓"},
        {"text/plain;charset=utf-8", "charset ✓", "text/plain", "charset ✓"},
        {"STRING", "latin-1 \xe9", "text/plain", "latin-1 é"},
        {"text/uri-list", "file:///tmp/a%20b\r\n", "text/uri-list", "file:///tmp/a%20b\r\n"},
        {"x-kde-passwordManagerHint", "secret", "x-kde-passwordManagerHint", "secret"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(m_session->setClipboard(c.data, QString::fromLatin1(c.target))) << c.target;
        const Contents contents = read();
        ASSERT_TRUE(contents) << c.target;
        const QString mime = QString::fromLatin1(c.mime);
        ASSERT_TRUE(contents->hasFormat(mime)) << c.target << ": " << qPrintable(contents->formats().join(u' '));
        if (mime == QLatin1String("text/plain"))
            EXPECT_EQ(contents->text(), QString::fromUtf8(c.expected)) << c.target;
        else
            EXPECT_EQ(contents->data(mime), c.expected) << c.target;
        EXPECT_EQ(contents->formats().size(), 1) << c.target << ": " << qPrintable(contents->formats().join(u' '));
    }
}

TEST_F(PasteboardX11, ReadsAllFormatsOfOneCopy)
{
    // A Qt program offering text, a link and a private format, as a
    // browser's or an editor's copy would.
    const QString out = m_dir.filePath(QStringLiteral("out.txt"));
    const qint64 before = m_board->changeCount();
    startTestTarget(*m_session, out,
                    {QStringLiteral("--offer"), QStringLiteral("text/plain=Example ✓"), QStringLiteral("--offer"),
                     QStringLiteral("text/uri-list=https://example.org/\r\n"), QStringLiteral("--offer"),
                     QStringLiteral("vorozo.editor.row=3/1"), QStringLiteral("--offer"),
                     QStringLiteral("application/x-unrelated=zzz")});
    ASSERT_TRUE(XSession::waitFor([&] { return m_board->changeCount() > before; }));
    const Contents contents = read();
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->text(), QStringLiteral("Example ✓"));
    EXPECT_EQ(contents->data(QStringLiteral("text/uri-list")), QByteArray("https://example.org/\r\n"));
    EXPECT_EQ(contents->data(QStringLiteral("vorozo.editor.row")), QByteArray("3/1"));
    EXPECT_FALSE(contents->hasFormat(QStringLiteral("application/x-unrelated")));
    EXPECT_TRUE(waitForText(QStringLiteral("Example ✓")));
    // Once read, the same contents are there without asking the owner again.
    const Contents last = m_board->lastContents();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->data(QStringLiteral("vorozo.editor.row")), QByteArray("3/1"));
}

TEST_F(PasteboardX11, AReadFindsWhatAnOwnerReplacedWithoutGivingTheClipboardUp)
{
    if (!haveWish())
        GTEST_SKIP() << "wish (tk) is not installed";
    const TkText tk = startTkText(*m_session, m_dir);
    ASSERT_NE(tk.window, 0u);
    const auto served = [this] {
        return m_session->run(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"}).out;
    };
    tk.run("clipboard clear; clipboard append {item 1}");
    ASSERT_TRUE(XSession::waitFor([&] { return served() == "item 1"; }));
    ASSERT_TRUE(waitForText(QStringLiteral("item 1")));
    Display *x = m_session->xlib();
    const Window owner = XGetSelectionOwner(x, XInternAtom(x, "CLIPBOARD", False));
    const qint64 before = m_board->changeCount();

    tk.run("clipboard clear; clipboard append {item 2}");
    ASSERT_TRUE(XSession::waitFor([&] { return served() == "item 2"; }));
    ASSERT_EQ(XGetSelectionOwner(x, XInternAtom(x, "CLIPBOARD", False)), owner) << "Tk gave the clipboard up";
    const Contents contents = read();
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->text(), QStringLiteral("item 2"));
    EXPECT_GT(m_board->changeCount(), before);
    EXPECT_EQ(m_board->text(), QStringLiteral("item 2"));

    // The same contents again are no change.
    const qint64 after = m_board->changeCount();
    ASSERT_TRUE(read());
    EXPECT_EQ(m_board->changeCount(), after);
}

TEST_F(PasteboardX11, AnOwnerThatNeverAnswersDoesNotBlock)
{
    Display *x = m_session->xlib();
    const Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
    const qint64 before = m_board->changeCount();
    QProcess *hung = m_session->start(QStringLiteral(VOROZO_TEST_HUNG_OWNER), {});
    ASSERT_TRUE(XSession::waitFor([&] {
        const Window owner = XGetSelectionOwner(x, clipboard);
        return owner != None && m_board->changeCount() > before;
    }));

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    const Contents contents = read(1000);
    ticker.stop();
    EXPECT_EQ(contents, nullptr);
    EXPECT_GE(ticks, 5) << "the event loop stood still while waiting";
    EXPECT_EQ(m_board->text(), std::nullopt);
    EXPECT_EQ(m_board->lastContents(), nullptr);  // at once, without waiting

    // When it is gone the clipboard is empty, and says so.
    m_session->stopProgram(hung);
    ASSERT_TRUE(XSession::waitFor([&] { return XGetSelectionOwner(x, clipboard) == None; }));
    const Contents empty = read();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->formats().isEmpty());
}

TEST_F(PasteboardX11, KeepsTheStartOfALargeCopyAndReadsItWholeOnRequest)
{
    // Far beyond what one property holds for xclip: it sends INCR. Each
    // "✓" is three bytes, so the byte limit falls inside one.
    QByteArray big;
    big.reserve(3 << 20);
    while (big.size() < (3 << 20))
        big += "✓";
    big += "the end\n";
    const QString bigText = QString::fromUtf8(big);
    ASSERT_TRUE(m_session->setClipboard(big));
    const Contents start = read(30000);
    ASSERT_TRUE(start);
    EXPECT_TRUE(isPartial(*start));
    const QString text = start->text();
    EXPECT_EQ(text.size(), kClipboardPrefixBytes / 3) << "whole characters only";
    EXPECT_TRUE(bigText.startsWith(text));
    ASSERT_TRUE(m_board->lastContents());
    EXPECT_TRUE(isPartial(*m_board->lastContents()));
    EXPECT_EQ(m_board->text(), text);

    int calls = 0;
    Contents whole;
    m_board->readWholeContents(30000, [&](Contents c) {
        ++calls;
        whole = std::move(c);
    });
    ASSERT_TRUE(XSession::waitFor([&] { return calls > 0; }, 40000));
    ASSERT_TRUE(whole);
    EXPECT_FALSE(isPartial(*whole));
    EXPECT_TRUE(whole->text() == bigText) << "the text differs";
    // The transfer was taken to its end both times: the owner answers the
    // next request as usual.
    const ProcessResult again = m_session->run(
        QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    EXPECT_EQ(again.out.size(), big.size());
    // What the read after the change kept stays the start.
    EXPECT_EQ(m_board->text(), text);
}

TEST_F(PasteboardX11, ReadsSmallCopiesWholeOnRequestWithoutAskingAgain)
{
    ASSERT_TRUE(m_session->setClipboard("a short copy"));
    const Contents contents = read();
    ASSERT_TRUE(contents);
    EXPECT_FALSE(isPartial(*contents));
    Contents whole;
    m_board->readWholeContents(10000, [&](Contents c) { whole = std::move(c); });
    ASSERT_TRUE(XSession::waitFor([&] { return whole != nullptr; }, 20000));
    EXPECT_EQ(whole, contents);  // the same snapshot, not a second read
}

TEST_F(PasteboardX11, OwnWritesReplaceEverythingAndCountAtOnce)
{
    ASSERT_TRUE(m_session->setClipboard("file:///tmp/x\n", QStringLiteral("text/uri-list")));
    const Contents theirs = read();
    ASSERT_TRUE(theirs && theirs->hasFormat(QStringLiteral("text/uri-list")));

    const qint64 before = m_board->changeCount();
    const QString text = QStringLiteral("written by Vorozo ✓");
    ASSERT_TRUE(m_board->writeText(text));
    EXPECT_GT(m_board->changeCount(), before);
    EXPECT_EQ(m_board->text(), text);

    const Contents contents = read();
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(contents->text(), text);

    // Other programs see it on the real clipboard.
    const ProcessResult pasted = m_session->run(
        QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(pasted.ok()) << pasted.err.constData();
    EXPECT_EQ(QString::fromUtf8(pasted.out), text);
    const ProcessResult targets = m_session->run(
        QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                  QStringLiteral("-t"), QStringLiteral("TARGETS")});
    ASSERT_TRUE(targets.ok());
    EXPECT_TRUE(targets.out.contains("UTF8_STRING")) << targets.out.constData();
    EXPECT_FALSE(targets.out.contains("text/uri-list")) << "the old link is still offered";
}

TEST_F(PasteboardX11, WritesBackEveryFormatOfAnotherProgramsCopy)
{
    // A password manager's copy, read from the real clipboard, then written
    // back by Vorozo: other programs see the text and the mark.
    const QString out = m_dir.filePath(QStringLiteral("out.txt"));
    const qint64 before = m_board->changeCount();
    TestTarget manager =
        startTestTarget(*m_session, out,
                        {QStringLiteral("--offer"), QStringLiteral("text/plain=pa55 wörd ✓"), QStringLiteral("--offer"),
                         QStringLiteral("x-kde-passwordManagerHint=secret")});
    ASSERT_TRUE(XSession::waitFor([&] { return m_board->changeCount() > before; }));
    const Contents theirs = read();
    ASSERT_TRUE(theirs);
    m_session->stopProgram(manager.process);  // the original owner is gone

    ASSERT_TRUE(m_board->writeContents(*theirs));
    EXPECT_TRUE(m_board->holdsOwnWrite());
    EXPECT_EQ(m_board->text(), QStringLiteral("pa55 wörd ✓"));
    const auto xclipOut = [this](const char *target) {
        const ProcessResult r = m_session->run(
            QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                      QStringLiteral("-t"), QString::fromLatin1(target)});
        EXPECT_TRUE(r.ok()) << target << ": " << r.err.constData();
        return r.out;
    };
    EXPECT_EQ(QString::fromUtf8(xclipOut("UTF8_STRING")), QStringLiteral("pa55 wörd ✓"));
    EXPECT_EQ(xclipOut("x-kde-passwordManagerHint"), QByteArray("secret"));
}

TEST_F(PasteboardX11, TellsWhenAnotherProgramFetchesOurWrite)
{
    int fetches = 0;
    m_board->onOwnWriteFetched = [&] { ++fetches; };
    ASSERT_TRUE(m_board->writeText(QStringLiteral("to be pasted")));
    EXPECT_TRUE(m_board->holdsOwnWrite());

    // Neither our own reading nor a look at the targets is a fetch.
    const Contents own = read();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->text(), QStringLiteral("to be pasted"));
    const auto xclipOut = [this](const QStringList &extra) {
        return m_session->run(
            QStringLiteral("xclip"),
            QStringList{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")} + extra);
    };
    ASSERT_TRUE(xclipOut({QStringLiteral("-t"), QStringLiteral("TARGETS")}).ok());
    EXPECT_EQ(fetches, 0);

    const ProcessResult pasted = xclipOut({});
    ASSERT_TRUE(pasted.ok());
    EXPECT_EQ(pasted.out, QByteArray("to be pasted"));
    EXPECT_EQ(fetches, 1);
    ASSERT_TRUE(xclipOut({}).ok());
    EXPECT_EQ(fetches, 1) << "told once per write";

    ASSERT_TRUE(m_board->writeText(QStringLiteral("again")));
    ASSERT_TRUE(xclipOut({}).ok());
    EXPECT_EQ(fetches, 2);
    EXPECT_TRUE(m_board->holdsOwnWrite());

    ASSERT_TRUE(m_session->setClipboard("the user's copy"));
    EXPECT_TRUE(XSession::waitFor([&] { return !m_board->holdsOwnWrite(); }));
}

}  // namespace
