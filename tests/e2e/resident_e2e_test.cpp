// The resident program in a real X session: gestures typed with xdotool are
// recognised, copies made in another application reach `history`, and the
// application in front is known by its desktop entry id.
#include "app/log_lines.h"
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "library/record.h"
#include "platform/x11/x11_test_target.h"
#include "support/temp_home.h"
#include "support/x_session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

// One action byte per modifier key, all different, so that each key's
// popup request can be told apart.
// Right Control (byte 4) opens the application's menu and common.
constexpr std::uint64_t kDistinctModPopUp = 0x0c10060308040201ull;
// The default switches with the clipboard restore after a paste.
constexpr std::uint64_t kSwitches = 0x162DF7D9100ull | 0x1000000000ull;

class ResidentE2E : public ::testing::Test {
protected:
    // One Vorozo process serves every test in the suite, in a temporary home with its own config,
    // browser script and desktop entry. Without an X session nothing is started, s_vorozo stays
    // null, and SetUp skips every test.
    static void SetUpTestSuite()
    {
        if (!XSession::shared())
            return;
        s_home = std::make_unique<QTemporaryDir>();
        const QString home = s_home->path();
        writeFile(home + QStringLiteral("/.config/Vorozo/Vorozo.conf"),
                  QStringLiteral("[General]\nVersion=0\nModPopUp=%1\nOtherPopUp=2\nSettings=%2\n")
                      .arg(kDistinctModPopUp)
                      .arg(kSwitches)
                      .toUtf8());
        // A browser that notes the address it was asked to open.
        writeFile(home + QStringLiteral("/browser.sh"),
                  "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.txt\"\n");
        QFile::setPermissions(home + QStringLiteral("/browser.sh"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // StartupWMClass matches the test target's window class, which is how the front
        // application is reported as org.vorozo.TestTarget.
        writeFile(
            home + QStringLiteral("/.local/share/applications/org.vorozo.TestTarget.desktop"),
            "[Desktop Entry]\nType=Application\nName=Test Target\nExec=true\nStartupWMClass=vorozo_test_target\n");
        // The data folder must exist, since tests write menu files and read history.plist there.
        QDir(home).mkpath(kDataFolderName);

        QProcessEnvironment env = XSession::shared()->env();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        // This turns on every vorozo logging category, so the log lines the tests wait for reach
        // stderr.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorozo.*=true"));
        env.insert(QStringLiteral("BROWSER"), home + QStringLiteral("/browser.sh"));
        s_env = env;
        s_vorozo = new QProcess;
        s_vorozo->setProcessEnvironment(env);
        s_vorozo->start(QStringLiteral(VOROZO_BINARY), {});
        // The result of this wait is not checked here. Each test's SetUp asserts on the same line
        // instead, so a failed start fails every test.
        XSession::waitFor([] { return log().contains(QLatin1String(logline::kWatchingInput)); }, 20000);
    }
    static void TearDownTestSuite()
    {
        if (s_vorozo) {
            // The process is asked to stop and given five seconds, and only then deleted.
            s_vorozo->terminate();
            s_vorozo->waitForFinished(5000);
            delete s_vorozo;
            s_vorozo = nullptr;
        }
        s_home.reset();
    }
    void SetUp() override
    {
        if (!XSession::shared())
            GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
        ASSERT_TRUE(log().contains(QLatin1String(logline::kWatchingInput))) << log().toStdString();
        // Only log text after this mark counts for newLog() and popupRequests() in this test.
        s_seen = s_log.size();
    }

    // Everything vorozo has written to stderr so far.
    static QString log()
    {
        // readAllStandardError drains the pipe, so each read is added to s_log. Without that,
        // earlier output would be lost.
        s_log += QString::fromUtf8(s_vorozo->readAllStandardError());
        return s_log;
    }
    // Lines written since this test began.
    static QString newLog() { return log().mid(s_seen); }
    // Returns the action byte of each popup request logged since s_seen, in order. An empty list
    // means no gesture was recognised.
    static QStringList popupRequests()
    {
        QStringList found;
        // The logged line with its two values as capture groups.
        const QString pattern = QRegularExpression::escape(logline::popupRequested(0xab, QStringLiteral("FRONT")))
                                    .replace(QStringLiteral("0xab"), QStringLiteral("(0x[0-9a-f]+)"))
                                    .replace(QStringLiteral("FRONT"), QStringLiteral("(\\S*)"));
        // The pattern is built from the real formatter, so it follows the log format. Capture
        // group 1 is the action byte.
        const auto matches = QRegularExpression(pattern).globalMatch(newLog());
        for (auto it = matches; it.hasNext();)
            found << it.next().captured(1);
        return found;
    }
    static QStringList historyTitles()
    {
        QStringList titles;
        // History is read from the file, newest entry first, which is why tests look at value(0).
        // A missing or unreadable file gives an empty list.
        const plist::ReadResult r = plist::readFile(s_home->path() + QStringLiteral("/ZedovaDaze/history.plist"));
        for (const QVariant &item : r.value.toMap().value(kKeyMenuItems).toList())
            titles << item.toMap().value(kKeyTitle).toString();
        return titles;
    }
    static void settle()
    {
        XSession::waitFor([] { return false; }, 500);
    }
    // A double tap of right Control, then the entry so many rows down (the
    // keyboard passes over the header row).
    static void popUpAndChoose(XSession &x, int downs)
    {
        // Resetting the mark first makes popupRequests() see only this tap's request.
        s_seen = log().size();
        ASSERT_TRUE(x.xdotool({"key", "--delay", "100", "Control_R", "Control_R"}));
        ASSERT_TRUE(XSession::waitFor([] { return !popupRequests().isEmpty(); }, 5000)) << newLog().toStdString();
        settle();
        for (int i = 0; i < downs; ++i)
            x.xdotool({"key", "Down"});
        x.xdotool({"key", "Return"});
    }

    static inline std::unique_ptr<QTemporaryDir> s_home;
    static inline QProcessEnvironment s_env;
    static inline QProcess *s_vorozo = nullptr;
    static inline QString s_log;
    static inline qsizetype s_seen = 0;
};

TEST_F(ResidentE2E, EachModifierDoubleTapCarriesItsOwnActionByte)
{
    struct Key {
        const char *keysym;
        const char *action;
    };
    // Each modifier key pairs with the byte that ModPopUp gives it. The right-hand keys get bytes
    // different from the left-hand ones.
    const Key keys[] = {
        {"Control_L", "0x01"}, {"Shift_L", "0x02"}, {"Alt_L", "0x04"}, {"Super_L", "0x08"},
        {"Control_R", "0x03"}, {"Shift_R", "0x06"}, {"Alt_R", "0x10"}, {"Super_R", "0x0c"},
    };
    XSession &x = *XSession::shared();
    for (const Key &key : keys) {
        SCOPED_TRACE(key.keysym);
        // Moving the mark for each key means a request left over from the previous key cannot pass
        // for this one.
        s_seen = log().size();
        ASSERT_TRUE(x.xdotool({"key", "--delay", "100", key.keysym, key.keysym}));
        EXPECT_TRUE(XSession::waitFor([] { return !popupRequests().isEmpty(); }, 5000)) << newLog().toStdString();
        settle();
        EXPECT_EQ(popupRequests(), QStringList{QString::fromLatin1(key.action)});
        x.xdotool({"key", "Escape"});                  // close the popup
        XSession::waitFor([] { return false; }, 400);  // end the tap chain
    }
}

TEST_F(ResidentE2E, TheKeyboardIsWatchedBeforeTheEditorIsBuilt)
{
    // Building the editor takes long with large menu files; keys typed
    // meanwhile must already be watched.
    XSession::waitFor([] { return log().contains(QLatin1String(logline::kEditorBuilt)); }, 10000);
    // indexOf finds the first occurrence in the whole log, so the order is the order of the two
    // events at startup. This test does not use newLog().
    const qsizetype watching = log().indexOf(QLatin1String(logline::kWatchingInput));
    const qsizetype editor = log().indexOf(QLatin1String(logline::kEditorBuilt));
    ASSERT_GE(watching, 0) << log().toStdString();
    ASSERT_GE(editor, 0) << log().toStdString();
    EXPECT_LT(watching, editor) << log().toStdString();
}

TEST_F(ResidentE2E, SlowTapsAndChordsAreNoGesture)
{
    XSession &x = *XSession::shared();
    // Taps 400 ms apart, two chords with C, and a chord followed by a lone Control: none may count
    // as a double tap.
    ASSERT_TRUE(x.xdotool({"key", "--delay", "400", "Control_L", "Control_L"}));
    ASSERT_TRUE(x.xdotool({"key", "--delay", "50", "ctrl+c", "ctrl+c"}));
    ASSERT_TRUE(x.xdotool({"key", "--delay", "50", "ctrl+c", "Control_L"}));
    settle();
    EXPECT_TRUE(popupRequests().isEmpty()) << newLog().toStdString();
}

TEST_F(ResidentE2E, CopiesInAnotherApplicationReachHistory)
{
    XSession &x = *XSession::shared();
    QTemporaryDir dir;
    // The timestamp makes the text unique, so an earlier copy of similar text cannot satisfy the
    // check.
    const QString shortText = QStringLiteral("コピーされた言葉 %1").arg(QDateTime::currentMSecsSinceEpoch());
    TestTarget target =
        startTestTarget(x, dir.filePath(QStringLiteral("out.txt")), {QStringLiteral("--text"), shortText});
    ASSERT_NE(target.window, 0u);

    ASSERT_TRUE(x.xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(XSession::waitFor([&] { return historyTitles().value(0) == shortText; }, 8000))
        << historyTitles().join(QLatin1Char('|')).toStdString() << newLog().toStdString();

    // The front application is known by its desktop entry id.
    ASSERT_TRUE(x.xdotool({"key", "--delay", "100", "Control_L", "Control_L"}));
    // The popup request log line names the front application by its desktop entry id.
    EXPECT_TRUE(
        XSession::waitFor([] { return newLog().contains(QStringLiteral("front org.vorozo.TestTarget")); }, 5000))
        << newLog().toStdString();
    settle();
    x.xdotool({"key", "Escape"});
    x.stopProgram(target.process);

    // 257 characters are not kept.
    const QString longText = QString(257, QLatin1Char('x'));
    TestTarget second =
        startTestTarget(x, dir.filePath(QStringLiteral("out2.txt")), {QStringLiteral("--text"), longText});
    // The mark moves before the copy, so the capture line waited on below is the one this copy
    // caused.
    s_seen = log().size();
    ASSERT_TRUE(x.xdotool({"key", "ctrl+c"}));
    EXPECT_TRUE(XSession::waitFor([] { return newLog().contains(QLatin1String(logline::kCaptured)); }, 8000));
    // The capture happened, yet history's newest entry is still the short text: the 257-character
    // copy was not added.
    EXPECT_EQ(historyTitles().value(0), shortText);
    x.stopProgram(second.process);
}

TEST_F(ResidentE2E, ChoosingEntriesPastesTextScriptOutputAndShellOutput)
{
    XSession &x = *XSession::shared();
    // The root's second argument is the desktop entry id, so this menu file is the one used while
    // the test target is in front.
    Record root = makeRootRecord(QStringLiteral("Test Target"), QStringLiteral("org.vorozo.TestTarget"));
    // The text entry's ${TITLE_SEL_ITEMS} expands to the entry's own title, which is where "World"
    // in "Hello World" comes from.
    root.setItems(
        {*makeRecord(kTypeText, QStringLiteral("World"), QStringLiteral("Hello ${TITLE_SEL_ITEMS}")),
         *makeRecord(kTypeUrl, QStringLiteral("Debian"), QStringLiteral("https://www.debian.org/")),
         *makeRecord(kTypeScript, QStringLiteral("php"), QStringLiteral("echo '|php:' . (6 * 7);")),
         *makeRecord(kTypeScript, QStringLiteral("sh"), QStringLiteral("#!/bin/sh\nprintf '|shell-%s' $((6 * 7))"))});
    ASSERT_TRUE(
        plist::writeFile(s_home->path() + QStringLiteral("/ZedovaDaze/org.vorozo.TestTarget.plist"), root.toVariant()));

    QTemporaryDir dir;
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);

    // The entries in their order, the header row passed over.
    struct Choice {
        int downs;
        const char *expected;
    };
    // The target's text builds up, so each expected string includes the earlier pastes. Row 2, the
    // address entry, is left for the end because it pastes nothing.
    const Choice choices[] = {{1, "Hello World"}, {3, "Hello World|php:42"}, {4, "Hello World|php:42|shell-42"}};
    for (const Choice &choice : choices) {
        SCOPED_TRACE(choice.expected);
        popUpAndChoose(x, choice.downs);
        EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QString::fromUtf8(choice.expected); }, 8000))
            << target.text().toStdString() << newLog().toStdString();
        // A short pause, so one paste is finished before the next gesture starts.
        XSession::waitFor([] { return false; }, 400);
    }

    // The address entry opens in the browser.
    popUpAndChoose(x, 2);
    // The browser script writes its first argument to opened.txt, so the file holds exactly the
    // address Vorozo passed.
    EXPECT_TRUE(XSession::waitFor(
        [] { return readFile(s_home->path() + QStringLiteral("/opened.txt")) == "https://www.debian.org/"; }, 8000));
    x.stopProgram(target.process);
}

