#include "library/old_format_import.h"

#include <optional>

namespace vorozo {

namespace {

const QString kOldMenuItems = QStringLiteral("MenuItems");
const QString kOldTitle = QStringLiteral("MenuItemTitle");
const QString kOldType = QStringLiteral("MenuItemType");
const QString kOldScript = QStringLiteral("MenuItemScript");
const QString kOldSub = QStringLiteral("MenuSub");
const QString kOldInfo = QStringLiteral("MenuInfo");
const QString kOldMenuType = QStringLiteral("MenuType");
const QString kOldMenuScript = QStringLiteral("MenuScript");
const QString kOldSeparator = QStringLiteral("SEP");
const QString kOldSurround = QStringLiteral("HSM");
const QString kSurroundPrefix = QStringLiteral("↔️ ");

// A scalar as text; none for a missing key or a container, which no text
// field of the old format ever holds.
std::optional<QString> stringValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toString();
    default:
        return std::nullopt;
    }
}

// The script array's strings. A lone string is taken as a one-part script.
QStringList scriptOf(const QVariantMap &entry)
{
    const QVariant value = entry.value(kOldScript);
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    QStringList parts;
    for (const QVariant &part : value.toList())
        parts << stringValue(part).value_or(QString());
    return parts;
}

// The leading integer of a number or a string ("3", " 3 cols"); 0 when none.
qlonglong integerValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value.toLongLong();
    const QString text = value.toString().trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    return text.left(end).toLongLong();
}

QVariantList subItemsOf(const QVariantMap &entry)
{
    return entry.value(kOldSub).toMap().value(kOldMenuItems).toList();
}

// One old entry as a record, as entries outside character grids convert;
// none for entries that give nothing.
std::optional<Record> convertEntry(const QVariantMap &entry)
{
    const std::optional<QString> title = stringValue(entry.value(kOldTitle));
    const QStringList script = scriptOf(entry);
    if (entry.contains(kOldType)) {
        const QString type = entry.value(kOldType).toString();
        if (type == kOldSeparator) {
            Record separator;
            separator.set(kKeyType, qlonglong(kTypeSeparator));
            return separator;
        }
        if (type == kOldSurround && !script.isEmpty() && title) {
            return makeRecord(kTypeScript, kSurroundPrefix + title->trimmed(),
                              surroundTemplateScript(script.value(0).trimmed(), script.value(1).trimmed()));
        }
        return std::nullopt;
    }
    if (script.isEmpty() || !title)
        return std::nullopt;
    const QString text = title->trimmed();
    const QString data = script[0].trimmed();
    return makeRecord(kTypeText, text, data == text ? std::nullopt : std::optional<QString>(data));
}

// A submenu's entries: separators, templates and texts, or for a character
// grid the cells joined into one text whose lines are the grid's rows.
QList<Record> convertSubmenu(const QVariantList &entries, bool grid, qlonglong columns)
{
    QList<Record> records;
    QString cells;
    qlonglong column = 0;
    for (const QVariant &value : entries) {
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = value.toMap();
        if (!subItemsOf(entry).isEmpty())
            continue;  // a third level is not converted
        if (grid && !entry.contains(kOldType)) {
            // A cell without a title stays an empty cell, so the columns
            // after it keep their places. With no usable column count the
            // counter never matches, and the grid is one row.
            cells += stringValue(entry.value(kOldTitle)).value_or(QString());
            if (++column == columns) {
                cells += u'\n';
                column = 0;
            } else {
                cells += u'\t';
            }
            continue;
        }
        if (std::optional<Record> record = convertEntry(entry))
            records.append(*record);
    }
    if (grid)
        records.append(*makeRecord(kTypeText, QStringLiteral("\t") + cells));
    return records;
}

}  // namespace

QString surroundTemplateScript(const QString &left, const QString &right)
{
    // A nowdoc keeps the parts literal: PHP expands nothing inside it.
    return QStringLiteral("$text = <<<'EOD'\n") + left + QStringLiteral("_HIGHLIGHT_") + right
           + QStringLiteral("\nEOD;\necho str_replace('_HIGHLIGHT_', $argv[1], trim($text));");
}

QList<Record> recordsFromOldFormat(const QVariantMap &oldRoot)
{
    QList<Record> result;
    for (const QVariant &value : oldRoot.value(kOldMenuItems).toList()) {
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = value.toMap();
        const QVariantList subItems = subItemsOf(entry);
        if (subItems.isEmpty()) {
            if (std::optional<Record> record = convertEntry(entry))
                result.append(*record);
            continue;
        }
        const QVariantMap info = entry.value(kOldSub).toMap().value(kOldInfo).toMap();
        const bool grid = info.contains(kOldMenuType);
        const qlonglong columns = integerValue(info.value(kOldMenuScript).toList().value(0));
        const QList<Record> records = convertSubmenu(subItems, grid, columns);
        const std::optional<QString> title = stringValue(entry.value(kOldTitle));
        if (!records.isEmpty() && title)
            result.append(makeFolderRecord(*title, records));
    }
    return result;
}

}  // namespace vorozo
