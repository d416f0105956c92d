#pragma once
// The normalisation of the popover's texts before they are stored.
#include <QString>

namespace vorozo {

// Line breaks become line feeds (CR LF and lone CR alike). With fixYen (the
// settingCorrectReplaceCRLF switch) the escapes typed with a yen sign in
// place of the backslash, as Japanese keyboards do, become real ones first:
// "¥t" → "\t", "¥r¥n", "¥r" and "¥n" → "\n" (as two characters each).
QString strEscapeCRLFJPYEN(const QString &text, bool fixYen);

}  // namespace vorozo
