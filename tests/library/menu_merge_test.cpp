/*
 * Checks the three-way menu merge. Each case gives a base list, our edited list and the list now
 * on disk, all wrapped in the same root. It expects either the merged item list or no result,
 * which marks a conflict. A second test covers the root record's own keys: separate changes
 * combine, and a title changed on both sides conflicts.
 */
#include "library/menu_merge.h"

#include "support/records.h"

#include <gtest/gtest.h>

namespace vorozo {
namespace {

using test::folder;
using test::root;
using test::text;

// Wraps items in one fixed root so that only the item lists differ between base, ours and theirs.
Record common(const QList<Record> &items)
{
    return root(QStringLiteral("Common"), QStringLiteral("common"), items);
}

// Text records that differ only in title, so each case can be read by letter.
const Record a = text(QStringLiteral("a")), b = text(QStringLiteral("b")), c = text(QStringLiteral("c")),
             d = text(QStringLiteral("d")), x = text(QStringLiteral("x")), y = text(QStringLiteral("y"));

// One row of the table; what names the case in the failure trace.
struct MergeCase {
    const char *what;
    QList<Record> base, ours, theirs;
    std::optional<QList<Record>> merged;  // none: a conflict
};

TEST(MenuMergeTest, LinesUpItemsAndMergesChangesThatDoNotTouch)
{
    // A folder used as a base item, so that changes inside it on both sides are merged as nested
    // lists.
    const Record f = folder(QStringLiteral("f"), {a, b});
    const QList<MergeCase> cases = {
        {"nothing changed on disk", {a, b}, {a}, {a, b}, QList<Record>{a}},
        {"no edit of ours", {a, b}, {a, b}, {a, b, c}, QList<Record>{a, b, c}},
        {"an append on disk, a delete of ours", {a, b, c}, {a, c}, {a, b, c, d}, QList<Record>{a, c, d}},
        {"an append on disk, a rename of ours", {a, b}, {x, b}, {a, b, c}, QList<Record>{x, b, c}},
        {"an append on disk after the item we deleted", {a, b}, {a}, {a, b, c}, QList<Record>{a, c}},
        {"an insert of ours before the item changed on disk", {a, b}, {a, x, b}, {a, y}, QList<Record>{a, x, y}},
        {"appends on both sides", {a}, {a, x}, {a, c}, QList<Record>{a, c, x}},
        {"an insert at the front on disk, ours at the end", {a, b}, {a, b, x}, {c, a, b}, QList<Record>{c, a, b, x}},
        {"both deleted the same item", {a, b, c}, {a, c}, {a, c}, QList<Record>{a, c}},
        {"both changed the same item differently", {a, b}, {x, b}, {y, b}, std::nullopt},
        {"a move of ours, an append on disk", {a, b, c}, {b, a, c}, {a, b, c, d}, QList<Record>{b, a, c, d}},
        {"ours emptied the list, disk changed an item", {a, b}, {}, {a, y}, std::nullopt},
        {"a folder changed inside on both sides",
         {f, c},
         {folder(QStringLiteral("f"), {x, b}), c},
         {folder(QStringLiteral("f"), {a, b, d}), c},
         QList<Record>{folder(QStringLiteral("f"), {x, b, d}), c}},
        {"a folder renamed by us, filled on disk",
         {f},
         {folder(QStringLiteral("g"), {a, b})},
         {folder(QStringLiteral("f"), {a, b, d})},
         QList<Record>{folder(QStringLiteral("g"), {a, b, d})}},
        {"the same item in a folder changed on both sides",
         {f},
         {folder(QStringLiteral("f"), {x, b})},
         {folder(QStringLiteral("f"), {y, b})},
         std::nullopt},
    };
    // SCOPED_TRACE tags each failure with the case name. The ASSERT leaves the test at the first
    // case whose conflict verdict is wrong, before its items are compared.
    for (const MergeCase &tc : cases) {
        SCOPED_TRACE(tc.what);
        const std::optional<Record> merged = mergeMenuChanges(common(tc.base), common(tc.ours), common(tc.theirs));
        ASSERT_EQ(merged.has_value(), tc.merged.has_value());
        if (merged) {
            EXPECT_EQ(merged->items(), *tc.merged);
        }
    }
}

// Keys of the root itself are merged as well: our title and their new Extra key both survive,
// along with their appended b.
TEST(MenuMergeTest, MergesTheRootsOwnKeys)
{
    const Record base = common({a});
    Record ours = base;
    ours.set(kKeyTitle, QStringLiteral("Mine"));
    Record theirs = common({a, b});
    theirs.set(QStringLiteral("Extra"), 7);

    const std::optional<Record> merged = mergeMenuChanges(base, ours, theirs);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->title(), QStringLiteral("Mine"));
    EXPECT_EQ(merged->value(QStringLiteral("Extra")).toInt(), 7);
    EXPECT_EQ(merged->items(), (QList<Record>{a, b}));

    // The same title key changed to different values on both sides gives no result.
    Record theirsRetitled = base;
    theirsRetitled.set(kKeyTitle, QStringLiteral("Theirs"));
    EXPECT_FALSE(mergeMenuChanges(base, ours, theirsRetitled)) << "both changed the title";
}

}  // namespace
}  // namespace vorozo
