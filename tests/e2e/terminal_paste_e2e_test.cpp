// Pasting into a real xterm: the running program types the keystroke that
// pastes there (Shift+Insert, from PRIMARY) rather than Ctrl+V, which a
// terminal takes as a literal ^V; a script entry that reads the selection
// gets xterm's selected text. The terminal runs `cat` in raw mode, so that
// every byte it receives lands in a file, control characters included.
#include "app/log_lines.h"
#include "e2e/running_vorozo.h"
#include "library/record.h"
#include "platform/x11/x11_test_target.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

// An xterm at the top left whose first line shows firstLine and which then
// writes whatever it receives to out.
struct Xterm {
    QProcess *process = nullptr;
    unsigned long window = 0;
};

Xterm startXterm(XSession &x, const QString &out, const QString &firstLine)
{
    Xterm xterm;
    xterm.process =
        x.start(QStringLiteral("xterm"), {"-geometry", "60x8+0+0", "-e", "sh", "-c",
                                          "printf '%s\\n' \"$1\"; stty raw -echo; exec cat > \"$0\"", out, firstLine});
    xterm.window = x.waitForWindowOfClass(QStringLiteral("XTerm"));
    if (xterm.window == 0)
        return xterm;
    x.activate(xterm.window);
    // cat has the terminal once the shell has made the file.
    XSession::waitFor([&] { return QFile::exists(out); }, 10000);
    XSession::waitFor([] { return false; }, 300);
    return xterm;
}

QString visible(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes)
        out += (c >= 0x20 && c < 0x7f) ? QString(QLatin1Char(c))
                                       : QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    return out;
}

class TerminalPasteE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XSession::shared())
            GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
        if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty())
            GTEST_SKIP() << "xterm is not installed (tools/install-deps.sh test)";
    }

    // A double tap of left Control (common alone), then the first entry.
    static void chooseFirstEntry(XSession &x, RunningVorozo &vorozo)
    {
        const qsizetype before = vorozo.log().size();
        ASSERT_TRUE(x.xdotool({"key", "--delay", "100", "Control_L", "Control_L"}));
        ASSERT_TRUE(XSession::waitFor(
            [&] { return vorozo.log().indexOf(QLatin1String(logline::kPopupRequested), before) >= 0; }, 5000))
            << vorozo.log().toStdString();
        XSession::waitFor([] { return false; }, 500);
        // The first entry (the header row is passed over).
        x.xdotool({"key", "Down"});
        x.xdotool({"key", "Return"});
    }
};

TEST_F(TerminalPasteE2E, ATextEntryReachesXtermAsTextNotAsControlV)
{
    XSession &x = *XSession::shared();
    const QString text = QStringLiteral("echo pasted into a terminal 42");
    RunningVorozo vorozo(x, {*makeRecord(kTypeText, QStringLiteral("terminal"), text)});
    ASSERT_NE(vorozo.waitUntilReadyInFront(), 0u) << vorozo.log().toStdString();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("received"));
    const Xterm xterm = startXterm(x, out, QStringLiteral("ready"));
    ASSERT_NE(xterm.window, 0u);
    ASSERT_TRUE(QFile::exists(out));

    chooseFirstEntry(x, vorozo);
    const auto received = [&] {
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(XSession::waitFor([&] { return received() == text.toUtf8(); }, 5000))
        << "xterm received \"" << visible(received()).toStdString() << "\"\n"
        << vorozo.log().toStdString();
    XSession::waitFor([] { return false; }, 300);
    EXPECT_EQ(visible(received()), text);  // nothing more came, no ^V
    x.stopProgram(xterm.process);
}

TEST_F(TerminalPasteE2E, AScriptEntryReadsXtermsSelectedText)
{
    XSession &x = *XSession::shared();
    Record script = *makeRecord(kTypeScript, QStringLiteral("bracket the selection"),
                                QStringLiteral("echo '<' . trim($argv[1]) . '>';"));
    script.set(kKeyFlag, recordScriptFlag(script).value_or(0));  // it reads the selection
    RunningVorozo vorozo(x, {script});
    ASSERT_NE(vorozo.waitUntilReadyInFront(), 0u) << vorozo.log().toStdString();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("received"));
    const Xterm xterm = startXterm(x, out, QStringLiteral("selected words"));
    ASSERT_NE(xterm.window, 0u);

    // A triple click selects the first line, as a user would.
    ASSERT_TRUE(x.xdotool({"mousemove", "--window", QString::number(xterm.window), "20", "6", "click", "--repeat", "3",
                           "--delay", "80", "1"}));
    const ProcessResult primary = x.run(QStringLiteral("xclip"), {"-o", "-selection", "primary"});
    ASSERT_EQ(QString::fromUtf8(primary.out).trimmed(), QStringLiteral("selected words"));

    chooseFirstEntry(x, vorozo);
    const auto received = [&] {
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // No Ctrl+C reached the terminal (a ^C before the output would say so).
    EXPECT_TRUE(XSession::waitFor([&] { return received() == "<selected words>"; }, 8000))
        << "xterm received \"" << visible(received()).toStdString() << "\"\n"
        << vorozo.log().toStdString();
    x.stopProgram(xterm.process);
}

// A rule of the user's own in the settings file decides the keystroke; one
// that cannot be read is reported and the program goes on.
TEST_F(TerminalPasteE2E, UserRulesFromTheSettingsFileWinAndBadOnesAreLogged)
{
    XSession &x = *XSession::shared();
    RunningVorozo vorozo(x, {*makeRecord(kTypeText, QStringLiteral("entry"), QStringLiteral("by a rule"))},
                         "PasteKeys=org.vorozo.TestTarget=shift+insert, not a rule\n");
    ASSERT_NE(vorozo.waitUntilReadyInFront(), 0u) << vorozo.log().toStdString();
    EXPECT_TRUE(vorozo.logged(QStringLiteral("paste key rule \"not a rule\" is not NAME=KEYSTROKE")))
        << vorozo.log().toStdString();

    QTemporaryDir dir;
    // The test target is a Qt editor: Shift+Insert pastes the clipboard there.
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);
    chooseFirstEntry(x, vorozo);
    EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("by a rule"); }, 8000))
        << target.text().toStdString() << vorozo.log().toStdString();
    EXPECT_TRUE(vorozo.logged(QStringLiteral("paste keystroke shift+insert for org.vorozo.TestTarget")))
        << vorozo.log().toStdString();
    x.stopProgram(target.process);
}

}  // namespace
