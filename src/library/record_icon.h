#pragma once
// The 16-point icon of a record, chosen by its type.
#include "library/record.h"

#include <QIcon>

namespace vorozo {

enum class RecordIconKind {
    TextItem,  // resource "texItem"
    Php,       // resource "php"
    Shell,     // resource "sh"
    Folder,
    MultipleDocuments,
    Url,       // resource "url"
    FileIcon,  // the icon of the file at `Data`
    Caution,   // `Data` names no existing file
};

// Which icon a record gets; decided apart from drawing so that it can be
// checked without a display.
RecordIconKind recordIconKind(const Record &record);

// recordIcon: the icon itself.
QIcon recordIcon(const Record &record);

}  // namespace vorozo
