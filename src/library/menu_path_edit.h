#pragma once
// Changes at one place of a menu file, named by the path of 0-based
// positions from the root down to a record (at most three levels): what the
// popup's own editing keys do to the file behind it.
#include "library/record.h"

#include <vector>

namespace vorozo {

// Inserts the records right after the record at `path`, in order; false
// (nothing changed) when the path leads nowhere.
bool insertAfterRecordAt(Record &root, const std::vector<int> &path, const QList<Record> &records);

// Removes the record at `path`. A folder left empty loses its item list
// (it shows no submenu then), and emptiedFolder says so. False (nothing
// changed) when the path leads nowhere.
bool removeRecordAt(Record &root, const std::vector<int> &path, bool *emptiedFolder = nullptr);

// The record at `path`; none when the path leads nowhere.
std::optional<Record> recordAt(const Record &root, const std::vector<int> &path);

}  // namespace vorozo
