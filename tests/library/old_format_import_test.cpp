/*
 * Tests how recordsFromOldFormat turns an old menu tree into a list of Records. The tree is nested
 * QVariantMaps keyed by MenuItems, MenuItemTitle, MenuItemScript, MenuItemType and MenuSub. Local
 * helpers build old entries, and the test support helpers text, separator, typed and
 * makeFolderRecord build the expected records. The cases cover grids flattened into tab and
 * newline text, column counts, a fixture file, and surround templates run through PHP. They also
 * check that malformed entries are dropped instead of failing the whole conversion. describe
 * prints results as property lists so a failed comparison shows what came out.
 */
#include "library/old_format_import.h"
#include "library/plist.h"
#include "support/records.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vorozo;
using vorozo::test::separator;
using vorozo::test::text;
using vorozo::test::typed;

namespace {

// Expected record for a surround (HSM) entry: a script-type record whose title gets the "↔️ "
// prefix and whose data is the script from surroundTemplateScript. Callers pass the already
// trimmed title and parts the converter should produce.
Record surround(const QString &title, const QString &left, const QString &right)
{
    return typed(kTypeScript, QStringLiteral("↔️ ") + title, surroundTemplateScript(left, right));
}

// Old entries.
QVariantMap item(const QVariant &title, const QVariantList &script)
{
    // The title is a QVariant so cases can pass numbers, arrays or an invalid value. The script is
    // a list, matching the old format.
    return {{QStringLiteral("MenuItemTitle"), title}, {QStringLiteral("MenuItemScript"), script}};
}
QVariantMap oldSeparator()
{
    // An entry with MenuItemType SEP is a separator and needs no title or script.
    return {{QStringLiteral("MenuItemType"), QStringLiteral("SEP")}};
}
QVariantMap oldSurround(const QString &title, const QVariantList &parts)
{
    QVariantMap m = item(title, parts);
    // HSM marks a surround template; the script list holds the left part and then the optional
    // right part.
    m.insert(QStringLiteral("MenuItemType"), QStringLiteral("HSM"));
    return m;
}
// An invalid title leaves MenuItemTitle out entirely, and an empty info map leaves MenuInfo out,
// so cases can build folders lacking either key.
QVariantMap oldSub(const QVariant &title, const QVariantList &items, const QVariantMap &info = {})
{
    QVariantMap sub{{QStringLiteral("MenuItems"), items}};
    if (!info.isEmpty())
        sub.insert(QStringLiteral("MenuInfo"), info);
    QVariantMap m{{QStringLiteral("MenuSub"), sub}};
    if (title.isValid())
        m.insert(QStringLiteral("MenuItemTitle"), title);
    return m;
}
QVariantMap gridInfo(const QVariant &columns)
{
    // MenuType CHAR marks the submenu as a grid. The column count goes in a one-element MenuScript
    // list, and an invalid count omits MenuScript, as the "no MenuScript" case needs.
    QVariantMap info{{QStringLiteral("MenuType"), QStringLiteral("CHAR")}};
    if (columns.isValid())
        info.insert(QStringLiteral("MenuScript"), QVariantList{columns});
    return info;
}
QVariantMap rootOf(const QVariantList &items)
{
    return {{QStringLiteral("MenuItems"), items}};
}
QVariantList cells(const QStringList &titles)
{
    QVariantList out;
    // Every cell gets a script that never appears in the expected grid text, so the tests show a
    // grid uses only the titles.
    for (const QString &t : titles)
        out << item(t, {QStringLiteral("script is ignored in a grid")});
    return out;
}

// Joins the property-list form of each record into one string for failure messages.
std::string describe(const QList<Record> &records)
{
    QString out;
    for (const Record &r : records)
        out += QString::fromUtf8(plist::write(r.toVariant()));
    return out.toStdString();
}

// Worked example with two columns: the text starts with a tab, a cell that fills a row ends with a
// newline and every other cell ends with a tab. That gives "\tt1\tt2\nt3\tt4\nt5\t". The folder
// keeps its untrimmed title " Grid ".
TEST(OldFormatImport, GridOfFiveTitlesInTwoColumns)
{
    const QList<Record> result = recordsFromOldFormat(
        rootOf({oldSub(QStringLiteral(" Grid "), cells({"t1", "t2", "t3", "t4", "t5"}), gridInfo(2))}));
    const QList<Record> expected{
        makeFolderRecord(QStringLiteral(" Grid "), {text(QStringLiteral("\tt1\tt2\nt3\tt4\nt5\t"))})};
    EXPECT_EQ(result, expected) << describe(result);
}

TEST(OldFormatImport, GridColumnCounts)
{
    const QStringList titles{"a", " b ", "c", "d", "e"};
    struct Case {
        const char *name;
        QVariant columns;
        const char *cells;
    };
    // Each expected string omits the leading tab that every grid text starts with. For example,
    // with one column every cell ends in a newline, and with nine columns no row ever fills. A
    // string count is read from its leading number, so " 2 cols" counts as 2.
    const Case cases[] = {
        {"integer", qlonglong(3), "a\t b \tc\nd\te\t"},
        {"string", QStringLiteral("3"), "a\t b \tc\nd\te\t"},
        {"string with words after the number", QStringLiteral(" 2 cols"), "a\t b \nc\td\ne\t"},
        {"one column", qlonglong(1), "a\n b \nc\nd\ne\n"},
        {"as many as cells", qlonglong(5), "a\t b \tc\td\te\n"},
        {"more than cells", qlonglong(9), "a\t b \tc\td\te\t"},
        // No usable count: the counter never matches, so the grid is one row.
        {"zero", qlonglong(0), "a\t b \tc\td\te\t"},
        {"negative", qlonglong(-2), "a\t b \tc\td\te\t"},
        {"not a number", QStringLiteral("many"), "a\t b \tc\td\te\t"},
        {"no MenuScript", QVariant(), "a\t b \tc\td\te\t"},
    };
    for (const Case &c : cases) {
        const QList<Record> result =
            recordsFromOldFormat(rootOf({oldSub(QStringLiteral("G"), cells(titles), gridInfo(c.columns))}));
        ASSERT_EQ(result.size(), 1) << c.name;
        // The leading tab is prepended here, so each case's cell text is compared as the folder's
        // single text record.
        EXPECT_EQ(result[0].items(), QList<Record>{text(QStringLiteral("\t") + QString::fromUtf8(c.cells))}) << c.name;
    }
}

TEST(OldFormatImport, GridKeepsSeparatorsAndTemplatesBeforeItsCells)
{
    // item always inserts a MenuItemTitle key, even for an invalid value, so it is removed to get
    // a cell with no title at all.
    QVariantMap untitledCell = item(QVariant(), {QStringLiteral("x")});
    untitledCell.remove(QStringLiteral("MenuItemTitle"));
    const QVariantList entries{
        item(QStringLiteral("a"), {}),
        oldSeparator(),
        untitledCell,  // an empty cell keeps the columns after it in place
        oldSurround(QStringLiteral("q"), {QStringLiteral("「"), QStringLiteral("」")}),
        oldSub(QStringLiteral("deeper"), {item(QStringLiteral("lost"), {QStringLiteral("lost")})}),
        item(QStringLiteral("b"), {}),
    };
    // Expected order: the separator and the surround template are moved ahead of the grid text,
    // and the nested submenu is dropped. The untitled cell still takes a slot, so "b" starts the
    // second row.
    const QList<Record> result = recordsFromOldFormat(rootOf({oldSub(QStringLiteral("G"), entries, gridInfo(2))}));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0].items(),
              (QList<Record>{separator(), surround(QStringLiteral("q"), QStringLiteral("「"), QStringLiteral("」")),
                             text(QStringLiteral("\ta\t\nb\t"))}))
        << describe(result[0].items());

    // A grid whose cells were all dropped still gets its (empty) grid text.
    const QList<Record> empty = recordsFromOldFormat(rootOf(
        {oldSub(QStringLiteral("G"),
                {oldSub(QStringLiteral("deeper"), {item(QStringLiteral("x"), {QStringLiteral("x")})})}, gridInfo(2))}));
    // The only entry is a nested submenu, which a grid drops, yet the folder still holds a text
    // record of just the leading tab.
    EXPECT_EQ(empty, QList<Record>{makeFolderRecord(QStringLiteral("G"), {text(QStringLiteral("\t"))})});
}

