#pragma once
// The popup entry the user chose, as a value made at the moment of the
// choice: everything the paste code needs, and no widget of the popup.
#include "library/record.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vorozo {

struct PopupChoice {
    qint64 tag = 0;  // the entry's number; 0 for the header row
    Record record;   // the entry's record as its menu file holds it
    // The paste texts of the marked entries, in the order they were marked;
    // empty when none is.
    QStringList markedTexts;
    // The chosen entry's own paste text when it is marked itself: a marked
    // script runs that text.
    std::optional<QString> ownMarkedText;
    // The cell chosen in a tab-item grid: it stands in for the entry's
    // title when the entry is pasted (the record keeps its whole title).
    std::optional<QString> cellTitle;
    std::uint64_t modifiers = 0;  // device modifier bits held when it was chosen
};

// What a marked entry pastes: its data when that has five or more
// characters, else its title.
inline QString markedTextOf(const Record &record)
{
    return record.data().size() >= 5 ? record.data() : record.title();
}

// What the marked cells of a grid entry paste, given their titles in
// marking order: the titles joined by spaces; when the data holds the
// selected-items placeholder, the data with it filled in, once with all the
// titles for PHP code, else once per cell, one copy after another.
inline QString markedCellsTextOf(const Record &record, const QStringList &cellTitles)
{
    if (!(record.flag() & kFlagSelectedItems))
        return cellTitles.join(QLatin1Char(' '));
    if (record.flag() & kFlagPrints)
        return QString(record.data()).replace(kSelectedItemsPlaceholder, cellTitles.join(QLatin1Char(' ')));
    QString text;
    for (const QString &title : cellTitles)
        text += QString(record.data()).replace(kSelectedItemsPlaceholder, title);
    return text;
}

}  // namespace vorozo
