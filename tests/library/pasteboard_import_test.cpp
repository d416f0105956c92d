/*
 * Tests recordsFromMimeData, which turns clipboard or drag contents (QMimeData) into Records under
 * ImportOptions. The inputs cover plain text, web addresses with titles from x-moz-url or
 * _NETSCAPE_URL, and local files such as desktop entries, property lists and old menu files. It
 * also covers checkDroppedFile, desktopEntryLocalizedName, isContainSupportPBType and
 * mimeDataForFile. The PasteboardImportTest fixture writes scratch files into a temporary
 * directory. Its check method runs a table of cases, requiring that every empty result comes with
 * an error containing the case's reason, and that every non-empty result leaves the error empty.
 */
#include "library/pasteboard_import.h"
#include "library/plist.h"
#include "support/records.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>

using namespace vorozo;
using vorozo::test::typed;

namespace {

// Directory of the shared import fixtures, ending in a slash so names can be appended directly.
const QString kFixtures = QStringLiteral(VOROZO_FIXTURES "/import/");

// Writes each record as its key and value pairs on one line, turning newlines into \n so
// multi-line data stays readable in failure output.
std::string describe(const QList<Record> &records)
{
    QStringList lines;
    for (const Record &r : records) {
        QString line = QStringLiteral("{");
        for (auto it = r.map().cbegin(); it != r.map().cend(); ++it)
            line += it.key() + QStringLiteral(": ") + it.value().toString().replace(u'\n', QStringLiteral("\\n"))
                    + QStringLiteral("; ");
        lines << line + u'}';
    }
    return lines.join(u'\n').toStdString();
}

std::unique_ptr<QMimeData> text(const QString &value)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(value);
    return data;
}

// Plain text is set only when plain is non-null, so cases can add a text alongside the URL list or
// leave the text format out.
std::unique_ptr<QMimeData> uriList(const QByteArray &list, const QString &plain = QString())
{
    auto data = std::make_unique<QMimeData>();
    data->setData(kMimeUriList, list);
    if (!plain.isNull())
        data->setText(plain);
    return data;
}

// Encodes without a byte order mark, matching the form x-moz-url data takes in these cases.
QByteArray utf16le(const QString &s)
{
    return QStringEncoder(QStringConverter::Utf16LE)(s);
}

QByteArray utf16be(const QString &s)
{
    return QStringEncoder(QStringConverter::Utf16BE)(s);
}

class PasteboardImportTest : public ::testing::Test {
protected:
    // Writes bytes (default "x") under the temporary directory and returns the path
    // test::writeFile gives back.
    QString file(const QString &name, const QByteArray &bytes = "x")
    {
        return test::writeFile(m_dir.filePath(name), bytes);
    }

    struct Case {
        const char *name;
        // A factory instead of a ready object, since each run needs its own fresh QMimeData and
        // QMimeData is not copied.
        std::function<std::unique_ptr<QMimeData>()> contents;
        QList<Record> expected;
        const char *reason = "";  // part of the error when nothing is expected
        bool shiftAlone = false;
        // Defaults to true, so only the case that tests the switch turns property-list import off.
        bool plistDragDrop = true;
    };

    void check(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ImportOptions options;
            options.shiftAlone = c.shiftAlone;
            options.plistDragDrop = c.plistDragDrop;
            // The locale is fixed so desktop entry names do not depend on the machine running the
            // tests.
            options.locale = QStringLiteral("en_US.UTF-8");
            // The error starts non-empty, so a successful conversion must clear it for the
            // error.isEmpty() check below to pass.
            QString error = QStringLiteral("stale");
            const QList<Record> records = recordsFromMimeData(*c.contents(), options, &error);
            EXPECT_EQ(records, c.expected) << "got:\n" << describe(records) << "\nexpected:\n" << describe(c.expected);
            if (c.expected.isEmpty()) {
                EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
                // A table entry that expects nothing must name a reason, because an empty string
                // would trivially be contained in any error.
                EXPECT_FALSE(QString::fromUtf8(c.reason).isEmpty()) << "every empty result has a reason";
            } else {
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            }
        }
    }

    QTemporaryDir m_dir;
};

