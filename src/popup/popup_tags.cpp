#include "popup/popup_tags.h"

#include "library/menu_file_store.h"

namespace vorozo {

int getMenuLevel(qint64 tag)
{
    quint64 rest = quint64(tag);
    int level = 0;
    while (level < 4 && (rest >>= 8) != 0)
        ++level;
    return level;
}

TagPath parseTag(qint64 tag)
{
    TagPath path;
    if (tag <= 0)
        return path;
    int bytes = 1;
    while (bytes < kMaxTagBytes && (quint64(tag) >> (8 * bytes)) != 0)
        ++bytes;
    path.source = (quint64(tag) >> (8 * (bytes - 1))) & 0xFF;
    for (int i = bytes - 2; i >= 0; --i) {
        const int position = int((quint64(tag) >> (8 * i)) & 0xFF);
        if (position == 0)
            break;
        path.positions.push_back(position);
    }
    return path;
}

qint64 makeTag(qint64 source, const std::vector<int> &positions)
{
    qint64 tag = source;
    for (int p : positions)
        tag = (tag << 8) | (p & 0xFF);
    return tag;
}

std::optional<TagTarget> resolveTag(qint64 tag, const QStringList &loadedMenuFiles)
{
    const TagPath path = parseTag(tag);
    TagTarget target;
    for (int position : path.positions)
        target.positions.push_back(position - 1);
    switch (path.source) {
    case kSourceCommon:
        target.menuFile = kCommonName;
        break;
    case kSourceRecently:
        target.menuFile = kRecentlyName;
        break;
    case kSourceHistory:
        target.menuFile = kHistoryName;
        break;
    case kSourceApp:
        // The application's menu file is the last one loaded that is not reserved.
        for (const QString &name : loadedMenuFiles) {
            if (!isReservedMenuName(name))
                target.menuFile = name;
        }
        break;
    default:
        break;
    }
    if (path.source == 0 || target.menuFile.isEmpty())
        return std::nullopt;
    target.tagBytes = int(path.positions.size()) + 1;
    return target;
}

}  // namespace vorozo
