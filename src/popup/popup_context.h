#pragma once
// What one popup request captured, kept until the next request. The paste
// dispatcher turns an entry's source code back into a menu file with
// loadedMenuFiles, and scripts get the captured texts.
#include <QString>
#include <QStringList>

#include <optional>

namespace vorozo {

struct PopupContext {
    // Bundle identifiers of the menu files asked for, in loading order,
    // whether or not their file existed.
    QStringList loadedMenuFiles;
    // The clipboard's text when the popup was requested.
    std::optional<QString> popupClipboardText;
    // The front application's selection; nothing fills it before the popup.
    std::optional<QString> popupSelectedText;

    void reset()
    {
        popupClipboardText.reset();
        popupSelectedText.reset();
    }
};

}  // namespace vorozo
