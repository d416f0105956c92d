/*
 * Tests phpErrorLineNumber, which takes PHP output and the script, and returns the output followed
 * by a listing of the script between two rules of 20 box-drawing characters. The listing holds up
 * to two lines on each side of the line named by the first "on line N", each numbered to a common
 * width and followed by a tab. Output without the marker gives an empty string. A number beyond
 * the script gives two rules with nothing between them. One case runs real php to check that the
 * marked line matches the interpreter's.
 */
#include "paste/php_error_listing.h"
#include "paste/script_runner.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

const QString kRule = QString(20, QChar(0x2500));

// Line i reads "line<i>", so each listed text shows which line it came from.
QString numberedScript(int lines)
{
    QStringList all;
    for (int i = 1; i <= lines; ++i)
        all << QStringLiteral("line%1").arg(i);
    return all.join(QLatin1Char('\n'));
}

// The listed part of a listing: what sits between the two rules.
QString listedPart(const QString &listing)
{
    // The opening rule is the one followed by a newline; the closing one is the last rule, which
    // ends the listing.
    const qsizetype open = listing.indexOf(kRule + QLatin1Char('\n'));
    const qsizetype close = listing.lastIndexOf(kRule);
    // Gives a marker text rather than "" so a listing without rules cannot pass the cases that
    // expect nothing listed.
    if (open < 0 || close < open)
        return QStringLiteral("<no rules>");
    return listing.mid(open + kRule.size() + 1, close - open - kRule.size() - 1);
}

TEST(PhpErrorListing, ExactLayout)
{
    const QString output = QStringLiteral("Parse error: boom in Command line code on line 1\n");
    // The output is kept whole, numbers are padded to two columns, and the closing rule has no
    // newline after it.
    EXPECT_EQ(phpErrorLineNumber(output, QStringLiteral("a\nb\nc")),
              output + kRule + QStringLiteral("\n 1:\ta\n 2:\tb\n 3:\tc\n") + kRule);
}

TEST(PhpErrorListing, WhichLinesAreListed)
{
    const struct {
        const char *output;
        int scriptLines;
        const char *listed;
    } cases[] = {
        {"x on line 1\n", 3, " 1:\tline1\n 2:\tline2\n 3:\tline3\n"},
        {"x on line 10\n", 20, " 8:\tline8\n 9:\tline9\n10:\tline10\n11:\tline11\n12:\tline12\n"},
        {"x on line 3\n", 3, " 1:\tline1\n 2:\tline2\n 3:\tline3\n"},
        {"x on line 4\nmore text on line 9\n", 10, " 2:\tline2\n 3:\tline3\n 4:\tline4\n 5:\tline5\n 6:\tline6\n"},
        // The number is also read when it ends the output.
        {"x on line 4", 10, " 2:\tline2\n 3:\tline3\n 4:\tline4\n 5:\tline5\n 6:\tline6\n"},
        {"x on line  7 of it\n", 7, " 5:\tline5\n 6:\tline6\n 7:\tline7\n"},
        {"x on line oops\n", 9, " 1:\tline1\n 2:\tline2\n 3:\tline3\n 4:\tline4\n 5:\tline5\n"},
        {"x on line 50\n", 5, ""},
        {"x on line 99999999999999999999999\n", 5, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(listedPart(phpErrorLineNumber(QString::fromUtf8(c.output), numberedScript(c.scriptLines))),
                  QString::fromUtf8(c.listed));
    }
}

TEST(PhpErrorListing, NoListingWithoutTheMarker)
{
    EXPECT_TRUE(phpErrorLineNumber(QStringLiteral("all fine"), QStringLiteral("echo 1;")).isEmpty());
    // The marker is matched with its case: "On Line" does not count.
    EXPECT_TRUE(phpErrorLineNumber(QStringLiteral("On Line 3"), QStringLiteral("echo 1;")).isEmpty());
    EXPECT_TRUE(phpErrorLineNumber(QString(), QStringLiteral("echo 1;")).isEmpty());
}

TEST(PhpErrorListing, CountsLinesAsPhpDoes)
{
    // CR LF, lone CR and LF each end one line, as in the interpreter's count.
    const QString script = QStringLiteral("one\r\ntwo\rthree\nfour");
    EXPECT_EQ(listedPart(phpErrorLineNumber(QStringLiteral("e on line 4\n"), script)),
              QStringLiteral(" 2:\ttwo\n 3:\tthree\n 4:\tfour\n"));
}

TEST(PhpErrorListing, MarksTheLineOfARealSyntaxError)
{
    // The error is on line 6: line 5 lacks its semicolon, so the parser stops
    // at the "echo" that follows.
    const QString script = QStringLiteral("$a = 1;\n$b = 2;\n$c = 3;\n$d = 4;\necho $a\necho $b;\n$e = 5;\n$f = 6;");
    ScriptRunner runner;
    // Raised so that starting the real php has time to finish.
    runner.titleTimeoutMs = 30000;
    Record record;
    record.set(kKeyFlag, kFlagPrints | kFlagBodyScript);
    record.set(kKeyData, script);
    const QString output = runner.runPhpScript(record, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(output.contains(QStringLiteral("on line 6"))) << output.toStdString();

    const QString listing = phpErrorLineNumber(output, script);
    // The listing starts with the output unchanged.
    EXPECT_TRUE(listing.startsWith(output));
    EXPECT_EQ(listedPart(listing),
              QStringLiteral(" 4:\t$d = 4;\n 5:\techo $a\n 6:\techo $b;\n 7:\t$e = 5;\n 8:\t$f = 6;\n"));
}

}  // namespace
