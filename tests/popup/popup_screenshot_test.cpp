// The real default menu files as popups on the offscreen platform: the
// symbol and colour folders become grids, the application block gets its
// icon in the header. With VOROZO_POPUP_SHOTS set to a folder, the popups
// are also saved there as popup-*.png for a look by eye.
#include "core/setting_tables.h"
#include "library/bundled_resources.h"
#include "library/menu_file_store.h"
#include "popup/ob_menu_view.h"
#include "popup/popup_assembly.h"
#include "popup/popup_menu.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <memory>

using namespace vorozo;

namespace {

// Runs the event loop for about ms milliseconds, in slices of at most 10 ms, so popups, submenus
// and repaints appear before the test looks at them. The default 150 ms follows opening a menu;
// shorter waits follow a highlight change.
void settle(int ms = 150)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Returns the OBMenuView that a popup row holds as its QWidgetAction's default widget, or null for
// any other action.
OBMenuView *viewOf(QAction *action)
{
    auto *widgetAction = qobject_cast<QWidgetAction *>(action);
    return widgetAction ? qobject_cast<OBMenuView *>(widgetAction->defaultWidget()) : nullptr;
}

// Returns the first action whose text equals title exactly, or null when none does.
QAction *actionTitled(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == title)
            return a;
    }
    return nullptr;
}

// Sample outputs of the date scripts of `common`.
QString sampleTitleScript(const Record &copy)
{
    // Picks a fixed output by a pattern found in the entry's title, so every run shows the same
    // text. A title that matches no pattern comes back unchanged.
    const QString t = copy.title();
    if (t.contains(QLatin1String("Y/m/d")))
        return QStringLiteral("2025/06/14");
    if (t.contains(QStringLiteral("令和")))
        return QStringLiteral("令和7年6月14日");
    if (t.contains(QStringLiteral("Y年n月j日")))
        return QStringLiteral("2025年6月14日（土）");
    if (t.contains(QLatin1String("'c'")))
        return QStringLiteral("2025-06-14T09:30:00+09:00");
    if (t.contains(QLatin1String("H:i")))
        return QStringLiteral("09:30");
    if (t.contains(QStringLiteral("曜日")))
        return QStringLiteral("土曜日");
    return t;
}

// The open menus drawn where they are on the screen, over a plain desktop.
QImage compose(const QList<QMenu *> &menus)
{
    // The union of the menus' screen geometries, widened by a 12 px margin so the backdrop shows
    // around them.
    QRect area;
    for (QMenu *m : menus)
        area |= m->geometry();
    area.adjust(-12, -12, 12, 12);
    QImage image(area.size(), QImage::Format_ARGB32);
    image.fill(QColor(0x5a, 0x6b, 0x7c));
    QPainter p(&image);
    // Each grab is placed at its screen position relative to the area's top left, so a submenu
    // sits beside its parent as it does on screen.
    for (QMenu *m : menus)
        p.drawPixmap(m->geometry().topLeft() - area.topLeft(), m->grab());
    return image;
}

void save(const QImage &image, const char *name)
{
    // When the variable is unset or empty, nothing is written, so a normal run saves no files.
    const QString dir = qEnvironmentVariable("VOROZO_POPUP_SHOTS");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(image.save(QDir(dir).filePath(QString::fromLatin1(name)))) << name;
    }
}

class PopupScreenshot : public ::testing::Test {
protected:
    // Assembles the popup for the given action bits with gedit as the front application.
    // loadMenuFile finds names only in files and gives nullopt for any other, and title scripts go
    // through sampleTitleScript. The Popup outcome is expected, and its top level is returned.
    PopupLevel build(std::uint64_t action, const QHash<QString, Record> &files)
    {
        PopupRequest r;
        r.action = action;
        r.frontBundleId = QStringLiteral("org.gnome.gedit");
        r.ownBundleId = kOwnBundleId;
        r.loadMenuFile = [&](const QString &name) -> std::optional<Record> {
            return files.contains(name) ? std::optional(files.value(name)) : std::nullopt;
        };
        r.env.switches = kDefaultSettingsWord;
        r.env.runTitleScript = sampleTitleScript;
        PopupContext context;
        PopupBuildResult result = assemblePopup(r, context);
        EXPECT_EQ(result.outcome, PopupOutcome::Popup);
        return result.menu;
    }
    QMenu *show(const PopupLevel &level)
    {
        // The reset destroys any menu shown earlier in the same test. The fixture owns the QMenu
        // until TearDown.
        menu.reset(buildPopupQMenu(level, defaultPopupMenuOptions(kDefaultSettingsWord), {}));
        menu->popup(QPoint(24, 24));
        settle();
        return menu.get();
    }
    void TearDown() override
    {
        // Hides the menu before the fixture destroys it, and a short settle lets the hide events
        // be handled.
        if (menu)
            menu->hide();
        settle(20);
    }
    std::unique_ptr<QMenu> menu;
};

