#pragma once
// The menu item record: one popup entry or one editor row.
//
// A record is a value over a QVariantMap. Copies are cheap (implicit
// sharing) and changing a copy never touches the original, so "copy,
// change, store back" is the only way records are edited. Keys this program
// does not know survive every round trip.
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace vorozo {

// Stored keys.
inline const QString kKeyType = QStringLiteral("Type");
inline const QString kKeyTitle = QStringLiteral("Title");
inline const QString kKeyData = QStringLiteral("Data");
inline const QString kKeyMenuItems = QStringLiteral("MenuItems");
// The application a menu file belongs to, under the key its files have always used.
inline const QString kKeyBundleId = QStringLiteral("BandleID");
// Run-time keys that the popup adds to its own copies.
inline const QString kKeyFlag = QStringLiteral("Flag");
inline const QString kKeyDataMultiSel = QStringLiteral("DataMultiSel");
inline const QString kKeyPBCount = QStringLiteral("PBCount");
inline const QString kKeyRow = QStringLiteral("row");
inline const QString kKeyCol = QStringLiteral("col");
inline const QString kKeyFrame = QStringLiteral("frame");
inline const QString kKeyAdd = QStringLiteral("add");

// Values of `Type`. 8 to 10 and anything unlisted have no meaning of their own.
enum RecordType : int {
    kTypeNone = 0,
    kTypeText = 1,
    kTypeSeparator = 2,
    kTypeFolder = 3,
    kTypeFile = 4,
    kTypeUrl = 5,
    kTypeScript = 6,  // PHP, or shell when the first line holds "#!/bin/sh"
    kTypeShell = 7,
    kTypeMultipleDocuments = 11,
    kTypeFileIcon = 12,
    kTypeOpaque = 99,
    kTypeRoot = 100,  // application root: a menu file's top record
};

// Bits of `Flag`: what the title and body scripts contain.
inline constexpr qint64 kFlagPrints = 0x10;  // PHP that echoes or prints
inline constexpr qint64 kFlagShell = 0x20;   // first line holds "#!/bin/sh"
inline constexpr qint64 kFlagTitleScript = 0x100;
inline constexpr qint64 kFlagTitleArg1 = 0x200;
inline constexpr qint64 kFlagTitleArg2 = 0x400;
inline constexpr qint64 kFlagBodyScript = 0x1000;
inline constexpr qint64 kFlagBodyArg1 = 0x2000;
inline constexpr qint64 kFlagBodyArg2 = 0x4000;
inline constexpr qint64 kFlagSelectedItems = 0x10000;  // holds kSelectedItemsPlaceholder
// Where a text takes the title of the entry, or of the grid cells, chosen.
inline constexpr QLatin1StringView kSelectedItemsPlaceholder("${TITLE_SEL_ITEMS}");

// How a text is examined by scriptFlagsOf.
enum class ScriptRole : int { Title = 1, Body = 2 };

// Whole-value equality of property-list values: the same kinds holding the
// same values, all the way down. Integers compare by value whatever their
// C++ width; a string never equals a number.
bool plistValuesEqual(const QVariant &a, const QVariant &b);

class Record {
public:
    Record() = default;
    explicit Record(QVariantMap map) : m_map(std::move(map)) {}
    // A record from a property-list value; none when it is not a dictionary.
    static std::optional<Record> fromVariant(const QVariant &value);

    const QVariantMap &map() const { return m_map; }
    QVariant toVariant() const { return m_map; }
    bool isEmpty() const { return m_map.isEmpty(); }

    // getDicType: the integer value of `Type`, 0 when missing.
    int type() const;
    QString title() const { return m_map.value(kKeyTitle).toString(); }
    QString data() const { return m_map.value(kKeyData).toString(); }
    QString bundleId() const { return m_map.value(kKeyBundleId).toString(); }
    qint64 flag() const { return m_map.value(kKeyFlag).toLongLong(); }
    bool has(const QString &key) const { return m_map.contains(key); }
    QVariant value(const QString &key) const { return m_map.value(key); }

    // Children (`MenuItems`); entries that are not dictionaries are skipped.
    QList<Record> items() const;
    qsizetype itemCount() const { return m_map.value(kKeyMenuItems).toList().size(); }

    void set(const QString &key, const QVariant &value) { m_map.insert(key, value); }
    void remove(const QString &key) { m_map.remove(key); }
    // An empty list is not stored: the key goes instead.
    void setItems(const QList<Record> &items);

    friend bool operator==(const Record &a, const Record &b) { return plistValuesEqual(a.m_map, b.m_map); }

private:
    QVariantMap m_map;
};

int getDicType(const Record &record);

// Flag bits for a text examined as a title or as a body. Plain,
// case-sensitive substring tests; an empty text gives 0.
qint64 scriptFlagsOf(const QString &text, ScriptRole role);
// The `Flag` a record's popup copy gets: from `Data` for text, from `Title`
// and `Data` for scripts; none for every other type.
std::optional<qint64> recordScriptFlag(const Record &record);

bool isAllowSubmenuType(int type);       // may hold children in the editor
bool isAllowDragTextType(int type);      // a dragged row also offers plain text
bool isAllowDropPlistDicType(int type);  // an export file of this type may be dropped
bool isAllowDropPlistType(int type);     // a dragged row may be offered as an export file

// Constructors. A null title means "no title" and gives no record.
std::optional<Record> makeRecord(int type, const QString &title, const std::optional<QString> &data = std::nullopt);
Record makeFolderRecord(const QString &title, const QList<Record> &items);
Record makeRootRecord(const QString &title, const QString &name);
// The root that stands for an application without a menu file.
Record makeAppRootRecord(const QString &name, const QString &appPath, const QString &bundleId);

}  // namespace vorozo
