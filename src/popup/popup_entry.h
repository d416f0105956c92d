#pragma once
// One entry of the popup as the assembly decides it, before any widget
// exists: what it shows, which record it carries and how it is numbered.
#include "library/record.h"

#include <QString>

#include <vector>

namespace vorozo {

// Type values that exist only in the popup.
inline constexpr int kTypeHeaderRow = 188;
inline constexpr int kTypeFooterRow = 189;
// Type-code bit: the entry was given a submenu (or was meant to get one).
inline constexpr int kSubmenuMark = 0x100;

// The dynamic property of a popup QAction that holds its tag (qint64).
inline constexpr const char *kTagProperty = "tag";
// Set on the action of a menu file's header row.
inline constexpr const char *kHeaderRowProperty = "headerRow";

enum class PopupEntryKind { Item, Separator, Header, Footer, Placeholder };

// Where the entry's 16-pixel icon comes from.
enum class EntryIcon {
    None,
    Record,   // recordIcon of the record
    AppFile,  // the icon of the file at the record's `Data` (a menu file's application)
};

struct PopupEntry {
    PopupEntryKind kind = PopupEntryKind::Item;
    QString title;  // shown title; a title script's output where one ran
    Record record;  // the represented object: the flagged copy
    qint64 tag = 0;
    int typeCode = 0;        // the item type, | kSubmenuMark with a submenu
    double orderHeight = 0;  // handed to the size rule
    bool hasAction = false;  // choosing it pastes (or opens) the record
    bool enabled = true;     // can be highlighted and chosen
    EntryIcon icon = EntryIcon::None;
    bool hasSubmenu = false;  // children form a submenu (possibly with a placeholder only)
    // The title is a title script's output, still to be computed: the entry
    // shows it once it is (see TitleWork).
    bool titleLater = false;
    std::vector<PopupEntry> children;

    int itemType() const { return typeCode & 0xFF; }
};

using PopupLevel = std::vector<PopupEntry>;

}  // namespace vorozo
