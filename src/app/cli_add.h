#pragma once
// Both ends of `vorozo add`: the request line that carries the text to the
// running copy, and the running copy's handling of it.
#include "app/services_intake.h"
#include "app/single_instance.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorozo {

enum class AddTarget { Common, App };

// "common" or "app"; none for anything else.
std::optional<AddTarget> parseAddTarget(const QString &word);
QString addTargetWord(AddTarget target);

// "add TARGET TEXT", the text encoded (encodeRequestText()).
QString addRequestLine(AddTarget target, const QString &text);

// The running copy's answer to "add TARGET TEXT": what add did, "ok" only
// when the text was saved.
InstanceReply addRequest(const QString &args, const std::function<IntakeResult(AddTarget, const QString &)> &add);

}  // namespace vorozo
