#pragma once
// A workspace for tests: the front application is whatever they say.
#include "platform/workspace.h"

#include <utility>
#include <vector>

namespace vorozo {

class FakeWorkspace final : public Workspace {
public:
    bool start() override { return startResult; }
    RunningApp frontApplication() const override { return front; }
    void activate(qint64 pid, int options) override { activations.emplace_back(pid, options); }
    bool openUrl(const QString &urlOrPath) override
    {
        openedUrls.push_back(urlOrPath);
        return openUrlResult;
    }

    // Brings app to the front and tells, as a real switch would.
    void activateApp(const RunningApp &app)
    {
        front = app;
        if (onActivated)
            onActivated(app);
    }

    bool startResult = true;
    bool openUrlResult = true;
    RunningApp front;
    std::vector<std::pair<qint64, int>> activations;
    std::vector<QString> openedUrls;
};

}  // namespace vorozo
