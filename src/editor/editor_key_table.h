#pragma once
// The editor columns' keyboard commands.
#include <Qt>

namespace vorozo {

enum class EditorKeyCommand {
    PassOn,     // the table's own key handling
    Consume,    // nothing happens, and the key goes no further
    DeleteAsk,  // delete, asking first when settingDeleteAlert is on
    DeleteNow,
    InsertSeparator,
    Duplicate,
    Cut,
    Copy,
    Paste,
    InsertText,
    Undo,
};

EditorKeyCommand editorKeyCommand(int key, Qt::KeyboardModifiers modifiers);

}  // namespace vorozo
