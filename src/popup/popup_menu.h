#pragma once
// The Qt popup's owner: it holds the menu tree made from the assembled
// entries (popup_qmenu.h), shows it at the pointer and closes it from
// outside. A choice leaves the popup as a PopupChoice value.
#include "popup/popup_choice.h"
#include "popup/popup_entry.h"
#include "popup/popup_marks.h"
#include "popup/popup_qmenu.h"

#include <QFont>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

#include <QAction>
#include <QMenu>

namespace vorozo {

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
    std::shared_ptr<TitleWork> m_titles;  // the titles of this popup still to come
};

}  // namespace vorozo