TEST_F(PasteboardImportTest, Texts)
{
    const QString https = QStringLiteral("https://example.com/a?b=1");
    // Rules shown by these cases: a one-line http or https text gives a URL record and then a text
    // record, and Unicode blanks are trimmed. A single UTF-16 unit is refused, while two-unit text
    // such as a combining pair or an emoji passes. Several lines stay one record with line breaks
    // made LF unless shiftAlone splits them, one record per line.
    check({
        {"one line https: a URL, then the text",
         [&] { return text(QStringLiteral("\u3000 ") + https + QStringLiteral(" \n")); },
         {typed(kTypeUrl, https, https), typed(kTypeText, https)}},
        {"http too",
         [] { return text(QStringLiteral("http://x.org")); },
         {typed(kTypeUrl, QStringLiteral("http://x.org"), QStringLiteral("http://x.org")),
          typed(kTypeText, QStringLiteral("http://x.org"))}},
        {"other schemes are just text",
         [] { return text(QStringLiteral("ftp://x.org")); },
         {typed(kTypeText, QStringLiteral("ftp://x.org"))}},
        {"one character", [] { return text(QStringLiteral("あ")); }, {}, "one character"},
        {"one character in Unicode blanks",
         [] { return text(QStringLiteral("\u3000\u00a0x\u2028\r\n")); },
         {},
         "one character"},
        {"two UTF-16 units: a letter and a combining mark",
         [] { return text(QStringLiteral("か\u3099")); },
         {typed(kTypeText, QStringLiteral("か\u3099"))}},
        {"two UTF-16 units: a single emoji",
         [] { return text(QStringLiteral("😀")); },
         {typed(kTypeText, QStringLiteral("😀"))}},
        {"a flag emoji", [] { return text(QStringLiteral("🇯🇵")); }, {typed(kTypeText, QStringLiteral("🇯🇵"))}},
        {"empty", [] { return text(QString()); }, {}, "empty"},
        {"blanks and line breaks only", [] { return text(QStringLiteral(" \r\n\t\u3000\n")); }, {}, "empty"},
        {"two characters", [] { return text(QStringLiteral(" ab ")); }, {typed(kTypeText, QStringLiteral("ab"))}},
        {"one line inside blank lines is trimmed",
         [] { return text(QStringLiteral("\n\n  hello world \n")); },
         {typed(kTypeText, QStringLiteral("hello world"))}},
        {"one line with shift is still one record",
         [] { return text(QStringLiteral("hello\n")); },
         {typed(kTypeText, QStringLiteral("hello"))},
         "",
         true},
        {"several lines: one record, untrimmed, line breaks made LF",
         [] { return text(QStringLiteral(" a\r\n\r\nb\rc\n")); },
         {typed(kTypeText, QStringLiteral(" a\n\nb\nc\n"))}},
        {"several lines with shift: a record per line, empty lines kept",
         [] { return text(QStringLiteral("a\n\n b ")); },
         {typed(kTypeText, QStringLiteral("a")), typed(kTypeText, QString("")),
          typed(kTypeText, QStringLiteral(" b "))},
         "",
         true},
        {"with shift, a final line break adds no empty line; CR and CRLF split too",
         [] { return text(QStringLiteral("\na\rb\r\n")); },
         {typed(kTypeText, QString("")), typed(kTypeText, QStringLiteral("a")), typed(kTypeText, QStringLiteral("b"))},
         "",
         true},
        {"an editor row with text is taken as text",
         [] {
             auto data = text(QStringLiteral("row text"));
             // The editor-row format is present too, yet the plain text decides the result.
             data->setData(kMimeEditorRow, "<plist/>");
             return data;
         },
         {typed(kTypeText, QStringLiteral("row text"))}},
        {"only an editor row gives nothing",
         [] {
             auto data = std::make_unique<QMimeData>();
             // An editor row with no text is not turned into a record, and the error says
             // "nothing".
             data->setData(kMimeEditorRow, "<plist/>");
             return data;
         },
         {},
         "nothing"},
        {"an image gives nothing",
         [] {
             auto data = std::make_unique<QMimeData>();
             data->setData(QStringLiteral("image/png"), "\x89PNG");
             return data;
         },
         {},
         "nothing"},
        {"text in the UTF-8 text type",
         [] {
             auto data = std::make_unique<QMimeData>();
             // Only the charset-qualified text format is set, so this shows that format is decoded
             // as UTF-8 on its own.
             data->setData(QStringLiteral("text/plain;charset=utf-8"), "été");
             return data;
         },
         {typed(kTypeText, QStringLiteral("été"))}},
    });
}

