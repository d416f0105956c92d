// Tests of the XML property list reader and writer: what Apple's tools
// write must read back exactly (CR included), hostile or broken files must
// be refused with a position, and what we write must be Apple's format.
#include "library/plist.h"
#include "library/record.h"
#include "support/address_space_limit.h"
#include "support/file_size_limit.h"
#include "support/temp_home.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTime>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorozo::plist {
namespace {

// Checks the property list reader and writer against documents and values written out in full.
// read() and readFile() turn bytes into QVariant trees, which expectSame compares strictly by
// type. Refused input must carry an error that begins "line L, column C: ". write() and
// writeFile() must produce exact bytes, refuse what cannot be carried with the reason and a path
// into the value, and leave the old file and its folder untouched on any failure. Memory use and
// full disks are observed through test support helpers that run a read or write under an
// address-space budget or a file-size limit.
const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// A whole document around a body; the body starts on line 4.
QByteArray doc(const QByteArray &body)
{
    return kHead + body + "\n</plist>\n";
}

// VOROZO_FIXTURES must expand to a string literal, since it is joined to "/plist/" by literal
// concatenation at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(VOROZO_FIXTURES "/plist/") + name;
}

// QDebug prints a QVariant with its type name as well as its value, so failure messages show a
// mismatch such as int against qlonglong, which the value alone would hide.
QString describe(const QVariant &v)
{
    QString s;
    QDebug(&s) << v;
    return s;
}

// Hours, minutes and seconds default to zero, so utc(2001, 2, 3) is 2001-02-03T00:00:00Z; the
// result is already a QVariant, ready for the expected-value lists.
QVariant utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Equality that also checks types (qlonglong is not int, quint64 is not
// qlonglong) and treats NaN as equal to NaN and -0.0 as different from 0.0.
void expectSame(const QVariant &actual, const QVariant &expected, const QString &where = QStringLiteral("value"))
{
    // ASSERT inside a void helper returns only from this call, not from the calling test, so a
    // type mismatch stops the comparison of this branch while later checks in the test still run.
    ASSERT_EQ(actual.typeId(), expected.typeId())
        << qPrintable(where) << ": got " << qPrintable(describe(actual)) << ", want " << qPrintable(describe(expected));
    // Containers recurse with a growing label, so a mismatch in the second element of the list
    // under key a is reported as "value.a[1]".
    switch (expected.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap a = actual.toMap(), e = expected.toMap();
        // QVariantMap keeps its keys sorted, so equal key lists mean the same key set; a missing
        // or extra key fails here before any value is walked.
        ASSERT_EQ(a.keys(), e.keys()) << qPrintable(where);
        for (auto it = e.cbegin(); it != e.cend(); ++it)
            expectSame(a.value(it.key()), it.value(), where + u'.' + it.key());
        break;
    }
    case QMetaType::QVariantList: {
        const QVariantList a = actual.toList(), e = expected.toList();
        ASSERT_EQ(a.size(), e.size()) << qPrintable(where);
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSame(a[i], e[i], QStringLiteral("%1[%2]").arg(where).arg(i));
        break;
    }
    // Plain == on doubles calls NaN unequal to itself and -0.0 equal to 0.0, so NaN is checked
    // with isnan and zeros also by signbit.
    case QMetaType::Double: {
        const double a = actual.toDouble(), e = expected.toDouble();
        if (std::isnan(e))
            EXPECT_TRUE(std::isnan(a)) << qPrintable(where) << ": got " << a;
        else
            EXPECT_TRUE(a == e && std::signbit(a) == std::signbit(e))
                << qPrintable(where) << ": got " << a << ", want " << e;
        break;
    }
    // Every other type, after the type check above, falls back to QVariant's own equality.
    default:
        EXPECT_TRUE(actual == expected) << qPrintable(where) << ": got " << qPrintable(describe(actual)) << ", want "
                                        << qPrintable(describe(expected));
    }
}

// Hidden and system entries are listed too, so any temporary or lock file left beside the target
// by a failed or finished save shows up in the comparison.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// ---------------------------------------------------------------------------
// Reading

struct ValidCase {
    // Printed by SCOPED_TRACE, so a failing check names its case.
    const char *name;
    QByteArray input;
    // Compared with expectSame, so the literal's type matters: integers are written 10LL to be
    // qlonglong, and values above qlonglong's range are written as qulonglong.
    QVariant expected;
};

// Each case must read without error, and a successful read leaves line at 0.
TEST(PlistRead, ValidInputs)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Worked readings from the cases: a leading 0 stays decimal (010 is 10); 0x or 0X after an
    // optional sign is hexadecimal (-0x10 is -16); 9223372036854775808 no longer fits qlonglong
    // and comes back as qulonglong; 1e999 becomes infinity; surrounding whitespace is dropped from
    // integers, reals and dates but kept in strings; <key/> gives the empty key; and the
    // ISO-8859-1 byte E9 reads as U+00E9.
    const std::vector<ValidCase> cases = {
        {"string", doc("<string>hello</string>"), QStringLiteral("hello")},
        {"empty string forms", doc("<array><string/><string></string></array>"), QVariantList{QString(), QString()}},
        {"standard entities and character references",
         doc("<string>&amp;&lt;&gt;&quot;&apos;&#x41;&#66;&#x1F600;&#13;</string>"),
         QStringLiteral("&<>\"'AB\U0001F600\r")},
        {"CDATA, comments and processing instructions inside text",
         doc("<string>a<![CDATA[<b>&]]><!-- note --><?pi x?>c</string>"), QStringLiteral("a<b>&c")},
        {"whitespace kept in strings", doc("<string>\t two  spaces \n</string>"), QStringLiteral("\t two  spaces \n")},
        {"integers",
         doc("<array><integer>010</integer><integer> 42\n</integer><integer>+5</integer>"
             "<integer>-0x10</integer><integer>0XfF</integer><integer>-0</integer></array>"),
         QVariantList{10LL, 42LL, 5LL, -16LL, 255LL, 0LL}},
        {"64-bit limits",
         doc("<array><integer>9223372036854775807</integer>"
             "<integer>-9223372036854775808</integer>"
             "<integer>9223372036854775808</integer>"
             "<integer>18446744073709551615</integer>"
             "<integer>0xFFFFFFFFFFFFFFFF</integer></array>"),
         QVariantList{std::numeric_limits<qlonglong>::max(), std::numeric_limits<qlonglong>::min(),
                      qulonglong(9223372036854775808ULL), std::numeric_limits<qulonglong>::max(),
                      std::numeric_limits<qulonglong>::max()}},
        {"reals",
         doc("<array><real>1.5</real><real> -2e3 </real><real>.5</real><real>7</real>"
             "<real>-0.0</real><real>1e999</real><real>4.9406564584124654e-324</real></array>"),
         QVariantList{1.5, -2000.0, 0.5, 7.0, -0.0, inf, 4.9406564584124654e-324}},
        {"special reals",
         doc("<array><real>nan</real><real>NaN</real><real>inf</real><real>+infinity</real>"
             "<real>-inf</real><real>-Infinity</real></array>"),
         QVariantList{qQNaN(), qQNaN(), inf, inf, -inf, -inf}},
        {"booleans", doc("<array><true/><false/><true></true></array>"), QVariantList{true, false, true}},
        {"dates far from the present",
         doc("<array><date>0001-01-01T00:00:00Z</date><date>1900-02-28T23:59:59Z</date>"
             "<date>2200-12-31T12:00:00Z</date><date> 9999-12-31T23:59:59Z </date>"
             "<date>2024-02-29T08:30:05Z</date></array>"),
         QVariantList{utc(1, 1, 1), utc(1900, 2, 28, 23, 59, 59), utc(2200, 12, 31, 12), utc(9999, 12, 31, 23, 59, 59),
                      utc(2024, 2, 29, 8, 30, 5)}},
        {"data with whitespace", doc("<array><data>\n\taGVs\r\n\tbG8=\n\t</data><data></data><data>AAE</data></array>"),
         QVariantList{QByteArray("hello"), QByteArray(), QByteArray("\x00\x01", 2)}},
        {"empty containers", doc("<array><array/><dict/><array></array><dict>\n</dict></array>"),
         QVariantList{QVariantList(), QVariantMap(), QVariantList(), QVariantMap()}},
        {"dictionary with an empty key and unsorted keys",
         doc("<dict><key>b</key><integer>2</integer><key/><string>e</string><key>a</key><true/></dict>"),
         QVariantMap{{"a", true}, {"", QStringLiteral("e")}, {"b", 2LL}}},
        {"duplicate keys: the last one wins",
         doc("<dict><key>k</key><string>first</string><key>k</key><string>second</string></dict>"),
         QVariantMap{{"k", QStringLiteral("second")}}},
        {"nested containers",
         doc("<dict>\n\t<key>a</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>x</key>\n\t\t\t<array/>\n\t\t</dict>\n\t</"
             "array>\n</dict>"),
         QVariantMap{{"a", QVariantList{QVariantMap{{"x", QVariantList()}}}}}},
        {"no declaration, no DOCTYPE, comments around",
         "<!-- c --><plist version=\"1.0\"><!-- c --><integer>1</integer><!-- c --></plist><!-- c -->\n", 1LL},
        {"old Apple SYSTEM DOCTYPE",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"file://localhost/System/Library/DTDs/PropertyList.dtd\">\n"
         "<plist version=\"0.9\"><string>x</string></plist>",
         QStringLiteral("x")},
        {"ISO-8859-1 declaration",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xe9</string></plist>",
         QStringLiteral("caf\u00e9")},
        {"UTF-8 BOM", "\xEF\xBB\xBF" + doc("<string>\xE6\x97\xA5</string>"), QStringLiteral("\u65E5")},
    };
    for (const ValidCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = read(c.input);
        // ASSERT ends the whole test at the first case that fails to read, with the reader's
        // message.
        ASSERT_TRUE(r.ok()) << qPrintable(r.error);
        EXPECT_EQ(r.line, 0);
        expectSame(r.value, c.expected);
    }
}

