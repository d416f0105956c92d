// `vorozo list`, run as the real program in a fresh home: the tree it prints
// of a menu file, and what it says of one it cannot read.
#include "support/temp_home.h"
#include "support/vorozo_cli.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

const QString kFixtures = QStringLiteral(VOROZO_FIXTURES "/list/");

class CliListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first run seeds the data folder with `common`.
        ASSERT_EQ(vorozo({QStringLiteral("list")}).status, 0);
    }

    test::CliResult vorozo(const QStringList &args) { return test::runVorozo(m_home.path(), args); }
    QString dataFolder() const { return m_home.filePath(QStringLiteral("ZedovaDaze")); }
    QString menuFile(const QString &name) const { return dataFolder() + u'/' + name + QStringLiteral(".plist"); }

    QTemporaryDir m_home;
};

// Folders at three levels, separators, scripts of both kinds, a title cut
// inside a surrogate pair, control characters, keys out of order and twice,
// entries that are no records, items under another key: line for line what
// the listing has always printed for them.
TEST_F(CliListTest, PrintsTheTreeOfAMenuFile)
{
    ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("tricky.plist"), menuFile(QStringLiteral("tricky"))));
    const test::CliResult run = vorozo({QStringLiteral("list"), QStringLiteral("tricky")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromUtf8(test::readFile(kFixtures + QStringLiteral("tricky.txt"))));
}

TEST_F(CliListTest, AFileItCannotReadPrintsNothingButWhy)
{
    const QByteArray tricky = test::readFile(kFixtures + QStringLiteral("tricky.plist"));
    struct Case {
        const char *name;
        QByteArray bytes;  // none: no file
        QString why;       // after "vorozo: "; %1 the data folder
    };
    const Case cases[] = {
        {"cut", tricky.left(1500),
         QStringLiteral("cannot read %1/cut.plist: line 71, column 8: the document ends too early (is the file "
                        "truncated?)")},
        {"toparray", "<plist version=\"1.0\">\n<array>\n\t<string>a</string>\n</array>\n</plist>\n",
         QStringLiteral("cannot read %1/toparray.plist: the top level is not a dictionary")},
        {"badutf8",
         "<plist version=\"1.0\">\n<dict>\n\t<key>MenuItems</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>Title</key>\n"
         "\t\t\t<string>\xff</string>\n\t\t</dict>\n\t</array>\n</dict>\n</plist>\n",
         QStringLiteral("cannot read %1/badutf8.plist: line 7, column 12: invalid UTF-8 (byte 0xFF)")},
        {"badint",
         "<plist version=\"1.0\">\n<dict>\n\t<key>MenuItems</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>Type</key>\n"
         "\t\t\t<integer>x1</integer>\n\t\t</dict>\n\t</array>\n</dict>\n</plist>\n",
         QStringLiteral(
             "cannot read %1/badint.plist: line 7, column 13: \"x1\" is not an integer (or out of the 64-bit range)")},
        {"nosuch", {}, QStringLiteral("there is no menu file 'nosuch' in %1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        if (!c.bytes.isEmpty())
            test::writeFile(menuFile(name), c.bytes);
        const test::CliResult run = vorozo({QStringLiteral("list"), name});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("vorozo: %1\n").arg(c.why.arg(dataFolder()))))
            << run.err.toStdString();
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(test::readFile(menuFile(name)), c.bytes);
        }
    }
}

}  // namespace
