#pragma once
// What the editor's columns need from the rest of the program: the popover
// item editor, the application selector, the main window and the settings.
// AppDelegate implements it; tests give a recording fake.
#include "editor/selector_menu_item.h"
#include "library/record.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorozo {

class EditorColumn;

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // The popover item editor.
    virtual bool popoverIsShown() const = 0;
    // The popup menu is open (drops on the editor wait until it closes).
    virtual bool popupShowing() const = 0;
    // An in-place title edit is open in one of the columns.
    virtual bool isEditingTitle() const = 0;
    virtual void openPopover(EditorColumn &column, int row) = 0;

    // The application selector.
    virtual QList<SelectorMenuItem> selectorEntries() const = 0;
    virtual void selectSelectorEntry(int index) = 0;
    // Rebuilds the selector's menu (which also saves an empty menu file for
    // the application in front).
    virtual void rebuildSelectorMenu() = 0;

    // The main window.
    virtual void showEditorView() = 0;
    virtual void bringToFront() = 0;
    virtual void setRepresentedFile(const QString &path) = 0;
    virtual void footer(const QString &text, double seconds) = 0;
    virtual void beep() = 0;
    // Asks, without blocking, whether a folder may be deleted; answer(true)
    // when the user chose "削除".
    virtual void askDeleteConfirmation(std::function<void(bool)> answer) = 0;

    virtual bool dataFolderExists() const = 0;
    virtual std::uint64_t settingsWord() const = 0;
    // makeAppRootRecord for the application in front.
    virtual Record frontAppRootRecord() const = 0;
};

}  // namespace vorozo
