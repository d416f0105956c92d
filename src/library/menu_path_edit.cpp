#include "library/menu_path_edit.h"

namespace vorozo {

namespace {

constexpr std::size_t kMaxLevels = 3;

// Applies `change` to the item list that holds the record at the end of
// the path, with that record's index, and stores the lists back up to the
// root. False when the path leads nowhere or `change` refuses.
template <typename Change>
bool changeListAt(Record &node, const std::vector<int> &path, std::size_t level, Change &&change)
{
    QList<Record> items = node.items();
    const int index = path[level];
    if (index < 0 || index >= items.size())
        return false;
    if (level + 1 < path.size()) {
        if (!changeListAt(items[index], path, level + 1, change))
            return false;
    } else if (!change(items, index)) {
        return false;
    }
    if (items.isEmpty() && level > 0)  // a folder; the root keeps its empty list
        node.remove(kKeyMenuItems);
    else
        node.setItems(items);
    return true;
}

bool validPath(const std::vector<int> &path)
{
    return !path.empty() && path.size() <= kMaxLevels;
}

}  // namespace

bool insertAfterRecordAt(Record &root, const std::vector<int> &path, const QList<Record> &records)
{
    if (!validPath(path))
        return false;
    return changeListAt(root, path, 0, [&records](QList<Record> &items, int index) {
        for (qsizetype k = 0; k < records.size(); ++k)
            items.insert(index + 1 + k, records[k]);
        return true;
    });
}

bool removeRecordAt(Record &root, const std::vector<int> &path, bool *emptiedFolder)
{
    if (emptiedFolder)
        *emptiedFolder = false;
    if (!validPath(path))
        return false;
    bool emptied = false;
    const bool removed = changeListAt(root, path, 0, [&emptied](QList<Record> &items, int index) {
        items.removeAt(index);
        emptied = items.isEmpty();
        return true;
    });
    if (emptiedFolder)
        *emptiedFolder = removed && emptied && path.size() > 1;
    return removed;
}

std::optional<Record> recordAt(const Record &root, const std::vector<int> &path)
{
    if (!validPath(path))
        return std::nullopt;
    Record node = root;
    for (const int index : path) {
        const QList<Record> items = node.items();
        if (index < 0 || index >= items.size())
            return std::nullopt;
        node = items[index];
    }
    return node;
}

}  // namespace vorozo
