// The popup's editing keys: Ctrl+V, Ctrl+S and Ctrl+BackSpace change the
// menu file behind the open popup and the popup itself at once.
#include "core/setting_tables.h"
#include "library/menu_file_store.h"
#include "popup/ob_menu_view.h"
#include "popup/popup_menu.h"
#include "popup/popup_menu_edits.h"
#include "popup/popup_tags.h"
#include "support/records.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace vorozo;
using test::text;

namespace {

bool viewOfFolderHasArrow(QAction *folder)
{
    auto *widgetAction = qobject_cast<QWidgetAction *>(folder);
    auto *view = widgetAction ? qobject_cast<OBMenuView *>(widgetAction->defaultWidget()) : nullptr;
    return view && view->currentLayout().arrowVisible;
}

class PopupMenuEditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(kDataFolderName));
        Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
        common.setItems({text(QStringLiteral("first")),
                         makeFolderRecord(QStringLiteral("folder"), {text(QStringLiteral("only"))}),
                         text(QStringLiteral("last"))});
        ASSERT_TRUE(m_store.plistSaveRootDic(common));
        PopupEditHost host;
        host.store = &m_store;
        host.clipboard = [this] { return m_clipboard; };
        host.loadedMenuFiles = [] { return QStringList{kCommonName}; };
        host.beep = [this] { ++m_beeps; };
        host.env.switches = kDefaultSettingsWord;
        m_edits = std::make_shared<PopupMenuEdits>(std::move(host));
        showMenu();
    }
    // Shows the popup of `common` as it is on disk; on a screen of that size
    // when one is given.
    void showMenu(QSize screenArea = QSize())
    {
        if (m_menu)
            m_menu->hide();
        PopupMenuOptions options = PopupMenuOptions::plain(kDefaultSettingsWord, menuFont());
        options.screenArea = screenArea;
        options.onAddAfter = [this](qint64 tag, bool separator) { return m_edits->addAfter(tag, separator); };
        options.onRemove = [this](qint64 tag) { return m_edits->remove(tag); };
        int depth = 0;
        PopupBuildEnv env;
        env.switches = kDefaultSettingsWord;
        const PopupLevel level =
            *appendMenuFileEntries(*m_store.loadMenuFile(kCommonName), std::nullopt, kSourceCommon, &depth, env);
        m_menu.reset(buildPopupQMenu(level, options, {}));
        m_menu->popup(QPoint(10, 10));
    }
    void TearDown() override
    {
        if (m_menu)
            m_menu->hide();
    }
    void copy(const QString &text)
    {
        auto mime = std::make_shared<QMimeData>();
        mime->setText(text);
        m_clipboard = mime;
    }
    static void ctrlKey(QWidget *to, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(to, &press);
    }
    QAction *titled(QMenu *menu, const QString &title) const
    {
        for (QAction *action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    QStringList fileTitles(const std::vector<int> &path = {}) const
    {
        Record node = *m_store.loadMenuFile(kCommonName);
        for (int i : path)
            node = node.items()[i];
        QStringList titles;
        for (const Record &r : node.items())
            titles << (r.type() == kTypeSeparator ? QStringLiteral("—") : r.title());
        return titles;
    }

    QTemporaryDir m_dir;
    mutable MenuFileStore m_store{[this] { return m_dir.path(); }};
    std::shared_ptr<const QMimeData> m_clipboard;
    int m_beeps = 0;
    std::shared_ptr<PopupMenuEdits> m_edits;
    std::unique_ptr<QMenu> m_menu;
};

TEST_F(PopupMenuEditsTest, CtrlVAndCtrlSAddAfterTheEntryAndCtrlBackSpaceRemoves)
{
    QAction *first = titled(m_menu.get(), QStringLiteral("first"));
    ASSERT_TRUE(first);
    m_menu->setActiveAction(first);
    copy(QStringLiteral("copied text"));
    ctrlKey(m_menu.get(), Qt::Key_V);
    EXPECT_EQ(fileTitles(), (QStringList{"first", "copied text", "folder", "last"}));
    QAction *added = titled(m_menu.get(), QStringLiteral("copied text"));
    ASSERT_TRUE(added);
    EXPECT_EQ(m_menu->actions().indexOf(added), m_menu->actions().indexOf(first) + 1);
    // The entries after it are numbered by their new places.
    EXPECT_EQ(added->property(kTagProperty).toLongLong(), 0x0102);
    EXPECT_EQ(titled(m_menu.get(), QStringLiteral("last"))->property(kTagProperty).toLongLong(), 0x0104);

    ctrlKey(m_menu.get(), Qt::Key_S);
    EXPECT_EQ(fileTitles(), (QStringList{"first", "—", "copied text", "folder", "last"}));
    EXPECT_TRUE(m_menu->actions().at(m_menu->actions().indexOf(first) + 1)->isSeparator());

    // Removing the added entry removes that one, by its new number.
    m_menu->setActiveAction(added);
    ctrlKey(m_menu.get(), Qt::Key_Backspace);
    EXPECT_EQ(fileTitles(), (QStringList{"first", "—", "folder", "last"}));
    EXPECT_FALSE(titled(m_menu.get(), QStringLiteral("copied text")));
    EXPECT_EQ(m_beeps, 0);

    // The only entry of a folder: the folder keeps no list and no submenu.
    QAction *folder = titled(m_menu.get(), QStringLiteral("folder"));
    QMenu *sub = folder->menu();
    ASSERT_TRUE(sub);
    sub->popup(QPoint(200, 10));
    sub->setActiveAction(sub->actions().value(0));
    ASSERT_EQ(sub->activeAction(), sub->actions().value(0));
    ctrlKey(sub, Qt::Key_Backspace);
    EXPECT_EQ(m_beeps, 0);
    EXPECT_FALSE(m_store.loadMenuFile(kCommonName)->items()[2].map().contains(kKeyMenuItems));
    EXPECT_FALSE(folder->menu());
    EXPECT_FALSE(viewOfFolderHasArrow(folder));
}

// A menu too large for the screen scrolls and makes its entries as it
// scrolls; those made after an edit are numbered by their places in the
// edited file, and the menu stays on the screen.
TEST_F(PopupMenuEditsTest, AScrollingMenuMakesItsLaterEntriesWhereTheEditedFileHasThem)
{
    Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
    QList<Record> items;
    // Rows two fifths of the screen wide: two columns fit, not three.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const QString wide(screen.width() * 2 / 5 / QFontMetrics(menuFont()).horizontalAdvance(u'x'), u'x');
    for (int i = 0; i < 250; ++i)
        items << text(QStringLiteral("entry %1 %2").arg(i).arg(wide));
    common.setItems(items);
    ASSERT_TRUE(m_store.plistSaveRootDic(common));
    showMenu(screen);
    const int height = m_menu->height();
    EXPECT_LT(m_menu->actions().size(), 200);  // two screen heights, not every entry

    m_menu->setActiveAction(titled(m_menu.get(), QStringLiteral("entry 0 ") + wide));
    copy(QStringLiteral("copied text"));
    ctrlKey(m_menu.get(), Qt::Key_V);
    ASSERT_EQ(fileTitles().at(1), QStringLiteral("copied text"));
    EXPECT_EQ(m_menu->height(), height);

    // The End key scrolls to the last entry made, and the menu makes more.
    for (int round = 0; round < 100 && m_menu->actions().size() < 253; ++round) {
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(m_menu.get(), &end);
        m_menu->repaint();
        QApplication::processEvents();
    }
    ASSERT_EQ(m_menu->actions().size(), 253);  // the header, 251 entries and the footer
    EXPECT_EQ(m_menu->height(), height);
    const QStringList titles = fileTitles();
    for (QAction *action : m_menu->actions()) {
        if (!action->text().startsWith(QStringLiteral("entry ")) && action->text() != QStringLiteral("copied text"))
            continue;  // the header and footer rows
        const qint64 tag = action->property(kTagProperty).toLongLong();
        const qint64 place = tag - levelBase(kSourceCommon) - 1;
        ASSERT_TRUE(place >= 0 && place < titles.size()) << tag;
        EXPECT_EQ(action->text(), titles.at(place)) << tag;
    }
}

TEST_F(PopupMenuEditsTest, RefusalsBeepAndChangeNothing)
{
    const QStringList before = fileTitles();
    m_menu->setActiveAction(titled(m_menu.get(), QStringLiteral("first")));
    copy(QString(kPopupAddTextLimit + 1, QLatin1Char('x')));
    ctrlKey(m_menu.get(), Qt::Key_V);
    EXPECT_EQ(m_beeps, 1);
    copy(QString(kPopupAddTextLimit, QLatin1Char('x')));  // at the limit it is added
    ctrlKey(m_menu.get(), Qt::Key_V);
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(fileTitles().size(), before.size() + 1);

    // A folder is not removed from the popup, nor an entry of `recently`.
    m_menu->setActiveAction(titled(m_menu.get(), QStringLiteral("folder")));
    ctrlKey(m_menu.get(), Qt::Key_Backspace);
    EXPECT_EQ(fileTitles().size(), before.size() + 1);
    EXPECT_FALSE(m_edits->remove(makeTag(kSourceRecently, {1})));
    EXPECT_FALSE(m_edits->addAfter(makeTag(kSourceRecently, {1}), true));
    EXPECT_EQ(m_beeps, 3);
}

}  // namespace