// error only has to be a substring of the message, and column defaults to 0, so most cases pin
// just the line.
struct InvalidCase {
    const char *name;
    QByteArray input;
    const char *error;  // expected in the message
    qint64 line;        // 0: not checked
    qint64 column = 0;  // 0: not checked
};

// Every refusal must leave value invalid, report a line and column of at least 1 and begin its
// message with them; the case's own line and column are then checked where given.
TEST(PlistRead, InvalidInputsAreRefusedWithAPosition)
{
    const QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n <!ENTITY lol \"lol\">\n"
                              " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
                              " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
                              "]>\n<plist><string>&lol3;</string></plist>\n";
    // Traces of expected positions: in "\t<string>a&foo;" the tab is column 1, <string> takes 2 to
    // 9 and & is column 11. Columns count characters, not bytes: two three-byte characters after
    // <string> put the byte FF at column 11, and in UTF-16 the BOM is not counted. "truncated"
    // keeps 25 body bytes, ending inside the <string> start tag. 33 copies of two attributes make
    // 66, above the limit of 64.
    const std::vector<InvalidCase> cases = {
        {"empty input", "", "empty", 1, 1},
        {"only whitespace", " \n\t\n", "empty", 0},
        {"binary property list", QByteArray::fromHex("62706c6973743030d10102516151620800000000"),
         "binary property list", 1, 1},
        {"binary property list advice", "bplist00", "plutil -convert xml1", 1},
        {"truncated", doc("<dict>\n\t<key>a</key>\n\t<string>abc</string>\n</dict>").left(kHead.size() + 25),
         "truncated", 0},
        {"not a property list", "<?xml version=\"1.0\"?>\n<html><body/></html>", "not a property list", 2, 1},
        {"entity declarations (billion laughs)", laughs, "declares entities", 3, 2},
        {"parameter entity", "<!DOCTYPE plist [<!ENTITY % p \"x\">]><plist><true/></plist>", "declares entities", 1},
        {"undefined entity with the Apple DOCTYPE", doc("<array>\n\t<string>a&foo;</string>\n</array>"),
         "undefined entity &foo;", 5, 11},
        {"undefined entity without DOCTYPE", "<plist><string>&foo;</string></plist>", "foo", 1},
        {"CR in an entity name", doc("<string>\r&fo\ro;</string>"), "undefined entity &fo\\ro;", 5, 1},
        {"unknown element", doc("<dict>\n\t<key>a</key>\n\t<foo/>\n</dict>"), "unknown element <foo>", 6, 2},
        {"text in an array", doc("<array>\n\thello\n</array>"), "where a value was expected", 5, 2},
        {"text in plist", doc("hello"), "where a value was expected", 4, 1},
        {"text in a dict", doc("<dict>\n\t<key>a</key>\n\tstray <true/>\n</dict>"), "where a value was expected", 6, 2},
        {"key without a value", doc("<dict>\n\t<key>a</key>\n</dict>"), "the key \"a\" has no value", 6, 1},
        {"two keys in a row", doc("<dict>\n\t<key>a</key>\n\t<key>b</key>\n\t<true/>\n</dict>"), "\"a\" has no value",
         6},
        {"value without a key", doc("<dict>\n\t<string>x</string>\n</dict>"), "without a <key>", 5, 2},
        {"key outside a dict", doc("<array><key>a</key></array>"), "<key> outside a <dict>", 4, 8},
        {"integer with trailing letters", doc("<integer>12abc</integer>"), "\"12abc\" is not an integer", 4, 10},
        {"empty integer", doc("<integer></integer>"), "is not an integer", 4},
        {"integer overflow", doc("<integer>99999999999999999999</integer>"), "is not an integer", 4},
        {"integer above 2^64", doc("<integer>18446744073709551616</integer>"), "is not an integer", 4},
        {"integer below -2^63", doc("<integer>-9223372036854775809</integer>"), "is not an integer", 4},
        {"integer with inner space", doc("<integer>1 2</integer>"), "is not an integer", 4},
        {"bare 0x", doc("<integer>0x</integer>"), "is not an integer", 4},
        {"fractional integer", doc("<integer>1.5</integer>"), "is not an integer", 4},
        {"two signs", doc("<integer>+-1</integer>"), "is not an integer", 4},
        {"non-ASCII digits", doc("<integer>\xd9\xa1\xd9\xa2</integer>"), "is not an integer", 4},
        {"real with letters", doc("<real>1.5kg</real>"), "is not a real number", 4, 7},
        {"empty real", doc("<real/>"), "is not a real number", 4, 8},
        {"real with a comma", doc("<real>1,5</real>"), "is not a real number", 4},
        {"real with two signs", doc("<real>+-1</real>"), "is not a real number", 4},
        {"hexadecimal real", doc("<real>0x1p3</real>"), "is not a real number", 4},
        {"February 30", doc("<date>2024-02-30T00:00:00Z</date>"), "is not a date", 4, 7},
        {"year 0", doc("<date>0000-01-01T00:00:00Z</date>"), "is not a date", 4},
        {"hour 24", doc("<date>2024-01-01T24:00:00Z</date>"), "is not a date", 4},
        {"date without Z", doc("<date>2024-01-01T00:00:00</date>"), "is not a date", 4},
        {"date with a space", doc("<date>2024-01-01 00:00:00Z</date>"), "is not a date", 4},
        {"short month", doc("<date>2024-1-01T00:00:00Z</date>"), "is not a date", 4},
        {"base64 with bad characters", doc("<data>@@@@</data>"), "valid base64", 4},
        {"base64url", doc("<data>-_-_</data>"), "valid base64", 4},
        {"base64 of one character", doc("<data>A</data>"), "valid base64", 4},
        {"padding in the middle", doc("<data>AA=A</data>"), "valid base64", 4},
        {"too much padding", doc("<data>AA===</data>"), "valid base64", 4},
        {"text in true", doc("<true>yes</true>"), "holds text", 4},
        {"element inside a string", doc("<string>a<b/>c</string>"), "element <b> inside <string>", 4, 10},
        {"two values in plist", doc("<true/>\n<false/>"), "more than one value", 5, 1},
        {"plist without a value", "<plist version=\"1.0\"></plist>", "holds no value", 1},
        {"junk after plist", doc("<true/>") + "junk", "malformed XML", 0},
        {"second root element", doc("<true/>") + "<plist/>", "malformed XML", 0},
        {"mismatched tags", doc("<string>a</key>"), "malformed XML", 4},
        {"crowded start tag", doc("<array>\n<true" + QByteArray(" a=\"1\" b='2'").repeated(33) + "/>\n</array>"),
         "more than 64 attributes", 5, 1},
        {"control character", doc("<array>\n<string>a\x01</string>\n</array>"), "U+0001 is not allowed", 5, 10},
        {"NUL byte", doc(QByteArray("<string>a\0b</string>", 20)), "U+0000 is not allowed", 4, 10},
        {"forbidden character reference", doc("<string>&#1;</string>"), "Invalid character reference", 4},
        {"unsupported encoding", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><plist><true/></plist>",
         "encoding \"shift_jis\" is not supported", 1},
        {"invalid UTF-8", doc("<array>\n<string>\xE6\x97\xA5\xE6\x9C\xAC\xFF</string>\n</array>"),
         "invalid UTF-8 (byte 0xFF)", 5, 11},
        {"overlong UTF-8", doc("<string>\xC0\xBC</string>"), "invalid UTF-8 (byte 0xC0)", 4, 9},
        {"UTF-8 encoded surrogate", doc("<string>\xED\xA0\x80</string>"), "invalid UTF-8", 4, 9},
        {"truncated UTF-8", doc("<string>\xE6\x97"), "invalid UTF-8", 4, 9},
        {"odd-length UTF-16", QByteArray("\xFF\xFE<\0p\0", 6) + "x", "UTF-16", 1},
        {"unpaired surrogate in UTF-16", QByteArray("\xFF\xFE<\0p\0\x00\xD8>\0", 10), "unpaired surrogate U+D800", 1,
         3},
    };
    // The same input goes through every check, even after an earlier one failed, because only
    // EXPECTs are used here.
    for (const InvalidCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = read(c.input);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.value.isValid());
        EXPECT_TRUE(r.error.contains(QLatin1String(c.error))) << qPrintable(r.error);
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("line %1, column %2: ").arg(r.line).arg(r.column)))
            << qPrintable(r.error);
        EXPECT_GE(r.line, 1);
        EXPECT_GE(r.column, 1);
        // A zero in the case skips the exact check; the lower bounds above still hold for it.
        if (c.line) {
            EXPECT_EQ(r.line, c.line) << qPrintable(r.error);
        }
        if (c.column) {
            EXPECT_EQ(r.column, c.column) << qPrintable(r.error);
        }
    }
}