TEST_F(PasteboardImportTest, WebAddresses)
{
    const QString url = QStringLiteral("https://example.com/");
    // Builds contents with x-moz-url bytes, an optional URL list and a plain text. The text is
    // always present and never appears in the expected records, which shows an address takes
    // precedence over text.
    auto mozUrl = [](const QByteArray &bytes, const QByteArray &list = QByteArray()) {
        return [=] {
            auto data = std::make_unique<QMimeData>();
            data->setData(kMimeMozUrl, bytes);
            if (!list.isNull())
                data->setData(kMimeUriList, list);
            data->setText(QStringLiteral("ignored text"));
            return data;
        };
    };
    // The title comes from the line after the address in x-moz-url or _NETSCAPE_URL, decoded from
    // UTF-16LE, UTF-16BE or UTF-8. A byte order mark, CRLF and a trailing NUL are handled, and an
    // empty title falls back to the address. A percent-encoded address is stored encoded but
    // titled decoded.
    check({
        {"no title: the address is its own title",
         [] { return uriList("https://example.com/\r\n"); },
         {typed(kTypeUrl, url, url)}},
        {"title from x-moz-url in UTF-16LE, as Firefox writes it",
         mozUrl(utf16le(QStringLiteral("https://example.com/\nExample — 例")), "https://example.com/\r\n"),
         {typed(kTypeUrl, QStringLiteral("Example — 例"), url)}},
        {"x-moz-url alone, UTF-8",
         mozUrl(QStringLiteral("https://example.com/\n例のページ").toUtf8()),
         {typed(kTypeUrl, QStringLiteral("例のページ"), url)}},
        {"x-moz-url alone, UTF-16LE with a byte order mark and a final NUL",
         mozUrl("\xFF\xFE" + utf16le(QStringLiteral("https://example.com/\r\nTitle")) + QByteArray(2, '\0')),
         {typed(kTypeUrl, QStringLiteral("Title"), url)}},
        {"x-moz-url alone, UTF-16BE",
         mozUrl(utf16be(QStringLiteral("https://example.com/\nBig"))),
         {typed(kTypeUrl, QStringLiteral("Big"), url)}},
        {"_NETSCAPE_URL's title, as Qt on X11 sees a browser's link",
         [] {
             auto data = uriList("https://example.com/\r\n");
             // _NETSCAPE_URL supplies the title while the URL list supplies the address.
             data->setData(kMimeNetscapeUrl, QStringLiteral("https://example.com/\n例のページ").toUtf8());
             return data;
         },
         {typed(kTypeUrl, QStringLiteral("例のページ"), url)}},
        {"_NETSCAPE_URL alone",
         [] {
             auto data = std::make_unique<QMimeData>();
             data->setData(kMimeNetscapeUrl, "https://example.com/\nNetscape");
             return data;
         },
         {typed(kTypeUrl, QStringLiteral("Netscape"), url)}},
        {"x-moz-url with an empty title line",
         mozUrl(utf16le(QStringLiteral("https://example.com/\n"))),
         {typed(kTypeUrl, url, url)}},
        {"stored encoded, shown decoded",
         [] { return uriList("https://ja.wikipedia.org/wiki/%E6%97%A5?q=a%20b\n"); },
         {typed(kTypeUrl, QStringLiteral("https://ja.wikipedia.org/wiki/日?q=a b"),
                QStringLiteral("https://ja.wikipedia.org/wiki/%E6%97%A5?q=a%20b"))}},
        {"comments and relative lines are skipped",
         [] { return uriList("# a comment\r\nnot-a-url\r\nmailto:a@b.org\r\n"); },
         {typed(kTypeUrl, QStringLiteral("mailto:a@b.org"), QStringLiteral("mailto:a@b.org"))}},
        {"a web address wins over files",
         [this] {
             // The file URL comes first in the list, yet the later web address is the one
             // imported.
             return uriList(QUrl::fromLocalFile(file(QStringLiteral("a.txt"))).toEncoded()
                            + "\r\nhttps://example.com/\r\n");
         },
         {typed(kTypeUrl, url, url)}},
    });
}