TEST_F(PopupScreenshot, CommonMenuWithComputedDates)
{
    const std::optional<Record> common = defaultMenuResource(QStringLiteral("common"));
    ASSERT_TRUE(common);
    // Only the common menu file can be loaded here.
    QMenu *top = show(build(kActionCommon, {{kCommonName, *common}}));
    QStringList titles;
    for (QAction *a : top->actions())
        titles << a->text();
    EXPECT_EQ(titles.first(), QStringLiteral("共通"));
    EXPECT_TRUE(titles.contains(QStringLiteral("📅 日付")));

    QAction *dates = actionTitled(top, QStringLiteral("📅 日付"));
    ASSERT_TRUE(dates);
    // Highlighting a row that has a submenu opens that submenu once the events settle.
    top->setActiveAction(dates);
    settle();
    QMenu *sub = dates->menu<QMenu *>();
    ASSERT_TRUE(sub->isVisible());
    // The first date entry shows the sampleTitleScript output, not the script, so titles went
    // through runTitleScript.
    EXPECT_EQ(sub->actions().first()->text(), QStringLiteral("2025/06/14"));
    sub->setActiveAction(sub->actions().at(1));
    settle(50);
    save(compose({top, sub}), "popup-common.png");

    // Text entries show a bullet in the icon column.
    QAction *greetings = actionTitled(top, QStringLiteral("📝 あいさつ"));
    ASSERT_TRUE(greetings);
    top->setActiveAction(greetings);
    settle();
    QMenu *texts = greetings->menu<QMenu *>();
    ASSERT_TRUE(texts->isVisible());
    OBMenuView *first = viewOf(texts->actions().at(0));
    EXPECT_EQ(first->currentLayout().iconKind, MenuIconKind::Bullet);
    // Two marked entries wear a frame; the highlighted one between them a fill.
    viewOf(texts->actions().at(1))->setSelected(true);
    viewOf(texts->actions().at(3))->setSelected(true);
    texts->setActiveAction(texts->actions().at(2));
    settle(50);
    const QColor highlight = texts->palette().color(QPalette::Active, QPalette::Highlight);
    // Rows 1 and 3 are marked and row 2 is highlighted. All three show the highlight on their top
    // pixel line, as frame or fill, but only row 2 shows it in its middle.
    for (int row : {1, 2, 3}) {
        const QImage shown = viewOf(texts->actions().at(row))->grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, 1), highlight) << row;
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2) == highlight, row == 2) << row;
    }
    // Row 0 is neither marked nor highlighted, so its top line does not show the highlight.
    EXPECT_NE(viewOf(texts->actions().at(0))->grab().toImage().pixelColor(40, 1), highlight);
    save(compose({top, texts}), "popup-greetings.png");
}