TEST(OldFormatImport, FixtureFileConvertsAsExpected)
{
    // VOROZO_FIXTURES is a path prefix supplied at build time. A read failure stops this test and
    // prints the parser's error text.
    const plist::ReadResult read = plist::readFile(QStringLiteral(VOROZO_FIXTURES "/import/old_menu.vorozox"));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    // The fixture's top-level value is a dictionary, passed as the root map.
    const QList<Record> result = recordsFromOldFormat(read.value.toMap());
    const QList<Record> expected{
        // Title and script are trimmed.
        text(QStringLiteral("挨拶"), QStringLiteral("いつもお世話になっております。")), separator(),
        makeFolderRecord(QStringLiteral("Arrows"), {text(QStringLiteral("\t←\t→\n↑\t↓\n↔\t"))}),
        // The folder keeps its untrimmed title; the third level, the entries
        // without a script or a title, and the unknown kind are dropped;
        // Data equal to the title is left out.
        makeFolderRecord(QStringLiteral(" HTML "),
                         {surround(QStringLiteral("Bold"), QStringLiteral("<b>"), QStringLiteral("</b>")), separator(),
                          text(QStringLiteral("<br>"))}),
        // "Nothing inside" converts to no records, so it gives no folder.
    };
    EXPECT_EQ(result, expected) << describe(result);
}