TEST_F(PasteboardImportTest, Files)
{
    // The folder is named with .plist to show a directory becomes a file record and is never
    // parsed. The missing path is never created.
    const QString plain = file(QStringLiteral("notes 1.txt"));
    const QString second = file(QStringLiteral("second.txt"));
    QDir(m_dir.path()).mkpath(QStringLiteral("folder.plist"));
    const QString folder = m_dir.filePath(QStringLiteral("folder.plist"));
    const QString missing = m_dir.filePath(QStringLiteral("vanished.txt"));
    // Each path becomes an encoded file URL ending in CRLF. The optional plain text lets a case
    // also offer the path as text.
    auto files = [](const QStringList &paths, const QString &plainText = QString()) {
        return [=] {
            QByteArray list;
            for (const QString &p : paths)
                list += QUrl::fromLocalFile(p).toEncoded() + "\r\n";
            return uriList(list, plainText);
        };
    };
    auto fixture = [](const char *name) { return kFixtures + QLatin1String(name); };

    // An export file imports as its dictionary minus the Export, ExportGMT and ExportAuthor keys.
    // Each key must be present exactly once in the fixture for that expectation to mean anything.
    QVariantMap exported = plist::readFile(fixture("export_text.plist")).value.toMap();
    for (const char *key : {"Export", "ExportGMT", "ExportAuthor"})
        ASSERT_EQ(exported.remove(QLatin1String(key)), 1) << key;

    // For the binary .desktop case, the byte array is given an explicit length of 7 so the bytes
    // after its embedded NULs are written too. Parse errors from property lists and old menu files
    // name the file and line.
    check({
        {"a file: its name and path", files({plain}), {typed(kTypeFile, QStringLiteral("notes 1.txt"), plain)}},
        {"only the first file counts, and its path as text changes nothing",
         files({plain, second}, plain),
         {typed(kTypeFile, QStringLiteral("notes 1.txt"), plain)}},
        {"a folder is a file record whatever its name",
         files({folder + u'/'}),
         {typed(kTypeFile, QStringLiteral("folder.plist"), folder)}},
        {"a file that vanished gives nothing", files({missing}, missing), {}, "no such file"},
        {"an application: its Name",
         files({fixture("editor.desktop")}),
         {typed(kTypeFile, QStringLiteral("Text Editor"), fixture("editor.desktop"))}},
        {"a desktop entry without a Name", files({fixture("nameless.desktop")}), {}, "not a desktop entry with a Name"},
        {"a binary file named .desktop",
         files({file(QStringLiteral("bin.desktop"), QByteArray("\x7f"
                                                               "ELF\0\0\xff",
                                                               7))}),
         {},
         "not a desktop entry with a Name"},
        {"an export file without its export keys", files({fixture("export_text.plist")}), {Record(exported)}},
        {"a property list that is no export file is still a record",
         files({fixture("not_export.plist")}),
         {typed(kTypeScript, QStringLiteral("Today"), QStringLiteral("echo date('Y-m-d');"))}},
        {"property lists are refused when the switch is off",
         files({fixture("export_text.plist")}),
         {},
         "turned off",
         false,
         false},
        {"a binary property list", files({fixture("binary.plist")}), {}, "binary property list"},
        {"a property list that is an array", files({fixture("array_top.plist")}), {}, "not a dictionary"},
        {"a property list that is not one",
         files({file(QStringLiteral("x.plist"), "plain words")}),
         {},
         "x.plist: line 1"},
        {"an empty dictionary",
         files({file(QStringLiteral("e.plist"),
                     "<plist version=\"1.0\"><dict><key>Export</key><string>vorozo</string></dict></plist>")}),
         {},
         "holds no record"},
        {"an old menu file that is garbage", files({fixture("garbage.vorozox")}), {}, "garbage.vorozox: line 1"},
        {"an old menu file that converts to nothing",
         files({file(QStringLiteral("empty.vorozox"),
                     "<plist version=\"1.0\"><dict><key>MenuItems</key><array/></dict></plist>")}),
         {},
         "no menu entries"},
    });
}

