/*
 * Exercises ScriptRunner, which runs a record's PHP or shell script text either now, returning the
 * output as a title string, or as a pasting run that returns at once and later emits pasteOutput
 * or pasteFailed. Static helpers are checked against tables: argument vectors, interpreter choice
 * by flag, which record text runs, which texts a script reads, and cutting text to a UTF-8 byte
 * count. Fixture tests start real child processes and check decoding, output caps, timeouts,
 * argument cutting, environment, crash reporting, and that every process a script leaves behind
 * dies with the run. Pasting runs are awaited by spinning the event loop through test::waitUntil
 * until a signal has arrived.
 */
#include "core/child_environment.h"
#include "paste/script_runner.h"
#include "support/event_loop.h"
#include "support/process_state.h"
#include "support/records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace vorozo;
using vorozo::test::pidFromFile;
using vorozo::test::processIsDead;
using vorozo::test::record;

namespace {

using Text = std::optional<QString>;

// Fixture owning one runner whose paste signals are collected into two lists, so a test can wait
// for and inspect the end of a pasting run.
class ScriptRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Generous bounds: only the timeout tests rely on a bound being hit.
        runner.titleTimeoutMs = 60000;
        runner.pasteTimeoutMs = 60000;
        // Every signal payload is appended in arrival order; tests that run several cases clear
        // the lists between them.
        QObject::connect(&runner, &ScriptRunner::pasteOutput, [this](const QString &text) { pasted << text; });
        QObject::connect(&runner, &ScriptRunner::pasteFailed, [this](const QString &text) { errors << text; });
    }

    // A PHP title script run now (paste = NO).
    QString phpTitle(const QString &script, const Text &selection = std::nullopt, const Text &clipboard = std::nullopt)
    {
        // The flags mark the title as the script, so with paste false it is the title text that
        // runs under PHP.
        const Record r = record({{kKeyFlag, kFlagPrints | kFlagTitleScript}, {kKeyTitle, script}});
        return runner.runPhpScript(r, selection, clipboard, false);
    }
    // A record holding only a title: with no data, shScriptText picks the title, and the run
    // blocks until the output is returned.
    QString shNow(const QString &script, const Text &selection = std::nullopt, const Text &clipboard = std::nullopt)
    {
        return runner.runShellScript(record({{kKeyTitle, script}}), selection, clipboard, false);
    }
    // Waits for the end of a pasting run.
    void waitForPasteEnd()
    {
        // Either signal ends the wait, since a pasting run ends in exactly one of them.
        ASSERT_TRUE(test::waitUntil([this] { return !pasted.isEmpty() || !errors.isEmpty(); }));
    }

    ScriptRunner runner;
    // Texts from pasteOutput, one per successful pasting run.
    QStringList pasted;
    // Texts from pasteFailed, one per failed pasting run or refused start.
    QStringList errors;
};

