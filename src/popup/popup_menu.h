#pragma once
// The Qt popup: a QMenu tree made from the assembled entries, shown at the
// pointer and closed from outside. Each entry is a QWidgetAction whose
// widget is an OBMenuView; the action carries the entry's tag (dynamic
// property "tag", qint64), its record (data(): the record's QVariantMap) and
// its title (text(), '&' doubled). Separators carry a tag and record too.
// A choice leaves the popup as a PopupChoice value.
#include "popup/popup_choice.h"
#include "popup/popup_entry.h"

#include <QFont>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

#include <QAction>
#include <QMenu>

namespace vorozo {

struct PopupMenuOptions {
    std::uint64_t switches = 0;  // the settings word
    QFont font;                  // the menu font
    int maxRowWidth = 0;         // wider rows are narrowed, titles elided; 0: no limit
    // A right button pressed on an entry: its tag, for the right double
    // click that opens the editor there.
    std::function<void(qint64 tag)> onRightPress;
    // A header row double-clicked (with settingRDblClickEdit on): the popup
    // has closed, and the editor is to show the header's menu file.
    std::function<void(const Record &header)> onHeaderDoubleClick;
    // The popup's editing keys (with settingDirectMenuEdit): adding the
    // clipboard's records or a separator after the entry with that tag, and
    // removing it. The owner changes the menu file and answers with the
    // entries to show, or whether the entry's folder is empty now; none
    // when it refused.
    std::function<std::optional<PopupLevel>(qint64 tag, bool separator)> onAddAfter;
    std::function<std::optional<bool>(qint64 tag)> onRemove;
    // Runs the title script of an entry whose title was left for later
    // (settingPopPopstPHPExec): a third of a second after its menu shows.
    std::function<QString(const Record &flaggedCopy)> runDeferredTitle;

    // Options without callbacks: what a menu needs to lay itself out.
    static PopupMenuOptions plain(std::uint64_t switches, const QFont &font, int maxRowWidth = 0)
    {
        PopupMenuOptions options;
        options.switches = switches;
        options.font = font;
        options.maxRowWidth = maxRowWidth;
        return options;
    }
};

// Defaults for the running program: the menu font and at most 61.8 % of the
// primary screen's width per row.
PopupMenuOptions defaultPopupMenuOptions(std::uint64_t switches);

// Builds the QMenu of one level and its submenus. `onTriggered` is called
// with the action of every chosen entry that has an action, and of entries
// numbered 0 (the header row).
QMenu *buildPopupQMenu(const PopupLevel &level, const PopupMenuOptions &options,
                       const std::function<void(QAction *)> &onTriggered, QWidget *parent = nullptr);

// The choice of an entry's action: its tag and record, and the texts of the
// entries marked anywhere in its popup, in marking order. The modifiers are
// left for the caller, who knows which keys are held.
PopupChoice choiceOf(const QAction *action);

class PopupMenu : public QObject {
    Q_OBJECT
public:
    explicit PopupMenu(QObject *parent = nullptr);
    ~PopupMenu() override;

    // Replaces the menu (the old one goes once control returns to the event loop).
    void setEntries(const PopupLevel &level, const PopupMenuOptions &options);
    void clear();
    QMenu *menu() const { return m_menu; }
    bool isOpen() const;

    // Shows the menu at the pointer and returns when it has closed; refused
    // (false) when there is no menu or it shows already. `anchor` is the last mouse release,
    // where the menu goes when the pointer is off every screen. `opening`
    // runs just before the menu opens, `closed` once it has closed.
    bool showAtPointer(QPoint anchor, bool shiftLeft, const std::function<void()> &opening = {},
                       const std::function<void()> &closed = {});
    // Closes the open menu and its open submenus; nothing when none is open.
    void closePopup();

Q_SIGNALS:
    void chosen(const PopupChoice &choice);

private:
    QPointer<QMenu> m_menu;
};

}  // namespace vorozo
