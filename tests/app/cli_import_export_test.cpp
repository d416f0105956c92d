// `vorozo import` and `vorozo export`, run as the real program in a fresh home.
#include "core/setting_tables.h"
#include "library/export_file.h"
#include "library/plist.h"
#include "library/record.h"
#include "support/records.h"
#include "support/temp_home.h"
#include "support/vorozo_cli.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// The import fixtures folder; names are appended to it directly.
const QString kFixtures = QStringLiteral(VOROZO_FIXTURES "/import/");

using Outcome = test::CliResult;

// Each test gets a fresh home that SetUp seeds with common and the stored settings.
class CliImportExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first run seeds the data folder with `common`.
        ASSERT_EQ(vorozo({QStringLiteral("list")}).status, 0);
    }

    Outcome vorozo(const QStringList &args) { return test::runVorozo(m_home.path(), args); }
    // Menu files live in ZedovaDaze under the home.
    QString dataFile(const QString &name) const { return m_home.filePath(QStringLiteral("ZedovaDaze/") + name); }
    // Reads NAME.plist from the data folder and returns its root items, failing the test if the
    // read fails.
    QList<Record> itemsOf(const QString &name) const
    {
        const plist::ReadResult read = plist::readFile(dataFile(name + QStringLiteral(".plist")));
        EXPECT_TRUE(read.ok()) << read.error.toStdString();
        return Record(read.value.toMap()).items();
    }
    // Drops the three keys that mark an export, so an exported file compares equal to the record
    // it was taken from.
    static Record withoutExportKeys(const QString &exportFile)
    {
        QVariantMap map = plist::readFile(exportFile).value.toMap();
        for (const QString &key : {kKeyExport, kKeyExportGMT, kKeyExportAuthor})
            map.remove(key);
        return Record(map);
    }

    QTemporaryDir m_home;
};

// Three files give six records: one from the export plist, four from the .vorozox menu and one
// from the desktop entry. They are appended in argument order.
TEST_F(CliImportExportTest, ImportAppendsTheRecordsOfEveryFileToTheEnd)
{
    const QList<Record> before = itemsOf(QStringLiteral("common"));
    const QString desktop = m_home.filePath(QStringLiteral("app.desktop"));
    // The Name= line becomes the record's title, "My App".
    test::writeFile(desktop, "[Desktop Entry]\nName=My App\n");

    const Outcome run = vorozo({QStringLiteral("import"), kFixtures + QStringLiteral("export_text.plist"),
                                kFixtures + QStringLiteral("old_menu.vorozox"), QStringLiteral("app.desktop")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("6 records from 3 files added to common\n"));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    const QList<Record> after = itemsOf(QStringLiteral("common"));
    ASSERT_EQ(after.size(), before.size() + 6);
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(after[before.size()], withoutExportKeys(kFixtures + QStringLiteral("export_text.plist")));
    QStringList titles;
    for (const Record &r : after.mid(before.size() + 1))
        titles << r.title();
    // The .vorozox titles are kept exactly as stored, including an empty one and one with edge
    // spaces.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("挨拶"), QString(), QStringLiteral("Arrows"),
                                   QStringLiteral(" HTML "), QStringLiteral("My App")}));
    // app.desktop was given relative to the working directory, which is the home; the stored data
    // is the absolute path.
    EXPECT_EQ(after.last().data(), desktop);  // relative paths are made absolute
}

TEST_F(CliImportExportTest, ExportThenImportGivesTheSameRecord)
{
    QTemporaryDir out;
    // The export file takes the record's title as its name, so record 0/0 of the seeded common is
    // titled "お世話になっております。".
    const QString file = out.filePath(QStringLiteral("お世話になっております。.plist"));
    const Outcome exported =
        vorozo({QStringLiteral("export"), QStringLiteral("common"), QStringLiteral("0/0"), out.path()});
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, QStringLiteral("書き出しました %1\n").arg(file));
    // Path 0/0 is the first child of the first record of common.
    const Record original = itemsOf(QStringLiteral("common"))[0].items()[0];
    EXPECT_EQ(withoutExportKeys(file), original);
    EXPECT_EQ(plist::readFile(file).value.toMap().value(kKeyExport), kExportMark);

    // `recently` needs no file: it starts from its default root.
    ASSERT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("recently.plist"))));
    // `--to recently` works although recently.plist does not exist yet.
    const Outcome imported =
        vorozo({QStringLiteral("import"), QStringLiteral("--to"), QStringLiteral("recently"), file});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, QStringLiteral("1 record from 1 file added to recently\n"));
    EXPECT_EQ(itemsOf(QStringLiteral("recently")), QList<Record>{original});

    // Exporting again does not replace the file.
    const QByteArray bytes = test::readFile(file);
    // A second export to the same folder exits 1, names the file in a Japanese message, and leaves
    // its bytes untouched.
    const Outcome again =
        vorozo({QStringLiteral("export"), QStringLiteral("common"), QStringLiteral("0/0"), out.path()});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.out.isEmpty());
    EXPECT_EQ(again.err, QStringLiteral("書き出しをキャンセルしました %1 同名のファイルがあります。\n").arg(file));
    EXPECT_EQ(test::readFile(file), bytes);
}