// Runs each generated surround script through the PHP command line to check what it prints, and
// skips the test when /usr/bin/php is absent.
TEST(OldFormatImport, SurroundTemplateWrapsTheArgumentInPhp)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/php")))
        GTEST_SKIP() << "/usr/bin/php is not installed";
    struct Case {
        QString left, right, wrapped;
        bool rightGiven = true;
    };
    // The first case shows that both parts are trimmed, so " <b> " and "</b>\n" wrap X as
    // "<b>X</b>". The last case gives only a left part, which is then placed before X alone.
    const Case cases[] = {
        {QStringLiteral(" <b> "), QStringLiteral("</b>\n"), QStringLiteral("<b>X</b>")},
        {QStringLiteral("「"), QStringLiteral("」"), QStringLiteral("「X」")},
        // A nowdoc: PHP expands no variables and no escapes in the parts.
        {QStringLiteral("$a{'\\n"), QStringLiteral("\" EOD"), QStringLiteral("$a{'\\nX\" EOD")},
        {QStringLiteral("**"), QString(), QStringLiteral("**X"), false},
    };
    for (const Case &c : cases) {
        QVariantList parts{c.left};
        if (c.rightGiven)
            parts << c.right;
        const QList<Record> result = recordsFromOldFormat(rootOf({oldSurround(QStringLiteral(" Wrap "), parts)}));
        ASSERT_EQ(result.size(), 1) << c.wrapped.toStdString();
        EXPECT_EQ(result[0].type(), kTypeScript);
        // The entry title " Wrap " is trimmed before the prefix is added.
        EXPECT_EQ(result[0].title(), QStringLiteral("↔️ Wrap"));

        QProcess php;
        // php -r runs the record's data as code. The arguments after "--" are passed to that code,
        // and the script must print the wrapped X.
        php.start(QStringLiteral("/usr/bin/php"), {QStringLiteral("-r"), result[0].data(), QStringLiteral("--"),
                                                   QStringLiteral("X"), QStringLiteral("X")});
        // Waits up to 20 seconds; a timeout ends this test before the exit code and output checks.
        ASSERT_TRUE(php.waitForFinished(20000));
        EXPECT_EQ(php.exitCode(), 0) << php.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(php.readAllStandardOutput()), c.wrapped) << result[0].data().toStdString();
    }
}

