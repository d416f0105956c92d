/*
 * Owns the popup's QMenu tree and the title work still pending for it. setEntries clears the old
 * menu and cancels its titles, then builds a tree whose chosen actions emit chosen through
 * choiceOf. showAtPointer finishes the top level's titles, places the menu and runs it with exec.
 * closePopup closes it from outside, deepest submenus first.
 */
#include "popup/popup_menu.h"

#include "popup/menu_item_layout.h"
#include "popup/popup_position.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>

namespace vorozo {

PopupMenuOptions defaultPopupMenuOptions(std::uint64_t switches)
{
    PopupMenuOptions options;
    options.switches = switches;
    options.font = menuFont();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        options.maxRowWidth = int(screen->availableGeometry().width() * 0.618);
    // The screen area comes from the screen under the pointer, or from the primary screen when the
    // pointer is on none.
    const QScreen *under = QGuiApplication::screenAt(QCursor::pos());
    if (!under)
        under = QGuiApplication::primaryScreen();
    if (under)
        options.screenArea = under->availableGeometry().size();
    return options;
}

PopupMenu::PopupMenu(QObject *parent) : QObject(parent) {}

PopupMenu::~PopupMenu()
{
    delete m_menu;
}

void PopupMenu::setEntries(const PopupLevel &level, const PopupMenuOptions &options)
{
    clear();
    m_titles = options.titles;
    m_menu = buildPopupQMenu(level, options, [this](QAction *action) { Q_EMIT chosen(choiceOf(action)); });
}

void PopupMenu::clear()
{
    // No title of the old popup is computed, nor reaches its entries, any more.
    if (const std::shared_ptr<TitleWork> titles = std::exchange(m_titles, nullptr))
        titles->cancel();
    if (m_menu) {
        m_menu->hide();
        // Deleted once control returns to the event loop; m_menu is nulled at once, so isOpen and
        // showAtPointer see no menu meanwhile.
        m_menu->deleteLater();
    }
    m_menu = nullptr;
}

bool PopupMenu::isOpen() const
{
    return m_menu && m_menu->isVisible();
}

bool PopupMenu::showAtPointer(QPoint anchor, bool shiftLeft, const std::function<void()> &opening,
                              const std::function<void()> &closed)
{
    if (!m_menu || m_menu->isEmpty() || m_menu->isVisible())
        return false;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    // The top level's titles run first; events are handled meanwhile, and
    // one of them may have replaced or shown this menu.
    const QMenu *const built = m_menu;
    finishMenuTitles(m_menu);
    if (m_menu != built || !m_menu || m_menu->isVisible())
        return false;
    m_menu->ensurePolished();
    const QPoint at = popupPoint(QCursor::pos(), m_menu->sizeHint(), shiftLeft, anchor, screens);
    if (opening)
        opening();
    // exec runs its own event loop and returns only once the menu has closed; closed runs after
    // that.
    const QPointer<QMenu> menu = m_menu;
    menu->exec(at);
    if (closed)
        closed();
    return true;
}

void PopupMenu::closePopup()
{
    if (!isOpen())
        return;
    // Deepest open submenus first, so that none outlives its parent.
    QList<QMenu *> open;
    // findChildren lists each menu before its descendants, so prepending puts the deepest ones
    // first.
    for (QMenu *sub : m_menu->findChildren<QMenu *>()) {
        if (sub->isVisible())
            open.prepend(sub);
    }
    for (QMenu *sub : open)
        sub->close();
    m_menu->close();
}

}  // namespace vorozo
