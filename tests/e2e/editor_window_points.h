#pragma once
// Where clicks and drags land in the editor window as the running program
// shows it under the tests' Xvfb: one-line rows, columns at fixed places.
namespace vorozo::test {

inline constexpr int kEditorColumn0X = 120;
inline constexpr int kEditorColumn1X = 420;

// The middle of row n of a column.
inline constexpr int editorRowY(int n)
{
    return 47 + n * 16;
}

}  // namespace vorozo::test