TEST(OldFormatImport, OddEntriesGiveFewerRecordsNeverAFailure)
{
    // A folder with no title and an entry whose MenuSub is a string test the two ways a submenu
    // can be unusable.
    QVariantMap noTitleFolder = oldSub(QVariant(), {item(QStringLiteral("a"), {QStringLiteral("b")})});
    QVariantMap subIsText = item(QStringLiteral("t"), {QStringLiteral("d")});
    subIsText.insert(QStringLiteral("MenuSub"), QStringLiteral("not a dictionary"));
    QVariantMap loneScript = item(QStringLiteral("t"), {});
    // Replaces the script list with a bare string, which the "lone string" case shows is accepted
    // as the script.
    loneScript.insert(QStringLiteral("MenuItemScript"), QStringLiteral("lone"));

    struct Case {
        const char *name;
        QVariantMap root;
        QList<Record> expected;
    };
    // Each case pairs a malformed root with the records that survive. Results are compared whole,
    // so a conversion that throws or fails would not match.
    const Case cases[] = {
        {"no MenuItems", {}, {}},
        {"MenuItems not an array", {{QStringLiteral("MenuItems"), QStringLiteral("x")}}, {}},
        {"entries that are not dictionaries",
         rootOf({QStringLiteral("s"), qlonglong(5), item(QStringLiteral("ok"), {QStringLiteral("d")})}),
         {text(QStringLiteral("ok"), QStringLiteral("d"))}},
        {"a title that is an array", rootOf({item(QVariantList{QStringLiteral("t")}, {QStringLiteral("d")})}), {}},
        {"a title that is a number",
         rootOf({item(qlonglong(42), {QStringLiteral("d")})}),
         {text(QStringLiteral("42"), QStringLiteral("d"))}},
        {"no script", rootOf({item(QStringLiteral("t"), {})}), {}},
        {"a lone string as the script", rootOf({loneScript}), {text(QStringLiteral("t"), QStringLiteral("lone"))}},
        {"an empty script text is kept as Data",
         rootOf({item(QStringLiteral("t"), {QString("")})}),
         {text(QStringLiteral("t"), QString(""))}},
        {"Data equal to the title once trimmed",
         rootOf({item(QStringLiteral(" same "), {QStringLiteral("same\n")})}),
         {text(QStringLiteral("same"))}},
        {"a template without parts", rootOf({oldSurround(QStringLiteral("w"), {})}), {}},
        {"a template without a right part",
         rootOf({oldSurround(QStringLiteral("w"), {QStringLiteral(" [ ")})}),
         {surround(QStringLiteral("w"), QStringLiteral("["), QString())}},
        {"a separator at the top", rootOf({oldSeparator()}), {separator()}},
        {"an unknown kind",
         rootOf({[] {
             QVariantMap m = item(QStringLiteral("t"), {QStringLiteral("d")});
             // ZZZ is a MenuItemType the converter does not know, and such an entry gives no
             // record.
             m.insert(QStringLiteral("MenuItemType"), QStringLiteral("ZZZ"));
             return m;
         }()}),
         {}},
        {"a folder without a title", rootOf({noTitleFolder}), {}},
        {"MenuSub that is not a dictionary", rootOf({subIsText}), {text(QStringLiteral("t"), QStringLiteral("d"))}},
        {"an empty submenu: the entry itself",
         rootOf({[] {
             QVariantMap m = oldSub(QStringLiteral("t"), {});
             // A submenu with no items falls back to the entry itself, which becomes a text record
             // from its own script.
             m.insert(QStringLiteral("MenuItemScript"), QVariantList{QStringLiteral("d")});
             return m;
         }()}),
         {text(QStringLiteral("t"), QStringLiteral("d"))}},
    };
    for (const Case &c : cases) {
        const QList<Record> result = recordsFromOldFormat(c.root);
        EXPECT_EQ(result, c.expected) << c.name << "\n" << describe(result);
    }
}

}  // namespace
