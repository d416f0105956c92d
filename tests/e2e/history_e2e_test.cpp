// What reaches `history` in a real session: the user's copies, including
// repeated ones inside a Tk program, which keeps the clipboard across them;
// never the copy Vorozo itself makes to fetch a selection for a script.
// xdotool plays the user (through XTEST, as Vorozo's own keystrokes go).
#include "e2e/running_vorozo.h"
#include "platform/x11/x11_test_target.h"
#include "support/tk_text.h"

#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

class HistoryE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_x = XSession::shared();
        if (!m_x)
            GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    }
    void TearDown() override
    {
        if (m_x)
            m_x->stopPrograms();
    }

    static QStringList historyTitles(RunningVorozo &vorozo)
    {
        QStringList titles;
        const plist::ReadResult r = plist::readFile(vorozo.home() + QStringLiteral("/ZedovaDaze/history.plist"));
        for (const QVariant &item : r.value.toMap().value(kKeyMenuItems).toList())
            titles << item.toMap().value(kKeyTitle).toString();
        return titles;
    }
    static void pause(int ms)
    {
        XSession::waitFor([] { return false; }, ms);
    }
    // A double tap of left Control pops up `common`; then the entry so many
    // rows down (the keyboard passes over the header row).
    void popUpAndChoose(RunningVorozo &vorozo, int downs)
    {
        const auto requests = [&] { return vorozo.log().count(QLatin1String(logline::kPopupRequested)); };
        const qsizetype before = requests();
        ASSERT_TRUE(m_x->xdotool({"key", "--delay", "100", "Control_L", "Control_L"}));
        ASSERT_TRUE(XSession::waitFor([&] { return requests() > before; }, 5000)) << vorozo.log().toStdString();
        pause(500);
        for (int i = 0; i < downs; ++i)
            m_x->xdotool({"key", "Down"});
        m_x->xdotool({"key", "Return"});
    }

    XSession *m_x = nullptr;
    QTemporaryDir m_dir;
};

TEST_F(HistoryE2E, TheSelectionFetchedForAScriptIsNoCopyOfTheUsers)
{
    // Both read the selection, so Vorozo copies it with its own Ctrl+C. The
    // quick one's output is on the clipboard when the capture would look;
    // while the slow one runs, the selection itself is.
    RunningVorozo vorozo(
        *m_x,
        {*makeRecord(kTypeScript, QStringLiteral("upper"), QStringLiteral("echo strtoupper($argv[1]);")),
         *makeRecord(kTypeScript, QStringLiteral("slow"), QStringLiteral("sleep(2); echo '<' . $argv[1] . '>';"))});
    ASSERT_NE(vorozo.waitUntilReadyInFront(), 0u) << vorozo.log().toStdString();
    const TestTarget target = startTestTarget(*m_x, m_dir.filePath(QStringLiteral("out.txt")),
                                              {QStringLiteral("--text"), QStringLiteral("selected words")});
    ASSERT_NE(target.window, 0u);

    popUpAndChoose(vorozo, 1);
    ASSERT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("SELECTED WORDS"); }, 8000))
        << target.text().toStdString() << vorozo.log().toStdString();
    pause(2000);
    EXPECT_EQ(historyTitles(vorozo), QStringList()) << vorozo.log().toStdString();

    ASSERT_TRUE(m_x->xdotool({"key", "ctrl+a"}));
    popUpAndChoose(vorozo, 2);
    ASSERT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("<SELECTED WORDS>"); }, 10000))
        << target.text().toStdString() << vorozo.log().toStdString();
    pause(1500);
    EXPECT_EQ(historyTitles(vorozo), QStringList()) << vorozo.log().toStdString();

    // The user's own copy still counts.
    ASSERT_TRUE(m_x->xdotool({"key", "ctrl+a", "ctrl+c"}));
    EXPECT_TRUE(XSession::waitFor(
        [&] { return historyTitles(vorozo) == QStringList{QStringLiteral("<SELECTED WORDS>")}; }, 8000))
        << historyTitles(vorozo).join(u'|').toStdString() << vorozo.log().toStdString();
}

TEST_F(HistoryE2E, ACopyIsCapturedWhenTheClipboardChangesNotASecondLater)
{
    RunningVorozo vorozo(*m_x, {});
    ASSERT_NE(vorozo.waitUntilReadyInFront(), 0u) << vorozo.log().toStdString();
    const TestTarget target = startTestTarget(*m_x, m_dir.filePath(QStringLiteral("out.txt")),
                                              {QStringLiteral("--text"), QStringLiteral("copied words")});
    ASSERT_NE(target.window, 0u);

    ASSERT_TRUE(m_x->xdotool({"key", "ctrl+a", "ctrl+c"}));
    ASSERT_TRUE(
        XSession::waitFor([&] { return historyTitles(vorozo) == QStringList{QStringLiteral("copied words")}; }, 8000))
        << historyTitles(vorozo).join(u'|').toStdString() << vorozo.log().toStdString();
    // The target took the clipboard, and that change set the capture off,
    // not the second's wait.
    EXPECT_TRUE(vorozo.waitForLog(logline::captured(1, true))) << vorozo.log().toStdString();
    EXPECT_FALSE(vorozo.logged(QLatin1String(logline::kAtTheLatest))) << vorozo.log().toStdString();
}

TEST_F(HistoryE2E, EachCopyInsideATkProgramReachesHistory)
{
    if (!haveWish())
        GTEST_SKIP() << "wish (tk) is not installed";
    RunningVorozo vorozo(*m_x, {});
    ASSERT_NE(vorozo.waitUntilReadyInFront(), 0u) << vorozo.log().toStdString();
    const TkText tk = startTkText(*m_x, m_dir);
    ASSERT_NE(tk.window, 0u);

    // "item 1" is selected: copy it, then select the second line and copy again.
    ASSERT_TRUE(m_x->xdotool({"key", "ctrl+c"}));
    ASSERT_TRUE(XSession::waitFor([&] { return historyTitles(vorozo).value(0) == QStringLiteral("item 1"); }, 8000))
        << historyTitles(vorozo).join(u'|').toStdString() << vorozo.log().toStdString();
    ASSERT_TRUE(m_x->xdotool({"key", "ctrl+End", "shift+Home"}));
    ASSERT_TRUE(m_x->xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            return historyTitles(vorozo) == QStringList{QStringLiteral("item 2"), QStringLiteral("item 1")};
        },
        8000))
        << historyTitles(vorozo).join(u'|').toStdString() << vorozo.log().toStdString();
}

}  // namespace