// Files edited on macOS hold raw CR and CR/LF in snippets; Apple's reader
// keeps them, so must we, while the CRs between elements are only layout.
TEST(PlistRead, KeepsRawCarriageReturnsOfMacFiles)
{
    // The fixture holds raw CRs and CR/LF pairs inside strings, a key and CDATA, as well as
    // between elements.
    const ReadResult r = readFile(fixture(QStringLiteral("macos_cr.plist")));
    ASSERT_TRUE(r.ok()) << qPrintable(r.error);
    // Exactly three keys are expected, so the layout CRs between elements must not have produced
    // any extra value.
    expectSame(r.value, QVariantMap{
                            {"Data", QStringLiteral("Dear customer,\r\n\r\nThank you.\rBye\n")},
                            {"Key\rWith\r\nCR", QStringLiteral("raw\r\nCDATA & <tags>")},
                            {"Type", 1LL},
                        });
}

// Positions refer to the file as it is, not to the text after CRs in
// strings were made into character references.
TEST(PlistRead, PositionsAfterCarriageReturnsAreThoseOfTheFile)
{
    const ReadResult r = read(doc("<array>\n<string>a\r\nb\rc</string>\r\n<integer>x</integer>\n</array>"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.line, 8) << qPrintable(r.error);
    EXPECT_EQ(r.column, 10) << qPrintable(r.error);

    const ReadResult cdata = read(doc("<array>\n<string><![CDATA[a\r\nb]]></string>\n<foo/>\n</array>"));
    ASSERT_FALSE(cdata.ok());
    EXPECT_EQ(cdata.line, 7) << qPrintable(cdata.error);
    EXPECT_EQ(cdata.column, 1) << qPrintable(cdata.error);
}

// Long text reaches the XML reader in pieces, cut into tokens of 64 KiB;
// what is read must be exactly what the file holds wherever the cuts fall:
// in entities, by brackets, in multi-byte characters, between CR and LF.
// Without a character to spare for the CRs (a comment uses them all up),
// the reader falls back to character references.
TEST(PlistRead, LongTextsReadExactlyWhereverTheyAreCut)
{
    // raw is what the file holds; text is what it must read as.
    struct Unit {
        QByteArray raw;
        QString text;
    };
    // Text units cover entities, character references, CR forms, two- to four-byte UTF-8 and lone
    // brackets that never complete "]]>".
    const std::vector<Unit> textUnits = {
        {"a", "a"},           {"&amp;", "&"}, {"\r\n", "\r\n"}, {"\r", "\r"},       {"\xE6\x97\xA5", "\u65E5"},
        {"]]", "]]"},         {"]", "]"},     {"&#13;", "\r"},  {"&#x1F600;", "😀"}, {"\xF0\x9F\x98\x80", "😀"},
        {"\r\r\r", "\r\r\r"}, {"\t", "\t"},   {"&lt;", "<"},
    };
    // CDATA units take & and < literally and hold no entities, since CDATA would keep "&amp;" as
    // it is.
    const std::vector<Unit> cdataUnits = {
        {"a", "a"},           {"<", "<"},
        {"&", "&"},           {"\r\n", "\r\n"},
        {"\r", "\r"},         {"\xE6\x97\xA5", "\u65E5"},
        {"]]", "]]"},         {"]", "]"},
        {"\r\r\r", "\r\r\r"}, {"\xF0\x9F\x98\x80", "😀"},
        {"b", "b"},
    };
    // Units repeated in runs of changing length, so that every kind of
    // unit meets a cut somewhere.
    auto longText = [](const std::vector<Unit> &units, QByteArray *raw) {
        // Cycles through the units, repeating unit i 1 + (i * 7919) % 23 times, a count from 1 to
        // 23 (i = 0 gives 1, i = 1 gives 8), until raw passes 300 KiB, more than four 64 KiB
        // tokens, so the cuts land at many offsets within many kinds of unit.
        QString text;
        raw->clear();
        for (int i = 0; raw->size() < 300 * 1024; ++i) {
            const Unit &u = units[size_t(i) % units.size()];
            const int times = 1 + (i * 7919) % 23;
            raw->append(u.raw.repeated(times));
            text.append(u.text.repeated(times));
        }
        return text;
    };
    // A comment before the body holds every character from U+E000 to U+F8FF, using up all the
    // characters that could be spared for CRs, which forces the reader onto its
    // character-reference path.
    QByteArray allPrivateUse = "<!-- ";
    for (char32_t c = 0xE000; c <= 0xF8FF; ++c)
        allPrivateUse += QString(QChar(char16_t(c))).toUtf8();
    allPrivateUse += " -->";

    // The same documents are read twice: once without that comment and once after it.
    for (const QByteArray &before : {QByteArray(), allPrivateUse}) {
        SCOPED_TRACE(before.isEmpty() ? "CRs as a stand-in character" : "CRs as character references");
        QByteArray text, cdata, key;
        const QString expectedText = longText(textUnits, &text);
        const QString expectedCdata = longText(cdataUnits, &cdata);
        const QString expectedKey = longText(textUnits, &key);
        // The long key, the long string and the string of CDATA followed by text each span several
        // cuts; the CR/LF pairs between elements are layout only.
        const ReadResult r = read(doc(before + "<dict>\r\n<key>" + key + "</key><string>" + text + "</string>\r\n"
                                      + "<key>c</key><string><![CDATA[" + cdata + "]]>" + text + "</string></dict>"));
        ASSERT_TRUE(r.ok()) << qPrintable(r.error);
        const QVariantMap map = r.value.toMap();
        // The long key begins with a single "a" from the first unit, so the sorted keys put it
        // before "c".
        ASSERT_EQ(map.keys(), (QStringList{expectedKey, QStringLiteral("c")}));
        // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing strings hundreds of
        // kilobytes long.
        EXPECT_TRUE(map.value(expectedKey).toString() == expectedText);
        EXPECT_TRUE(map.value(QStringLiteral("c")).toString() == expectedCdata + expectedText);
    }
}

// Cuts never hide what is wrong, nor move where it is said to be.
TEST(PlistRead, LongTextsRefusedWhereverTheyAreCut)
{
    // Run lengths from 6 below to 2 above 64 KiB place the three bytes of "]]>" and the five of
    // "&foo;" across the 64 KiB mark at each possible split.
    for (qsizetype before = 64 * 1024 - 6; before <= 64 * 1024 + 2; ++before) {
        SCOPED_TRACE(before);
        const QByteArray run(before, 'a');
        // "]]>" is not allowed in character data, so it must be refused as malformed wherever it
        // is split.
        const ReadResult brackets = read(doc("<string>" + run + "]]>b</string>"));
        EXPECT_TRUE(brackets.error.contains(QStringLiteral("malformed XML"))) << qPrintable(brackets.error);
        const ReadResult entity = read(doc("<string>" + run + "&foo;</string>"));
        EXPECT_TRUE(entity.error.contains(QStringLiteral("undefined entity &foo;"))) << qPrintable(entity.error);
        // <string> is 8 characters long, so the run starts at column 9 and the entity at 9 +
        // before.
        EXPECT_EQ(entity.column, 9 + before) << qPrintable(entity.error);
    }
    QByteArray allPrivateUse = "<!-- ";
    for (char32_t c = 0xE000; c <= 0xF8FF; ++c)
        allPrivateUse += QString(QChar(char16_t(c))).toUtf8();
    allPrivateUse += " -->";
    for (const QByteArray &before : {QByteArray(), allPrivateUse}) {
        // Each "x\r\n\ry" holds two line breaks (CR/LF, then a lone CR), so 40000 copies add 80000
        // lines, once in the string and once in CDATA.
        const QByteArray lines = QByteArray("x\r\n\ry").repeated(40000);
        const ReadResult r = read(doc(before + "<array>\n<string>" + lines + "</string><string><![CDATA[" + lines
                                      + "]]></string>\r\n<integer>x</integer>\n</array>"));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.line, 4 + 1 + 2 * 80000 + 1) << qPrintable(r.error);
        EXPECT_EQ(r.column, 10) << qPrintable(r.error);
    }
}

