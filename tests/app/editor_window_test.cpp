// The editor inside the main window: the item popover locks the toolbar
// while it is open, a menu file is shown with a path of rows and the item
// editor on the deepest, a folder is deleted only through the sheet, and a
// text added through the running program's request becomes a row.
#include "app/cli_add.h"
#include "app/data_folder.h"
#include "app/editor_window.h"
#include "app/main_window.h"
#include "core/settings.h"
#include "editor/application_selector.h"
#include "editor/editor_column_model.h"
#include "editor/editor_columns.h"
#include "editor/editor_view.h"
#include "editor/ob_table_view.h"
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "paste/script_runner.h"
#include "support/event_loop.h"
#include "support/temp_home.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtMath>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

// The fixture writes `common.plist` with a text `一つ目` and a folder `フォルダ` holding `中身`, then
// builds an EditorWindow on this main window. The selector offers only the common menu.
class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.dataDir = home.path();
        ASSERT_TRUE(QDir(home.path()).mkpath(kDataFolderName));
        Record folder = makeFolderRecord(QStringLiteral("フォルダ"), {*makeRecord(kTypeText, QStringLiteral("中身"))});
        Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
        common.setItems({*makeRecord(kTypeText, QStringLiteral("一つ目")), folder});
        ASSERT_TRUE(store.plistSaveRootDic(common));

        EditorWindowParts parts;
        parts.window = &window;
        parts.store = &store;
        parts.settings = &settings;
        parts.dataFolder = &dataFolder;
        parts.popover.settings = &settings;
        parts.popover.scripts = &scripts;
        // Paste is never busy, so the popover never waits on it.
        parts.popover.pasteBusy = [] { return false; };
        parts.rebuildSelector = [this] {
            SelectorEntry entry;
            entry.title = QStringLiteral("共通");
            entry.record = makeRootRecord(QStringLiteral("共通"), kCommonName);
            window.selector->setMenuEntries({entry});
        };
        parts.rebuildSelector();
        // EditorWindow holds pointers to the window, store, settings and data folder. `editor` is
        // declared last, so it is destroyed before all of them.
        editor = std::make_unique<EditorWindow>(std::move(parts));
        window.show();
    }
    QStringList titles()
    {
        // Reads the file on disk, not the view: top-level titles only.
        QStringList list;
        if (const auto root = store.loadMenuFile(kCommonName))
            for (const Record &r : root->items())
                list << r.title();
        return list;
    }

    test::TempHome home;
    Settings settings;
    MenuFileStore store{[this] { return settings.dataDir; }};
    DataFolder dataFolder{settings, store};
    ScriptRunner scripts;
    MainWindow window;
    std::unique_ptr<EditorWindow> editor;
};

TEST_F(EditorWindowTest, APathOpensTheItemEditorAndLocksTheToolbarUntilItCloses)
{
    // `{1, 0}` selects row 1 of the first column (the folder) and row 0 of the second (`中身`);
    // `true` opens the item popover on that row.
    editor->showMenuFile(kCommonName, {1, 0}, true);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("common.plist — Vorozo"));
    EXPECT_EQ(window.selector->selectedBundleId(), kCommonName);
    EXPECT_EQ(editor->columns().column(0).selectedRow(), 1);
    EXPECT_EQ(editor->columns().column(1).selectedRow(), 0);
    ASSERT_TRUE(editor->popoverIsShown());
    EXPECT_FALSE(window.editorAction->isEnabled());
    EXPECT_FALSE(window.settingsAction->isEnabled());
    EXPECT_FALSE(window.selector->isEnabled());

    editor->popover().close();
    // The popover closes after an event, so the test waits up to 2 seconds before checking that
    // the toolbar and selector are enabled again.
    EXPECT_TRUE(test::waitUntil([&] { return !editor->popoverIsShown(); }, 2000));
    EXPECT_TRUE(window.editorAction->isEnabled());
    EXPECT_TRUE(window.settingsAction->isEnabled());
    EXPECT_TRUE(window.selector->isEnabled());
}

