#pragma once
// Editing the menu file behind the open popup, from the popup itself: the
// clipboard's records or a separator added after an entry, an entry removed.
// Each change is written to the file at once; what is refused (a long text,
// the editor's own rows on the clipboard, `recently`, a folder to remove,
// an entry that names no record) beeps and changes nothing.
#include "popup/popup_assembly.h"
#include "popup/popup_tags.h"

#include <QMimeData>

#include <functional>
#include <memory>
#include <optional>

namespace vorozo {

class MenuFileStore;

// Clipboard texts longer than this are not added from the popup.
inline constexpr qsizetype kPopupAddTextLimit = 256;

struct PopupEditHost {
    MenuFileStore *store = nullptr;
    std::function<std::shared_ptr<const QMimeData>()> clipboard;
    // The menu files of the open popup, in the order they were loaded.
    std::function<QStringList()> loadedMenuFiles;
    std::function<void()> beep;
    PopupBuildEnv env;  // how new entries are built
};

class PopupMenuEdits {
public:
    explicit PopupMenuEdits(PopupEditHost host) : m_host(std::move(host)) {}

    // Adds the clipboard's records (or a separator) after the entry with
    // that tag; the entries to show for them, numbered from the next
    // position; none when refused.
    std::optional<PopupLevel> addAfter(qint64 tag, bool separator);
    // Removes the entry's record; whether the folder it was in is empty
    // now; none when refused.
    std::optional<bool> remove(qint64 tag);

private:
    std::optional<TagTarget> editableTarget(qint64 tag);
    bool refuse();

    PopupEditHost m_host;
};

}  // namespace vorozo
