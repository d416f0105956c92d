#pragma once
// Entry numbers (tags). A tag spells an entry's path through the popup: the
// top byte is the block's source code, each lower byte the 1-based position
// on the next level. The third record inside the second record of `common`
// is 0x010203.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorozo {

// Source codes of the popup's blocks; the same bits ask for them in an action.
enum PopupSource : qint64 {
    kSourceCommon = 1,
    kSourceApp = 2,
    kSourceRecently = 4,
    kSourceHistory = 8,
};

// Submenus are built while the shared depth is below this: four levels of
// entries, the top one included.
inline constexpr int kMaxSubmenuDepth = 3;
// The deepest tag: the source byte and four positions.
inline constexpr int kMaxTagBytes = 5;

// The number the first entry of a level counts up from: the level's flag
// (source code or parent tag) shifted left by one byte.
inline qint64 levelBase(qint64 flag)
{
    return flag << 8;
}

// How many times the tag can be shifted right by 8 bits before it becomes 0,
// at most 4: below 0x100 gives 0, below 0x10000 gives 1.
int getMenuLevel(qint64 tag);

struct TagPath {
    qint64 source = 0;           // the top byte; 0 for tag 0
    std::vector<int> positions;  // 1-based, top level first
    bool operator==(const TagPath &) const = default;
};

// Splits a tag of up to five bytes; a zero byte below the top ends the path
// (such a tag was not made by the popup).
TagPath parseTag(qint64 tag);
// The inverse: a source code followed by 1-based positions.
qint64 makeTag(qint64 source, const std::vector<int> &positions);

// The menu file and the 0-based positions that an entry's tag stands for.
struct TagTarget {
    QString menuFile;
    std::vector<int> positions;
    int tagBytes = 0;  // bytes of the tag read: the levels and the source
};

// Resolves a tag of the popup whose menu files were loaded in that order
// (the application's is the last one that is not reserved); none when the
// tag names no menu file.
std::optional<TagTarget> resolveTag(qint64 tag, const QStringList &loadedMenuFiles);

}  // namespace vorozo
