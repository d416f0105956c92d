/*
 * Tests editing a record tree by index paths, where each number picks an item one level further
 * below the root. It covers inserting after a record, removing one and looking one up. Invalid
 * paths are refused and leave the tree as it was.
 */
#include "library/menu_path_edit.h"
#include "support/records.h"

#include <gtest/gtest.h>

using namespace vorozo;
using test::text;

namespace {

// A root with a text, a two-item folder and a one-item folder, so paths reach depth two and one
// folder can be emptied.
Record sample()
{
    Record root = makeRootRecord(QStringLiteral("Menu"), QStringLiteral("common"));
    root.setItems({text(QStringLiteral("a")),
                   makeFolderRecord(QStringLiteral("folder"), {text(QStringLiteral("b")), text(QStringLiteral("c"))}),
                   makeFolderRecord(QStringLiteral("single"), {text(QStringLiteral("d"))})});
    return root;
}

QStringList titles(const Record &node)
{
    QStringList out;
    for (const Record &r : node.items())
        out << r.title();
    return out;
}

TEST(MenuPathEdit, InsertsAfterTheRecordAtAnyLevel)
{
    Record root = sample();
    ASSERT_TRUE(insertAfterRecordAt(root, {1, 0}, {text(QStringLiteral("x")), text(QStringLiteral("y"))}));
    EXPECT_EQ(titles(root.items()[1]), (QStringList{"b", "x", "y", "c"}));
    ASSERT_TRUE(insertAfterRecordAt(root, {2}, {text(QStringLiteral("z"))}));
    EXPECT_EQ(titles(root), (QStringList{"a", "folder", "single", "z"}));
    EXPECT_EQ(titles(root.items()[1]), (QStringList{"b", "x", "y", "c"}));  // the folder kept

    const Record before = root;
    // Empty, out-of-range, through-a-text, negative and too-deep paths must all fail.
    for (const std::vector<int> &nowhere : std::vector<std::vector<int>>{{}, {9}, {0, 0}, {1, 5}, {-1}, {1, 0, 0, 0}})
        EXPECT_FALSE(insertAfterRecordAt(root, nowhere, {text(QStringLiteral("q"))}));
    EXPECT_EQ(root, before);
}

TEST(MenuPathEdit, RemovingTheLastRecordOfAFolderTakesItsList)
{
    Record root = sample();
    bool emptied = true;
    ASSERT_TRUE(removeRecordAt(root, {1, 1}, &emptied));
    EXPECT_FALSE(emptied);
    EXPECT_EQ(titles(root.items()[1]), QStringList{"b"});

    // Taking d empties single, so emptied turns true and the items key is dropped instead of being
    // left as an empty list.
    ASSERT_TRUE(removeRecordAt(root, {2, 0}, &emptied));
    EXPECT_TRUE(emptied);
    EXPECT_FALSE(root.items()[2].map().contains(kKeyMenuItems));

    ASSERT_TRUE(removeRecordAt(root, {0}, &emptied));
    EXPECT_FALSE(emptied);
    EXPECT_EQ(titles(root), (QStringList{"folder", "single"}));
    // With a removed, folder now sits at index 0, so {0, 0} reaches b and {0, 3} is past its end.
    EXPECT_FALSE(removeRecordAt(root, {5}));
    EXPECT_EQ(recordAt(root, {0, 0})->title(), QStringLiteral("b"));
    EXPECT_FALSE(recordAt(root, {0, 3}));
}

}  // namespace
