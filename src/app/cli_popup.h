#pragma once
// Both ends of `vorozo popup`: the verb's argument and the running copy's
// handling of the request.
#include "app/single_instance.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorozo {

// Trigger action bits from the command line: decimal or 0x hex, a non-empty
// combination of 1, 2, 4, 8 and 16. None when the text is anything else.
std::optional<std::uint64_t> parseActionBits(const QString &text);

// The running copy's answer to "popup [BITS]": without bits, the left Ctrl's
// byte of the trigger word. Calls requestPopup with the bits when they are good.
InstanceReply popupRequest(const QString &args, std::uint64_t modPopUp,
                           const std::function<void(std::uint64_t)> &requestPopup);

}  // namespace vorozo
