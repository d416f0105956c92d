/*
 * Tests PhpWarmServer, a php process started ahead of time that runs scripts on request, against
 * plain starts of the same binary. Through both the blocking runScriptAndWait and the callback
 * runScriptAsync, a warm run must give what a cold one gives: end, output, errors, exit code and
 * start error. Other tests check that nothing of one run reaches the next and that arguments
 * arrive byte for byte. They also check that a runaway run's background child dies with it, and
 * that the server outlives failing runs and is replaced when killed. Further cases cover
 * environment changes, and that the server holds no descriptor but its socket. A run counts as
 * warm when posix_getppid() equals the server's pid.
 */
#include "paste/php_warm_server.h"
#include "paste/script_runner.h"
#include "support/event_loop.h"
#include "support/process_state.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace vorozo;
using vorozo::test::pidFromFile;
using vorozo::test::processIsDead;

namespace {

// The same -d settings go to the server and to cold runs, so their outputs can be compared.
const QString kSettings = ScriptRunner::phpSettings();

// A warm server of the real php, ready; and runs through it or through a
// plain start of php, for comparing the two.
class PhpWarmServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips rather than fails where no php is installed.
        if (!QFileInfo(kPhpPath).isExecutable())
            GTEST_SKIP() << "no " << kPhpPath.toStdString();
        server.start();
        // Waits for readiness so the first run of each test is warm.
        ASSERT_TRUE(server.waitUntilReady(10000));
    }

    static QStringList phpArguments(const QString &script, const QStringList &scriptArguments)
    {
        // "--" separates the script's arguments from php's own options, so arguments such as
        // "--help -r" reach $argv.
        QStringList arguments{QStringLiteral("-d"), kSettings, QStringLiteral("-r"), script};
        if (!scriptArguments.isEmpty())
            arguments << QStringLiteral("--") << scriptArguments;
        return arguments;
    }

    ScriptOutcome runNow(const QString &script, bool warm, const QStringList &scriptArguments = {},
                         int timeoutMs = 10000, qsizetype limit = kTitleScriptOutputLimit)
    {
        // Cold and warm runs build the same command line; only the WarmPhpRequest differs, and an
        // empty one means a plain start.
        return runScriptAndWait(kPhpPath, phpArguments(script, scriptArguments), timeoutMs, limit,
                                warm ? WarmPhpRequest{&server, script, scriptArguments} : WarmPhpRequest{});
    }

    ScriptOutcome runLater(const QString &script, bool warm, const QStringList &scriptArguments = {},
                           int timeoutMs = 10000, qsizetype limit = kTitleScriptOutputLimit)
    {
        // The owner lives only for this call. waitUntil spins the event loop up to 20 s for the
        // callback, and value_or gives a default outcome on timeout, so comparisons fail rather
        // than crash.
        QObject owner;
        std::optional<ScriptOutcome> outcome;
        runScriptAsync(
            kPhpPath, phpArguments(script, scriptArguments), timeoutMs, &owner,
            [&outcome](const ScriptOutcome &o) { outcome = o; }, limit, true,
            warm ? WarmPhpRequest{&server, script, scriptArguments} : WarmPhpRequest{});
        EXPECT_TRUE(test::waitUntil([&outcome] { return outcome.has_value(); }, 20000));
        return outcome.value_or(ScriptOutcome{});
    }

    // The output of a run that must have been warm: the script's output
    // follows the pid of its parent, which is the server's.
    QString warmOutput(const QString &script, const QStringList &scriptArguments = {})
    {
        const ScriptOutcome outcome =
            runNow(QStringLiteral("echo posix_getppid(), '|';") + script, true, scriptArguments);
        const QString parent = outcome.output.section(u'|', 0, 0);
        EXPECT_EQ(parent.toLongLong(), server.processId()) << "not a warm run: " << outcome.errors.toStdString();
        // section from field 1 to the end keeps any '|' that the script itself prints.
        return outcome.output.section(u'|', 1);
    }

    PhpWarmServer server{kPhpPath, {QStringLiteral("-d"), kSettings}};
};

void expectSameOutcome(const ScriptOutcome &warm, const ScriptOutcome &cold)
{
    // end is cast to int so gtest can print it when the values differ.
    EXPECT_EQ(int(warm.end), int(cold.end));
    EXPECT_EQ(warm.output, cold.output);
    EXPECT_EQ(warm.errors, cold.errors);
    EXPECT_EQ(warm.exitCode, cold.exitCode);
    EXPECT_EQ(warm.startError, cold.startError);
}

