#pragma once
// What one popup request captured, kept until the next request. The paste
// dispatcher turns an entry's source code back into a menu file with
// loadedMenuFiles, and scripts get the captured texts.
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vorozo {

struct PopupContext {
    // Bundle identifiers of the menu files asked for, in loading order,
    // whether or not their file existed.
    QStringList loadedMenuFiles;
    // The clipboard's text when the popup was requested.
    std::optional<QString> popupClipboardText;
    // Everything the clipboard held then, as last read (none while that
    // read was under way): what a restore after the paste writes back.
    std::shared_ptr<const QMimeData> popupClipboardContents;
    // The front application's selection; nothing fills it before the popup.
    std::optional<QString> popupSelectedText;

    void reset()
    {
        popupClipboardText.reset();
        popupClipboardContents.reset();
        popupSelectedText.reset();
    }
};

}  // namespace vorozo