TEST_F(ResidentE2E, TheClipboardComesBackButANewerCopyStays)
{
    XSession &x = *XSession::shared();
    QTemporaryDir dir;
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);
    // Reads the clipboard through xclip, a separate client, as any other application would see it.
    auto clipboard = [&x] {
        return QString::fromUtf8(x.run(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"}).out);
    };

    ASSERT_TRUE(x.setClipboard("what the user had"));
    XSession::waitFor([] { return false; }, 300);
    popUpAndChoose(x, 1);
    ASSERT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("Hello World"); }, 8000));
    // After the paste, the clipboard must hold again what the user had before.
    EXPECT_TRUE(XSession::waitFor([&] { return clipboard() == QStringLiteral("what the user had"); }, 5000))
        << clipboard().toStdString();

    // A copy made right after the paste is never overwritten.
    popUpAndChoose(x, 1);
    ASSERT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("Hello WorldHello World"); }, 8000));
    ASSERT_TRUE(x.setClipboard("a newer copy"));
    // The 3.5-second wait gives any pending restore time to run. It must not overwrite the newer
    // copy.
    XSession::waitFor([] { return false; }, 3500);
    EXPECT_EQ(clipboard(), QStringLiteral("a newer copy"));

    // A copy of megabytes, of which Vorozo keeps only the start while it
    // waits on the clipboard, comes back whole.
    QByteArray big;
    // The loop adds lines until the buffer passes 3<<20 bytes, that is 3,145,728 bytes. The "✓"
    // makes the content multibyte UTF-8.
    for (int line = 0; big.size() < (3 << 20); ++line)
        big += "line " + QByteArray::number(line) + " ✓ of a long copy\n";
    ASSERT_TRUE(x.setClipboard(big));
    XSession::waitFor([] { return false; }, 500);
    popUpAndChoose(x, 1);
    ASSERT_TRUE(
        XSession::waitFor([&] { return target.text() == QStringLiteral("Hello WorldHello WorldHello World"); }, 8000))
        << target.text().toStdString() << newLog().toStdString();
    EXPECT_TRUE(XSession::waitFor([&] { return clipboard().size() == QString::fromUtf8(big).size(); }, 8000))
        << clipboard().size();
    EXPECT_TRUE(clipboard() == QString::fromUtf8(big)) << "the restored copy differs";
    x.stopProgram(target.process);
}