// A drop (and `vorozo import`) takes only export files among property
// lists, and of those only records a menu can hold; other files pass.
TEST_F(PasteboardImportTest, DroppedFilesAreCheckedBeforeConversion)
{
    // An export file of record Type 9, which the drop check refuses as a type a menu cannot hold.
    const QString menu = file(QStringLiteral("menu.plist"),
                              "<plist version=\"1.0\"><dict><key>Export</key><string>vorozo</string>"
                              "<key>Type</key><integer>9</integer><key>Title</key><string>m</string></dict></plist>");
    struct DropCase {
        QString path;
        bool plistDragDrop;
        bool refused;
        QString message;  // the footer text; empty when silent
        const char *reason;
    };
    // kMessageUnsupportedPlist is the message shown for a non-export, binary or array property
    // list. A Type 9 record and a turned-off switch refuse silently. With the switch off, the old
    // menu file and the text file still pass.
    const DropCase cases[] = {
        {kFixtures + QStringLiteral("export_text.plist"), true, false, {}, ""},
        {kFixtures + QStringLiteral("not_export.plist"), true, true, kMessageUnsupportedPlist, "対応しない"},
        {kFixtures + QStringLiteral("binary.plist"), true, true, kMessageUnsupportedPlist, "binary property list"},
        {kFixtures + QStringLiteral("array_top.plist"), true, true, kMessageUnsupportedPlist, "対応しない"},
        {menu, true, true, {}, "a record of type 9 cannot be placed in a menu"},
        {kFixtures + QStringLiteral("export_text.plist"), false, true, {}, "turned off"},
        {kFixtures + QStringLiteral("old_menu.vorozox"), false, false, {}, ""},
        {file(QStringLiteral("a.txt")), false, false, {}, ""},
    };
    for (const DropCase &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ImportOptions options;
        options.plistDragDrop = c.plistDragDrop;
        // Marks the import as a drop, the mode in which checkDroppedFile applies its property-list
        // rules.
        options.dropped = true;
        const DroppedFileCheck check = checkDroppedFile(c.path, options);
        EXPECT_EQ(check.refused, c.refused);
        EXPECT_EQ(check.message, c.message);
        EXPECT_TRUE(check.reason.contains(QString::fromUtf8(c.reason))) << check.reason.toStdString();
        // The conversion of a drop gives nothing for a refused file, and
        // says the same reason.
        QString error;
        // The same path is converted through mimeDataForFile. A refusal must give no records and
        // the very reason checkDroppedFile reported.
        const QList<Record> records = recordsFromMimeData(*mimeDataForFile(c.path), options, &error);
        EXPECT_EQ(records.isEmpty(), c.refused) << describe(records);
        if (c.refused) {
            EXPECT_EQ(error, check.reason);
        }
    }
}

TEST_F(PasteboardImportTest, OldMenuFileGivesItsConvertedRecords)
{
    const QString path = kFixtures + QStringLiteral("old_menu.vorozox");
    QString error;
    // With default options the old menu file is converted as in the old-format fixture test: four
    // records, ending with the Arrows and " HTML " folders.
    const QList<Record> records = recordsFromMimeData(*mimeDataForFile(path), ImportOptions{}, &error);
    ASSERT_EQ(records.size(), 4) << describe(records);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(records[0], typed(kTypeText, QStringLiteral("挨拶"), QStringLiteral("いつもお世話になっております。")));
    EXPECT_EQ(records[1].type(), kTypeSeparator);
    EXPECT_EQ(records[2].title(), QStringLiteral("Arrows"));
    EXPECT_EQ(records[3].title(), QStringLiteral(" HTML "));
}