// Six files go in, and five of them fail with one stderr line each, in argument order, followed by
// a summary line. Because of the failures, even the valid export_text.plist is not added.
TEST_F(CliImportExportTest, ImportReportsEachFileThatGaveNothingAndAddsNone)
{
    const QString missing = m_home.filePath(QStringLiteral("vanished.txt"));
    const QByteArray common = test::readFile(dataFile(QStringLiteral("common.plist")));
    const Outcome run =
        vorozo({QStringLiteral("import"), kFixtures + QStringLiteral("garbage.vorozox"), missing,
                QStringLiteral(VOROZO_FIXTURES "/plist/menu_ja.plist"), kFixtures + QStringLiteral("binary.plist"),
                kFixtures + QStringLiteral("not_export.plist"), kFixtures + QStringLiteral("export_text.plist")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << run.err.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("garbage.vorozox: line 1"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(missing + QStringLiteral(": no such file"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("menu_ja.plist: 対応しない plistファイルです。")))
        << lines[2].toStdString();
    // Binary property lists are refused with their own reason.
    EXPECT_TRUE(lines[3].contains(QStringLiteral("binary property list"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("not_export.plist: 対応しない plistファイルです。")))
        << lines[4].toStdString();
    EXPECT_TRUE(lines[5].contains(QStringLiteral("nothing was added to common"))) << lines[5].toStdString();
    // The export file that was fine is not added alone either.
    EXPECT_EQ(test::readFile(dataFile(QStringLiteral("common.plist"))), common);

    // A single missing file also ends in the summary, exit 1 and an unchanged common.
    const Outcome none = vorozo({QStringLiteral("import"), missing});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains(QStringLiteral("nothing was added to common"))) << none.err.toStdString();
    EXPECT_EQ(test::readFile(dataFile(QStringLiteral("common.plist"))), common);
}

// Records that would make common a file the reader refuses are not saved:
// the verb fails with the reason, and common stays as it was.
TEST_F(CliImportExportTest, ImportRefusesAMenuTheReaderWouldNotLoad)
{
    const QString common = dataFile(QStringLiteral("common.plist"));

    // An export file as deep as a file may be: in common, under the root
    // and MenuItems, it would be two levels deeper.
    QVariant deep = true;
    // true is wrapped in lists kMaxDepth - 1 times. The reader's depth check, named in the message
    // as 256 levels, then fails only once the record sits inside common's root and MenuItems.
    for (int i = 0; i < plist::kMaxDepth - 1; ++i)
        deep = QVariantList{deep};
    Record deepRecord = test::text(QStringLiteral("deep"));
    deepRecord.set(QStringLiteral("Deep"), deep);
    deepRecord.set(kKeyExport, kExportMark);
    const QString deepFile = m_home.filePath(QStringLiteral("deep.plist"));
    ASSERT_TRUE(plist::writeFile(deepFile, deepRecord.toVariant()));
    const QByteArray before = test::readFile(common);
    Outcome run = vorozo({QStringLiteral("import"), deepFile});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("vorozo: cannot save common: "))
                && run.err.contains(QStringLiteral("deeper than 256 levels")))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // The save is refused before anything is written.
    EXPECT_EQ(test::readFile(common), before);

    // An export file of 35 MiB goes in once; twice would be more than the
    // reader takes.
    const Record big = test::text(QString((35 << 20) / 5, u'&'));
    const QString bigFile = m_home.filePath(QStringLiteral("big.plist"));
    Record bigExport = big;
    bigExport.set(kKeyExport, kExportMark);
    ASSERT_TRUE(plist::writeFile(bigFile, bigExport.toVariant()));
    run = vorozo({QStringLiteral("import"), bigFile});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QByteArray once = test::readFile(common);
    run = vorozo({QStringLiteral("import"), bigFile});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("more than the 64 MiB a menu file may hold"))) << run.err.toStdString();
    // The refused second import leaves common as the first import left it, with big as its last
    // record.
    EXPECT_TRUE(test::readFile(common) == once);
    EXPECT_EQ(itemsOf(QStringLiteral("common")).last(), big);
}

