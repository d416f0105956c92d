// The popover's script check with the real interpreters: what it runs, the
// sample input, the error listing, and the bound on a script that hangs.
#include "editor/popover_script_check.h"
#include "paste/script_runner.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// Twenty copies of one character, framing the source listing in an error answer.
const QString kRule = QString(20, QChar(0x2500));

// Every test in this fixture is skipped when PHP is absent.
class PopoverScriptCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(kPhpPath).isExecutable())
            GTEST_SKIP() << "no " << kPhpPath.toStdString();
        // A generous bound. HungScriptEndsAtTheRunnersBound lowers it to test the cut-off.
        runner.titleTimeoutMs = 20000;
    }
    // The answer a check of the title or the text gives.
    QString check(PopoverCheckSource source, const QString &text, const std::optional<QString> &clipboard = {},
                  const std::optional<QString> &selection = {})
    {
        // The text under test goes into whichever slot the source names, and the other slot is
        // left empty.
        const bool title = source == PopoverCheckSource::Title;
        const std::optional<PopoverCheck> c =
            popoverCheckScript(source, title ? text : QString(), title ? QString() : text);
        // A distinct marker tells "popoverCheckScript found nothing to run" apart from a run that
        // printed nothing.
        if (!c)
            return QStringLiteral("<nothing run>");
        return checkScript(runner, c->script, c->flags, clipboard, selection);
    }
    ScriptRunner runner;
};

TEST_F(PopoverScriptCheck, AnswersForTitleAndText)
{
    using S = PopoverCheckSource;
    struct Case {
        const char *name;
        S source;
        QString script;
        std::optional<QString> clipboard, selection;
        QString expected;
    };
    const Case cases[] = {
        {"title prints", S::Title, QStringLiteral("echo 'タイトル' . (1 + 2);"), {}, {}, QStringLiteral("タイトル3")},
        {"sample for an empty clipboard",
         S::Data,
         QStringLiteral("echo $argv[2];"),
         QString(),
         {},
         QStringLiteral("ClipBoard Text Sample")},
        {"sample for no clipboard",
         S::Data,
         QStringLiteral("echo $argv[2];"),
         {},
         {},
         QStringLiteral("ClipBoard Text Sample")},
        {"clipboard and selection as arguments", S::Data, QStringLiteral("print $argv[1] . '|' . $argv[2];"),
         QStringLiteral("クリップ"), QStringLiteral("選択"), QStringLiteral("選択|クリップ")},
        {"marked titles stand-in",
         S::Data,
         QStringLiteral("echo '${TITLE_SEL_ITEMS}!';"),
         {},
         {},
         QStringLiteral("SELECTED TITLE REPLACED TEXT!")},
        // Nothing is run for a shell script or a text with only the marker.
        {"shell", S::Data, QStringLiteral("#!/bin/sh\necho hi"), {}, {}, QString()},
        {"marker only", S::Data, QStringLiteral("hello ${TITLE_SEL_ITEMS}"), {}, {}, QString()},
        // Not a script at all, or empty: no check, no alert.
        {"plain text", S::Data, QStringLiteral("just words"), {}, {}, QStringLiteral("<nothing run>")},
        {"empty", S::Title, QString(), {}, {}, QStringLiteral("<nothing run>")},
    };
    // Each case builds a check from one text and runs it with that case's clipboard and selection.
    for (const Case &c : cases)
        EXPECT_EQ(check(c.source, c.script, c.clipboard, c.selection), c.expected) << c.name;
}

TEST_F(PopoverScriptCheck, SyntaxErrorGivesTheListingAroundTheLine)
{
    // Line 3 lacks its semicolon: PHP reports the error on line 4.
    const QString script = QStringLiteral("$a = 1;\n$b = 2;\necho $a\necho $b;\n$c = 3;\n$d = 4;\n$e = 5;");
    const QString answer = check(PopoverCheckSource::Data, script);
    ASSERT_TRUE(answer.contains(QStringLiteral("on line 4"))) << answer.toStdString();
    const QString listing = QStringLiteral(" 2:\t$b = 2;\n 3:\techo $a\n 4:\techo $b;\n 5:\t$c = 3;\n 6:\t$d = 4;\n");
    // The listing and its two rules must end the answer, with the rules framing it exactly.
    EXPECT_TRUE(answer.endsWith(kRule + QLatin1Char('\n') + listing + kRule)) << answer.toStdString();
}

TEST_F(PopoverScriptCheck, HungScriptEndsAtTheRunnersBound)
{
    // 300 ms keeps the hanging loop short.
    runner.titleTimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    const QString answer = check(PopoverCheckSource::Data, QStringLiteral("while (true) {} echo 'never';"));
    // Well under 5 s, which shows the runner's 300 ms bound ended the run.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(answer.contains(QStringLiteral("never")));
    // The answer carries this sign when the run was cut off, and nothing from after the loop
    // appears.
    EXPECT_TRUE(answer.contains(QStringLiteral("⏱"))) << answer.toStdString();
}

}  // namespace
