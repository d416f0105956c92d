#pragma once
// Alerts on the main window and the launch check that decides which to show.
//
// The launch check runs a little after start (and after a trigger choice that
// includes the history): it reports a missing data folder, and a session in
// which Vorozo cannot watch the keyboard and mouse. On this platform that is
// what "trusted" means: an X11 session whose server lets Vorozo watch input
// (XInput 2 or RECORD). Qt on Wayland cannot, so a Wayland session counts as
// not trusted and is told how to start Vorozo under XWayland.
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class QMessageBox;

namespace vorozo {

class DataFolder;
class FolderChooser;
class MainWindow;
class Settings;

inline const QString kDataFolderMissingMessage = QStringLiteral("メニュー設定ファイルが見つかりません。");
inline const QString kDataFolderMissingInformative = QStringLiteral("ZedovaDazeフォルダのある場所を選択してください。");
inline const QString kChooseMovedFolderButton = QStringLiteral("移動させたフォルダを選択");
inline const QString kCreateInHomeButton = QStringLiteral("ホームディレクトリにZedovaDazeフォルダを新規作成");
// What "create" says when it cannot make the folder at home.
inline const QString kDataFolderPlaceIsAFileMessage =
    QStringLiteral("ホームディレクトリの「ZedovaDaze」はファイルのため、フォルダを作成できません。");
inline const QString kDataFolderPlaceIsAFileInformative =
    QStringLiteral("そのファイルを移動するか名前を変えてから、もう一度お試しください。");
inline const QString kDataFolderNotCreatedMessage = QStringLiteral("ZedovaDazeフォルダを作成できませんでした。");
inline const QString kTrustedText = QStringLiteral("セキュリティ／アクセシビリティーの状態：有効");
inline const QString kNotTrustedText = QStringLiteral("セキュリティ／アクセシビリティーの状態：無効");
inline const QString kQuitButton = QStringLiteral("このアプリを終了");
// How long the footer tells that input cannot be watched.
inline constexpr double kNotTrustedFooterSeconds = 10.0;
// Without XTEST no Ctrl+V can be sent: a choice only reaches the clipboard.
inline const QString kNoPasteMessage = QStringLiteral("貼り付けのキー入力を送れません");
inline const QString kNoPasteInformative =
    QStringLiteral("この X サーバには XTEST 拡張がないため、選んだ項目を Vorozo が貼り付けられません。"
                   "項目はクリップボードに入るので、手で貼り付けてください。");
inline const QString kNoPasteFooter =
    QStringLiteral("XTEST がないため自動で貼り付けできません。項目はクリップボードに入ります。");

// The window system, as far as watching input is concerned.
enum class SessionKind {
    X11,                  // Qt runs on X (xcb): the input monitor can work
    WaylandWithXWayland,  // Qt runs on Wayland, an X display is there as well
    WaylandOnly,          // Wayland without any X display
    Other,                // offscreen, or no display at all
};

// From Qt's platform name and the environment's display variables.
SessionKind sessionKind(const QString &qtPlatform, bool hasWaylandDisplay, bool hasXDisplay,
                        const QString &xdgSessionType);
SessionKind currentSessionKind();

struct LaunchCheckInput {
    bool firstRun = false;
    bool dataFolderExists = true;
    bool inputMonitorRunning = false;
    QString inputMonitorError;  // why it does not run
    bool keysCanBeSent = true;  // the X server takes synthetic keystrokes (XTEST)
    bool useClipHist = false;
    SessionKind session = SessionKind::X11;
    QString qtPlatform = QStringLiteral("xcb");
};

struct NotTrustedAlert {
    QString message;
    QString informative;
};

struct LaunchCheckDecision {
    bool dataFolderAlert = false;  // alert code 2
    bool notTrustedAlert = false;  // with a beep
    bool noPasteAlert = false;     // no keystroke can be sent: nothing is pasted
    NotTrustedAlert notTrusted;    // texts of that alert
    QString footer;                // shown for kNotTrustedFooterSeconds when not empty
    QString accessibilityText;     // the state line of the settings view
};

// What the launch check shows. On the first run it shows no alert and no
// footer message; the state line is filled in every case.
LaunchCheckDecision decideLaunchCheck(const LaunchCheckInput &input);

// The alerts shown on the main window: window-modal message boxes, one at a
// time (a second waits until the first is answered).
class Alerts : public QObject {
    Q_OBJECT
public:
    // activateVorozo brings Vorozo to the front before each alert; quit ends
    // it when the user chooses to in the not-trusted alert.
    Alerts(MainWindow &window, Settings &settings, DataFolder &dataFolder, FolderChooser &chooser,
           std::function<void()> activateVorozo, std::function<void()> quit);
    ~Alerts() override;

    // code 1: the message with an OK button.
    // code 2 (the data folder is missing): switches to the settings, and
    // offers to choose the moved folder or to create a new one at home.
    void showAlert(const QString &message, const QString &informative, int code);
    // The not-trusted alert: quit (so that the user can start Vorozo again
    // the right way) or cancel.
    void showNotTrustedAlert(const NotTrustedAlert &texts);
    // Shows what the launch check decided; the state line through
    // accessibilityTextDecided.
    void showLaunchCheck(const LaunchCheckDecision &decision);

    QMessageBox *current() const { return m_current; }

Q_SIGNALS:
    // The state line of the settings view, as the launch check decided it.
    void accessibilityTextDecided(const QString &text);

private:
    struct Pending {
        std::function<QMessageBox *()> build;
        std::function<void(QMessageBox *)> finished;
    };
    void enqueue(Pending pending);
    void showNext();
    void createDataFolderInHome();

    MainWindow &m_window;
    Settings &m_settings;
    DataFolder &m_dataFolder;
    FolderChooser &m_chooser;
    std::function<void()> m_activateVorozo;
    std::function<void()> m_quit;
    std::deque<Pending> m_queue;
    QMessageBox *m_current = nullptr;
};

}  // namespace vorozo