TEST_F(CliImportExportTest, PropertyListsFollowTheSwitch)
{
    // Turn settingPlistDragDrop off in the stored settings.
    const QString conf = m_home.filePath(QStringLiteral(".config/Vorozo/Vorozo.conf"));
    // The settings file was written by SetUp's first run, and the ASSERT_GE confirms it holds a
    // Settings= line.
    QString text = QString::fromUtf8(test::readFile(conf));
    const qsizetype at = text.indexOf(QStringLiteral("Settings="));
    ASSERT_GE(at, 0) << text.toStdString();
    const qsizetype end = text.indexOf(u'\n', at);
    // 9 is the length of "Settings="; the rest of the line is the settings word as a decimal
    // number.
    const quint64 word = text.mid(at + 9, end - at - 9).toULongLong();
    ASSERT_NE(word & settingPlistDragDrop, 0u);
    // Only the settingPlistDragDrop bit is cleared; all other bits stay as stored.
    text.replace(at, end - at, QStringLiteral("Settings=%1").arg(word & ~quint64(settingPlistDragDrop)));
    test::writeFile(conf, text.toUtf8());

    // With the switch off, importing a property list is refused with a reason that says so.
    const Outcome run = vorozo({QStringLiteral("import"), kFixtures + QStringLiteral("export_text.plist")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("turned off"))) << run.err.toStdString();
}

TEST_F(CliImportExportTest, UsageAndArgumentErrors)
{
    QTemporaryDir out;
    // An unreadable menu file, used to show that `--to=broken` fails on the read.
    test::writeFile(dataFile(QStringLiteral("broken.plist")), "<plist><dict>");
    const QString file = kFixtures + QStringLiteral("not_export.plist");
    struct Case {
        QStringList args;
        int status;
        QString message;
    };
    // Positions are zero-based and the ranges come from the seeded common: 12 records at the top,
    // 9 under record 0 and none under 0/0. A negative, empty or non-numeric step is not a path.
    const Case cases[] = {
        {{"import"}, 2, "vorozo import: give at least one FILE (see vorozo import --help)"},
        {{"import", "--to=", file}, 2, "vorozo import: --to needs a menu name"},
        {{"import", "--to"}, 2, "--to needs a menu name"},
        {{"import", file, "--into", "x"}, 2, "unknown option --into"},
        {{"import", file, "--to", "nosuch"}, 1, "no menu file 'nosuch'"},
        {{"import", file, "--to=broken"}, 1, "cannot read"},
        {{"export", "common", "0"}, 2, "vorozo export: give NAME, PATH and DIR, not 2 arguments"},
        {{"export", "nosuch", "0", out.path()}, 1, "no menu file 'nosuch'"},
        {{"export", "common", "99", out.path()}, 1, "position 99 in '99' is out of range: the menu has 12 records"},
        {{"export", "common", "0/42", out.path()},
         1,
         "position 42 in '0/42' is out of range: the record at 0 has 9 records"},
        {{"export", "common", "0/0/0", out.path()},
         1,
         "position 0 in '0/0/0' is out of range: the record at 0/0 has 0 records"},
        {{"export", "common", "0/x", out.path()}, 1, "'0/x' is not a path of positions"},
        {{"export", "common", "-1", out.path()}, 1, "'-1' is not a path of positions"},
        {{"export", "common", "", out.path()}, 1, "'' is not a path of positions"},
        {{"export", "common", "0/0", out.filePath("gone")}, 1, out.filePath("gone") + ": no such folder"},
        {{"export", "common", "0/0", file}, 1, file + ": not a folder"},
    };
    for (const Case &c : cases) {
        const Outcome run = vorozo(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << c.args.join(u' ').toStdString() << ": " << run.err.toStdString();
        if (c.status == 2) {
            EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << "a usage error is one line";
        }
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    // No failed export may leave a file behind, and the unreadable menu keeps its bytes.
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    EXPECT_EQ(test::readFile(dataFile(QStringLiteral("broken.plist"))), QByteArray("<plist><dict>"));
}

}  // namespace
