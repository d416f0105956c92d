#pragma once
// The icons popup entries show.
#include "popup/popup_entry.h"

#include <QIcon>

namespace vorozo {

// The icon of the file at a menu file's `Data`: the application's own icon
// for a desktop entry, the file's icon otherwise; none when there is no file.
QIcon menuFileIcon(const QString &path);

// The icon an entry is built with; null for none.
QIcon entryIcon(const PopupEntry &entry);

}  // namespace vorozo
