// Entry layout numbers, measured with a fixed measurer (7 px per character,
// 16 px per line). Rectangles are top-left based.
#include "core/setting_tables.h"
#include "library/record.h"
#include "popup/fixed_measurer.h"
#include "popup/geometry_print.h"
#include "popup/menu_item_layout.h"
#include "popup/popup_entry.h"

#include <gtest/gtest.h>

using namespace vorozo;
using vorozo::test::FixedMeasurer;

namespace {

const FixedMeasurer kMeasurer;

MenuViewLayout layout(int typeCode, const QString &title, std::uint64_t switches = 0, bool hasImage = true,
                      double orderHeight = 0)
{
    const QSizeF frame = entryFrameSize(title, orderHeight, switches, kMeasurer);
    return layoutMenuView(typeCode, frame, title, hasImage, switches, kMeasurer);
}

TEST(MenuItemLayout, TabItemTest)
{
    const struct {
        const char *title;
        bool tab;
    } cases[] = {
        {"", false},           {"plain", false},         {"a\tb", false},  // two fields
        {"a\tb\tc", true},                                                 // three fields
        {"\ta", true},                                                     // a leading TAB alone decides
        {"\t", true},          {"  a\tb\tc  ", true},                      // the first line after trimming
        {"\n\na\tb\tc", true}, {"a\tb\nc\td\te", false},                   // only the first line counts
        {"a\t\t", false},                                                  // trailing TABs are trimmed away
        {"a\t\tb", true},                                                  // an empty middle field still counts
        {"a\tb\r\nc", false},  {"　a\tb\tc", true},                        // ideographic space is white space
    };
    for (const auto &c : cases)
        EXPECT_EQ(isTabItemMenuString(QString::fromUtf8(c.title)), c.tab) << c.title;
}

TEST(MenuItemLayout, SizeRule)
{
    const std::uint64_t multi = settingTextMultiLine;
    const struct {
        const char *title;
        double orderHeight;
        std::uint64_t switches;
        QSizeF size;
    } cases[] = {
        {"Hello", 0, multi, {35 + 67, 17}},
        {"Hello", 0, 0, {102, 18}},
        {"Hello", 23.034, multi, {102, 23.034}},
        // Without the switch a plain title ignores the order height (the header then follows its text).
        {"Hello", 23.034, 0, {102, 18}},
        {"  Hello \n", 0, 0, {102, 18}},
        {"l1\nl2\nl3", 0, multi, {14 + 67, 51}},
        {"l1\nl2\nl3", 0, 0, {81, 50}},
        {"l1\r\nl2", 0, multi, {81, 34}},
        // A tab item gets one line height + 1 per line, switch or not.
        {"a\tb\tc\nxy", 0, 0, {35 + 67, 34}},
        {"a\tb\tc\nxy", 0, multi, {102, 34}},
        // Its leading TAB survives the trimming and is measured.
        {"\tab", 0, 0, {21 + 67, 17}},
        {"", 1, multi, {67, 1}},  // the footer row
        {"", 1, 0, {67, 18}},
    };
    for (const auto &c : cases) {
        const QSizeF size = entryFrameSize(QString::fromUtf8(c.title), c.orderHeight, c.switches, kMeasurer);
        EXPECT_DOUBLE_EQ(size.width(), c.size.width()) << c.title;
        EXPECT_DOUBLE_EQ(size.height(), c.size.height()) << c.title;
    }
}

TEST(MenuItemLayout, EmojiAndTrailingTabs)
{
    const struct {
        const char *text;
        bool emoji;
    } emoji[] = {
        {"", false},
        {"a", false},
        {"ab", false},
        {"📁 Docs", true},
        {"✂️ 変換", true},
        {"☆x", true},
        {"a\xEF\xB8\x8F", true},
        {"𝄞 music", true},
        {"🧪 lab", false},
        {"←x", true},
        {"ℹx", true},
        {"共通", false},
    };
    for (const auto &c : emoji)
        EXPECT_EQ(isEmoji(QString::fromUtf8(c.text)), c.emoji) << c.text;

    const struct {
        const char *in, *out;
    } trims[] = {
        {"", ""}, {"a", "a"}, {"a\t", "a"}, {"a\t\t\t", "a"}, {"\ta\tb\t", "\ta\tb"}, {"\t\t", ""}, {"a \t", "a "},
    };
    for (const auto &c : trims)
        EXPECT_EQ(rTrimTab(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(MenuItemLayout, PlainRows)
{
    // A text item: the bullet, the title at 43; 1 px above the text, 3 below.
    MenuViewLayout l = layout(kTypeText, QStringLiteral("Hello"), settingTextMultiLine);
    EXPECT_FALSE(l.grid);
    EXPECT_EQ(l.size, QSizeF(102, 20));
    EXPECT_EQ(l.titleRect, QRectF(43, 1, 42, 18)) << l.titleRect;
    EXPECT_EQ(l.titleText, QStringLiteral("Hello"));
    EXPECT_EQ(l.iconKind, MenuIconKind::Bullet);
    EXPECT_TRUE(l.iconVisible);
    EXPECT_EQ(l.iconRect, QRectF(21, 1, 17, 17)) << l.iconRect;
    EXPECT_FALSE(l.arrowVisible);

    // Multi-line titles make taller rows; the text is trimmed.
    l = layout(kTypeText, QStringLiteral("  one\r\ntwo\nthree  "), 0);
    EXPECT_EQ(l.size, QSizeF(102, 52));
    EXPECT_EQ(l.titleText, QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(l.titleRect, QRectF(43, 1, 42, 50)) << l.titleRect;

    // A folder with a submenu: icon and an arrow that keeps its distance to
    // the bottom when the row grows from 17 to 20.
    l = layout(kTypeFolder | kSubmenuMark, QStringLiteral("Dir"), settingTextMultiLine);
    EXPECT_EQ(l.size, QSizeF(88, 20));
    EXPECT_EQ(l.iconKind, MenuIconKind::Image);
    EXPECT_TRUE(l.iconVisible);
    EXPECT_EQ(l.iconRect, QRectF(21, 2, 16, 16)) << l.iconRect;
    EXPECT_TRUE(l.arrowVisible);
    EXPECT_EQ(l.arrowRect, QRectF(65, 3.5, 16, 16)) << l.arrowRect;

    // Without an image the icon stays hidden.
    EXPECT_FALSE(layout(kTypeUrl, QStringLiteral("web"), 0, false).iconVisible);

    // A tab item with a submenu is a plain row, still a tab item.
    l = layout(kTypeFolder | kSubmenuMark, QStringLiteral("a\tb\tc"), 0);
    EXPECT_TRUE(l.table);
    EXPECT_FALSE(l.grid);
    EXPECT_TRUE(l.fields.isEmpty());
    EXPECT_EQ(l.titleText, QStringLiteral("a\tb\tc"));
}

TEST(MenuItemLayout, EmojiFolderTakesTheIconsPlace)
{
    const struct {
        const char *title;
        std::uint64_t switches;
        bool icon;
        double titleX;
    } cases[] = {
        {"📁 Docs", settingEmojiFolder, false, 21},
        {"📁 Docs", 0, true, 43},
        {"Docs", settingEmojiFolder, true, 43},
    };
    for (const auto &c : cases) {
        const MenuViewLayout l = layout(kTypeFolder | kSubmenuMark, QString::fromUtf8(c.title), c.switches);
        EXPECT_EQ(l.iconVisible, c.icon) << c.title << c.switches;
        EXPECT_EQ(l.titleRect.x(), c.titleX) << c.title << c.switches;
    }
    // Only folders.
    EXPECT_TRUE(layout(kTypeUrl, QStringLiteral("📁 Docs"), settingEmojiFolder).iconVisible);
}

TEST(MenuItemLayout, HeaderAndFooterRows)
{
    // Without an application icon the title spans the row, centred.
    MenuViewLayout l = layoutMenuView(kTypeHeaderRow, QSizeF(200, 23), QStringLiteral("共通"), false, 0, kMeasurer);
    EXPECT_EQ(l.size, QSizeF(200, 20));
    EXPECT_TRUE(l.titleCentred);
    EXPECT_EQ(l.titleRect, QRectF(0, 1, 200, 18)) << l.titleRect;
    EXPECT_FALSE(l.iconVisible);

    // With one, icon and title are centred as a group: m = (200 - 21 - 16) / 2.
    l = layoutMenuView(kTypeHeaderRow, QSizeF(200, 23), QStringLiteral("共通"), true, 0, kMeasurer);
    EXPECT_TRUE(l.iconVisible);
    EXPECT_EQ(l.iconRect, QRectF(81.5, 2, 16, 16)) << l.iconRect;
    EXPECT_EQ(l.titleRect, QRectF(104.5, 1, 21, 18)) << l.titleRect;

    // Widened by the menu, the group stays centred: both halves move by half the growth.
    const MenuViewLayout wide = resizeMenuViewWidth(l, 300);
    EXPECT_EQ(wide.size.width(), 300);
    EXPECT_DOUBLE_EQ(wide.iconRect.center().x() - l.iconRect.center().x(), 50);
    EXPECT_DOUBLE_EQ(wide.titleRect.center().x() - l.titleRect.center().x(), 50);

    // The footer row ignores its title and keeps its size.
    l = layoutMenuView(kTypeFooterRow, QSizeF(67, 1), QStringLiteral("ignored"), false, 0, kMeasurer);
    EXPECT_EQ(l.size, QSizeF(67, 1));
    EXPECT_TRUE(l.titleText.isEmpty());
    EXPECT_EQ(l.iconKind, MenuIconKind::None);
}

TEST(MenuItemLayout, WidthChangesStretchTheTitleAndMoveTheArrow)
{
    const MenuViewLayout l = layout(kTypeFolder | kSubmenuMark, QStringLiteral("Dir"), settingTextMultiLine);
    const struct {
        double width;
        double titleWidth;
        double arrowX;
    } cases[] = {
        {88, 28, 65},
        {188, 128, 165},
        {60, 0, 37},
    };
    for (const auto &c : cases) {
        const MenuViewLayout r = resizeMenuViewWidth(l, c.width);
        EXPECT_EQ(r.titleRect.width(), c.titleWidth) << c.width;
        EXPECT_EQ(r.arrowRect.x(), c.arrowX) << c.width;
        EXPECT_EQ(r.iconRect, l.iconRect);
    }
}

TEST(MenuItemLayout, GridWithAnEmptyMiddleField)
{
    const MenuViewLayout l = layout(kTypeText, QStringLiteral("a\t\tc"));
    EXPECT_TRUE(l.grid);
    EXPECT_FALSE(l.iconVisible);  // the bullet goes, the grid starts at 21
    // 1 + (16 + 1); width = right edge 105 + 16.
    EXPECT_EQ(l.size, QSizeF(121, 18));
    ASSERT_EQ(l.cells.size(), 2);
    EXPECT_EQ(l.cells[0], (MenuCell{QStringLiteral("a"), QRectF(21, 1, 27, 16), 0, 0}));
    // The empty field takes 28 px and no column number.
    EXPECT_EQ(l.cells[1], (MenuCell{QStringLiteral("c"), QRectF(77, 1, 27, 16), 0, 1}));
    ASSERT_EQ(l.fields.size(), 2);
    EXPECT_EQ(l.fields[0].rect, QRectF(21, 0, 28, 17)) << l.fields[0].rect;
    EXPECT_EQ(l.fields[1].rect, QRectF(77, 0, 28, 17)) << l.fields[1].rect;
}

TEST(MenuItemLayout, GridRowsColumnsAndWidths)
{
    // Rows top to bottom; empty lines count; trailing TABs of a line are dropped.
    const MenuViewLayout l = layout(kTypeScript, QStringLiteral("a\tbbbbbbbbbbbbb\tc\t\t\n\nd"));
    EXPECT_EQ(l.size.height(), 1 + 17 * 3);
    QList<MenuCell> expected{
        {"a", QRectF(43, 1, 27, 16), 0, 0},
        {"bbbbbbbbbbbbb", QRectF(71, 1, 98, 16), 0, 1},  // 91 px of text + 8
        {"c", QRectF(170, 1, 27, 16), 0, 2},
        {"d", QRectF(43, 35, 27, 16), 2, 0},
    };
    EXPECT_EQ(l.cells, expected);
    EXPECT_EQ(l.size.width(), 198 + 16);
    // Other types keep the icon column; the icon moves with the new height.
    EXPECT_TRUE(l.iconVisible);
    EXPECT_EQ(l.iconRect, QRectF(21, 2, 16, 16)) << l.iconRect;
}

TEST(MenuItemLayout, ColourCellsWidenLaterCells)
{
    const struct {
        std::uint64_t switches;
        QList<double> widths;
        GridFieldKind kind;
    } cases[] = {
        {settingCharColor, {28, 72, 72}, GridFieldKind::Colour},
        {0, {28, 57, 28}, GridFieldKind::Plain},
    };
    for (const auto &c : cases) {
        const MenuViewLayout l = layout(kTypeText, QStringLiteral("x\t#FF8000\ty"), c.switches);
        QList<double> widths;
        for (const GridField &f : l.fields)
            widths << f.rect.width();
        EXPECT_EQ(widths, c.widths) << c.switches;
        EXPECT_EQ(l.fields[1].kind, c.kind);
        EXPECT_EQ(l.cells.size(), 3);  // colour cells can be chosen
    }
    const MenuViewLayout l = layout(kTypeText, QStringLiteral("x\t#FF8000\ty"), settingCharColor);
    EXPECT_EQ(l.fields[1].colour, QColor(255, 128, 0));
    // A "#" field that is not hexadecimal still is a colour cell.
    const struct {
        const char *field;
        QColor colour;
    } colours[] = {
        {"#0000FF", QColor(0, 0, 255)},
        {"#ff00aa", QColor(255, 0, 170)},
        {"#12ZZ34", QColor(0x12, 0, 0)},
        {"#GGGGGG", QColor(0, 0, 0)},
    };
    for (const auto &c : colours)
        EXPECT_EQ(parseColourCell(QString::fromUtf8(c.field)), c.colour) << c.field;
}

TEST(MenuItemLayout, CommentCellsAreShownButNotSelectable)
{
    MenuViewLayout l = layout(kTypeText, QStringLiteral("//矢印\t→\t←"), settingCharComment);
    ASSERT_EQ(l.fields.size(), 3);
    EXPECT_EQ(l.fields[0].kind, GridFieldKind::Comment);
    EXPECT_EQ(l.fields[0].text, QStringLiteral("矢印"));
    EXPECT_EQ(l.fields[0].cell, -1);
    EXPECT_EQ(l.fields[0].rect.width(), 28);
    EXPECT_EQ(l.cells.size(), 2);
    EXPECT_EQ(l.cells[0].title, QStringLiteral("→"));
    EXPECT_EQ(l.cells[0].col, 1);  // the comment still takes column 0
    EXPECT_EQ(l.fields[1].cell, 0);

    l = layout(kTypeText, QStringLiteral("//矢印\t→\t←"), 0);
    EXPECT_EQ(l.cells.size(), 3);
    EXPECT_EQ(l.cells[0].title, QStringLiteral("//矢印"));
    EXPECT_EQ(l.fields[0].rect.width(), 36);
}

TEST(MenuItemLayout, GridKeepsItsFrameWhenTheHeightAlreadyFits)
{
    // The row's height was already right: neither width nor height change.
    const MenuViewLayout l = layoutMenuView(kTypeText, QSizeF(300, 18), QStringLiteral("a\t\tc"), false, 0, kMeasurer);
    EXPECT_EQ(l.size, QSizeF(300, 18));
    EXPECT_EQ(l.cells.size(), 2);
}

}  // namespace