TEST(ScriptArguments, Vectors)
{
    // The settings string is compared whole, so any change to phpSettings must be mirrored here.
    const QString settings =
        QStringLiteral("mbstring.input_encoding=pass\nmbstring.output_encoding=pass\nmbstring.language=japanese\n"
                       "default_charset=UTF-8\nmbstring.internal_encoding=UTF-8\ndate.timezone=Asia/Tokyo");
    EXPECT_EQ(ScriptRunner::phpSettings(), settings);

    const QString s = QStringLiteral("echo 1;");
    const QStringList php{QStringLiteral("-d"), settings, QStringLiteral("-r"), s};
    const QStringList sh{QStringLiteral("-c"), s};
    // Each tail is what follows the script: "--", the selection or an empty string, then the
    // clipboard, appended only when a clipboard is present; a selection on its own adds nothing.
    const struct {
        Text selection, clipboard;
        QStringList tail;
    } cases[] = {
        {std::nullopt, std::nullopt, {}},
        {QStringLiteral("sel"), std::nullopt, {}},  // no clipboard: nothing after the script
        {std::nullopt, QStringLiteral("clip"), {"--", "", "clip"}},
        {QStringLiteral("sel"), QStringLiteral("clip"), {"--", "sel", "clip"}},
        {QString(), QString(), {"--", "", ""}},
    };
    for (const auto &c : cases) {
        // The first two cases share an empty tail, so their trace labels look the same.
        SCOPED_TRACE(c.tail.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(ScriptRunner::phpArguments(s, c.selection, c.clipboard), php + c.tail);
        EXPECT_EQ(ScriptRunner::shArguments(s, c.selection, c.clipboard), sh + c.tail);
    }
}

TEST(ScriptArguments, InterpreterByFlag)
{
    // Raw flag values paired with the expected interpreter: for example 0x10000 alone runs under
    // the shell, but 0x10010 runs under PHP.
    const struct {
        qint64 flag;
        bool shell;
    } cases[] = {
        {0, false},       {0x10, false},  {0x3010, false},
        {0x10010, false}, {0x1020, true}, {0x10000, true},  // only "${TITLE_SEL_ITEMS}": the shell
        {0x100, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptRunner::runsUnderShell(c.flag), c.shell) << std::hex << c.flag;
}

TEST(ScriptArguments, PhpScriptText)
{
    // With paste true, a non-empty multiple selection wins over data, data over the title, and
    // present but empty data means nothing runs; with paste false the flags decide between title
    // and data.
    const struct {
        const char *name;
        Record record;
        bool paste;
        Text script;
    } cases[] = {
        {"multiple selection first", record({{kKeyData, "d"}, {kKeyDataMultiSel, "m"}, {kKeyTitle, "t"}}), true, "m"},
        {"empty multiple selection", record({{kKeyData, "d"}, {kKeyDataMultiSel, ""}}), true, "d"},
        {"no data: the title", record({{kKeyTitle, "t"}}), true, "t"},
        {"empty data runs nothing", record({{kKeyData, ""}, {kKeyTitle, "t"}}), true, std::nullopt},
        {"title script", record({{kKeyFlag, 0x110}, {kKeyTitle, "t"}, {kKeyData, "d"}}), false, "t"},
        {"body script", record({{kKeyFlag, 0x1010}, {kKeyTitle, "t"}, {kKeyData, "d"}}), false, "d"},
        {"title flag without title", record({{kKeyFlag, 0x1110}, {kKeyData, "d"}}), false, "d"},
        {"no script flag", record({{kKeyFlag, 0x10}, {kKeyTitle, "t"}, {kKeyData, "d"}}), false, std::nullopt},
        {"nothing to run", record({{kKeyFlag, 0x1100}}), false, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptRunner::phpScriptText(c.record, c.paste), c.script) << c.name;
}

TEST(ScriptArguments, ShellScriptText)
{
    // Data or a multiple selection is taken only from 5 characters up: "ls -l" (5) runs, "ls" (2)
    // and "echo" (4) fall back, and with no title the short data yields nothing.
    const struct {
        const char *name;
        Record record;
        Text script;
    } cases[] = {
        {"short data: the title", record({{kKeyData, "ls"}, {kKeyTitle, "echo title"}}), "echo title"},
        {"data of 5", record({{kKeyData, "ls -l"}, {kKeyTitle, "echo title"}}), "ls -l"},
        {"multiple selection", record({{kKeyDataMultiSel, "echo m"}, {kKeyData, "ls -l"}}), "echo m"},
        {"short multiple selection", record({{kKeyDataMultiSel, "echo"}, {kKeyData, "ls -l"}}), "ls -l"},
        {"no title", record({{kKeyData, "ls"}}), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptRunner::shScriptText(c.record), c.script) << c.name;
}

TEST_F(ScriptRunnerTest, NoRecordOrNoScript)
{
    // A missing record gives an empty string under PHP but kNoScript under the shell; a record
    // without runnable text gives kNoScript in both modes, and lastScript stays empty since
    // nothing ran.
    EXPECT_EQ(runner.runPhpScript(std::nullopt, {}, {}, false), QString());
    EXPECT_EQ(runner.runPhpScript(record({{kKeyFlag, 0x10}}), {}, {}, false), kNoScript);
    EXPECT_EQ(runner.runPhpScript(record({{kKeyFlag, 0x10}}), {}, {}, true), kNoScript);
    EXPECT_EQ(runner.runShellScript(std::nullopt, {}, {}, false), kNoScript);
    EXPECT_EQ(runner.runShellScript(record({{kKeyData, "ls"}}), {}, {}, false), kNoScript);
    EXPECT_TRUE(runner.lastScript().isEmpty());
}

TEST_F(ScriptRunnerTest, PhpSeesSelectionAndClipboard)
{
    // count($argv) is 3 when both texts are passed and 1 when no clipboard is passed, because then
    // no "--" or arguments follow the script.
    const QString script =
        QStringLiteral("echo \"日本語😀:\", count($argv), \"|\", $argv[1] ?? \"-\", \"|\", $argv[2] ?? \"-\";");
    const struct {
        Text selection, clipboard;
        const char *output;
    } cases[] = {
        {QStringLiteral("選択テキスト"), QStringLiteral("クリップ😀"), "日本語😀:3|選択テキスト|クリップ😀"},
        {std::nullopt, QStringLiteral("clip"), "日本語😀:3||clip"},
        {QStringLiteral("sel"), std::nullopt, "日本語😀:1|-|-"},  // no "--" and no arguments
        {QStringLiteral("--help"), QStringLiteral("-r x"), "日本語😀:3|--help|-r x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(phpTitle(script, c.selection, c.clipboard), QString::fromUtf8(c.output));
}

TEST_F(ScriptRunnerTest, ShellSeesSelectionAndClipboard)
{
    // $# counts only the arguments after "--": 2 with a clipboard, 0 without; the "-c" clipboard
    // reaches $2 untouched.
    const QString script = QStringLiteral("printf '%s|%s|%s|%s' \"$#\" \"$1\" \"$2\" 日本語😀");
    const struct {
        Text selection, clipboard;
        const char *output;
    } cases[] = {
        {QStringLiteral("a b"), QStringLiteral("-c"), "2|a b|-c|日本語😀"},
        {std::nullopt, QStringLiteral("clip"), "2||clip|日本語😀"},
        {QStringLiteral("sel"), std::nullopt, "0|||日本語😀"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shNow(script, c.selection, c.clipboard), QString::fromUtf8(c.output));
}

TEST_F(ScriptRunnerTest, FlagPicksTheInterpreterOfAPastingRun)
{
    // The same text means something else to each interpreter.
    const QString script = QStringLiteral("echo \"$((6*7))\";");
    // Flag 0x10000 sends this pasting run to the shell, which expands $((6*7)) and adds echo's
    // newline, so "42\n" is pasted.
    runner.runPhpScript(record({{kKeyFlag, 0x10000}, {kKeyData, script}}), {}, {}, true);
    waitForPasteEnd();
    EXPECT_EQ(pasted, QStringList{QStringLiteral("42\n")});
    EXPECT_EQ(runner.lastScript(), script);

    pasted.clear();
    // With flag 0 the same kind of record runs under PHP, whose echo adds no newline.
    runner.runPhpScript(record({{kKeyFlag, 0}, {kKeyData, "echo 6*7;"}}), {}, {}, true);
    waitForPasteEnd();
    EXPECT_EQ(pasted, QStringList{QStringLiteral("42")});
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ScriptRunnerTest, InvalidUtf8BecomesReplacementCharacters)
{
    // Each invalid byte, \377 and \300, becomes one U+FFFD, both in a run now and in a pasting run
    // below.
    EXPECT_EQ(shNow(QStringLiteral("printf 'a\\377b\\300'")), QStringLiteral("a\uFFFDb\uFFFD"));

    runner.runPhpScript(record({{kKeyData, "echo \"x\\xffy\";"}}), {}, {}, true);
    waitForPasteEnd();
    EXPECT_EQ(pasted, QStringList{QStringLiteral("x\uFFFDy")});
}

TEST_F(ScriptRunnerTest, LargeOutputDoesNotStall)
{
    // A title of exactly the title cap fills a whole pipe and is kept whole.
    const QString big = shNow(QStringLiteral("head -c %1 /dev/zero | tr '\\0' x").arg(kTitleScriptOutputLimit));
    EXPECT_EQ(big, QString(kTitleScriptOutputLimit, QLatin1Char('x')));

    // 524288 repeats of "ab" is 1048576 characters, which must arrive whole in a single
    // pasteOutput.
    runner.runPhpScript(record({{kKeyData, "echo str_repeat('ab', 524288);"}}), {}, {}, true);
    waitForPasteEnd();
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_EQ(pasted[0].size(), 1048576);
    EXPECT_TRUE(pasted[0].startsWith(QStringLiteral("abab")));
}

TEST_F(ScriptRunnerTest, HangingTitleScriptIsCutOff)
{
    runner.titleTimeoutMs = 1000;
    // With titleTimeoutMs at 1000 the timeout message names 1 second.
    EXPECT_EQ(phpTitle(QStringLiteral("while (true) {}")), QStringLiteral("⏱ スクリプトが1秒以内に終わりませんでした"));

    // What the script started ends with it.
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // The shell writes its background sleep's pid to $1 and waits on it, so the run overruns;
    // afterwards the sleep itself must die within 10 s.
    EXPECT_EQ(shNow(QStringLiteral("sleep 600 & echo $! > \"$1\"; wait"), pidFile, QStringLiteral("x")),
              QStringLiteral("⏱ スクリプトが1秒以内に終わりませんでした"));
    const qint64 sleeper = pidFromFile(pidFile);
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(test::waitUntil([sleeper] { return processIsDead(sleeper); }, 10000));
}

TEST_F(ScriptRunnerTest, HangingPastingScriptIsCutOffWithoutBlocking)
{
    // 1500 ms, which is why the error is expected to contain "1.5".
    runner.pasteTimeoutMs = 1500;
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // A 50 ms timer ticks only while the event loop runs, so the tick count shows whether the
    // pasting run blocked.
    ticker.start(50);

    const Record r = record({{kKeyTitle, "echo $$ > \"$1\"; while :; do :; done"}});
    // A pasting run returns an empty string at once; the script's own pid ($$) goes to the pid
    // file.
    EXPECT_EQ(runner.runShellScript(r, pidFile, QStringLiteral("x"), true), QString());
    EXPECT_TRUE(errors.isEmpty());  // the call returned while the script runs
    waitForPasteEnd();

    EXPECT_TRUE(pasted.isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("⏱"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("1.5")));
    // More than two ticks over the 1.5 s wait means the caller's loop was not blocked.
    EXPECT_GT(ticks, 2);  // the event loop kept running meanwhile
    const qint64 pid = pidFromFile(pidFile);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(test::waitUntil([pid] { return processIsDead(pid); }, 10000));
}

TEST_F(ScriptRunnerTest, RunawayPastingOutputIsCutOff)
{
    // Endless output in a pasting run fails with the too-large message and pastes nothing.
    runner.runPhpScript(record({{kKeyData, "while (true) echo str_repeat('x', 65536);"}}), {}, {}, true);
    waitForPasteEnd();
    EXPECT_TRUE(pasted.isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("大きすぎ"))) << errors[0].toStdString();
}

TEST_F(ScriptRunnerTest, EndlessTitleIsCutAtTheTitleCap)
{
    // Uses the real title timeout, so these runs are ended by the output cap rather than the
    // clock.
    runner.titleTimeoutMs = kTitleScriptTimeoutMs;
    // Each script writes its pid to $1 (argv[1]), then writes on past any
    // title; a bound of their own keeps a broken cap from hanging the test.
    const struct {
        const char *name;
        bool php;
        QString script;
        QString unit;  // what the script writes over and over
    } cases[] = {
        {"shell", false, QStringLiteral("echo $$ > \"$1\"; yes | head -c 100000000"), QStringLiteral("y\n")},
        {"PHP, three bytes a character", true,
         QStringLiteral("file_put_contents($argv[1], getmypid()); $end = time() + 60;"
                        " while (time() < $end) echo '日本語';"),
         QStringLiteral("日本語")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        const QString title =
            c.php ? phpTitle(c.script, pidFile, QStringLiteral("x")) : shNow(c.script, pidFile, QStringLiteral("x"));
        // The output up to the cap, cut before a character that does not fit whole.
        const qsizetype bytes = title.toUtf8().size();
        EXPECT_LE(bytes, kTitleScriptOutputLimit);
        EXPECT_GT(bytes, kTitleScriptOutputLimit - 4);
        // The title must be a prefix of the unit repeated enough times, so nothing is lost or
        // mangled before the cut.
        EXPECT_TRUE(c.unit.repeated(title.size() / c.unit.size() + 1).startsWith(title))
            << title.left(80).toStdString();

        // Once capped, the script that would write on must be dead too.
        const qint64 pid = pidFromFile(pidFile);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(test::waitUntil([pid] { return processIsDead(pid); }, 10000));
    }

    // Standard error counts toward the cap; with no output, the title says why.
    EXPECT_EQ(shNow(QStringLiteral("yes | head -c 100000000 >&2")),
              QStringLiteral("⚠ スクリプトの出力が大きすぎます（64 KB 超）"));
}

// A title started without blocking gives what a run now gives, for each
// way a run can end; the caller's event loop runs meanwhile. A runner that
// keeps PHP warm gives the same titles both ways.
TEST_F(ScriptRunnerTest, ATitleStartedWithoutBlockingGivesWhatARunNowGives)
{
    // Each case runs now on its runner, then through startTitleScript on that runner and on a
    // runner with PHP kept warm, and every answer must equal the run-now title.
    runner.titleTimeoutMs = 1000;
    ScriptRunner noPhp(QStringLiteral("/nonexistent/php"));
    ScriptRunner warm;
    warm.titleTimeoutMs = 1000;
    warm.keepPhpWarm();
    // The warm runner is awaited only when PHP exists; otherwise its runs fail the same way as a
    // run now.
    if (QFileInfo(kPhpPath).isExecutable()) {
        ASSERT_TRUE(warm.warmPhp().waitUntilReady(10000));
    }
    const struct {
        const char *name;
        ScriptRunner *runner;
        QString script;
    } cases[] = {
        {"output", &runner, QStringLiteral("echo '日付 ' . (1 + 1);")},
        {"a PHP error names its line", &runner, QStringLiteral("echo 'x';\nundefined_function();")},
        {"too slow", &runner, QStringLiteral("while (true) {}")},
        {"too much", &runner, QStringLiteral("while (true) echo str_repeat('y', 65536);")},
        {"crash", &runner, QStringLiteral("echo 'before'; posix_kill(getmypid(), 9);")},
        {"no php", &noPhp, QStringLiteral("echo 'x';")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Record r = record({{kKeyFlag, kFlagPrints | kFlagTitleScript}, {kKeyTitle, c.script}});
        const QString now = c.runner->runPhpScript(r, std::nullopt, std::nullopt, false);
        for (ScriptRunner *later : {c.runner, &warm}) {
            // The warm runner uses the real PHP, so it cannot reproduce the missing-PHP title.
            if (later == &warm && c.runner == &noPhp)
                continue;
            SCOPED_TRACE(later == &warm ? "warm" : "started");
            if (later == &warm) {
                EXPECT_EQ(warm.runPhpScript(r, std::nullopt, std::nullopt, false), now);
            }
            // A fresh owner per run, destroyed at the end of the iteration.
            QObject owner;
            std::optional<QString> title;
            later->startTitleScript(r, std::nullopt, std::nullopt, &owner, [&title](const QString &t) { title = t; });
            // The callback must not fire inside startTitleScript, even for an immediate failure
            // such as missing PHP.
            EXPECT_FALSE(title);  // never answered inside the call
            ASSERT_TRUE(test::waitUntil([&title] { return title.has_value(); }, 10000));
            EXPECT_EQ(*title, now);
        }
    }
}

TEST_F(ScriptRunnerTest, WhatAScriptStartsEndsWithTheRun)
{
    // Both bounds at 1000 ms, so the overrunning cases end by timeout.
    runner.titleTimeoutMs = 1000;
    runner.pasteTimeoutMs = 1000;
    // Each script leaves a sleep in the background and writes its pid to $1.
    const QString leaves = QStringLiteral("sleep 600 & echo $! > \"$1\"");
    // The sleep inherits the ignored SIGTERM: only the SIGKILL after the grace ends it.
    const QString ignoringTerm = QStringLiteral("trap '' TERM; ") + leaves;
    // Waiting on the sleep keeps the shell alive until the timeout ends it.
    const QString overruns = QStringLiteral("; wait");
    const struct {
        const char *name;
        QString script;
        bool paste;
    } cases[] = {
        {"title run that ends", leaves, false},
        {"title run that overruns", leaves + overruns, false},
        {"title run, ignoring SIGTERM", ignoringTerm, false},
        {"pasting run that ends", leaves, true},
        {"pasting run that overruns", leaves + overruns, true},
        {"pasting run, ignoring SIGTERM", ignoringTerm, true},
        {"pasting run that overruns, ignoring SIGTERM", ignoringTerm + overruns, true},
    };
    // Title runs block until they end; pasting runs are awaited. In every case the background
    // sleep must die within 10 s.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        pasted.clear();
        errors.clear();
        runner.runShellScript(record({{kKeyTitle, c.script}}), pidFile, QStringLiteral("x"), c.paste);
        if (c.paste)
            waitForPasteEnd();
        const qint64 sleeper = pidFromFile(pidFile);
        ASSERT_GT(sleeper, 0);
        EXPECT_TRUE(test::waitUntil([sleeper] { return processIsDead(sleeper); }, 10000));
    }
}

TEST_F(ScriptRunnerTest, ScriptsGetTheEnvironmentVorozoReceived)
{
    // Set for Vorozo's own process the way main() does, plus a variable the
    // user had that Vorozo overrides for itself.
    qunsetenv("QT_XCB_GL_INTEGRATION");
    qputenv("VOROZO_TEST_RECEIVED", "user's");
    // setOwnEnvironmentVariable changes this process's environment, as the next line checks, yet
    // scripts must see the values from before: the first variable unset, the second as the user's.
    setOwnEnvironmentVariable("QT_XCB_GL_INTEGRATION", "none");
    setOwnEnvironmentVariable("VOROZO_TEST_RECEIVED", "own");
    ASSERT_EQ(qgetenv("QT_XCB_GL_INTEGRATION"), "none");

    const QString script =
        QStringLiteral("printf '%s|%s|%s' \"${QT_XCB_GL_INTEGRATION-unset}\" \"$VOROZO_TEST_RECEIVED\" \"$HOME\"");
    const QString expected = QStringLiteral("unset|user's|") + qEnvironmentVariable("HOME");
    EXPECT_EQ(shNow(script), expected);
    // The pasting run must pass the same environment as a run now.
    runner.runShellScript(record({{kKeyTitle, script}}), {}, {}, true);
    waitForPasteEnd();
    EXPECT_EQ(pasted, QStringList{expected});

    // Undone so later tests start from the same environment.
    qunsetenv("QT_XCB_GL_INTEGRATION");
    qunsetenv("VOROZO_TEST_RECEIVED");
}

TEST_F(ScriptRunnerTest, ExitStatusIsIgnoredAndCrashesAreReported)
{
    // Exit status 3 is ignored: the output is the title and the paste.
    const Record body = record({{kKeyFlag, kFlagPrints | kFlagBodyScript}, {kKeyData, "echo 'before'; exit(3);"}});
    EXPECT_EQ(runner.runPhpScript(body, {}, {}, false), QStringLiteral("before"));
    // A crash after output keeps that output in a run now.
    EXPECT_EQ(shNow(QStringLiteral("echo before; kill -SEGV $$")), QStringLiteral("before\n"));
    // A crash with no output gives a message naming the signal, 11 for SIGSEGV.
    const QString silent = shNow(QStringLiteral("kill -SEGV $$"));
    EXPECT_TRUE(silent.contains(QStringLiteral("異常終了"))) << silent.toStdString();
    EXPECT_TRUE(silent.contains(QStringLiteral("11")));

    runner.runPhpScript(body, {}, {}, true);
    waitForPasteEnd();
    EXPECT_EQ(pasted, QStringList{QStringLiteral("before")});

    // A crashed pasting run pastes nothing, not even what it wrote.
    pasted.clear();
    // A pasting run that crashes after output pastes nothing and fails once.
    runner.runShellScript(record({{kKeyTitle, "echo partial; kill -SEGV $$"}}), {}, {}, true);
    waitForPasteEnd();
    EXPECT_TRUE(pasted.isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("異常終了")));
}

TEST(ScriptArguments, CutToUtf8BytesEndsOnACharacterBoundary)
{
    // "é" takes 2 bytes, "あ" 3 and "😀" 4 (a surrogate pair in UTF-16).
    const struct {
        const char *text;
        qsizetype maxBytes;
        const char *cut;
    } cases[] = {
        {"abcdef", 4, "abcd"}, {"abcd", 4, "abcd"},  // exactly at the limit
        {"ab", 4, "ab"},                             // under it
        {"", 0, ""},           {"abé", 3, "ab"},     // 2 bytes across the boundary
        {"abé", 4, "abé"},     {"aあ", 2, "a"},      // 3 bytes, cut after the first of them
        {"aあ", 3, "a"},                             // ... after the second
        {"aあ", 4, "aあ"},     {"a😀", 2, "a"},       // 4 bytes, cut after the first, second, third
        {"a😀", 3, "a"},        {"a😀", 4, "a"},      {"a😀b", 5, "a😀"}, {"😀😀", 4, "😀"}, {"😀", 3, ""},
    };
    // Each case checks the exact cut and that its UTF-8 size never exceeds the limit.
    for (const auto &c : cases) {
        const QString cut = cutToUtf8Bytes(QString::fromUtf8(c.text), c.maxBytes);
        EXPECT_EQ(cut, QString::fromUtf8(c.cut)) << c.text << " to " << c.maxBytes;
        EXPECT_LE(cut.toUtf8().size(), c.maxBytes);
    }
}

TEST(ScriptArguments, ArgumentUseFollowsTheFlagsOfTheTextThatRuns)
{
    // Each case says whether the text that runs reads the selection and the clipboard; the flags
    // of text that does not run are ignored.
    const qint64 title = kFlagPrints | kFlagTitleScript, body = kFlagPrints | kFlagBodyScript;
    const struct {
        const char *name;
        Record record;
        bool paste, selection, clipboard;
    } cases[] = {
        {"body reads neither", record({{kKeyFlag, body}, {kKeyData, "d"}}), true, false, false},
        {"body reads argv[1]", record({{kKeyFlag, body | kFlagBodyArg1}, {kKeyData, "d"}}), true, true, false},
        {"body reads argv[2]", record({{kKeyFlag, body | kFlagBodyArg2}, {kKeyData, "d"}}), true, false, true},
        {"a title that reads runs no paste",
         record({{kKeyFlag, body | title | kFlagTitleArg1 | kFlagTitleArg2}, {kKeyTitle, "t"}, {kKeyData, "d"}}), true,
         false, false},
        {"no data: the title runs", record({{kKeyFlag, title | kFlagTitleArg2}, {kKeyTitle, "t"}}), true, false, true},
        {"title script", record({{kKeyFlag, title | kFlagTitleArg1 | body}, {kKeyTitle, "t"}, {kKeyData, "d"}}), false,
         true, false},
        {"body as title", record({{kKeyFlag, body | kFlagBodyArg2}, {kKeyTitle, "t"}, {kKeyData, "d"}}), false, false,
         true},
    };
    for (const auto &c : cases) {
        const ScriptRunner::ArgumentUse use = ScriptRunner::argumentUse(c.record, c.paste);
        EXPECT_EQ(use.selection, c.selection) << c.name;
        EXPECT_EQ(use.clipboard, c.clipboard) << c.name;
    }
}

TEST_F(ScriptRunnerTest, TextsTooLongForAnArgumentAreCutOnACharacter)
{
    // The kernel takes 128 KiB less one byte per argument: a text that fits
    // arrives whole; a longer one arrives cut, and the user is told. A shell
    // script counts as reading both texts.
    QStringList notices;
    QObject::connect(&runner, &ScriptRunner::notice, [&notices](const QString &text) { notices << text; });
    // 131071 bytes, the largest argument that arrives whole.
    constexpr qsizetype kLimit = 128 * 1024 - 1;
    // The script prints the byte counts of $1 and $2 via wc -c, showing what arrived.
    const QString script =
        QStringLiteral(R"sh(printf '%s|%s' "$(printf %s "$1" | wc -c)" "$(printf %s "$2" | wc -c)")sh");
    const QString clipboardCut =
        QStringLiteral("クリップボードのテキストが長すぎるため、先頭の128KBだけをスクリプトに渡しました。");
    const QString bothCut = QStringLiteral(
        "選択テキストとクリップボードのテキストが長すぎるため、それぞれ先頭の128KBだけをスクリプトに渡しました。");
    const struct Case {
        const char *what;
        Text selection, clipboard;
        QString output, notice;
    } cases[] = {
        {"a clipboard that just fits", std::nullopt, QString(kLimit, u'x'), QStringLiteral("0|131071"), QString()},
        {"a selection that just fits", QString(kLimit, u'x'), QString(), QStringLiteral("131071|0"), QString()},
        {"one byte too many", std::nullopt, QString(kLimit + 1, u'x'), QStringLiteral("0|131071"), clipboardCut},
        // 43691 characters of 3 bytes: the last one does not fit whole.
        {"fewer characters than bytes", std::nullopt, QString(kLimit / 3 + 1, u'あ'), QStringLiteral("0|131070"),
         clipboardCut},
        {"both too long", QString(kLimit + 1, u'x'), QString(kLimit + 5, u'y'), QStringLiteral("131071|131071"),
         bothCut},
        {"50 MB on the clipboard", QStringLiteral("s"), QString(50 << 20, u'x'), QStringLiteral("1|131071"),
         clipboardCut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        EXPECT_EQ(shNow(script, c.selection, c.clipboard), c.output);
        EXPECT_EQ(notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
    }

    // A script too long for its argument is still refused, before anything starts.
    errors.clear();
    // A script over the limit is refused: the call returns an empty string, nothing is pasted, and
    // pasteFailed carries the too-long message.
    EXPECT_EQ(runner.runShellScript(record({{kKeyTitle, QString(kLimit + 1, u'#')}}), {}, {}, true), QString());
    EXPECT_EQ(errors, QStringList{QStringLiteral("⚠ スクリプトが長すぎて実行できません（128 KB 超）")});
}

TEST_F(ScriptRunnerTest, ALargeClipboardReachesOnlyThePhpScriptsThatReadIt)
{
    if (!QFileInfo(kPhpPath).isExecutable())
        GTEST_SKIP() << "no " << kPhpPath.toStdString();
    QStringList notices;
    QObject::connect(&runner, &ScriptRunner::notice, [&notices](const QString &text) { notices << text; });
    // 200 KB on the clipboard, ending in characters of 2 bytes.
    const QString clipboard = QString(128 * 1024 - 2, u'x') + QString(40000, u'é');
    const struct {
        const char *script;
        const char *output;
        bool told;
    } cases[] = {
        // Reads neither text: runs as ever, and the clipboard reaches it empty.
        {"echo 'ran:' . strlen(end($argv));", "ran:0", false},
        // Reads the clipboard: its first 128 KiB less one byte, less the half
        // of the é across the boundary.
        {"echo strlen($argv[2]) . '|' . preg_match('//u', $argv[2]);", "131070|1", true},
        // Reads the selection only: that one is cut, the clipboard emptied.
        {"echo strlen($argv[1]) . '|' . strlen(end($argv));", "131070|0", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // The flag comes from recordScriptFlag, so, as the cases show, what the script text reads
        // decides which texts reach it.
        Record script = *makeRecord(kTypeScript, QStringLiteral("t"), QString::fromUtf8(c.script));
        script.set(kKeyFlag, *recordScriptFlag(script));
        pasted.clear();
        errors.clear();
        notices.clear();
        // The same long text is passed as both selection and clipboard.
        EXPECT_EQ(runner.runPhpScript(script, clipboard, clipboard, true), QString());
        waitForPasteEnd();
        EXPECT_EQ(pasted, QStringList{QString::fromUtf8(c.output)}) << errors.join(u'\n').toStdString();
        EXPECT_EQ(notices.size(), c.told ? 1 : 0);
        // A notice is sent only when a text the script reads was cut.
        EXPECT_EQ(notices.value(0).contains(QStringLiteral("先頭の128KBだけをスクリプトに渡しました。")), c.told);
    }
}

TEST_F(ScriptRunnerTest, MissingPhpIsRefused)
{
    QTemporaryDir dir;
    // A file created this way lacks execute permission, so it counts as missing PHP even though it
    // is a working script.
    const QString notExecutable = dir.filePath(QStringLiteral("php"));
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho ran\n");
    file.close();

    for (const QString &php : {dir.filePath(QStringLiteral("missing/php")), notExecutable}) {
        SCOPED_TRACE(php.toStdString());
        ScriptRunner missing(php);
        QStringList got, failed;
        QObject::connect(&missing, &ScriptRunner::pasteOutput, [&got](const QString &text) { got << text; });
        QObject::connect(&missing, &ScriptRunner::pasteFailed, [&failed](const QString &text) { failed << text; });
        const Record r =
            record({{kKeyFlag, kFlagPrints | kFlagTitleScript}, {kKeyTitle, "echo 1;"}, {kKeyData, "echo 2;"}});

        const QString title = missing.runPhpScript(r, {}, {}, false);
        // The title starts with the PHP path and mentions php-cli.
        EXPECT_TRUE(title.startsWith(php)) << title.toStdString();
        EXPECT_TRUE(title.contains(QStringLiteral("php-cli")));

        EXPECT_EQ(missing.runPhpScript(r, {}, {}, true), QString());
        // The refusal is signalled before runPhpScript returns, with the same text a run now
        // gives.
        EXPECT_EQ(failed, QStringList{title});
        // Lets any late queued output arrive, to show none does.
        QCoreApplication::processEvents();
        EXPECT_TRUE(got.isEmpty());
        // Shell entries do not need PHP.
        EXPECT_EQ(missing.runShellScript(record({{kKeyTitle, "echo sh"}}), {}, {}, false), QStringLiteral("sh\n"));
    }
}

TEST_F(ScriptRunnerTest, PastingRunPastesTheErrorListingOfItsOwnScript)
{
    const QString broken = QStringLiteral("$a = 1;\necho $a\necho 2;");
    const QString fine = QStringLiteral("echo 'fine';");
    // Two runs overlap: the listing of the first must show the first's lines.
    runner.runPhpScript(record({{kKeyData, broken}}), {}, {}, true);
    // Started while the broken run is still going; lastScript reflects the latest start.
    runner.runPhpScript(record({{kKeyData, fine}}), {}, {}, true);
    EXPECT_EQ(runner.lastScript(), fine);
    ASSERT_TRUE(test::waitUntil([this] { return pasted.size() == 2; }));
    // The PHP error is pasted as output, not reported through pasteFailed.
    EXPECT_TRUE(errors.isEmpty());

    EXPECT_TRUE(pasted.contains(QStringLiteral("fine")));
    // The two runs may finish in either order, so the listing is whichever entry is not "fine".
    const QString listing = pasted[pasted[0] == QStringLiteral("fine") ? 1 : 0];
    EXPECT_TRUE(listing.contains(QStringLiteral("on line 3"))) << listing.toStdString();
    const QString rule(20, QChar(0x2500));
    // The listing ends with a rule of 20 U+2500 characters, the script's lines numbered " n:\t",
    // and a closing rule.
    EXPECT_TRUE(listing.endsWith(rule + QStringLiteral("\n 1:\t$a = 1;\n 2:\techo $a\n 3:\techo 2;\n") + rule))
        << listing.toStdString();
}

TEST_F(ScriptRunnerTest, DestroyingTheRunnerEndsItsRuns)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    bool called = false;
    auto doomed = std::make_unique<ScriptRunner>();
    QObject::connect(doomed.get(), &ScriptRunner::pasteOutput, [&called](const QString &) { called = true; });
    QObject::connect(doomed.get(), &ScriptRunner::pasteFailed, [&called](const QString &) { called = true; });
    doomed->runShellScript(record({{kKeyTitle, "echo $$ > \"$1\"; sleep 600"}}), pidFile, QStringLiteral("x"), true);
    // Waits until the script has written its pid, so the run is underway before the runner is
    // destroyed.
    ASSERT_TRUE(test::waitUntil([&pidFile] { return pidFromFile(pidFile) > 0; }));
    const qint64 pid = pidFromFile(pidFile);

    doomed.reset();
    // Delivers any pending events, so a signal sent during destruction would reach the flags.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    // Destroying the runner emits neither signal and ends the child process.
    EXPECT_TRUE(test::waitUntil([pid] { return processIsDead(pid); }, 10000));
}

}  // namespace