// The same document in every encoding Apple's tools may hand us.
class PlistReadEncoding : public ::testing::TestWithParam<const char *> {};

// The reference is the UTF-8 fixture read as it is, and each encoding must read back to the same
// tree.
TEST_P(PlistReadEncoding, ReadsLikeUtf8)
{
    QFile f(fixture(QStringLiteral("menu_ja.plist")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray utf8 = f.readAll();
    const ReadResult reference = read(utf8);
    ASSERT_TRUE(reference.ok()) << qPrintable(reference.error);

    const QByteArray encodingName = GetParam();
    const bool bom = encodingName.endsWith("+BOM");
    const QByteArray codec = bom ? encodingName.chopped(4) : encodingName;
    QString text = QString::fromUtf8(utf8);
    // The declaration is rewritten to name the target codec, so declaration and bytes always
    // agree; the two UTF-16 cases without a BOM leave the reader only the bytes and that
    // declaration.
    text.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"%1\"").arg(QLatin1String(codec)));
    QStringEncoder encoder(codec.constData(), bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    // QStringEncoder is invalid when it does not know the codec, and the encoding would then be
    // meaningless.
    ASSERT_TRUE(encoder.isValid());
    const QByteArray bytes = encoder.encode(text);

    const ReadResult r = read(bytes);
    ASSERT_TRUE(r.ok()) << qPrintable(r.error);
    expectSame(r.value, reference.value);
}

INSTANTIATE_TEST_SUITE_P(Plist, PlistReadEncoding,
                         ::testing::Values("UTF-8+BOM", "UTF-16LE+BOM", "UTF-16BE+BOM", "UTF-16LE", "UTF-16BE",
                                           "UTF-32LE+BOM", "UTF-32BE+BOM"),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "UTF-16LE+BOM" becomes "UTF16LE_BOM".
                             QByteArray name = info.param;
                             return name.replace('-', "").replace('+', "_").toStdString();
                         });

TEST(PlistRead, RealMenuFileWithJapaneseEmojiAndTabs)
{
    const ReadResult r = readFile(fixture(QStringLiteral("menu_ja.plist")));
    ASSERT_TRUE(r.ok()) << qPrintable(r.error);
    const QVariantMap root = r.value.toMap();
    EXPECT_EQ(root.value("BandleID").toString(), QStringLiteral("com.apple.mail"));
    // Integers read as qlonglong, never as int.
    EXPECT_EQ(root.value("Type").typeId(), QMetaType::LongLong);
    const QVariantList items = root.value("MenuItems").toList();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].toMap().value("Title").toString(), QStringLiteral("挨拶 🙇"));
    EXPECT_EQ(items[0].toMap().value("Data").toString(),
              QStringLiteral("いつもお世話になっております。\n株式会社ヴォロゾの山田です。\n\n\t— 箇条書き:\n"
                             "\t1. 見積書 & 請求書 <PDF>\n\t2. \"quote\" 'single' 😀👍🏽"));
    // The empty Data string of a nested item reads as a null QString, which equals
    // QVariant(QString()).
    EXPECT_EQ(items[2].toMap().value("MenuItems").toList()[1].toMap().value("Data"), QVariant(QString()));
}

