/*
 * Keeps a FrontAppState record of which process is in front, which was in front before it, and the
 * last one that was not Vorozo (the target), and asks the Workspace to bring one of them forward.
 * startWithSelf or startWithFront seeds the record at launch, and applicationActivated updates it
 * on every activation. The activate methods only read the record and hand a pid to
 * Workspace::activate.
 */
#include "trigger/front_app_tracker.h"

namespace vorozo {

FrontAppTracker::FrontAppTracker(Workspace &workspace, QString ownBundleId, qint64 ownPid)
    : m_workspace(workspace), m_ownBundleId(std::move(ownBundleId)), m_ownPid(ownPid)
{
}

void FrontAppTracker::startWithSelf(const QString &ownName, const QString &ownPath)
{
    state.frontPid = m_ownPid;
    state.frontBundleId = m_ownBundleId;
    state.frontName = ownName;
    state.frontAppPath = ownPath.trimmed();
    state.frontWindowClass.clear();
    state.frontWindowInstance.clear();
    state.frontCategories.clear();
}

void FrontAppTracker::startWithFront(const RunningApp &app)
{
    // An invalid app, or one that is Vorozo by pid or by bundle id, returns at once and leaves the
    // record as it was, for example Vorozo as startWithSelf set it.
    if (!app.isValid() || app.pid == m_ownPid || app.bundleId == m_ownBundleId)
        return;
    state.frontPid = app.pid;
    state.frontBundleId = app.bundleId;
    state.frontAppPath = app.path.trimmed();
    state.frontName = app.name;
    state.targetPid = app.pid;
}

void FrontAppTracker::applicationActivated(const RunningApp &app)
{
    // Windows that belong to no application are never recorded.
    if (!app.isValid())
        return;
    // The previous pid is taken before frontPid is overwritten. Activating the same application
    // twice in a row leaves previousPid equal to frontPid.
    state.previousPid = state.frontPid;
    state.frontPid = app.pid;
    // Vorozo's own windows are Vorozo, whether or not its desktop entry is installed.
    state.frontBundleId = app.pid == m_ownPid ? m_ownBundleId : app.bundleId;
    state.frontAppPath = app.path.trimmed();
    state.frontName = app.name;
    state.frontWindowClass = app.windowClass;
    state.frontWindowInstance = app.windowInstance;
    state.frontCategories = app.categories;
    // Vorozo's own activations never move targetPid, so it still names the application that popups
    // work for.
    if (state.frontBundleId != m_ownBundleId)
        state.targetPid = state.frontPid;
}

void FrontAppTracker::activateVorozo()
{
    m_workspace.activate(m_ownPid, kActivateIgnoringOtherApps);
}

void FrontAppTracker::activatePreviousApp()
{
    // A previousPid of 0 means no activation has been recorded yet, so nothing is activated.
    if (state.previousPid > 0)
        m_workspace.activate(state.previousPid, kActivateAllWindows);
}

void FrontAppTracker::reactivateVorozoIfLastActive()
{
    // Front and target differ only when the front is Vorozo, as after its own activation or after
    // startWithSelf with targetPid still 0. In that case that front pid is activated again.
    if (state.frontPid == state.targetPid)
        return;
    m_workspace.activate(state.frontPid, kActivateIgnoringOtherApps);
}

void FrontAppTracker::activateFrontApp()
{
    if (state.frontPid > 0)
        m_workspace.activate(state.frontPid, kActivateIgnoringOtherApps);
}

}  // namespace vorozo
