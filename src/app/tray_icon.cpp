/*
 * Builds the tray icon, whose two-entry context menu calls the given show and quit callbacks, and
 * calls show directly when the icon is clicked or double-clicked.
 */
#include "app/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

namespace vorozo {

std::unique_ptr<TrayIcon> TrayIcon::createIfAvailable(std::function<void()> showWindow, std::function<void()> quit)
{
    // Callers get null here and must check for it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<TrayIcon>(std::move(showWindow), std::move(quit));
}

TrayIcon::TrayIcon(std::function<void()> showWindow, std::function<void()> quit)
{
    m_menu = new QMenu;
    // The actions use this object as their context, so the callbacks stop with the TrayIcon; the
    // object names let the actions be found by name.
    m_menu->addAction(QStringLiteral("ウィンドウを表示"), this, showWindow)->setObjectName(QStringLiteral("trayShow"));
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("終了"), this, quit)->setObjectName(QStringLiteral("trayQuit"));

    m_icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/vorozo.png")), this);
    m_icon->setToolTip(QStringLiteral("Vorozo"));
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [showWindow](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showWindow();
    });
    m_icon->show();
}

TrayIcon::~TrayIcon()
{
    // setContextMenu does not take ownership, so the menu is deleted here.
    delete m_menu;  // a context menu has no parent
}

}  // namespace vorozo
