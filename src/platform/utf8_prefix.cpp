#include "platform/utf8_prefix.h"

#include <algorithm>

namespace vorozo {

namespace {
bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How many bytes the character that starts with this byte has.
qsizetype sequenceLength(char lead)
{
    const auto b = static_cast<unsigned char>(lead);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}
}  // namespace

qsizetype utf8PrefixLength(QByteArrayView bytes, qsizetype maxBytes)
{
    const qsizetype end = std::clamp<qsizetype>(maxBytes, 0, bytes.size());
    // Back over at most three continuation bytes to the lead of the last
    // character that begins before the cut.
    qsizetype lead = end;
    while (lead > 0 && end - lead < 3 && isContinuation(bytes[lead - 1]))
        --lead;
    if (lead == 0 || isContinuation(bytes[lead - 1]))
        return end;  // not UTF-8 here: cut where asked
    --lead;
    return end - lead < sequenceLength(bytes[lead]) ? lead : end;
}

}  // namespace vorozo
