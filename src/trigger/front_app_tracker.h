#pragma once
// Which application is in front, which was before it, and the last one that
// was not Vorozo: the target that popups work for.
#include "platform/workspace.h"

namespace vorozo {

struct FrontAppState {
    QString frontBundleId;
    QString frontName;
    QString frontAppPath;
    qint64 frontPid = 0;
    qint64 previousPid = 0;
    qint64 targetPid = 0;        // last application in front that was not Vorozo
    QString frontWindowClass{};  // WM_CLASS of its window, class and instance
    QString frontWindowInstance{};
    QStringList frontCategories{};  // its desktop entry's Categories
};

class FrontAppTracker {
public:
    FrontAppTracker(Workspace &workspace, QString ownBundleId, qint64 ownPid);

    // Fills the record with Vorozo itself, as at launch.
    void startWithSelf(const QString &ownName, const QString &ownPath);
    // The application the desktop has in front at launch becomes the front
    // and target application: Vorozo has shown no window yet, so popups
    // work for that application until the next activation. A window of no
    // application, or one of Vorozo's own, leaves Vorozo in front.
    void startWithFront(const RunningApp &app);
    // An application came to the front.
    void applicationActivated(const RunningApp &app);

    // Vorozo comes to the front.
    void activateVorozo();
    // The application in front before the last activation comes back.
    void activatePreviousApp();
    // When Vorozo was activated last, activate it again; otherwise nothing.
    void reactivateVorozoIfLastActive();
    // Gives the keyboard back to the application in front.
    void activateFrontApp();

    bool isSelfInFront() const { return state.frontBundleId == m_ownBundleId; }

    FrontAppState state;

private:
    Workspace &m_workspace;
    QString m_ownBundleId;
    qint64 m_ownPid;
};

}  // namespace vorozo