TEST_F(ResidentE2E, TheRestoredClipboardKeepsAPasswordManagersMark)
{
    XSession &x = *XSession::shared();
    Record root = makeRootRecord(QStringLiteral("Test Target"), QStringLiteral("org.vorozo.TestTarget"));
    root.setItems({*makeRecord(kTypeText, QStringLiteral("greeting"), QStringLiteral("pasted over a secret"))});
    ASSERT_TRUE(
        plist::writeFile(s_home->path() + QStringLiteral("/ZedovaDaze/org.vorozo.TestTarget.plist"), root.toVariant()));

    // Another program copies a password the way password managers do: the
    // text with a mark that asks clipboard managers to keep none of it.
    QTemporaryDir dir;
    // The manager offers two targets, the text and the hint, each given as target=value.
    const TestTarget manager =
        startTestTarget(x, dir.filePath(QStringLiteral("manager.txt")),
                        {QStringLiteral("--offer"), QStringLiteral("text/plain=pa55 wörd ✓"), QStringLiteral("--offer"),
                         QStringLiteral("x-kde-passwordManagerHint=secret")});
    const auto clipboard = [&x](const char *target) {
        return x.run(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", target}).out;
    };
    // The test waits until the hint can be read from the clipboard, so Vorozo sees the copy with
    // its mark.
    ASSERT_TRUE(XSession::waitFor([&] { return clipboard("x-kde-passwordManagerHint") == "secret"; }, 5000));
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);
    XSession::waitFor([] { return false; }, 300);  // Vorozo has read the copy

    popUpAndChoose(x, 1);
    ASSERT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("pasted over a secret"); }, 8000))
        << target.text().toStdString() << newLog().toStdString();
    // The restore brings back the text and its mark, from Vorozo now.
    EXPECT_TRUE(XSession::waitFor([&] { return clipboard("UTF8_STRING") == "pa55 wörd ✓"; }, 5000))
        << clipboard("UTF8_STRING").constData();
    // The hint must still be offered under its own target after the restore. The failure message
    // lists every target offered.
    EXPECT_EQ(clipboard("x-kde-passwordManagerHint"), QByteArray("secret"))
        << "offered: " << clipboard("TARGETS").constData();
    x.stopProgram(target.process);
    x.stopProgram(manager.process);
}