// Arrays and dictionaries may nest kMaxDepth deep, not one level more; far
// deeper input is refused without exhausting the stack.
TEST(PlistRead, NestingLimit)
{
    // Alternates from the outside in, with an array at even i and a dict holding key k at odd i;
    // nested(2) is <array><dict><key>k</key><true/></dict></array>.
    auto nested = [](int levels) {
        QByteArray open, close;
        for (int i = 0; i < levels; ++i) {
            const bool dict = i % 2;
            open += dict ? "<dict><key>k</key>" : "<array>";
            close.prepend(dict ? "</dict>" : "</array>");
        }
        return doc(open + "<true/>" + close);
    };
    const ReadResult ok = read(nested(kMaxDepth));
    ASSERT_TRUE(ok.ok()) << qPrintable(ok.error);
    QVariant v = ok.value;
    // Walks down one level per step, taking element 0 of a list or key k of a map, until it
    // reaches the innermost <true/>.
    for (int i = 0; i < kMaxDepth; ++i)
        v = v.typeId() == QMetaType::QVariantList ? v.toList().value(0) : v.toMap().value("k");
    expectSame(v, true);

    for (int levels : {kMaxDepth + 1, 100000}) {
        const ReadResult r = read(nested(levels));
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.contains(QStringLiteral("deeper than 256"))) << qPrintable(r.error);
        EXPECT_EQ(r.line, 4);
    }
}

TEST(PlistReadFile, FailuresNameTheFile)
{
    QTemporaryDir home;
    const QString missing = home.filePath(QStringLiteral("missing.plist"));
    ReadResult r = readFile(missing);
    // A missing file gets exactly the path and "no such file", with no position.
    EXPECT_EQ(r.error, missing + QStringLiteral(": no such file"));

    r = readFile(home.path());
    EXPECT_TRUE(r.error.startsWith(home.path() + QStringLiteral(": "))) << qPrintable(r.error);
    EXPECT_TRUE(r.error.contains(QStringLiteral("folder"))) << qPrintable(r.error);

    // /dev/null exists but is a device, refused before any reading.
    r = readFile(QStringLiteral("/dev/null"));
    EXPECT_EQ(r.error, QStringLiteral("/dev/null: is not a regular file"));

    // test::writeFile returns the path it wrote, which the expected message then quotes.
    const QString broken =
        test::writeFile(home.filePath(QStringLiteral("broken.plist")), doc("<dict>\n<key>a</key>\n</dict>"));
    r = readFile(broken);
    EXPECT_EQ(r.error, broken + QStringLiteral(": line 6, column 1: the key \"a\" has no value"));
    EXPECT_EQ(r.line, 6);
}

// A visitor gets the containers it takes piece by piece, in the file's
// order, and every other value whole; one that takes nothing gets the value
// read() gives, and a failure is the same as read()'s.
TEST(PlistReadFile, AVisitorTakesTheContainersItChooses)
{
    // Records each call as text; arrays are taken piece by piece only when the constructor asks
    // for it.
    class Recorder : public ReadVisitor {
    public:
        explicit Recorder(bool takesArrays) : m_takesArrays(takesArrays) {}
        // Returning true takes the container piece by piece through begin, value and end;
        // returning false makes it arrive whole through value(). Events read "{ key" or "[ key",
        // with an empty key for the root and for array elements.
        bool begin(Container kind, const QString &key) override
        {
            const bool dict = kind == Container::Dict;
            if (!dict && !m_takesArrays)
                return false;
            events << QStringLiteral("%1 %2").arg(dict ? u"{" : u"[", key);
            return true;
        }
        void end(Container kind) override
        {
            events << (kind == Container::Dict ? QStringLiteral("}") : QStringLiteral("]"));
        }
        void value(const QString &key, QVariant &&value) override
        {
            events << QStringLiteral("%1=%2").arg(key, shown(value));
        }
        // A list is shown only by its length, so an array handed over whole appears as "list of
        // N".
        static QString shown(const QVariant &value)
        {
            if (value.typeId() == QMetaType::QVariantList)
                return QStringLiteral("list of %1").arg(value.toList().size());
            return value.toString();
        }
        QStringList events;

    private:
        bool m_takesArrays;
    };

    QTemporaryDir home;
    const QByteArray body =
        "<dict>\n<key>a</key>\n<array>\n<integer>1</integer>\n<dict>\n<key>b</key>\n<string>x</string>\n"
        "</dict>\n<array><true/></array>\n</array>\n<key>c</key>\n<string>y</string>\n<key>c</key>\n"
        "<string>z</string>\n</dict>";
    const QString file = test::writeFile(home.filePath(QStringLiteral("menu.plist")), doc(body));

    // Traced events: the root dict opens with an empty key, the array under a gives "[ a", its
    // integer arrives keyless as "=1", then the inner dict and inner array each open and close.
    // Both c entries are delivered, unlike read(), where the last duplicate wins.
    Recorder all(true);
    ASSERT_TRUE(readFile(file, all).ok());
    EXPECT_EQ(all.events,
              (QStringList{QStringLiteral("{ "), QStringLiteral("[ a"), QStringLiteral("=1"), QStringLiteral("{ "),
                           QStringLiteral("b=x"), QStringLiteral("}"), QStringLiteral("[ "), QStringLiteral("=true"),
                           QStringLiteral("]"), QStringLiteral("]"), QStringLiteral("c=y"), QStringLiteral("c=z"),
                           QStringLiteral("}")}));
    // Declining arrays hands the array under a over whole, as a list of its three elements.
    Recorder dictsOnly(false);
    const ReadResult streamed = readFile(file, dictsOnly);
    // With a visitor the values go to the visitor, so the result itself carries no value.
    EXPECT_FALSE(streamed.value.isValid());
    EXPECT_EQ(dictsOnly.events, (QStringList{QStringLiteral("{ "), QStringLiteral("a=list of 3"), QStringLiteral("c=y"),
                                             QStringLiteral("c=z"), QStringLiteral("}")}));

    // Declines every container, so the whole root arrives through one value() call with the empty
    // key.
    class Whole : public ReadVisitor {
    public:
        bool begin(Container, const QString &) override { return false; }
        void end(Container) override {}
        void value(const QString &key, QVariant &&v) override
        {
            keys << key;
            taken = std::move(v);
        }
        QStringList keys;
        QVariant taken;
    } whole;
    ASSERT_TRUE(readFile(file, whole).ok());
    EXPECT_EQ(whole.keys, QStringList{QString()});
    EXPECT_TRUE(plistValuesEqual(whole.taken, readFile(file).value));

    const QString broken =
        test::writeFile(home.filePath(QStringLiteral("broken.plist")), doc("<dict>\n<key>a</key>\n</dict>"));
    // A visitor that has already received events must still get the same error read() reports for
    // the same file.
    Recorder partly(true);
    EXPECT_EQ(readFile(broken, partly).error, readFile(broken).error);
}

