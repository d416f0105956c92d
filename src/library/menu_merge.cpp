#include "library/menu_merge.h"

#include <QSet>

#include <vector>

namespace vorozo {

namespace {

std::optional<QList<Record>> mergeItems(const QList<Record> &base, const QList<Record> &ours,
                                        const QList<Record> &theirs);

// For each item of a, the index of the item of b it is paired with in their
// longest common subsequence; -1 for none. Menu lists are short (hundreds of
// items at most), so the quadratic table is small.
std::vector<int> pairedIndexes(const QList<Record> &a, const QList<Record> &b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    std::vector<int> length(std::size_t((n + 1) * (m + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int & { return length[std::size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<int> paired(std::size_t(n), -1);
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            paired[std::size_t(i)] = int(j);
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return paired;
}

bool holdsItems(const Record &r)
{
    return r.has(kKeyMenuItems) || r.type() == kTypeFolder || r.type() == kTypeRoot;
}

// A stretch that both sides changed: it merges when one side left it as it
// was, when both made the same change, or when it is one folder on every
// side whose changes merge inside it.
std::optional<QList<Record>> mergeStretch(const QList<Record> &base, const QList<Record> &ours,
                                          const QList<Record> &theirs)
{
    if (ours == base)
        return theirs;
    if (theirs == base || ours == theirs)
        return ours;
    // Items added at one place on both sides are all kept, theirs first.
    if (base.isEmpty())
        return theirs + ours;
    // Items one side only added next to what the other side changed.
    const auto startsWith = [](const QList<Record> &list, const QList<Record> &head) {
        return list.size() > head.size() && list.mid(0, head.size()) == head;
    };
    const auto endsWith = [](const QList<Record> &list, const QList<Record> &tail) {
        return list.size() > tail.size() && list.mid(list.size() - tail.size()) == tail;
    };
    if (startsWith(theirs, base))
        return ours + theirs.mid(base.size());
    if (endsWith(theirs, base))
        return theirs.mid(0, theirs.size() - base.size()) + ours;
    if (startsWith(ours, base))
        return theirs + ours.mid(base.size());
    if (endsWith(ours, base))
        return ours.mid(0, ours.size() - base.size()) + theirs;
    if (base.size() == 1 && ours.size() == 1 && theirs.size() == 1 && holdsItems(base[0]) && holdsItems(ours[0])
        && holdsItems(theirs[0])) {
        if (std::optional<Record> merged = mergeMenuChanges(base[0], ours[0], theirs[0]))
            return QList<Record>{*merged};
    }
    return std::nullopt;
}

std::optional<QList<Record>> mergeItems(const QList<Record> &base, const QList<Record> &ours,
                                        const QList<Record> &theirs)
{
    const std::vector<int> inOurs = pairedIndexes(base, ours);
    const std::vector<int> inTheirs = pairedIndexes(base, theirs);
    QList<Record> merged;
    qsizetype b = 0, o = 0, t = 0;
    while (true) {
        // The next base item kept unchanged on both sides anchors the stretch before it.
        qsizetype anchor = b;
        while (anchor < base.size() && (inOurs[std::size_t(anchor)] < 0 || inTheirs[std::size_t(anchor)] < 0))
            ++anchor;
        const qsizetype oEnd = anchor < base.size() ? inOurs[std::size_t(anchor)] : ours.size();
        const qsizetype tEnd = anchor < base.size() ? inTheirs[std::size_t(anchor)] : theirs.size();
        if (anchor > b || oEnd > o || tEnd > t) {
            std::optional<QList<Record>> stretch =
                mergeStretch(base.mid(b, anchor - b), ours.mid(o, oEnd - o), theirs.mid(t, tEnd - t));
            if (!stretch)
                return std::nullopt;
            merged += *stretch;
        }
        if (anchor >= base.size())
            return merged;
        merged.append(base[anchor]);
        b = anchor + 1;
        o = oEnd + 1;
        t = tEnd + 1;
    }
}

}  // namespace

std::optional<Record> mergeMenuChanges(const Record &base, const Record &ours, const Record &theirs)
{
    Record merged = theirs;
    QSet<QString> keys;
    for (const Record *r : {&base, &ours, &theirs})
        for (auto it = r->map().cbegin(); it != r->map().cend(); ++it)
            keys.insert(it.key());
    for (const QString &key : keys) {
        if (key == kKeyMenuItems)
            continue;
        const QVariant b = base.value(key), o = ours.value(key), t = theirs.value(key);
        const bool oursKept = base.has(key) == ours.has(key) && plistValuesEqual(b, o);
        const bool theirsKept = base.has(key) == theirs.has(key) && plistValuesEqual(b, t);
        const bool same = ours.has(key) == theirs.has(key) && plistValuesEqual(o, t);
        if (oursKept || same)
            continue;  // theirs stands
        if (!theirsKept)
            return std::nullopt;
        if (ours.has(key))
            merged.set(key, o);
        else
            merged.remove(key);
    }
    std::optional<QList<Record>> items = mergeItems(base.items(), ours.items(), theirs.items());
    if (!items)
        return std::nullopt;
    if (*items != theirs.items())
        merged.setItems(*items);
    return merged;
}

}  // namespace vorozo
