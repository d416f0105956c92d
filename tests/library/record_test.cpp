/*
 * Checks the record helpers with gtest: the script flags taken from a text and its role, how a
 * record's type decides which of its texts are flagged, copying and equality across integer
 * widths, type and item listing, the keys each constructor stores, the per-type predicates, and
 * the icon picked for each type. Each test builds records with makeRecord, makeFolderRecord or a
 * raw QVariantMap. It then compares the helpers' results with fixed expected values.
 */
#include "library/record.h"
#include "library/record_icon.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// One row of the flag table: a UTF-8 script text, the role it is read in, and the exact value
// scriptFlagsOf must return. The same text can give different values by role, as the paired echo
// rows for Body and Title show.
struct FlagCase {
    const char *text;
    ScriptRole role;
    qint64 expected;
};

// Lets gtest print a failing parameter as its quoted text instead of raw bytes.
void PrintTo(const FlagCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class RecordFlag : public ::testing::TestWithParam<FlagCase> {};

// The text is decoded from UTF-8 before checking, and the failure message repeats it so the
// failing row is easy to find.
TEST_P(RecordFlag, ChecksScriptText)
{
    const FlagCase &c = GetParam();
    EXPECT_EQ(scriptFlagsOf(QString::fromUtf8(c.text), c.role), c.expected) << c.text;
}

// An empty text and a text with no script words both give 0. A text listed twice isolates the
// effect of the role.
INSTANTIATE_TEST_SUITE_P(Table, RecordFlag,
                         ::testing::Values(FlagCase{"", ScriptRole::Body, 0},
                                           FlagCase{"plain words", ScriptRole::Body, 0},
                                           FlagCase{"echo $argv[1];", ScriptRole::Body, 0x3010},
                                           FlagCase{"echo $argv[1];", ScriptRole::Title, 0x310},
                                           FlagCase{"print $argv[1] . $argv[2];", ScriptRole::Body, 0x7010},
                                           FlagCase{"print $argv[2];", ScriptRole::Title, 0x510},
                                           // The shell marker on the first line wins; the echo is not looked at.
                                           FlagCase{"#!/bin/sh\necho hi", ScriptRole::Body, 0x1020},
                                           FlagCase{"#!/bin/sh\r\necho \"$1\" $argv[1]", ScriptRole::Body, 0x3020},
                                           // The marker must be on the first line.
                                           FlagCase{"echo 1;\n#!/bin/sh", ScriptRole::Body, 0x1010},
                                           FlagCase{"print", ScriptRole::Body, 0x1010},
                                           // Substrings count inside longer words.
                                           FlagCase{"the printer", ScriptRole::Body, 0x1010},
                                           FlagCase{"hello ${TITLE_SEL_ITEMS}", ScriptRole::Body, 0x10000},
                                           FlagCase{"echo '${TITLE_SEL_ITEMS}';", ScriptRole::Title, 0x10110}));

// The type chooses which texts feed the flag. For the text type only the data counts, so "echo
// title" adds nothing. The script type takes title and body together. A folder yields no flag at
// all.
TEST(Record, ScriptFlagFollowsType)
{
    Record text = *makeRecord(kTypeText, QStringLiteral("echo title"), QStringLiteral("print body"));
    EXPECT_EQ(recordScriptFlag(text), 0x1010);  // text: only the body counts

    Record script = text;
    script.set(kKeyType, kTypeScript);
    EXPECT_EQ(recordScriptFlag(script), 0x1110);  // script: title | body

    // Made without data, so only the title text is there to be flagged.
    Record noData = *makeRecord(kTypeShell, QStringLiteral("#!/bin/sh\necho x"));
    EXPECT_EQ(recordScriptFlag(noData), 0x120);

    Record folder = makeFolderRecord(QStringLiteral("echo"), {});
    EXPECT_EQ(recordScriptFlag(folder), std::nullopt);
}

// Copies are independent values, and equality compares the whole map, foreign keys included.
TEST(Record, ValueSemanticsAndWholeValueEquality)
{
    Record a = *makeRecord(kTypeText, QStringLiteral("t"), QStringLiteral("d"));
    a.set(QStringLiteral("Unknown"), QVariantList{1, QStringLiteral("x")});
    Record b = a;
    EXPECT_EQ(a, b);
    b.set(kKeyData, QStringLiteral("changed"));
    EXPECT_EQ(a.data(), QStringLiteral("d"));  // the copy changed, not the original
    EXPECT_NE(a, b);

    // Integers read from a file are 64-bit; ours are too, and they compare by value.
    Record fromFile(QVariantMap{{kKeyType, qlonglong(1)},
                                {kKeyTitle, QStringLiteral("t")},
                                {kKeyData, QStringLiteral("d")},
                                {QStringLiteral("Unknown"), QVariantList{1, QStringLiteral("x")}}});
    // Equal because integers compare by numeric value whatever their width.
    EXPECT_EQ(a, fromFile);
    Record intTyped(QVariantMap{{kKeyType, 1}, {kKeyTitle, QStringLiteral("t")}});
    Record longTyped(QVariantMap{{kKeyType, qlonglong(1)}, {kKeyTitle, QStringLiteral("t")}});
    EXPECT_EQ(intTyped, longTyped);
    // A string "1" is not the integer 1.
    Record stringTyped(QVariantMap{{kKeyType, QStringLiteral("1")}, {kKeyTitle, QStringLiteral("t")}});
    EXPECT_NE(intTyped, stringTyped);
}

TEST(Record, TypeAndItems)
{
    // An empty record and a record whose type is a string both read as kTypeNone.
    EXPECT_EQ(Record().type(), kTypeNone);
    EXPECT_EQ(Record(QVariantMap{{kKeyType, QStringLiteral("junk")}}).type(), kTypeNone);

    Record folder = makeFolderRecord(QStringLiteral("f"), {Record(QVariantMap{{kKeyType, 2}})});
    EXPECT_EQ(folder.type(), kTypeFolder);
    ASSERT_EQ(folder.items().size(), 1);

    // Foreign entries that are not dictionaries are skipped when listed but kept in the value.
    folder.set(kKeyMenuItems, QVariantList{QVariantMap{{kKeyType, 1}}, QStringLiteral("stray")});
    EXPECT_EQ(folder.items().size(), 1);
    // itemCount counts raw list entries and items counts only the dictionaries, so the stray
    // string makes them differ: 2 against 1.
    EXPECT_EQ(folder.itemCount(), 2);

    // An empty list is not stored.
    folder.setItems({});
    EXPECT_FALSE(folder.has(kKeyMenuItems));
    EXPECT_FALSE(makeFolderRecord(QStringLiteral("f"), {}).has(kKeyMenuItems));
}

TEST(Record, Constructors)
{
    // A null title gives nullopt with or without data, yet an empty but non-null title is
    // accepted, as withoutData shows.
    EXPECT_EQ(makeRecord(kTypeText, QString(), QStringLiteral("data")), std::nullopt);
    EXPECT_EQ(makeRecord(kTypeText, QString()), std::nullopt);

    const Record withData = *makeRecord(kTypeUrl, QStringLiteral("t"), QStringLiteral("https://x"));
    // QVariantMap keeps its keys sorted, so this pins exactly which keys are stored; no data key
    // is stored when data is omitted.
    EXPECT_EQ(withData.map().keys(), (QStringList{kKeyData, kKeyTitle, kKeyType}));
    const Record withoutData = *makeRecord(kTypeText, QStringLiteral(""));
    EXPECT_EQ(withoutData.map().keys(), (QStringList{kKeyTitle, kKeyType}));

    const Record root = makeRootRecord(QStringLiteral("📋 履歴"), QStringLiteral("history"));
    EXPECT_EQ(root.type(), kTypeRoot);
    // A root record stores "/" as its data, stores the bundle id it was given, and starts with no
    // menu-items key.
    EXPECT_EQ(root.data(), QStringLiteral("/"));
    EXPECT_EQ(root.bundleId(), QStringLiteral("history"));
    EXPECT_FALSE(root.has(kKeyMenuItems));
}

TEST(Record, TypePredicates)
{
    // Scans every integer from -1 to 200, so each predicate is pinned to its exact set of types
    // and is false elsewhere in that range. The plist predicate is true throughout.
    for (int type = -1; type <= 200; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(isAllowSubmenuType(type), type == 3 || type == 5 || type == 100);
        EXPECT_EQ(isAllowDragTextType(type), type == 1 || type == 6 || type == 7 || type == 11);
        EXPECT_EQ(isAllowDropPlistDicType(type), (type >= 1 && type <= 8) || type == 11);
        EXPECT_TRUE(isAllowDropPlistType(type));
    }
}

TEST(Record, IconFollowsTypeAndFile)
{
    QTemporaryFile existing;
    // open() creates the file on disk, so its name is a path that exists while the test runs.
    ASSERT_TRUE(existing.open());
    auto make = [](int type, const QString &data) { return *makeRecord(type, QStringLiteral("t"), data); };
    EXPECT_EQ(recordIconKind(make(1, {})), RecordIconKind::TextItem);
    EXPECT_EQ(recordIconKind(make(6, {})), RecordIconKind::Php);
    EXPECT_EQ(recordIconKind(make(7, {})), RecordIconKind::Shell);
    EXPECT_EQ(recordIconKind(make(3, {})), RecordIconKind::Folder);
    EXPECT_EQ(recordIconKind(make(11, {})), RecordIconKind::MultipleDocuments);
    EXPECT_EQ(recordIconKind(make(5, QStringLiteral("https://example.org"))), RecordIconKind::Url);
    // For these types the icon follows the data as a path: an existing file gives its file icon, a
    // missing one the caution icon.
    for (int type : {4, 12, 99, 100}) {
        EXPECT_EQ(recordIconKind(make(type, existing.fileName())), RecordIconKind::FileIcon) << type;
        EXPECT_EQ(recordIconKind(make(type, QStringLiteral("/no/such/file"))), RecordIconKind::Caution) << type;
    }
    // Every kind yields a drawable icon, the resource ones included.
    for (const Record &r : {make(1, {}), make(6, {}), make(7, {}), make(5, {}), make(3, {}),
                            make(4, existing.fileName()), make(4, QStringLiteral("/no/such"))})
        EXPECT_FALSE(recordIcon(r).isNull()) << r.type();
}

}  // namespace
