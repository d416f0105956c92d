#pragma once
// The application selector's menu: one entry per menu file in the data
// folder (in the order the folder lists them), one for the application in
// front when it has no file yet, a separator, then the reserved files.
// Plain logic: the widget makes the icons from the icon sources.
#include "library/menu_file_store.h"
#include "library/record.h"
#include "trigger/front_app_tracker.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vorozo {

// Appended to the title of a menu file whose application is not installed.
inline const QString kAppNotFoundFormat = QStringLiteral("%1 (App Not Found)");
inline constexpr int kSelectorIconSize = 16;

enum class SelectorIconKind {
    None,          // the reserved files
    DesktopEntry,  // source: the desktop entry's Icon (a theme name or a path; may be empty)
    File,          // source: a file whose icon stands for the application
    NotFound,      // no installed application: the "advanced settings" image
};

struct SelectorIcon {
    SelectorIconKind kind = SelectorIconKind::None;
    QString source;
    bool operator==(const SelectorIcon &) const = default;
};

struct SelectorEntry {
    bool separator = false;
    QString title;
    SelectorIcon icon;
    // Type 100 and bundle id; for the application in front without a file,
    // its whole new root.
    Record record;

    static SelectorEntry separatorLine() { return {true, {}, {}, {}}; }
    QString bundleId() const { return record.bundleId(); }
};

class SelectorMenuBuilder {
public:
    // autoDelete tells whether settingPlistAutoDelete is on, asked per build.
    SelectorMenuBuilder(MenuFileStore &store, std::function<bool()> autoDelete);

    // Builds a new menu. Deletes the empty menu files of other applications
    // when auto-delete is on, saves a root for the application in front when
    // it has no file, and creates `recently` and `history` when missing
    // (those are listed from the next build on).
    QList<SelectorEntry> rebuildSelectorMenu(const FrontAppState &front);

    // The entry of one reserved menu file; none when the file is missing or
    // its root has no title.
    std::optional<SelectorEntry> reservedFileEntry(const QString &name);

private:
    MenuFileStore &m_store;
    std::function<bool()> m_autoDelete;
};

}  // namespace vorozo
