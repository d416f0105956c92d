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

// Each `vorozo add` names its request with an id of its own, which the
// record's save keeps in the menu file: when the running copy dies between
// saving and answering, the command line finds the id there and does not
// add the text a second time.
QString newAddRequestId();
// At most 64 letters, digits and '-'.
bool isAddRequestId(const QString &word);

// "add id=REQUEST TARGET TEXT", the text encoded.
QString addRequestLine(AddTarget target, const QString &text, const QString &requestId);

// The running copy's answer to "add [id=REQUEST] TARGET TEXT": what add did,
// "ok" only when the text was saved. A request without an id is taken too.
using AddFunction = std::function<IntakeResult(AddTarget, const QString &text, const QString &requestId)>;
InstanceReply addRequest(const QString &args, const AddFunction &add);

}  // namespace vorozo
