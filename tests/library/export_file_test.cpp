/*
 * Checks the export of a record to a property-list file: the file name built from the title, the
 * export keys added to the written copy, a round trip through import, and the status, path and
 * footer text for a written, existing or failed export.
 */
#include "library/export_file.h"
#include "library/pasteboard_import.h"
#include "library/plist.h"
#include "support/records.h"
#include "support/temp_home.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;
using vorozo::test::separator;
using vorozo::test::text;

namespace {

// A text entry told apart by its title alone: all have the same data.
Record titled(const QString &title)
{
    return text(title, QStringLiteral("data"));
}

TEST(ExportFile, FileNameFilter)
{
    struct Case {
        QString in, out;
    };
    // Slash, tab and NUL become underscores and each line-break character becomes a space, so CRLF
    // gives two. A name of only one or two dots becomes underscores, and everything else stays,
    // including a leading dot.
    const Case cases[] = {
        {QStringLiteral("a/b/c"), QStringLiteral("a_b_c")},
        {QStringLiteral("a\nb\rc\r\nd"), QStringLiteral("a b c  d")},
        {QStringLiteral("a\tb"), QStringLiteral("a_b")},
        {QStringView(u"a\0b", 3).toString(), QStringLiteral("a_b")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QStringLiteral(".."), QStringLiteral("__")},
        {QStringLiteral("..."), QStringLiteral("...")},
        {QStringLiteral(".hidden"), QStringLiteral(".hidden")},
        {QStringLiteral("日本語 😀:*?"), QStringLiteral("日本語 😀:*?")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fileNameFilter(c.in), c.out) << c.in.toStdString();
}

TEST(ExportFile, NamesComeFromTitles)
{
    const QString a32(32, u'a');
    struct Case {
        const char *name;
        Record record;
        QString file;
    };
    // The title is cut to 32 characters and then filtered. A cut that would fall inside a
    // surrogate pair stops before it, so 31 x plus an emoji keeps 31. Empty or absent titles give
    // non title.
    const Case cases[] = {
        {"plain", titled(QStringLiteral("挨拶")), QStringLiteral("挨拶.plist")},
        {"32 characters stay whole", titled(a32), a32 + QStringLiteral(".plist")},
        {"33 characters are cut to 32", titled(a32 + u'b'), a32 + QStringLiteral(".plist")},
        {"cut first, then filtered", titled(QString(31, u'x') + QStringLiteral("/\ttail")),
         QString(31, u'x') + QStringLiteral("_.plist")},
        {"a cut never splits an emoji", titled(QString(31, u'x') + QStringLiteral("😀z")),
         QString(31, u'x') + QStringLiteral(".plist")},
        {"empty title", titled(QString("")), QStringLiteral("non title.plist")},
        {"no title at all", separator(), QStringLiteral("non title.plist")},
        {"line breaks", titled(QStringLiteral("a\r\nb")), QStringLiteral("a  b.plist")},
        {"a dot", titled(QStringLiteral(".")), QStringLiteral("_.plist")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exportFileName(c.record), c.file) << c.name;
}

class ExportFileTest : public ::testing::Test {
protected:
    Record sample() const
    {
        // A folder whose title needs filtering, a child with a line break, and an unknown key
        // holding a map: the export must keep all of them.
        Record child = titled(QStringLiteral("child"));
        Record folder = makeFolderRecord(QStringLiteral("📁 a/b"), {child, titled(QStringLiteral("挨拶\r\n"))});
        folder.set(QStringLiteral("ForeignKey"),
                   QVariantMap{{QStringLiteral("x"), 1.5}, {QStringLiteral("n"), qlonglong(7)}});
        return folder;
    }
    QTemporaryDir m_dir;
};

TEST_F(ExportFileTest, WritesACopyWithTheExportKeysThatImportsBackTheSame)
{
    // Bounds with a second of slack on each side for the time written into the file.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ExportResult result = writeExportFile(sample(), m_dir.path());
    const QString path = m_dir.filePath(QStringLiteral("📁 a_b.plist"));
    EXPECT_EQ(result.status, ExportResult::Written) << result.error.toStdString();
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(result.footerText, QStringLiteral("書き出しました ") + path);
    EXPECT_TRUE(result.error.isEmpty());

    const plist::ReadResult read = plist::readFile(path);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    QVariantMap written = read.value.toMap();
    // The two export keys are taken out, so what remains must equal the sample exactly.
    EXPECT_EQ(written.take(kKeyExport), kExportMark);
    const QDateTime when = written.take(kKeyExportGMT).toDateTime();
    EXPECT_EQ(when.timeSpec(), Qt::UTC);
    EXPECT_GE(when, before);
    EXPECT_LE(when, QDateTime::currentDateTimeUtc().addSecs(1));
    EXPECT_EQ(Record(written), sample());

    ImportOptions options;
    // The import runs with plist drag-and-drop on; the file must come back as the one sample
    // record.
    options.plistDragDrop = true;
    QString error;
    EXPECT_EQ(recordsFromMimeData(*mimeDataForFile(path), options, &error), QList<Record>{sample()})
        << error.toStdString();
}

TEST_F(ExportFileTest, AnExistingFileIsNeverReplaced)
{
    // The existing file keeps its contents; the status and footer name its path.
    const QString path = test::writeFile(m_dir.filePath(QStringLiteral("挨拶.plist")), "someone else's file");
    const ExportResult result = writeExportFile(titled(QStringLiteral("挨拶")), m_dir.path());
    EXPECT_EQ(result.status, ExportResult::Exists);
    EXPECT_EQ(result.path, path);
    EXPECT_EQ(result.footerText,
              QStringLiteral("書き出しをキャンセルしました %1 同名のファイルがあります。").arg(path));
    EXPECT_EQ(test::readFile(path), QByteArray("someone else's file"));

    // A dangling link counts as a file too: writing would go through it.
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("nowhere")), m_dir.filePath(QStringLiteral("link.plist"))));
    EXPECT_EQ(writeExportFile(titled(QStringLiteral("link")), m_dir.path()).status, ExportResult::Exists);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("nowhere"))));
}

TEST_F(ExportFileTest, FailuresSayWhyAndLeaveNothingBehind)
{
    // A folder that does not exist: the export fails, the footer names the path it would have
    // written, and the folder is not created.
    const QString missing = m_dir.filePath(QStringLiteral("gone"));
    const ExportResult result = writeExportFile(titled(QStringLiteral("t")), missing);
    EXPECT_EQ(result.status, ExportResult::Failed);
    EXPECT_EQ(result.footerText, QStringLiteral("書き出しエラー %1 ").arg(missing + QStringLiteral("/t.plist")));
    EXPECT_TRUE(result.error.contains(QStringLiteral("does not exist"))) << result.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));

    // A value no property list can carry.
    Record bad = titled(QStringLiteral("bad"));
    // A NUL inside the data is refused before anything is written, leaving the folder empty.
    bad.set(kKeyData, QStringView(u"a\0b", 3).toString());
    const ExportResult refused = writeExportFile(bad, m_dir.path());
    EXPECT_EQ(refused.status, ExportResult::Failed);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
}

}  // namespace
