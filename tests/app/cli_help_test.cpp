// The help of the real program against the README's command table: every
// verb the README lists is in `vorozo --help`, and every option it gives a
// verb is in that verb's --help.
#include "support/temp_home.h"
#include "support/vorozo_cli.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

struct ReadmeCommand {
    QString verb;  // empty: `vorozo` alone
    QStringList options;
};

// The rows of the table under "## Command line" whose command starts with `vorozo`.
QList<ReadmeCommand> readmeCommands()
{
    const QString readme = QString::fromUtf8(test::readFile(QStringLiteral(VOROZO_README)));
    const qsizetype start = readme.indexOf(QStringLiteral("\n## Command line\n"));
    const qsizetype end = readme.indexOf(QStringLiteral("\n## "), start + 1);
    QList<ReadmeCommand> commands;
    static const QRegularExpression row(QStringLiteral("^\\| `vorozo([^`]*)` \\|"),
                                        QRegularExpression::MultilineOption);
    static const QRegularExpression option(QStringLiteral("--[a-z]+"));
    for (const QRegularExpressionMatch &m : row.globalMatch(readme.mid(start, end - start))) {
        const QString rest = m.captured(1).trimmed();
        ReadmeCommand command;
        command.verb = rest.section(QLatin1Char(' '), 0, 0);
        for (const QRegularExpressionMatch &o : option.globalMatch(rest))
            command.options << o.captured(0);
        commands << command;
    }
    return commands;
}

class CliHelpTest : public ::testing::Test {
protected:
    test::CliResult vorozo(const QStringList &args) { return test::runVorozo(m_home.path(), args); }

    QTemporaryDir m_home;
};

TEST_F(CliHelpTest, HelpNamesEveryVerbAndEachVerbsHelpEveryOptionOfTheReadme)
{
    const QList<ReadmeCommand> commands = readmeCommands();
    ASSERT_GE(commands.size(), 7) << "the README's command table was not found";

    const test::CliResult help = vorozo({QStringLiteral("--help")});
    ASSERT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.err.isEmpty());
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: vorozo "))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--version")));
    EXPECT_EQ(vorozo({QStringLiteral("-h")}).out, help.out);
    EXPECT_EQ(vorozo({QStringLiteral("help")}).out, help.out);

    for (const ReadmeCommand &command : commands) {
        // `vorozo` alone, and the rows of --help and --version themselves.
        if (command.verb.isEmpty() || command.verb.startsWith(QLatin1Char('-'))
            || command.verb == QLatin1String("VERB"))
            continue;
        SCOPED_TRACE(command.verb.toStdString());
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  ") + command.verb + QLatin1Char(' ')))
            << help.out.toStdString();
        const test::CliResult verbHelp = vorozo({command.verb, QStringLiteral("--help")});
        EXPECT_EQ(verbHelp.status, 0);
        EXPECT_TRUE(verbHelp.out.startsWith(QStringLiteral("usage: vorozo ") + command.verb))
            << verbHelp.out.toStdString();
        for (const QString &option : command.options + QStringList{QStringLiteral("--help")})
            EXPECT_TRUE(verbHelp.out.contains(QLatin1Char(' ') + option + QLatin1Char(' '))) << option.toStdString();
        EXPECT_EQ(vorozo({QStringLiteral("help"), command.verb}).out, verbHelp.out);
    }
}

// --help is answered before anything else is looked at: the verb does not
// run, and a first run seeds nothing.
TEST_F(CliHelpTest, HelpAndVersionDoNothingElse)
{
    const QList<QStringList> asks = {
        {"--version"},
        {"add", "--help"},
        {"add", "--to", "app", "-h"},
        {"import", "--help"},
        {"list", "nosuch", "--help"},
        {"doctor", "--wait", "5", "--help"},
        {"popup", "--help"},
        {"export", "--help"},
    };
    for (const QStringList &args : asks) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const test::CliResult run = vorozo(args);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        EXPECT_FALSE(run.out.isEmpty());
    }
    EXPECT_EQ(vorozo({QStringLiteral("--version")}).out, QStringLiteral("vorozo " VOROZO_VERSION "\n"));
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("ZedovaDaze"))));

    // After "--", --help is the text to add, not a question.
    const test::CliResult added = vorozo({QStringLiteral("add"), QStringLiteral("--"), QStringLiteral("--help")});
    EXPECT_EQ(added.status, 0) << added.err.toStdString();
    const test::CliResult list = vorozo({QStringLiteral("list")});
    EXPECT_TRUE(list.out.contains(QStringLiteral("--help"))) << list.out.toStdString();
    const test::CliResult unknown = vorozo({QStringLiteral("help"), QStringLiteral("nosuch")});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, QStringLiteral("vorozo: unknown verb 'nosuch' (see vorozo --help)\n"));
}

}  // namespace
