#pragma once
// The desktop around Vorozo: which application is in front, activating
// applications, opening files and web addresses.
#include "platform/running_app.h"

#include <QIcon>
#include <QString>

#include <functional>

namespace vorozo {

class Workspace {
public:
    virtual ~Workspace() = default;
    // Starts watching activations; false when the desktop cannot tell.
    virtual bool start() = 0;
    // The application in front now, as last seen.
    virtual RunningApp frontApplication() const = 0;
    // Brings the application with that process to the front; nothing when
    // none is running.
    virtual void activate(qint64 pid, int options) = 0;
    // False when it cannot be opened: a local file that is missing, or no
    // program to open it.
    virtual bool openUrl(const QString &urlOrPath) = 0;
    // Called on the main thread when another application comes to the front.
    std::function<void(const RunningApp &)> onActivated;
};

}  // namespace vorozo