TEST_F(EditorWindowTest, AFolderIsDeletedOnlyWhenTheSheetSaysSo)
{
    editor->showMenuFile(kCommonName, {}, false);
    editor->columns().column(0).selectRow(1);
    // Cancel first, then confirm. The cancel leaves the folder selected, so the second Backspace
    // asks about the same folder.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // The Delete key on a folder asks first.
        editor->commands().keyDown(editor->columns().column(0), Qt::Key_Backspace, Qt::NoModifier);
        QMessageBox *sheet = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                sheet = window.findChild<QMessageBox *>();
                return sheet && sheet->isVisible();
            },
            2000));
        EXPECT_EQ(sheet->text(), QStringLiteral("サブメニューを含む項目を削除します"));
        EXPECT_EQ(sheet->informativeText(), QStringLiteral("削除してよろしいですか？"));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        const QString button = confirm ? QStringLiteral("削除") : QStringLiteral("Cancel");
        QPushButton *chosen = nullptr;
        for (QAbstractButton *b : sheet->buttons())
            if (b->text() == button)
                chosen = qobject_cast<QPushButton *>(b);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(titles().size(), 2);  // nothing is deleted while it asks
        chosen->click();
        // Waits until the sheet is gone, so the next round cannot find the old one.
        test::waitUntil([&] { return !window.findChild<QMessageBox *>(); }, 2000);
        EXPECT_EQ(titles(), confirm ? QStringList{QStringLiteral("一つ目")}
                                    : (QStringList{QStringLiteral("一つ目"), QStringLiteral("フォルダ")}));
    }
}

TEST_F(EditorWindowTest, AnAddedTextIsOneMoreRowOfTheShownFile)
{
    editor->showMenuFile(kCommonName, {}, false);
    OBTableView *table = editor->view()->tableView(0);
    QAbstractItemModel *model = table->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // The intake adds to the store and to this editor, which shows the changed file.
    ServicesIntake intake(store, {}, editor.get());
    const auto add = [&](const QString &text) {
        // The request line as the running program's "add" handler takes it: after the verb.
        const QString line = addRequestLine(AddTarget::Common, text, newAddRequestId());
        // `section(' ', 1)` keeps everything after the first space, as the running program
        // receives it.
        return addRequest(line.section(QLatin1Char(' '), 1), [&](AddTarget, const QString &added, const QString &id) {
            return intake.serviceAddToCommon(added, id);
        });
    };
    const auto shownTitles = [&] {
        QStringList list;
        for (int row = 0; row < model->rowCount(); ++row)
            list << model->index(row, EditorColumnModel::TextColumn).data(Qt::EditRole).toString();
        return list;
    };
    const auto fileTitles = [&] {
        QStringList list;
        // Reads the plist directly, so the check does not depend on the store's own parsing.
        const plist::ReadResult read = plist::readFile(store.menuFilePath(kCommonName));
        for (const QVariant &item : read.value.toMap().value(kKeyMenuItems).toList())
            list << item.toMap().value(kKeyTitle).toString();
        return list;
    };

    // Added to the end of the file shown: the rows shown stay, the new ones
    // come after them with their own heights, the last one selected.
    for (const QString &text : {QStringLiteral("二つ目\n二行"), QStringLiteral("三つ目")}) {
        const InstanceReply reply = add(text);
        ASSERT_TRUE(reply.ok) << reply.text.toStdString();
    }
    // Two adds are two row inserts with no model reset, so the rows already shown are kept.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 2);
    const QStringList afterAdds{QStringLiteral("一つ目"), QStringLiteral("フォルダ"), QStringLiteral("二つ目\n二行"),
                                QStringLiteral("三つ目")};
    EXPECT_EQ(fileTitles(), afterAdds);
    EXPECT_EQ(shownTitles(), afterAdds);
    EXPECT_EQ(editor->columns().column(0).selectedRow(), 3);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 3);
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(table->rowHeight(row), qCeil(editor->columns().heightOfRow(editor->columns().column(0), row))) << row;
    EXPECT_GT(table->rowHeight(2), table->rowHeight(3));

    // Another program changed a row before the add: everything is shown anew.
    QVariantMap root = plist::readFile(store.menuFilePath(kCommonName)).value.toMap();
    QVariantList items = root.value(kKeyMenuItems).toList();
    QVariantMap first = items[0].toMap();
    first.insert(kKeyTitle, QStringLiteral("書き換え\n二行"));
    items[0] = first;
    root.insert(kKeyMenuItems, items);
    ASSERT_TRUE(plist::writeFile(store.menuFilePath(kCommonName), root));
    ASSERT_TRUE(add(QStringLiteral("四つ目")).ok);
    // The file no longer matches what is shown, so this add resets the model once instead of
    // inserting a row.
    EXPECT_EQ(resets.count(), 1);
    const QStringList afterChange{QStringLiteral("書き換え\n二行"), QStringLiteral("フォルダ"),
                                  QStringLiteral("二つ目\n二行"), QStringLiteral("三つ目"), QStringLiteral("四つ目")};
    EXPECT_EQ(fileTitles(), afterChange);
    EXPECT_EQ(shownTitles(), afterChange);
    // Row 0 now has two lines, like row 2, so both rows are the same height.
    EXPECT_EQ(table->rowHeight(0), table->rowHeight(2));
}

}  // namespace