TEST_F(ResidentE2E, ALargeClipboardKeepsScriptsRunningAndReachesThoseThatReadItCut)
{
    XSession &x = *XSession::shared();
    Record root = makeRootRecord(QStringLiteral("Test Target"), QStringLiteral("org.vorozo.TestTarget"));
    // "plain" ignores the clipboard. "reads" prints the length of its second argument, which holds
    // the clipboard text the script is given.
    root.setItems({*makeRecord(kTypeScript, QStringLiteral("plain"), QStringLiteral("echo '|plain';")),
                   *makeRecord(kTypeScript, QStringLiteral("reads"), QStringLiteral("echo '|' . strlen($argv[2]);"))});
    ASSERT_TRUE(
        plist::writeFile(s_home->path() + QStringLiteral("/ZedovaDaze/org.vorozo.TestTarget.plist"), root.toVariant()));
    QTemporaryDir dir;
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);
    // 200 KB: more than one program argument holds.
    ASSERT_TRUE(x.setClipboard(QByteArray(200 * 1024, 'x')));
    XSession::waitFor([] { return false; }, 300);

    popUpAndChoose(x, 1);
    EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("|plain"); }, 8000))
        << target.text().toStdString() << newLog().toStdString();
    // The paste went through the clipboard: the large text again.
    ASSERT_TRUE(x.setClipboard(QByteArray(200 * 1024, 'x')));
    XSession::waitFor([] { return false; }, 400);

    popUpAndChoose(x, 2);
    // The second script received 131,071 bytes instead of 204,800. The footer log line checked
    // next reports that the text was cut to 128KB.
    EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("|plain|131071"); }, 8000))
        << target.text().toStdString() << newLog().toStdString();
    EXPECT_TRUE(newLog().contains(logline::footer(
        QStringLiteral("クリップボードのテキストが長すぎるため、先頭の128KBだけをスクリプトに渡しました。"))))
        << newLog().toStdString();
    x.stopProgram(target.process);
}