TEST_F(PhpWarmServerTest, ARunGivesWhatAPlainStartGives)
{
    const struct {
        const char *name;
        QString script;
        int timeoutMs = 10000;
    } cases[] = {
        {"output", QStringLiteral("echo '日付 ' . (1 + 1), date(' T');")},
        {"a PHP error names its line", QStringLiteral("echo 'x';\nundefined_function();")},
        {"an exception from a function, with its previous one",
         QStringLiteral("function f() { throw new RuntimeException('outer', 1, new LogicException('inner')); }\nf();")},
        {"a syntax error", QStringLiteral("echo 1\necho 2;")},
        {"a leading open tag", QStringLiteral("<?php echo 1;")},
        {"a closing tag", QStringLiteral("echo 1 ?> html <?php echo 2;")},
        {"what php -r makes of the run",
         QStringLiteral("echo __FILE__, '|', __DIR__, '|', __LINE__, '|', $argv[0], '|', $argc, '|', "
                        "count($_SERVER['argv']), '|', implode(',', array_keys(get_defined_vars())), '|', "
                        "date_default_timezone_get(), '|', ini_get('default_charset'), '|', getcwd(), '|', "
                        "php_sapi_name(), '|', file_get_contents('php://stdin'), '|', abs(time() - "
                        "$_SERVER['REQUEST_TIME']) < 5 ? 'now' : 'stale';")},
        {"standard streams", QStringLiteral("fwrite(STDERR, 'to error'); fwrite(STDOUT, 'to output');")},
        {"a warning", QStringLiteral("echo $undefined, 'after';")},
        {"exit status", QStringLiteral("echo 'before'; exit(3);")},
        {"too little memory", QStringLiteral("ini_set('memory_limit', '2M'); $a = str_repeat('x', 10000000);")},
        {"too slow", QStringLiteral("while (true) {}"), 1000},
        {"too much", QStringLiteral("while (true) echo str_repeat('y', 65536);")},
        {"crash", QStringLiteral("echo 'before'; posix_kill(getmypid(), 9);")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Non-ASCII arguments go to every case, both cold and warm.
        const QStringList arguments{QStringLiteral("選択"), QStringLiteral("clip")};
        // The blocking cold run is the reference for the blocking warm run. The callback runs are
        // compared with a callback cold run of their own.
        const ScriptOutcome cold = runNow(c.script, false, arguments, c.timeoutMs);
        {
            SCOPED_TRACE("waited for");
            expectSameOutcome(runNow(c.script, true, arguments, c.timeoutMs), cold);
        }
        {
            SCOPED_TRACE("without blocking");
            expectSameOutcome(runLater(c.script, true, arguments, c.timeoutMs),
                              runLater(c.script, false, arguments, c.timeoutMs));
        }
    }
    // After every case, crash and timeouts included, the server still answers warm.
    EXPECT_EQ(warmOutput(QStringLiteral("echo 'still warm';")), QStringLiteral("still warm"));
}

TEST_F(PhpWarmServerTest, NothingOfARunReachesTheNext)
{
    // The first run changes globals, ini settings, functions, constants, classes, timezone,
    // environment, working directory and the random seed.
    warmOutput(QStringLiteral("$GLOBALS['left'] = 1; $other = 2; ini_set('precision', '3'); function leftOver() {}"
                              " define('LEFT_OVER', 1); class LeftOver {} date_default_timezone_set('UTC');"
                              " putenv('VOROZO_LEFT=1'); chdir('/'); mt_srand(1); echo 'done';"));
    const QString probe = QStringLiteral(
        "echo json_encode([isset($left), isset($other), ini_get('precision'), function_exists('leftOver'),"
        " defined('LEFT_OVER'), class_exists('LeftOver'), date_default_timezone_get(), getenv('VOROZO_LEFT'),"
        " getcwd() == '/']);");
    const QString cold = runNow(probe, false).output;
    // A cold run gives the baseline that a warm probe must match exactly.
    EXPECT_EQ(cold, QStringLiteral(R"([false,false,"14",false,false,false,"Asia\/Tokyo",false,false])"));
    EXPECT_EQ(warmOutput(probe), cold);
    // Each run draws its own random numbers.
    const QString draw = QStringLiteral("echo mt_rand(), rand(), random_int(0, PHP_INT_MAX);");
    // The first run seeded mt_srand(1), so two equal draws would show a seed carried from run to
    // run.
    EXPECT_NE(warmOutput(draw), warmOutput(draw));
}

TEST_F(PhpWarmServerTest, ArgumentsArriveIntact)
{
    QString large;
    // Grows the text until its UTF-8 passes 100 KiB, mixing wide characters, quotes, a backslash,
    // a dollar sign, a tab and a newline.
    for (int i = 0; large.toUtf8().size() < 100 * 1024; ++i)
        large += QStringLiteral("行%1 😀 \"'\\$x\t\n").arg(i);
    const struct {
        const char *name;
        QStringList arguments;
    } cases[] = {
        {"none", {}},
        {"empty texts", {QString(), QString()}},
        {"UTF-8 of every width, quotes and options",
         {QStringLiteral("é あ 😀 \u200B\r\n--help -r"), QStringLiteral("' \" \\ $argv ?> <?php")}},
        {"100 KiB each", {large, large + QStringLiteral("!")}},
    };
    // The script prints byte lengths and MD5s, so exact bytes are checked without echoing 100 KiB
    // back.
    const QString script = QStringLiteral("echo count($argv), ':'; foreach (array_slice($argv, 1) as $a)"
                                          " echo strlen($a), '-', md5($a), ';';");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // size + 1 because $argv[0] is the script's own name.
        QString expected = QString::number(c.arguments.size() + 1) + u':';
        for (const QString &argument : c.arguments) {
            const QByteArray bytes = argument.toUtf8();
            expected += QStringLiteral("%1-%2;")
                            .arg(bytes.size())
                            .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        }
        EXPECT_EQ(warmOutput(script, c.arguments), expected);
    }
}

