#pragma once
// The item commands of an editor column: new items, duplicate, copy, cut,
// paste, duplicate or move into another menu file, delete with its undo.
// Each acts on the column's selected row and goes through the column's
// write-back, so every command is saved at once.
#include "library/record.h"

#include <Qt>

namespace vorozo {

class EditorColumn;
class EditorColumns;

// Command codes in the `Type` of a context-menu entry's record. They are
// never stored in a menu file.
enum EditorCommandCode : int {
    kCommandDuplicate = 121,
    kCommandCopy = 122,
    kCommandCut = 123,
    kCommandPaste = 124,
    kCommandMoveToFile = 130,
    kCommandDuplicateToFile = 131,
};

inline const QString kNewTextTitle = QStringLiteral("新規テキスト");
inline const QString kFooterDuplicated = QStringLiteral("複製しました");
inline const QString kFooterCopied = QStringLiteral("コピーしました");
inline const QString kFooterPasteRefused = QStringLiteral("ペースト不可です。項目を置けない場所です。");
inline const QString kFooterPasteUnreadable =
    QStringLiteral("ペーストできません。コピーされた項目を読み込めませんでした。");
inline const QString kFooterDuplicatedToFile = QStringLiteral("指定先に複製しました");
inline const QString kFooterMovedToFile = QStringLiteral("指定先に移動しました");
inline constexpr double kFooterDoneSeconds = 1.618;
inline constexpr double kFooterRefusedSeconds = 4.0;

class EditorItemCommands {
public:
    explicit EditorItemCommands(EditorColumns &chain) : m_chain(chain) {}

    // A key pressed in the column; false when the table should handle it.
    bool keyDown(EditorColumn &column, int key, Qt::KeyboardModifiers modifiers);
    // Runs a context-menu entry by its record's `Type`.
    void menuSel(EditorColumn &column, const Record &record);

    void insItem(EditorColumn &column, const Record &record);
    // Places a copy below the selected row (at the end without one); its row,
    // or -1 when the column lists nothing.
    int insertItem(EditorColumn &column, const Record &record);
    void dupItem(EditorColumn &column);
    void copyItem(EditorColumn &column);
    void cutItem(EditorColumn &column);
    void pasteItem(EditorColumn &column);
    void moveItemToMenuFile(EditorColumn &column, const QString &bundleId, bool duplicate);
    void deleteItem(EditorColumn &column, bool skipConfirmation);

private:
    EditorColumns &m_chain;
};

}  // namespace vorozo
