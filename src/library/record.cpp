/*
 * Gives the record type its behaviour over the stored property-list map: deep value equality,
 * reading and writing of the child list, the script-flag scan that fills a popup copy's Flag,
 * per-type permission tests, and constructors for new records. Equality recurses through maps and
 * lists, so Record's operator== compares whole trees. recordScriptFlag applies scriptFlagsOf to
 * the title and body texts that the record's type calls for.
 */
#include "library/record.h"

namespace vorozo {

namespace {
bool isInteger(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}
}  // namespace

bool plistValuesEqual(const QVariant &a, const QVariant &b)
{
    const int ta = a.typeId();
    const int tb = b.typeId();
    // Any two integer kinds compare by value, so an Int 5 equals a LongLong 5 even though their
    // type ids differ; this check must come before the type-id test below.
    if (isInteger(ta) && isInteger(tb)) {
        const bool negA = a.toLongLong() < 0, negB = b.toLongLong() < 0;
        // With an unsigned 64-bit side, the values are first split by sign through toLongLong, and
        // a non-negative pair is then compared as unsigned; a ULongLong 5 against an Int 5 gives
        // two non-negative values, and 5 == 5 holds.
        if (ta == QMetaType::ULongLong || tb == QMetaType::ULongLong)
            return negA == negB && (negA ? a.toLongLong() == b.toLongLong() : a.toULongLong() == b.toULongLong());
        return a.toLongLong() == b.toLongLong();
    }
    if (ta != tb)
        return false;
    if (ta == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        // QVariantMap keeps its keys sorted, so walking both maps in step pairs equal keys, and
        // equal sizes keep ib inside mb for the whole walk.
        for (auto ia = ma.cbegin(), ib = mb.cbegin(); ia != ma.cend(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !plistValuesEqual(ia.value(), ib.value()))
                return false;
        }
        return true;
    }
    if (ta == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!plistValuesEqual(la[i], lb[i]))
                return false;
        }
        return true;
    }
    return a == b;
}

std::optional<Record> Record::fromVariant(const QVariant &value)
{
    // Only a QVariantMap is accepted; any other kind, an invalid variant included, gives no
    // record.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return Record(value.toMap());
}

int Record::type() const
{
    return m_map.value(kKeyType).toInt();
}

QList<Record> Record::items() const
{
    const QVariantList list = m_map.value(kKeyMenuItems).toList();
    QList<Record> out;
    out.reserve(list.size());
    for (const QVariant &v : list) {
        // Non-dictionary entries are dropped here, so items() can be shorter than itemCount(),
        // which counts every stored entry.
        if (v.typeId() == QMetaType::QVariantMap)
            out.append(Record(v.toMap()));
    }
    return out;
}

void Record::setItems(const QList<Record> &items)
{
    // Clearing the children removes MenuItems entirely, so a childless record never carries an
    // empty list.
    if (items.isEmpty()) {
        m_map.remove(kKeyMenuItems);
        return;
    }
    QVariantList list;
    list.reserve(items.size());
    for (const Record &r : items)
        list.append(r.toVariant());
    m_map.insert(kKeyMenuItems, list);
}

int getDicType(const Record &record)
{
    return record.type();
}

qint64 scriptFlagsOf(const QString &text, ScriptRole role)
{
    if (text.isEmpty())
        return 0;
    const qsizetype lineEnd = [&] {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\n' || text[i] == u'\r')
                return i;
        }
        return text.size();
    }();
    const QStringView firstLine = QStringView(text).left(lineEnd);

    qint64 kind = 0;
    // The shell test looks only at the first line, while the echo/print test searches the whole
    // text; a shebang wins, so a shell text that echoes gets only kFlagShell.
    if (firstLine.contains(u"#!/bin/sh"))
        kind = kFlagShell;
    else if (text.contains(u"echo") || text.contains(u"print"))
        kind = kFlagPrints;

    qint64 result = text.contains(kSelectedItemsPlaceholder) ? kFlagSelectedItems : 0;
    // Without a script kind the text gets no role or argument bits, only the placeholder bit when
    // the text holds it.
    if (kind == 0)
        return result;
    result |= kind;
    const bool arg1 = text.contains(u"argv[1]");
    const bool arg2 = text.contains(u"argv[2]");
    // A body "#!/bin/sh\necho argv[1]" gives kFlagShell | kFlagBodyScript | kFlagBodyArg1, that is
    // 0x20 | 0x1000 | 0x2000 = 0x3020.
    if (role == ScriptRole::Body)
        result |= kFlagBodyScript | (arg1 ? kFlagBodyArg1 : 0) | (arg2 ? kFlagBodyArg2 : 0);
    else if (role == ScriptRole::Title)
        result |= kFlagTitleScript | (arg1 ? kFlagTitleArg1 : 0) | (arg2 ? kFlagTitleArg2 : 0);
    return result;
}

std::optional<qint64> recordScriptFlag(const Record &record)
{
    switch (record.type()) {
    case kTypeText:
        return scriptFlagsOf(record.data(), ScriptRole::Body);
    case kTypeScript:
    case kTypeShell:
        return scriptFlagsOf(record.title(), ScriptRole::Title) | scriptFlagsOf(record.data(), ScriptRole::Body);
    default:
        return std::nullopt;
    }
}

bool isAllowSubmenuType(int type)
{
    return type == kTypeFolder || type == kTypeUrl || type == kTypeRoot;
}

bool isAllowDragTextType(int type)
{
    return type == kTypeText || type == kTypeScript || type == kTypeShell || type == kTypeMultipleDocuments;
}

bool isAllowDropPlistDicType(int type)
{
    return (type >= kTypeText && type <= 8) || type == kTypeMultipleDocuments;
}

bool isAllowDropPlistType(int)
{
    return true;
}

std::optional<Record> makeRecord(int type, const QString &title, const std::optional<QString> &data)
{
    // Only a null title is refused; an empty but non-null string still makes a record.
    if (title.isNull())
        return std::nullopt;
    Record r;
    r.set(kKeyType, qlonglong(type));
    r.set(kKeyTitle, title);
    if (data)
        r.set(kKeyData, *data);
    return r;
}

Record makeFolderRecord(const QString &title, const QList<Record> &items)
{
    Record r;
    r.set(kKeyType, qlonglong(kTypeFolder));
    r.set(kKeyTitle, title);
    r.setItems(items);
    return r;
}

Record makeRootRecord(const QString &title, const QString &name)
{
    Record r;
    r.set(kKeyTitle, title);
    r.set(kKeyData, QStringLiteral("/"));
    r.set(kKeyType, qlonglong(kTypeRoot));
    r.set(kKeyBundleId, name);
    return r;
}

Record makeAppRootRecord(const QString &name, const QString &appPath, const QString &bundleId)
{
    Record r;
    r.set(kKeyTitle, name);
    r.set(kKeyData, appPath);
    r.set(kKeyType, qlonglong(kTypeRoot));
    r.set(kKeyBundleId, bundleId);
    return r;
}

}  // namespace vorozo