TEST_F(PhpWarmServerTest, ARunawayRunIsEndedWithItsProcessGroup)
{
    // The script leaves a sleep in the background, writes its pid to
    // $argv[1] and loops past its bound.
    const QString script =
        QStringLiteral("file_put_contents($argv[1], exec('sleep 600 > /dev/null 2>&1 & echo $!')); while (true) {}");
    // Runs both the blocking and the callback path with a 1500 ms bound.
    for (const bool waited : {true, false}) {
        SCOPED_TRACE(waited ? "waited for" : "without blocking");
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        const QStringList arguments{pidFile, QStringLiteral("x")};
        const ScriptOutcome outcome =
            waited ? runNow(script, true, arguments, 1500) : runLater(script, true, arguments, 1500);
        EXPECT_EQ(outcome.end, ScriptOutcome::End::TimedOut);
        const qint64 sleeper = pidFromFile(pidFile);
        ASSERT_GT(sleeper, 0);
        // The background sleep must die too: ending the run reaches its children, not only php
        // itself.
        EXPECT_TRUE(test::waitUntil([sleeper] { return processIsDead(sleeper); }, 10000));
    }
}

TEST_F(PhpWarmServerTest, TheServerOutlivesRunsThatFailOrCrash)
{
    const qint64 pid = server.processId();
    // Covers a fatal error, exit, die, a segfault sent to itself, signal 0 to the server (a probe
    // that kills nothing) followed by an exception, and a syntax error.
    for (const char *script : {"undefined_function();", "exit(4);", "die('gone');", "posix_kill(getmypid(), 11);",
                               "posix_kill(posix_getppid(), 0); throw new Exception('x');", "echo 1"}) {
        SCOPED_TRACE(script);
        runNow(QString::fromUtf8(script), true);
        EXPECT_EQ(warmOutput(QStringLiteral("echo 'alive';")), QStringLiteral("alive"));
    }
    // Same pid at the end: none of these runs made the server restart.
    EXPECT_EQ(server.processId(), pid);
}

TEST_F(PhpWarmServerTest, AKilledServerIsReplacedAndRunsGoOn)
{
    const qint64 killed = server.processId();
    ASSERT_EQ(::kill(pid_t(killed), SIGKILL), 0);
    // Waits until the server notices the death before the next run.
    ASSERT_TRUE(test::waitUntil([this] { return !server.isReady(); }, 10000));

    // The next run starts php as usual, and gives the right output.
    const ScriptOutcome next = runNow(QStringLiteral("echo posix_getppid(), '|', 6 * 7;"), true);
    EXPECT_EQ(next.end, ScriptOutcome::End::Exited);
    // The parent is this test process: with no server ready, the run fell back to a plain start of
    // php.
    EXPECT_EQ(next.output, QStringLiteral("%1|42").arg(QCoreApplication::applicationPid()));
    // Meanwhile a new server was started: a later run is warm again.
    ASSERT_TRUE(server.waitUntilReady(10000));
    EXPECT_NE(server.processId(), killed);
    EXPECT_EQ(warmOutput(QStringLiteral("echo 6 * 7;")), QStringLiteral("42"));
}

