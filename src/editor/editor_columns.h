#pragma once
// The editor's three chained columns and what they share: the menu-file
// store they save through, the host (popover, selector, window), the
// clipboard, the window's undo stack and the text measurer of row heights.
#include "core/setting_tables.h"
#include "core/text_measurer.h"
#include "editor/editor_column.h"
#include "library/menu_file_store.h"

#include <array>
#include <memory>

class QUndoStack;

namespace vorozo {

class EditorClipboard;
class EditorHost;
class MenuFileWatcher;

inline const QString kFooterAddItemHint = QStringLiteral("一番左側のエリアで右クリックして項目を追加してください。");
inline constexpr double kFooterAddItemHintSeconds = 8.0;
inline const QString kFooterNoRenameScriptTitle =
    QStringLiteral("テーブル上での名称変更は許可されません。実行結果のタイトル名です。");
inline constexpr double kFooterNoRenameSeconds = 4.0;
// A menu file that cannot be read is shown empty, with the reason.
inline const QString kFooterUnreadableFile = QStringLiteral("読み込めないため表示も編集もしません: %1");
inline const QString kFooterNotSaved = QStringLiteral("メニューファイルを保存できませんでした: %1");
inline constexpr double kFooterNotSavedSeconds = 8.0;
inline constexpr double kFooterUnreadableSeconds = 10.0;
// An edit that clashes with a change another program made to the file.
inline const QString kFooterChangedOnDisk =
    QStringLiteral("ほかのプログラムが同じ項目を変更したため、この編集は保存しませんでした。最新の内容を表示します。");
inline constexpr double kFooterChangedOnDiskSeconds = 8.0;

class EditorColumns {
public:
    static constexpr int kColumnCount = 3;

    EditorColumns(MenuFileStore &store, EditorHost &host, EditorClipboard &clipboard, QUndoStack &undoStack,
                  std::shared_ptr<const TextMeasurer> measurer);
    ~EditorColumns();
    EditorColumns(const EditorColumns &) = delete;
    EditorColumns &operator=(const EditorColumns &) = delete;

    EditorColumn &column(int index) const { return *m_columns.at(std::size_t(index)); }
    MenuFileStore &store() const { return m_store; }
    EditorHost &host() const { return m_host; }
    EditorClipboard &clipboard() const { return m_clipboard; }
    QUndoStack &undoStack() const { return m_undoStack; }
    const TextMeasurer &measurer() const { return *m_measurer; }
    bool isOn(SettingSwitch bit) const;

    // Points the editor at the menu file of a bundle identifier.
    void setMenuFile(const QString &bundleId, bool front);
    // Saves the leftmost column's root to the shown menu file. When another
    // program changed the file since it was shown, the edit is applied onto
    // the file's new contents, or refused with a footer when the two
    // changes clash. Answers the root now on disk; none when nothing was saved.
    std::optional<Record> saveShownMenuFile(const Record &root);
    // Shows the menu file's contents anew when another program changed it,
    // keeping the selected rows. False (nothing done) while an edit is open.
    bool followDisk();
    // Replaces the items of another menu file, keeping its root's other keys.
    bool saveItemsOfMenuFile(const QString &bundleId, const QList<Record> &array);
    // Reloads every column marked for it, left to right.
    void reloadColumns();

    int numberOfRowsInTableView(const EditorColumn &column) const { return column.rowCount(); }
    double heightOfRow(const EditorColumn &column, int row) const;
    // Whether a row's title may be edited in place; says why not in the footer.
    bool mayEditTitle(const EditorColumn &column, int row) const;
    // Stores an in-place title edit. Always accepted.
    bool commitTitleEdit(EditorColumn &column, int row, const QString &text);
    // A selection the user proposes (-1: none). Refused while the popover is
    // shown; answers whether it was applied.
    bool proposeSelection(EditorColumn &column, int row);

private:
    // The menu file the leftmost column shows: the version it was read
    // from or last written as, and the root that version holds.
    struct ShownMenuFile {
        QString name;
        MenuFileVersion version;
        std::optional<Record> onDisk;
    };
    // The root of a menu file as the editor shows it, with the version read.
    std::optional<Record> loadForEditing(const QString &bundleId, MenuFileVersion *version);
    void showRoot(const std::optional<Record> &root);

    MenuFileStore &m_store;
    EditorHost &m_host;
    EditorClipboard &m_clipboard;
    QUndoStack &m_undoStack;
    std::shared_ptr<const TextMeasurer> m_measurer;
    std::array<std::unique_ptr<EditorColumn>, kColumnCount> m_columns;
    ShownMenuFile m_shown;
    bool m_reshowDue = false;  // the columns may not show what the file holds
    std::unique_ptr<MenuFileWatcher> m_watcher;
};

}  // namespace vorozo
