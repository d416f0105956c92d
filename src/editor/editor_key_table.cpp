/*
 * Maps a pressed key and its modifiers to an editor key command, with the keypad flag dropped
 * first so that keypad keys match those of the main block.
 */
#include "editor/editor_key_table.h"

namespace vorozo {

EditorKeyCommand editorKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's Delete is the same key as the main block's.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    // Delete with any modifier goes on to the table's own handling.
    if (key == Qt::Key_Delete)
        return mods == Qt::NoModifier ? EditorKeyCommand::DeleteAsk : EditorKeyCommand::PassOn;
    if (key == Qt::Key_Backspace) {
        if (mods == Qt::NoModifier)
            return EditorKeyCommand::DeleteAsk;
        // Backspace with any other modifier, Shift for example, is swallowed so the table never
        // sees it; Control with Backspace deletes without asking.
        return mods == Qt::ControlModifier ? EditorKeyCommand::DeleteNow : EditorKeyCommand::Consume;
    }
    // Every remaining command needs Control and nothing else, so Control+Shift+C, for example,
    // passes on.
    if (mods != Qt::ControlModifier)
        return EditorKeyCommand::PassOn;
    switch (key) {
    case Qt::Key_S:
        return EditorKeyCommand::InsertSeparator;
    case Qt::Key_D:
        return EditorKeyCommand::Duplicate;
    case Qt::Key_X:
        return EditorKeyCommand::Cut;
    case Qt::Key_C:
        return EditorKeyCommand::Copy;
    case Qt::Key_V:
        return EditorKeyCommand::Paste;
    case Qt::Key_T:
        return EditorKeyCommand::InsertText;
    case Qt::Key_Z:
        return EditorKeyCommand::Undo;
    default:
        return EditorKeyCommand::PassOn;
    }
}

}  // namespace vorozo
