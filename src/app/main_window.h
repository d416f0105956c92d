#pragma once
// The main window: a toolbar that switches between the editor and the
// settings, the view in the middle, and the footer line for short messages.
#include <QMainWindow>
#include <QSize>

class QAction;
class QLabel;
class QStackedWidget;
class QTimer;
class QToolBar;

namespace vorozo {

class ApplicationSelector;

// The settings view's fixed window size.
inline constexpr QSize kSettingsWindowSize(920, 585);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    enum View { EditorView = 0, SettingsView = 1 };

    explicit MainWindow(QWidget *parent = nullptr);

    // Shows a one-line message for the given time. While one is showing, a
    // new one is dropped, so that the first stays readable to its end.
    void showFooter(const QString &text, double seconds);
    QString footerText() const;

    // Puts the views in place of the placeholders; the window owns them.
    void setEditorView(QWidget *view);
    void setSettingView(QWidget *view);
    QWidget *editorView() const;
    QWidget *settingView() const;

    // 0 shows the editor (at the size it had), 1 the settings (at their
    // fixed size, remembering the editor's size first).
    void showPane(int item);
    int currentView() const;

    QSize editorWindowSize() const { return m_editorSize; }
    void setEditorWindowSize(const QSize &size) { m_editorSize = size; }

    // Vorozo was started again, or asked for its window: show it in front.
    void applicationShouldHandleReopen();

    QToolBar *toolbar() const { return m_toolbar; }
    // The editor item ("EditorPopupBtn") is the editor action with the
    // application selector beside it; the settings item is "Preferences".
    QAction *editorAction = nullptr;
    ApplicationSelector *selector = nullptr;
    QAction *settingsAction = nullptr;

private:
    void replaceView(int index, QWidget *view);

    QToolBar *m_toolbar = nullptr;
    QStackedWidget *m_views = nullptr;
    QLabel *m_footer = nullptr;
    QTimer *m_footerClearTimer = nullptr;
    QSize m_editorSize;
};

}  // namespace vorozo
