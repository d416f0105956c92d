#pragma once
// The icon in the system tray: Vorozo has no other visible handle while its
// window is closed.
#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vorozo {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // Null when the desktop has no system tray.
    static std::unique_ptr<TrayIcon> createIfAvailable(std::function<void()> showWindow, std::function<void()> quit);

    TrayIcon(std::function<void()> showWindow, std::function<void()> quit);
    ~TrayIcon() override;

    QMenu *menu() const { return m_menu; }
    QSystemTrayIcon *icon() const { return m_icon; }

private:
    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
};

}  // namespace vorozo