// Reading takes memory for what the file holds, not for the largest file
// it may be: a small file is read in a budget far below kMaxFileSize.
TEST(PlistReadFile, TakesMemoryForTheFileNotForTheLimit)
{
    // An address-space cap cannot hold under AddressSanitizer, so the test is skipped when the
    // support code reports that.
    if (!test::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "no address-space budget holds under AddressSanitizer";
    QTemporaryDir home;
    const QString path = test::writeFile(home.filePath(QStringLiteral("small.plist")), doc("<string>hi</string>"));
    // 16 << 20 is a 16 MiB budget. The lambda's 0 or 1 is the result, and 253 signals that the
    // budget ran out.
    const int result = test::runWithAddressSpaceBudget(16 << 20, [&] { return readFile(path).ok() ? 0 : 1; });
    EXPECT_EQ(result, 0) << "253: out of its memory budget";
}

// A file of CRs once took fifty times its size to read. Within four times
// its size (plus a little), each of these reads back exactly.
TEST(PlistReadFile, BigFilesOfCarriageReturnsReadExactlyInLittleMemory)
{
    // 4 << 20 makes each string about 4 MiB, so the budget below is 4 * 4 MiB + 16 MiB = 32 MiB.
    constexpr qsizetype kSize = 4 << 20;
    struct Case {
        const char *name;
        QByteArray open, unit, close;
        QString text;
    };
    const Case cases[] = {
        {"raw CRs in a string", "<string>", "\r", "</string>", QStringLiteral("\r")},
        {"CR/LF in a string", "<string>", "\r\n", "</string>", QStringLiteral("\r\n")},
        {"CRs in CDATA", "<string><![CDATA[", "\r", "]]></string>", QStringLiteral("\r")},
        {"CR/LF and CRs in CDATA", "<string><![CDATA[", "a\r\n\r", "]]></string>", QStringLiteral("a\r\n\r")},
        {"plain text", "<string>", "a", "</string>", QStringLiteral("a")},
    };
    QTemporaryDir home;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fills the same byte count whatever the unit's length: the four-byte "a\r\n\r" is
        // repeated 1 Mi times, a lone CR 4 Mi times.
        const qsizetype times = kSize / c.unit.size();
        // Every case writes to the same file name, replacing the previous case's file.
        const QString path = test::writeFile(home.filePath(QStringLiteral("big.plist")),
                                             doc("<dict>\n\t<key>Title</key>\n\t" + c.open + c.unit.repeated(times)
                                                 + c.close + "\n\t<key>Type</key>\n\t<integer>1</integer>\n</dict>"));
        const QString expected = c.text.repeated(times);
        // Inside the budget, 1 means the read failed and 2 that the Title text differs from the
        // expected repeats.
        const int result = test::runWithAddressSpaceBudget(4 * kSize + (16 << 20), [&] {
            const ReadResult r = readFile(path);
            if (!r.ok())
                return 1;
            return r.value.toMap().value(QStringLiteral("Title")).toString() == expected ? 0 : 2;
        });
        EXPECT_EQ(result, 0) << "1: not read, 2: read differently, 253: out of its memory budget";
    }
}

// ---------------------------------------------------------------------------
// Writing

TEST(PlistWrite, ExactAppleFormat)
{
    // Keys print in QVariantMap's sorted order. The int 1 must be written as an integer, the empty
    // QString as <string></string> and the empty containers as <dict/> and <array/>.
    const QVariantMap value{
        {"Data", QStringLiteral("a&b <c> \"q\" 'a'\tx\r\ny]]>")},
        {"Empty", QString()},
        {"List", QVariantList{1, true, false, 2.5, QByteArray("hello"), utc(2001, 2, 3, 4, 5, 6)}},
        {"Nested", QVariantMap()},
        {"None", QVariantList()},
        {"Title", QStringLiteral("挨拶 😀")},
    };
    // Apple's layout: one tab per level; & < > escaped, quotes left as they are, the CR written as
    // &#13; beside a literal LF; base64 lines sit at the element's own indent; non-ASCII is
    // written as raw UTF-8.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>Data</key>\n"
        "\t<string>a&amp;b &lt;c&gt; \"q\" 'a'\tx&#13;\ny]]&gt;</string>\n"
        "\t<key>Empty</key>\n"
        "\t<string></string>\n"
        "\t<key>List</key>\n"
        "\t<array>\n"
        "\t\t<integer>1</integer>\n"
        "\t\t<true/>\n"
        "\t\t<false/>\n"
        "\t\t<real>2.5</real>\n"
        "\t\t<data>\n"
        "\t\taGVsbG8=\n"
        "\t\t</data>\n"
        "\t\t<date>2001-02-03T04:05:06Z</date>\n"
        "\t</array>\n"
        "\t<key>Nested</key>\n"
        "\t<dict/>\n"
        "\t<key>None</key>\n"
        "\t<array/>\n"
        "\t<key>Title</key>\n"
        "\t<string>\xE6\x8C\xA8\xE6\x8B\xB6 \xF0\x9F\x98\x80</string>\n"
        "</dict>\n"
        "</plist>\n";
    // The error starts as "stale", so the check below proves a successful write clears it.
    QString error = QStringLiteral("stale");
    EXPECT_EQ(write(value, &error), expected);
    EXPECT_TRUE(error.isEmpty());
}