TEST_F(PopupScreenshot, SymbolAndColourGrids)
{
    const std::optional<Record> common = defaultMenuResource(QStringLiteral("common"));
    ASSERT_TRUE(common);
    QMenu *top = show(build(kActionCommon, {{kCommonName, *common}}));

    QAction *symbols = actionTitled(top, QStringLiteral("🔣 記号"));
    ASSERT_TRUE(symbols);
    top->setActiveAction(symbols);
    settle();
    QMenu *sub = symbols->menu<QMenu *>();
    ASSERT_TRUE(sub->isVisible());
    OBMenuView *grid = viewOf(sub->actions().at(0));
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->currentLayout().grid);
    // Five lines, each led by a greyed comment: 7 + 7 + 8 + 10 + 11 cells to choose from.
    EXPECT_EQ(grid->getCharDicArray().size(), 43);
    // Counts the greyed comment fields, one expected for each line.
    int comments = 0;
    for (const GridField &f : grid->currentLayout().fields)
        comments += f.kind == GridFieldKind::Comment;
    EXPECT_EQ(comments, 5);
    // The last cell lies on row index 4, the fifth line.
    EXPECT_EQ(grid->getCharDicArray().back().row, 4);
    sub->setActiveAction(sub->actions().at(0));
    // Marks cells 2 and 20 by moving focus to each and toggling its mark. Focus then moves to cell
    // 9, which stays unmarked.
    for (int cell : {2, 20}) {
        grid->setCharFocusDic(grid->getCharDicArray().at(cell));
        grid->changeFocusCellMark(OBMenuView::MarkChange::Mark);
    }
    grid->setCharFocusDic(grid->getCharDicArray().at(9));
    settle(50);
    // The focus cell is filled with the highlight, a marked cell framed in
    // the text colour, and any other cell left on the menu's background.
    const QImage cells = grid->grab().toImage();
    const auto corner = [&](int cell) {
        const QRect frame = grid->getCharDicArray().at(cell).frame.toRect();
        // Samples one pixel right of the top-left corner of a cell's frame, on its top edge. A
        // fill or frame shows there, while a plain cell shows the background.
        return cells.pixelColor(frame.left() + 1, frame.top());
    };
    const QPalette &palette = grid->palette();
    EXPECT_EQ(corner(9), palette.color(QPalette::Active, QPalette::Highlight));
    for (int marked : {2, 20}) {
        EXPECT_EQ(corner(marked), palette.color(QPalette::Active, QPalette::Text)) << marked;
    }
    // Cell 4 is neither focused nor marked, so it must match the pixel at (1, 1), which is taken
    // as the menu background.
    EXPECT_EQ(corner(4), cells.pixelColor(1, 1));
    save(compose({top, sub}), "popup-symbols.png");

    QAction *colours = actionTitled(top, QStringLiteral("🎨 カラー"));
    ASSERT_TRUE(colours);
    top->setActiveAction(colours);
    settle();
    QMenu *colourMenu = colours->menu<QMenu *>();
    ASSERT_TRUE(colourMenu->isVisible());
    OBMenuView *swatches = viewOf(colourMenu->actions().at(0));
    int colourCells = 0;
    for (const GridField &f : swatches->currentLayout().fields)
        colourCells += f.kind == GridFieldKind::Colour;
    EXPECT_EQ(colourCells, 27);
    // The swatch shows its colour.
    const GridField red = swatches->currentLayout().fields.at(3);
    EXPECT_EQ(red.text, QStringLiteral("#FF0000"));
    // Samples 2 px inside the swatch's bottom-right corner, where the swatch colour is expected.
    EXPECT_EQ(swatches->grab().toImage().pixelColor(int(red.rect.right()) - 2, int(red.rect.bottom()) - 2),
              QColor(255, 0, 0));
    save(compose({top, colourMenu}), "popup-colours.png");
}

TEST_F(PopupScreenshot, ApplicationHeaderWithItsIcon)
{
    // An application's menu file whose `Data` is its desktop entry.
    QTemporaryDir dir;
    // The bundled icon is copied to a real file, because Icon= in the desktop entry names a path.
    const QString icon = dir.filePath(QStringLiteral("gedit.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/icons/vorozo.png"), icon));
    const QString desktop =
        test::writeFile(dir.filePath(QStringLiteral("org.gnome.gedit.desktop")),
                        "[Desktop Entry]\nType=Application\nName=gedit\nExec=gedit\nIcon=" + icon.toUtf8() + "\n");
    std::optional<Record> app = defaultMenuResource(QStringLiteral("org.gnome.gedit"));
    const std::optional<Record> common = defaultMenuResource(QStringLiteral("common"));
    ASSERT_TRUE(app && common);
    app->set(kKeyData, desktop);

    QMenu *top =
        show(build(kActionApp | kActionCommon, {{QStringLiteral("org.gnome.gedit"), *app}, {kCommonName, *common}}));
    OBMenuView *header = viewOf(top->actions().at(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->itemType(), kTypeHeaderRow);
    EXPECT_TRUE(header->currentLayout().iconVisible);
    // The group of icon and title text sits in the middle of the row.
    const MenuViewLayout &l = header->currentLayout();
    const double textWidth = FontTextMeasurer(menuFont()).measure(l.titleText).width();
    // left is 8 px left of the icon's centre, and right is where the centred title text ends.
    const double left = l.iconRect.center().x() - 8, right = l.titleRect.center().x() + textWidth / 2;
    // For a centred group, its left and right edges add up to the row width. The 4 px tolerance
    // allows for rounding.
    EXPECT_NEAR(left + right, header->width(), 4.0);

    // Highlights the third row for the saved picture.
    top->setActiveAction(top->actions().at(2));
    settle(50);
    save(compose({top}), "popup-app.png");
}

}  // namespace
