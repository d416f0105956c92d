#pragma once
// Records for tests, built with the program's own constructors, so that a
// test names each entry it needs in one short call. A record that lacks
// keys on purpose is written out with `record`, key by key.
#include "library/record.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <utility>

namespace vorozo::test {

// A record of exactly these keys and values.
inline Record record(std::initializer_list<std::pair<QString, QVariant>> values)
{
    Record r;
    for (const auto &[key, value] : values)
        r.set(key, value);
    return r;
}

// An entry of any type, titled "t" unless a test needs another title;
// without data it has no `Data` key.
inline Record typed(int type, const QString &title = QStringLiteral("t"),
                    const std::optional<QString> &data = std::nullopt)
{
    return makeRecord(type, title, data).value();
}

inline Record text(const QString &title, const std::optional<QString> &data = std::nullopt)
{
    return typed(kTypeText, title, data);
}

// A separator holds its type alone.
inline Record separator()
{
    return record({{kKeyType, qlonglong(kTypeSeparator)}});
}

// Without items the folder has no `MenuItems` key.
inline Record folder(const QString &title, const QList<Record> &items)
{
    return makeFolderRecord(title, items);
}

// A menu file's root record, named by its bundle identifier.
inline Record root(const QString &title, const QString &name, const QList<Record> &items = {})
{
    Record r = makeRootRecord(title, name);
    r.setItems(items);
    return r;
}

// The titles of records, in order: what a test compares a menu file with.
inline QStringList recordTitles(const QList<Record> &items)
{
    QStringList out;
    for (const Record &r : items)
        out << r.title();
    return out;
}

}  // namespace vorozo::test
