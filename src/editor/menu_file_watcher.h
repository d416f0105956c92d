#pragma once
// Watches the menu file the editor shows, so that the editor follows what
// other programs write to it: `vorozo add` and `import`, a second Vorozo on
// a shared data folder, a sync tool.
//
// Saves replace a file by renaming a new one over it, which ends a watch on
// the file itself; the folder is watched as well. Changes come in bursts
// (a write, a rename, a change of mode) and are told once after they settle.
// When the editor is busy with an edit, followChange answers false and is
// asked again a little later.
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>

namespace vorozo {

inline constexpr int kMenuFileSettleMs = 150;
inline constexpr int kMenuFileBusyRetryMs = 400;

class MenuFileWatcher : public QObject {
    Q_OBJECT
public:
    // followChange looks at the file and shows what it holds; false while
    // that has to wait.
    explicit MenuFileWatcher(std::function<bool()> followChange);

    // Watches this file in this folder from now on; "" for none.
    void watch(const QString &folder, const QString &file);
    // Asks followChange soon, as a change on disk would.
    void followSoon() { m_settle.start(kMenuFileSettleMs); }

private:
    void settled();

    std::function<bool()> m_followChange;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_file;
};

}  // namespace vorozo