TEST_F(PhpWarmServerTest, RunsGetTheEnvironmentOfTheMoment)
{
    const QString script =
        QStringLiteral("var_dump(getenv('VOROZO_TEST_WARM'), $_SERVER['VOROZO_TEST_WARM'] ?? null);");
    // Set after the server started, so a server started earlier would not carry it.
    qputenv("VOROZO_TEST_WARM", "set");
    const QString set = QStringLiteral("string(3) \"set\"\nstring(3) \"set\"\n");
    EXPECT_EQ(runNow(script, true).output, set);
    // A server with that environment takes the runs from then on.
    ASSERT_TRUE(server.waitUntilReady(10000));
    EXPECT_EQ(warmOutput(script), set);
    qunsetenv("VOROZO_TEST_WARM");
    // After the variable is unset, the next run no longer sees it.
    EXPECT_EQ(runNow(script, true).output, QStringLiteral("bool(false)\nNULL\n"));
}

TEST_F(PhpWarmServerTest, ARunDuringTheServersDeathIsEndedAndReported)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    QObject owner;
    std::optional<ScriptOutcome> outcome;
    const QString script = QStringLiteral("file_put_contents($argv[1], getmypid()); sleep(600);");
    // The 60 s bound is far past the wait, so only the server's death can end this run.
    runScriptAsync(
        kPhpPath, phpArguments(script, {pidFile, QString()}), 60000, &owner,
        [&outcome](const ScriptOutcome &o) { outcome = o; }, kScriptOutputLimit, false,
        WarmPhpRequest{&server, script, {pidFile, QString()}});
    ASSERT_TRUE(test::waitUntil([&pidFile] { return pidFromFile(pidFile) > 0; }, 10000));
    ::kill(pid_t(server.processId()), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&outcome] { return outcome.has_value(); }, 10000));
    // The run is reported as not started, with a start error, and its php process is killed.
    EXPECT_EQ(outcome->end, ScriptOutcome::End::NotStarted);
    EXPECT_FALSE(outcome->startError.isEmpty());
    const qint64 run = pidFromFile(pidFile);
    EXPECT_TRUE(test::waitUntil([run] { return processIsDead(run); }, 10000));
}

TEST(PhpWarmServer, TheServerHoldsNoDescriptorOfOursButItsSocket)
{
    if (!QFileInfo(kPhpPath).isExecutable())
        GTEST_SKIP() << "no " << kPhpPath.toStdString();
    // A descriptor left open across exec, as a library might leave one.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    PhpWarmServer server(kPhpPath, {QStringLiteral("-d"), kSettings});
    server.start();
    ASSERT_TRUE(server.waitUntilReady(10000));
    ::close(inheritable);
    const QStringList held =
        QDir(QStringLiteral("/proc/%1/fd").arg(server.processId())).entryList(QDir::NoDotAndDotDot | QDir::System);
    // Only 0, 1, 2 and one more descriptor, the socket, are open in the server; the inheritable
    // one is not among them.
    EXPECT_EQ(held, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

TEST(PhpWarmServer, WithoutPhpNothingStartsAndRunsStartPhpAsUsual)
{
    PhpWarmServer missing(QStringLiteral("/nonexistent/php"), {});
    // With no binary, start() leaves no process (pid 0) and never becomes ready.
    missing.start();
    EXPECT_EQ(missing.processId(), 0);
    EXPECT_FALSE(missing.waitUntilReady(100));
    const ScriptOutcome outcome =
        runScriptAndWait(QStringLiteral("/nonexistent/php"), {QStringLiteral("-r"), QStringLiteral("echo 1;")}, 1000,
                         kTitleScriptOutputLimit, {&missing, QStringLiteral("echo 1;"), {}});
    // The run with a warm request falls back to a plain start, which fails as NotStarted.
    EXPECT_EQ(outcome.end, ScriptOutcome::End::NotStarted);
}

}  // namespace
