// The selector widget: its entries as others read them, which one is
// selected, and what choosing one tells.
#include "app/main_window.h"
#include "editor/application_selector.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// Builds a root-type record that carries only a bundle identifier, with a title and an icon for
// its row; nothing stops two entries from sharing one bundle identifier.
SelectorEntry entry(const QString &title, const QString &bundleId, SelectorIcon icon = {})
{
    SelectorEntry e;
    e.title = title;
    e.icon = icon;
    e.record.set(kKeyType, qlonglong(kTypeRoot));
    e.record.set(kKeyBundleId, bundleId);
    return e;
}

// Five entries: three with different icon sources (a desktop-entry icon name, NotFound, a file
// path), a separator at index 3, and `common` with no icon. Entries 0 and 2 share org.a.App, so a
// selection by bundle identifier has to choose between them.
QList<SelectorEntry> sampleMenu()
{
    return {
        entry(QStringLiteral("エディタ"), QStringLiteral("org.a.App"),
              {SelectorIconKind::DesktopEntry, QStringLiteral("no-such-icon")}),
        entry(QStringLiteral("B (App Not Found)"), QStringLiteral("org.b.Gone"), {SelectorIconKind::NotFound, {}}),
        entry(QStringLiteral("同じ名前"), QStringLiteral("org.a.App"),
              {SelectorIconKind::File, QStringLiteral("/bin/sh")}),
        SelectorEntry::separatorLine(),
        entry(QStringLiteral("共通"), kCommonName),
    };
}

// Reads the checked flag of every menu item in order, the separator included, so the list has one
// place per entry.
QList<bool> checks(const ApplicationSelector &selector)
{
    QList<bool> checked;
    for (const SelectorMenuItem &item : selector.menuEntries())
        checked << item.checked;
    return checked;
}

TEST(ApplicationSelector, EntriesIconsAndTheCheckedOne)
{
    ApplicationSelector selector;
    selector.setMenuEntries(sampleMenu());
    const QList<SelectorMenuItem> items = selector.menuEntries();
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items[3].separator);
    EXPECT_EQ(items[4].record.bundleId(), kCommonName);
    // Every entry with an icon source gets a 16x16 icon, even "no-such-icon" and NotFound; only
    // `common`, which has none, stays null.
    for (int i : {0, 1, 2}) {
        ASSERT_FALSE(items[i].icon.isNull()) << i;  // a fallback where the source gives nothing
        EXPECT_EQ(items[i].icon.availableSizes().value(0), QSize(16, 16)) << i;
    }
    EXPECT_TRUE(items[4].icon.isNull());
    // A fresh menu selects its first entry.
    EXPECT_EQ(checks(selector), (QList<bool>{true, false, false, false, false}));
    EXPECT_EQ(selector.text(), QStringLiteral("エディタ"));

    // The last entry of a file is the one selected.
    EXPECT_TRUE(selector.selectItemWithBundleId(QStringLiteral("org.a.App")));
    // org.a.App sits at 0 and 2, and the later one wins.
    EXPECT_EQ(selector.selectedIndex(), 2);
    EXPECT_EQ(checks(selector), (QList<bool>{false, false, true, false, false}));
    EXPECT_EQ(selector.selectedBundleId(), QStringLiteral("org.a.App"));
    EXPECT_EQ(selector.text(), QStringLiteral("同じ名前"));
    // The menu's QAction check state follows the selection as well.
    EXPECT_EQ(selector.menu()->actions()[2]->isChecked(), true);

    // An unknown file leaves the selection alone; a rebuild keeps it.
    EXPECT_FALSE(selector.selectItemWithBundleId(QStringLiteral("org.none")));
    EXPECT_EQ(selector.selectedIndex(), 2);
    selector.selectItemWithBundleId(kCommonName);
    // Prepending one entry moves `common` from index 4 to 5, and the selection follows it. So it
    // is kept by bundle identifier, not by index, and the separator still counts as one of the 6
    // actions.
    QList<SelectorEntry> rebuilt = sampleMenu();
    rebuilt.prepend(entry(QStringLiteral("新しい"), QStringLiteral("org.new.App")));
    selector.setMenuEntries(rebuilt);
    EXPECT_EQ(selector.selectedBundleId(), kCommonName);
    EXPECT_EQ(selector.selectedIndex(), 5);
    EXPECT_EQ(selector.menu()->actions().size(), 6);

    // An empty menu leaves no selection, so the selected bundle identifier is empty.
    selector.setMenuEntries({});
    EXPECT_EQ(selector.selectedBundleId(), QString());
    EXPECT_TRUE(selector.menuEntries().isEmpty());
}

TEST(ApplicationSelector, ChoosingAnEntrySelectsItAndTellsItsRecord)
{
    ApplicationSelector selector;
    selector.setMenuEntries(sampleMenu());
    QStringList chosen;
    QObject::connect(&selector, &ApplicationSelector::entrySelected,
                     [&](const Record &record) { chosen << record.bundleId(); });
    // Triggering the action at index 1 both emits entrySelected with that entry's record and moves
    // the check. An entry whose application is NotFound can still be chosen.
    selector.menu()->actions()[1]->trigger();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("org.b.Gone")});
    EXPECT_EQ(selector.selectedBundleId(), QStringLiteral("org.b.Gone"));
    EXPECT_EQ(checks(selector), (QList<bool>{false, true, false, false, false}));
}

TEST(ApplicationSelector, SitsInTheToolbarBetweenEditorAndSettings)
{
    // The toolbar holds exactly three actions, and the selector is the widget of the middle one.
    MainWindow window;
    ASSERT_NE(window.selector, nullptr);
    const QList<QAction *> actions = window.toolbar()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0], window.editorAction);
    EXPECT_EQ(window.toolbar()->widgetForAction(actions[1]), window.selector);
    EXPECT_EQ(actions[2], window.settingsAction);
    EXPECT_EQ(window.toolbar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

}  // namespace