// Reading an Apple-written file and writing it back gives the same bytes.
TEST(PlistWrite, RewritesAnAppleFileByteForByte)
{
    // Read then written back, the fixture's bytes must come out identical, indentation and escapes
    // included.
    QFile f(fixture(QStringLiteral("menu_ja.plist")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    const ReadResult r = read(original);
    ASSERT_TRUE(r.ok()) << qPrintable(r.error);
    EXPECT_EQ(write(r.value), original);
}

TEST(PlistWrite, ScalarFormats)
{
    // Worked outputs: doubles take the shortest text that reads back the same (1.0 / 3 gives
    // sixteen 3s, 100.0 gives "100"), -0.0 keeps its sign, and a float widens to 1.5. 09:00 at
    // +09:00 becomes 00:00Z, short and uint come out as plain integers, and an empty QByteArray
    // still gets its own lines.
    const struct {
        QVariant value;
        const char *element;
    } cases[] = {
        {std::numeric_limits<qlonglong>::min(), "<integer>-9223372036854775808</integer>"},
        {std::numeric_limits<qulonglong>::max(), "<integer>18446744073709551615</integer>"},
        {QVariant::fromValue<short>(-7), "<integer>-7</integer>"},
        {QVariant::fromValue<uint>(4000000000u), "<integer>4000000000</integer>"},
        {0.1, "<real>0.1</real>"},
        {1.0 / 3, "<real>0.3333333333333333</real>"},
        {100.0, "<real>100</real>"},
        {-0.0, "<real>-0</real>"},
        {1e300, "<real>1e+300</real>"},
        {qQNaN(), "<real>nan</real>"},
        {-qInf(), "<real>-infinity</real>"},
        {QVariant::fromValue(1.5f), "<real>1.5</real>"},
        {utc(1, 1, 1), "<date>0001-01-01T00:00:00Z</date>"},
        {QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone(9 * 3600)), "<date>2024-01-01T00:00:00Z</date>"},
        {QByteArray(), "<data>\n</data>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        QString error;
        // A top-level scalar has no indent and sits directly between kHead and the closing tag.
        EXPECT_EQ(write(c.value, &error), kHead + c.element + "\n</plist>\n") << qPrintable(error);
    }
}

// Base64 lines are indented like the element and shortened by the indent.
TEST(PlistWrite, DataLines)
{
    // 60 bytes make 80 base64 characters (60 / 3 * 4), so both outputs need a second line.
    QByteArray bytes(60, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const QByteArray b64 = bytes.toBase64();  // 80 characters
    // The line length falls by 8 for the one tab of indent: 68 characters one level down, 76 at
    // the top level.
    EXPECT_EQ(write(QVariantList{bytes}), kHead + "<array>\n\t<data>\n\t" + b64.left(68) + "\n\t" + b64.mid(68)
                                              + "\n\t</data>\n</array>\n</plist>\n");
    EXPECT_EQ(write(bytes), kHead + "<data>\n" + b64.left(76) + "\n" + b64.mid(76) + "\n</data>\n</plist>\n");
}

// Values a property list cannot carry: nothing is written, and the message
// says what and where.
TEST(PlistWrite, RefusesWhatXmlCannotCarry)
{
    // Each message must name the offending thing and where it is: character positions count from 1
    // ("ab", NUL, "c" puts NUL at 3), and paths join keys with dots and indices in brackets, like
    // MenuItems[1].Data.
    const struct {
        const char *name;
        QVariant value;
        const char *error;
    } cases[] = {
        {"NUL", QStringLiteral("ab") + QChar(0) + u'c', "the string at the top level holds U+0000 at character 3"},
        {"U+0001 deep in a menu",
         QVariantMap{{"MenuItems", QVariantList{QVariantMap(), QVariantMap{{"Data", QString(QChar(1))}}}}},
         "the string at MenuItems[1].Data holds U+0001"},
        {"control character in a key", QVariantMap{{QStringLiteral("a\x1f"), 1}}, "the key at a\x1f holds U+001F"},
        {"vertical tab", QStringList{QStringLiteral("\v")}, "U+000B"},
        {"U+FFFE", QString(QChar(0xFFFE)), "U+FFFE"},
        {"U+FFFF", QString(QChar(0xFFFF)), "U+FFFF"},
        {"lone high surrogate", QString(QChar(0xD83D)) + u'x', "U+D83D"},
        {"high surrogate at the end", QStringLiteral("x") + QChar(0xD83D), "U+D83D"},
        {"lone low surrogate", QString(QChar(0xDE00)), "U+DE00"},
        {"unsupported type", QVariantMap{{"u", QUrl(QStringLiteral("http://x"))}}, "at u is of type QUrl"},
        {"invalid variant", QVariantList{QVariant()}, "at [0] is missing"},
        {"invalid date", QDateTime(), "not valid"},
        {"year 10000", utc(9999, 12, 31).toDateTime().addYears(1), "outside the years 1 to 9999"},
    };
    // A refused value yields an empty byte array and a message, never partial output.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(write(c.value, &error).isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << qPrintable(error);
    }
}

// The writer stops where the reader does: kMaxDepth levels of arrays and
// dictionaries are written and read back, one more is refused.
TEST(PlistWrite, NestingLimitIsTheReaders)
{
    // Wraps from the inside out: i = 0 puts v in a list, i = 1 that list in a map under k, and so
    // on, for as many levels as asked.
    auto nested = [](int levels, QVariant v = true) {
        for (int i = 0; i < levels; ++i)
            v = i % 2 ? QVariant(QVariantMap{{"k", v}}) : QVariant(QVariantList{v});
        return v;
    };
    const QByteArray deepest = write(nested(kMaxDepth));
    ASSERT_FALSE(deepest.isEmpty());
    const ReadResult back = read(deepest);
    ASSERT_TRUE(back.ok()) << qPrintable(back.error);
    expectSame(back.value, nested(kMaxDepth));

    // Every kind of container is a level, empty or not.
    const QVariant innermost[] = {QVariantList{}, QVariantMap{}, QStringList{"s"}, QVariantHash{{"k", 1}}};
    for (const QVariant &inner : innermost) {
        SCOPED_TRACE(inner.typeName());
        QString error;
        EXPECT_TRUE(write(nested(kMaxDepth, inner), &error).isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("deeper than 256 levels"))) << qPrintable(error);
        // One wrap fewer puts the total at exactly kMaxDepth, which must still be written.
        EXPECT_FALSE(write(nested(kMaxDepth - 1, inner)).isEmpty());
    }
}

TEST(PlistRoundTrip, ValuesComeBackUnchanged)
{
    // Holds every byte value from 0 to 255 once, so base64 round trips carry all of them.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    // Values whose text or number form is easy to get wrong: mixed CR forms, entity-like text,
    // "]]>", surrounding spaces, the qlonglong and qulonglong extremes, the smallest and largest
    // doubles, NaN, infinities, and years 1 and 9999.
    const QVariant values[] = {
        QStringLiteral("日本語のスニペット、絵文字 😀👨‍👩‍👧 と\tタブ"),
        QStringLiteral("CR\rCRLF\r\nLF\n\r\r\n\n"),
        QStringLiteral("\r"),
        QStringLiteral("a") + QStringLiteral("😀").repeated(10000),  // pairs across the writer's chunks
        QStringLiteral("&\r<").repeated(10000),
        QStringLiteral("]]> & < > \" ' &amp; <![CDATA[ x ]]>"),
        QStringLiteral("  leading and trailing spaces  \n\t"),
        QString(),
        QVariantMap{{QStringLiteral("key with\r\nCR & <>"), QStringLiteral("v")}, {QString(), QString()}},
        QVariantList{QVariantList{QVariantList{}}, QVariantMap{{"a", QVariantMap{}}}},
        QVariantList{std::numeric_limits<qlonglong>::min(), std::numeric_limits<qlonglong>::max(), 0LL,
                     qulonglong(std::numeric_limits<qlonglong>::max()) + 1, std::numeric_limits<qulonglong>::max()},
        QVariantList{0.1, 1e-300, -0.0, 5e-324, std::numeric_limits<double>::max(), qInf(), -qInf(), qQNaN(),
                     123456789.125},
        QVariantList{QByteArray(), allBytes, QByteArray(1000, 'x')},
        QVariantList{utc(1, 1, 1), utc(1900, 1, 1), utc(1969, 12, 31, 23, 59, 59), utc(2200, 6, 15, 12, 30),
                     utc(9999, 12, 31, 23, 59, 59)},
        QVariantList{true, false},
    };
    for (const QVariant &v : values) {
        SCOPED_TRACE(qPrintable(describe(v)));
        QString error;
        const QByteArray bytes = write(v, &error);
        ASSERT_FALSE(bytes.isEmpty()) << qPrintable(error);
        const ReadResult r = read(bytes);
        ASSERT_TRUE(r.ok()) << qPrintable(r.error);
        // expectSame requires types to survive too: qulonglong values above qlonglong's maximum
        // come back as qulonglong, and -0.0 keeps its sign.
        expectSame(r.value, v);
    }
}

// ---------------------------------------------------------------------------
// Writing files

class PlistWriteFile : public ::testing::Test {
protected:
    // The old file sits alone in its own "menus" folder, so entries() shows exactly what each save
    // leaves beside it.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.filePath(QStringLiteral("menus"));
        ASSERT_TRUE(QDir().mkpath(m_dir));
        m_path = m_dir + QStringLiteral("/menu.plist");
        test::writeFile(m_path, m_old);
    }

    QTemporaryDir m_tmp;
    QString m_dir, m_path;
    // The old contents, compared byte for byte after a save that must fail.
    const QByteArray m_old = doc("<string>old</string>");
    const QVariant m_value = QVariantMap{{"Title", QStringLiteral("新しい")}};
};

