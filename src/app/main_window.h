#pragma once
// The main window: a toolbar that switches between the editor and the
// settings, the view in the middle, and the footer line for short messages.
#include <QMainWindow>

class QLabel;
class QStackedWidget;
class QTimer;

namespace vorozo {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    // Shows a one-line message for the given time. While one is showing, a
    // new one is dropped, so that the first stays readable to its end.
    void setFooterTextFieldTimerClear(const QString &text, double seconds);
    QString footerText() const;

private:
    QStackedWidget *m_views = nullptr;
    QLabel *m_footer = nullptr;
    QTimer *m_footerClearTimer = nullptr;
};

} // namespace vorozo
