/*
 * Feeds every folder or file change from a QFileSystemWatcher into one single-shot timer, so a
 * burst of changes ends in one call to followChange once it settles. A call that answers false
 * rearms the timer with the longer retry delay. The timer keeps being asked until followChange
 * answers true.
 */
#include "editor/menu_file_watcher.h"

#include <QFileInfo>

namespace vorozo {

MenuFileWatcher::MenuFileWatcher(std::function<bool()> followChange) : m_followChange(std::move(followChange))
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &MenuFileWatcher::settled);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { followSoon(); });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { followSoon(); });
}

void MenuFileWatcher::watch(const QString &folder, const QString &file)
{
    // The old paths are removed first, so only the latest folder and file are watched.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_file = file;
    // A path that does not exist yet is not added; settled adds the file once it exists.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        m_watcher.addPath(folder);
    if (!file.isEmpty() && QFileInfo::exists(file))
        m_watcher.addPath(file);
}

void MenuFileWatcher::settled()
{
    // A replaced file is a new one to the watcher: watch it again.
    if (!m_file.isEmpty() && !m_watcher.files().contains(m_file) && QFileInfo::exists(m_file))
        m_watcher.addPath(m_file);
    // With no callback set, nothing more happens after the file is re-watched.
    if (m_followChange && !m_followChange())
        m_settle.start(kMenuFileBusyRetryMs);
}

}  // namespace vorozo
