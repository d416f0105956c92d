#pragma once
// Cutting UTF-8 text at a byte count without splitting a character.
#include <QByteArrayView>

namespace vorozo {

// The length of the longest start of bytes, at most maxBytes long, that
// does not end inside a character.
qsizetype utf8PrefixLength(QByteArrayView bytes, qsizetype maxBytes);

}  // namespace vorozo