TEST_F(PasteboardImportTest, DesktopEntryNameFollowsTheLocale)
{
    const QString path = kFixtures + QStringLiteral("editor.desktop");
    struct Case {
        const char *locale;
        const char *name;
    };
    // ja_JP.UTF-8 and ja_JP match the same name, and ja_XX@latin falls back to the plain ja name.
    // fr_FR and C have no entry and get the default Name.
    const Case cases[] = {
        {"ja_JP.UTF-8", "テキスト エディター"},
        {"ja_JP", "テキスト エディター"},
        {"ja", "テキストエディタ"},
        {"ja_XX@latin", "テキストエディタ"},
        {"de_DE.UTF-8", "Texteditor"},
        {"fr_FR", "Text Editor"},
        {"C", "Text Editor"},
    };
    for (const Case &c : cases) {
        // Checks the name both from desktopEntryLocalizedName directly and as the title of the
        // imported file record.
        EXPECT_EQ(desktopEntryLocalizedName(path, QString::fromUtf8(c.locale)), QString::fromUtf8(c.name)) << c.locale;

        ImportOptions options;
        options.locale = QString::fromUtf8(c.locale);
        EXPECT_EQ(recordsFromMimeData(*mimeDataForFile(path), options),
                  QList<Record>{typed(kTypeFile, QString::fromUtf8(c.name), path)})
            << c.locale;
    }

    // Without a locale given, the user's message locale decides.
    const QByteArray oldAll = qgetenv("LC_ALL");
    qputenv("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(desktopEntryLocalizedName(path), QStringLiteral("テキスト エディター"));
    qputenv("LC_ALL", oldAll);

    // The hook replaces the built-in reader.
    ImportOptions hooked;
    // The hook gets the file path and the locale and returns the title. Here the title is the
    // uppercased base name, "EDITOR", instead of the entry's Name.
    hooked.applicationName = [](const QString &file, const QString &) { return QFileInfo(file).baseName().toUpper(); };
    EXPECT_EQ(recordsFromMimeData(*mimeDataForFile(path), hooked),
              QList<Record>{typed(kTypeFile, QStringLiteral("EDITOR"), path)});
}

TEST(PasteboardSupport, WhatCountsAsSupported)
{
    // Builds contents holding a single format with the given bytes.
    auto with = [](const QString &format, const QByteArray &bytes) {
        auto data = std::make_unique<QMimeData>();
        data->setData(format, bytes);
        return data;
    };
    struct Case {
        const char *name;
        std::unique_ptr<QMimeData> data;
        bool supported;
    };
    // Not const because each Case owns its QMimeData through a unique_ptr. The cases show that
    // empty text and an empty x-moz-url still count as supported, while a URL list with no
    // absolute entry does not.
    Case cases[] = {
        {"text", with(kMimePlainText, "a"), true},
        {"empty text", with(kMimePlainText, ""), true},
        {"a file", with(kMimeUriList, "file:///tmp/a\r\n"), true},
        {"a web address", with(kMimeUriList, "https://x.org\r\n"), true},
        {"x-moz-url", with(kMimeMozUrl, ""), true},
        {"an editor row", with(kMimeEditorRow, "<plist/>"), true},
        {"a URL list of comments and relative lines", with(kMimeUriList, "# c\r\nrelative\r\n"), false},
        {"an image", with(QStringLiteral("image/png"), "\x89PNG"), false},
        {"nothing", std::make_unique<QMimeData>(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isContainSupportPBType(*c.data), c.supported) << c.name;
}

TEST(PasteboardSupport, MimeDataForAFile)
{
    QTemporaryDir dir;
    // The name holds a space and a '#' so the check covers characters that must be encoded in a
    // file URL.
    const QString path = test::writeFile(dir.filePath(QStringLiteral("a b#c.txt")), "x");
    const QString oldCurrent = QDir::currentPath();
    // The relative path is resolved against the current directory when mimeDataForFile is called,
    // so the directory is changed just before the call and restored right after.
    QDir::setCurrent(dir.path());
    const std::unique_ptr<QMimeData> data = mimeDataForFile(QStringLiteral("a b#c.txt"));  // relative
    QDir::setCurrent(oldCurrent);
    // Both the URL list and the plain text hold the absolute path, not the relative one given.
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_EQ(data->text(), path);
    EXPECT_EQ(recordsFromMimeData(*data, {}), QList<Record>{typed(kTypeFile, QStringLiteral("a b#c.txt"), path)});
}

}  // namespace