TEST_F(ResidentE2E, ApplicationEntriesStartTheirApplication)
{
    XSession &x = *XSession::shared();
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started.txt"));
    // The "$" of the command substitution is escaped for the quoted argument
    // ("\$"), and its backslash for the file's string value ("\\$").
    const QString entry = dir.filePath(QStringLiteral("marker.desktop"));
    // The command writes "started" and field 6 of /proc/self/stat, the process's session id, to
    // the marker file.
    writeFile(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=Marker\n"
                                    "Exec=sh -c \"echo started \\\\$(cut -d' ' -f6 /proc/self/stat) > %1\"\n")
                         .arg(marker)
                         .toUtf8());
    const QString missing = dir.filePath(QStringLiteral("missing.desktop"));
    Record root = makeRootRecord(QStringLiteral("Test Target"), QStringLiteral("org.vorozo.TestTarget"));
    root.setItems({*makeRecord(kTypeFile, QStringLiteral("marker"), entry),
                   *makeRecord(kTypeFile, QStringLiteral("missing"), missing)});
    ASSERT_TRUE(
        plist::writeFile(s_home->path() + QStringLiteral("/ZedovaDaze/org.vorozo.TestTarget.plist"), root.toVariant()));
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);

    popUpAndChoose(x, 1);
    // The test waits for the trailing newline, so the marker file is read only once it has been
    // written in full.
    ASSERT_TRUE(XSession::waitFor([&] { return readFile(marker).endsWith('\n'); }, 8000)) << newLog().toStdString();
    const QList<QByteArray> words = readFile(marker).trimmed().split(' ');
    ASSERT_EQ(words.size(), 2) << readFile(marker).constData();
    EXPECT_EQ(words[0], "started");
    // Detached in a session of its own, not Vorozo's.
    EXPECT_NE(words[1].toLongLong(), qint64(::getsid(pid_t(s_vorozo->processId()))));
    // A file entry starts its application and pastes nothing, so the target's text stays empty.
    EXPECT_TRUE(target.text().isEmpty());  // nothing pasted

    popUpAndChoose(x, 2);
    // For a desktop file that does not exist, Vorozo shows a footer message naming the path.
    // Nothing is started.
    EXPECT_TRUE(XSession::waitFor(
        [&] { return newLog().contains(logline::footer(QStringLiteral("%1 がありません。").arg(missing))); }, 5000))
        << newLog().toStdString();
    x.stopProgram(target.process);
}

}  // namespace