TEST_F(PlistWriteFile, ReplacesTheFileAndLeavesNothingElse)
{
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(writeFile(m_path, m_value, &error)) << qPrintable(error);
    EXPECT_TRUE(error.isEmpty());
    // The file must hold exactly what write() returns for the same value.
    EXPECT_EQ(test::readFile(m_path), write(m_value));
    // Only menu.plist may remain, with no temporary file beside it.
    EXPECT_EQ(entries(m_dir), QStringList{QStringLiteral("menu.plist")});
}

TEST_F(PlistWriteFile, RefusedValueLeavesTheOldFileUntouched)
{
    // NUL and U+0001 are both refused before any file is touched.
    for (QChar bad : {QChar(0), QChar(1)}) {
        QString error;
        EXPECT_FALSE(writeFile(m_path, QVariantMap{{"Data", QStringLiteral("x") + bad}}, &error));
        // writeFile puts the path in front of the writer's message about the value.
        EXPECT_TRUE(error.startsWith(m_path + QStringLiteral(": the string at Data holds U+000"))) << qPrintable(error);
        EXPECT_EQ(test::readFile(m_path), m_old);
        EXPECT_EQ(entries(m_dir), QStringList{QStringLiteral("menu.plist")});
    }
    // A refused value must not create a file that did not exist before.
    const QString fresh = m_dir + QStringLiteral("/fresh.plist");
    EXPECT_FALSE(writeFile(fresh, QString(QChar(0))));
    EXPECT_FALSE(QFile::exists(fresh));
}

TEST_F(PlistWriteFile, MissingFolderFailsCleanly)
{
    // The folder "nowhere" does not exist, and writeFile must neither create it nor its file.
    const QString path = m_tmp.filePath(QStringLiteral("nowhere/menu.plist"));
    QString error;
    EXPECT_FALSE(writeFile(path, m_value, &error));
    EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist"))) << qPrintable(error);
    EXPECT_FALSE(QFileInfo::exists(m_tmp.filePath(QStringLiteral("nowhere"))));
}

TEST_F(PlistWriteFile, FolderInTheWayFailsCleanly)
{
    // The target path is a folder holding another folder, and both must be left as they were.
    const QString path = m_dir + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    QString error;
    EXPECT_FALSE(writeFile(path, m_value, &error));
    EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << qPrintable(error);
    EXPECT_EQ(entries(m_dir), (QStringList{QStringLiteral("menu.plist"), QStringLiteral("sub")}));
    EXPECT_EQ(entries(path), QStringList{QStringLiteral("inside")});
}

// A value whose file the reader would refuse as too large is not written;
// one of exactly the largest size is, and reads back.
TEST_F(PlistWriteFile, SizeLimitIsTheReaders)
{
    // '&' takes five bytes ("&amp;"), so a string a fifth of the size fills the file.
    const qsizetype room = kMaxFileSize - write(QString()).size();
    // room / 5 ampersands take 5 * (room / 5) bytes and room % 5 x's fill the rest, so the
    // document is exactly kMaxFileSize bytes long.
    const QString largest = QString(room / 5, u'&') + QString(room % 5, u'x');

    QString error;
    // One extra x puts the document one byte over the limit; the message gives 67108865 bytes,
    // rounded to 64.0 MiB.
    EXPECT_FALSE(writeFile(m_path, largest + u'x', &error));
    EXPECT_EQ(error, m_path
                         + QStringLiteral(": it would be 64.0 MiB (67108865 bytes), more than the 64 MiB a "
                                          "menu file may hold; nothing was written"));
    EXPECT_EQ(test::readFile(m_path), m_old);
    EXPECT_EQ(entries(m_dir), QStringList{QStringLiteral("menu.plist")});

    ASSERT_TRUE(writeFile(m_path, largest, &error)) << qPrintable(error);
    // The largest accepted document is exactly the limit in size, and the reader must take it
    // back.
    EXPECT_EQ(QFileInfo(m_path).size(), kMaxFileSize);
    const ReadResult back = readFile(m_path);
    ASSERT_TRUE(back.ok()) << qPrintable(back.error);
    EXPECT_TRUE(back.value == QVariant(largest));
}

// A full disk fails the write, whether the contents fit in the save file's
// buffer or not: the old file stays byte for byte, and nothing else is left.
TEST_F(PlistWriteFile, FullDiskKeepsTheOldFile)
{
    // The two sizes put the contents on either side of the save file's buffer, so the limit is met
    // on different write calls.
    for (qsizetype size : {1000, 40000}) {
        SCOPED_TRACE(size);
        const QVariant value = QVariantMap{{"Title", QString(size, u'x')}};
        QString error;
        bool written = true;
        {
            // The limit lasts only for this block, so the checks below read the file with no limit
            // in force.
            const test::FileSizeLimit full(100);
            ASSERT_TRUE(full.isSet());
            written = writeFile(m_path, value, &error);
        }
        EXPECT_FALSE(written);
        // A disk that fills up during the save is reported as "cannot write: " followed by the
        // cause.
        EXPECT_TRUE(error.startsWith(m_path + QStringLiteral(": cannot write: "))) << qPrintable(error);
        EXPECT_EQ(test::readFile(m_path), m_old);
        EXPECT_EQ(entries(m_dir), QStringList{QStringLiteral("menu.plist")});
    }
}

// A folder we may not write to: the old file stays whole. Root may write
// anywhere, so as root the attempt runs in a child process that gives up
// its rights first.
TEST_F(PlistWriteFile, ReadOnlyFolderKeepsTheOldFile)
{
    // The parent folder is made 0755 and the folder 0555, so no entry can be created or renamed in
    // it by anyone other than root.
    ASSERT_EQ(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir).constData(), 0555), 0);
    // Gives the folder back its write bit on every exit path, ASSERT and skip included, so
    // QTemporaryDir can remove it.
    struct RestoreMode {
        QString dir;
        ~RestoreMode() { ::chmod(QFile::encodeName(dir).constData(), 0755); }
    } restore{m_dir};

    bool written = true;
    QString error;
    if (::geteuid() != 0) {
        written = writeFile(m_path, m_value, &error);
    } else {
        // The pipe carries the child's error message back to the parent.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            // Exit code 3 means rights could not be dropped, which the parent turns into a skip.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            QString childError;
            // Exits 1 when written and 0 when refused, so a nonzero status reads as written below;
            // a failed pipe write (4) also counts as written and fails the test.
            const bool ok = writeFile(m_path, m_value, &childError);
            const QByteArray message = childError.toUtf8();
            if (::write(fds[1], message.constData(), size_t(message.size())) < 0)
                ::_exit(4);
            ::_exit(ok ? 1 : 0);
        }
        ::close(fds[1]);
        QByteArray message;
        char buf[512];
        // Reads until end of file, which arrives when the child exits; this needs the parent's own
        // write end to be closed first.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            message.append(buf, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that did not exit normally fails the test before its status is read.
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 3)
            GTEST_SKIP() << "cannot drop root rights here";
        written = WEXITSTATUS(status) != 0;
        error = QString::fromUtf8(message);
    }
    // Whichever process made the attempt, the save must fail with the path and "cannot write",
    // leaving the old bytes and no other entry.
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.startsWith(m_path + QStringLiteral(": cannot write"))) << qPrintable(error);
    EXPECT_EQ(test::readFile(m_path), m_old);
    EXPECT_EQ(entries(m_dir), QStringList{QStringLiteral("menu.plist")});
}

}  // namespace
}  // namespace vorozo::plist
