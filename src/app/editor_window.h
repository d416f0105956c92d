#pragma once
// The editor inside the main window: the three columns, their commands, the
// popover item editor and the window's undo stack, wired to the window's
// toolbar, selector and footer. It answers what the columns ask of the rest
// of the program.
#include "app/services_intake.h"
#include "editor/editor_columns.h"
#include "editor/editor_host.h"
#include "editor/editor_item_commands.h"
#include "editor/popover_editor.h"
#include "editor/qt_editor_clipboard.h"

#include <QObject>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <vector>

namespace vorozo {

class DataFolder;
class EditorView;
class MainWindow;
class MenuFileStore;
class Pasteboard;
class Settings;

struct EditorWindowParts {
    MainWindow *window = nullptr;
    MenuFileStore *store = nullptr;
    const Settings *settings = nullptr;
    DataFolder *dataFolder = nullptr;
    const Pasteboard *pasteboard = nullptr;  // the clipboard as last read, for paste
    PopoverHost popover;                     // what the item editor needs
    std::function<Record()> frontAppRoot;    // a new root for the application in front
    std::function<void()> activateVorozo;    // brings Vorozo itself to the front
    std::function<void()> rebuildSelector;   // builds and installs the selector's menu
    std::function<bool()> popupShowing;      // the popup menu is open
};

class EditorWindow : public QObject, public EditorHost, public IntakeEditor {
    Q_OBJECT
public:
    explicit EditorWindow(EditorWindowParts parts);
    ~EditorWindow() override;

    EditorColumns &columns() { return *m_columns; }
    EditorItemCommands &commands() { return *m_commands; }
    PopoverEditor &popover() { return *m_popover; }
    EditorView *view() const { return m_view; }
    QUndoStack &undoStack() { return m_undo; }

    // Shows a menu file with a path of rows (0-based, up to three levels)
    // selected; the item editor opens on the deepest row of the path.
    void showMenuFile(const QString &bundleId, const std::vector<int> &path, bool orderFront);

    // True while the item editor holds an edit of its own.
    bool isPopoverEditing() const;
    // Vorozo is quitting: an open title edit is stored, and the open item
    // editor keeps its texts as its save mode says a close does.
    void saveOpenEdits();

    // --- IntakeEditor ---
    void pointEditorAt(const QString &bundleId, bool orderFront) override;
    void selectTopRow(int row) override;
    void rebuildSelector() override { rebuildSelectorMenu(); }

    // --- EditorHost and IntakeEditor ---
    bool popoverIsShown() const override;
    bool dataFolderExists() const override;

    // --- EditorHost ---
    bool isEditingTitle() const override;
    bool popupShowing() const override;
    void openPopover(EditorColumn &column, int row) override;
    QList<SelectorMenuItem> selectorEntries() const override;
    void selectSelectorEntry(int index) override;
    void rebuildSelectorMenu() override;
    void showEditorView() override;
    void bringToFront() override;
    void setRepresentedFile(const QString &path) override;
    void footer(const QString &text, double seconds) override;
    void beep() override;
    void askDeleteConfirmation(std::function<void(bool)> answer) override;
    std::uint64_t settingsWord() const override;
    Record frontAppRootRecord() const override;

private:
    void lockToolbar(bool locked);

    EditorWindowParts m_parts;
    QUndoStack m_undo;
    QtEditorClipboard m_clipboard;
    std::unique_ptr<EditorColumns> m_columns;
    std::unique_ptr<EditorItemCommands> m_commands;
    EditorView *m_view = nullptr;        // owned by the window
    PopoverEditor *m_popover = nullptr;  // owned by the window
};

}  // namespace vorozo
