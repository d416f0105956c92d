#include "app/alerts.h"

#include "app/data_folder.h"
#include "app/main_window.h"
#include "core/settings.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

namespace vorozo {

namespace {

const QString kNotTrustedMessage =
    QStringLiteral("[クリップボード履歴用の設定] Vorozoがキーボードとマウスの操作を監視できません。");
const QString kRestartHint = QStringLiteral("設定後はVorozoを立ち上げ直してください。");

// Why input cannot be watched, and what to do about it.
QString notTrustedReason(const LaunchCheckInput &input)
{
    switch (input.session) {
    case SessionKind::WaylandWithXWayland:
        return QStringLiteral("Waylandのセッションでは他のアプリのキー操作を監視できません。"
                              "XWayland上で起動してください（QT_QPA_PLATFORM=xcb vorozo）。");
    case SessionKind::WaylandOnly:
        return QStringLiteral(
            "Waylandのセッションでは他のアプリのキー操作を監視できません。"
            "XWaylandを有効にしてQT_QPA_PLATFORM=xcbで起動するか、X11のセッションでログインしてください。");
    case SessionKind::Other:
        return QStringLiteral(
                   "Qtのプラットフォーム「%1」ではキー操作を監視できません。X11のディスプレイで起動してください。")
            .arg(input.qtPlatform);
    case SessionKind::X11:
        break;
    }
    QString reason = QStringLiteral("XサーバーでXInput 2もRECORD拡張も使えません。");
    if (!input.inputMonitorError.isEmpty())
        reason += QLatin1Char('\n') + input.inputMonitorError;
    return reason;
}

QString notTrustedFooter(SessionKind session)
{
    const bool wayland = session == SessionKind::WaylandWithXWayland || session == SessionKind::WaylandOnly;
    return wayland ? QStringLiteral("Waylandのセッションではダブルタップとクリップボード履歴が使えません。"
                                    "QT_QPA_PLATFORM=xcbで起動してください。")
                   : QStringLiteral("キー操作を監視できないため、ダブルタップとクリップボード履歴が使えません。");
}

}  // namespace

SessionKind sessionKind(const QString &qtPlatform, bool hasWaylandDisplay, bool hasXDisplay,
                        const QString &xdgSessionType)
{
    if (qtPlatform == QLatin1String("xcb"))
        return SessionKind::X11;
    const bool wayland = qtPlatform.startsWith(QLatin1String("wayland")) || hasWaylandDisplay
                         || xdgSessionType == QLatin1String("wayland");
    if (!wayland || qtPlatform == QLatin1String("offscreen") || qtPlatform == QLatin1String("minimal"))
        return SessionKind::Other;
    return hasXDisplay ? SessionKind::WaylandWithXWayland : SessionKind::WaylandOnly;
}

SessionKind currentSessionKind()
{
    return sessionKind(QGuiApplication::platformName(), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"),
                       !qEnvironmentVariableIsEmpty("DISPLAY"), qEnvironmentVariable("XDG_SESSION_TYPE"));
}

LaunchCheckDecision decideLaunchCheck(const LaunchCheckInput &input)
{
    LaunchCheckDecision decision;
    if (input.inputMonitorRunning) {
        decision.accessibilityText = kTrustedText;
    } else {
        decision.accessibilityText = kNotTrustedText + QLatin1Char('\n') + notTrustedReason(input);
    }
    // The first run stays quiet: the user has not seen Vorozo yet.
    if (input.firstRun)
        return decision;

    decision.dataFolderAlert = !input.dataFolderExists;
    if (!input.keysCanBeSent && input.session == SessionKind::X11) {
        decision.noPasteAlert = true;
        decision.footer = kNoPasteFooter;
    }
    if (input.inputMonitorRunning)
        return decision;

    const bool wayland = input.session == SessionKind::WaylandWithXWayland || input.session == SessionKind::WaylandOnly;
    if (input.useClipHist) {
        decision.notTrustedAlert = true;
        QString informative = notTrustedReason(input) + QLatin1Char('\n') + kRestartHint;
        if (input.session == SessionKind::WaylandOnly)
            informative +=
                QStringLiteral("\nポップアップは「vorozo popup」をキーボードショートカットに登録しても呼び出せます。");
        decision.notTrusted = {kNotTrustedMessage, informative};
        decision.footer = notTrustedFooter(input.session);
    } else if (wayland) {
        // No gesture works there at all, history or not: say so, quietly.
        decision.footer = notTrustedFooter(input.session);
    }
    if (decision.noPasteAlert && decision.footer != kNoPasteFooter)
        decision.footer += QStringLiteral("　") + kNoPasteFooter;
    return decision;
}

Alerts::Alerts(MainWindow &window, Settings &settings, DataFolder &dataFolder, FolderChooser &chooser,
               std::function<void()> activateVorozo, std::function<void()> quit)
    : m_window(window), m_settings(settings), m_dataFolder(dataFolder), m_chooser(chooser),
      m_activateVorozo(std::move(activateVorozo)), m_quit(std::move(quit))
{
}

Alerts::~Alerts()
{
    m_queue.clear();
    if (m_current) {
        m_current->disconnect();
        delete m_current;
    }
}

void Alerts::enqueue(Pending pending)
{
    m_queue.push_back(std::move(pending));
    if (!m_current)
        showNext();
}

void Alerts::showNext()
{
    if (m_queue.empty())
        return;
    Pending pending = std::move(m_queue.front());
    m_queue.pop_front();

    if (m_activateVorozo)
        m_activateVorozo();
    m_window.applicationShouldHandleReopen();
    QMessageBox *box = pending.build();
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_current = box;
    QObject::connect(box, &QMessageBox::finished, &m_window, [this, box, finished = pending.finished] {
        m_current = nullptr;
        if (finished)
            finished(box);
        showNext();
    });
    box->open();
}

void Alerts::showAlert(const QString &message, const QString &informative, int code)
{
    if (code != 2) {
        enqueue({[this, message, informative] {
                     auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Vorozo"), message,
                                                 QMessageBox::NoButton, &m_window);
                     if (!informative.isEmpty())
                         box->setInformativeText(informative);
                     box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
                     return box;
                 },
                 nullptr});
        return;
    }
    enqueue({[this, message, informative] {
                 m_window.showPane(1);
                 if (auto *tabs = m_window.findChild<QTabWidget *>(QStringLiteral("tabView")))
                     tabs->setCurrentIndex(0);
                 auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vorozo"), message,
                                             QMessageBox::NoButton, &m_window);
                 if (!informative.isEmpty())
                     box->setInformativeText(informative);
                 box->addButton(kChooseMovedFolderButton, QMessageBox::AcceptRole)
                     ->setObjectName(QStringLiteral("chooseMovedFolder"));
                 box->addButton(kCreateInHomeButton, QMessageBox::ActionRole)
                     ->setObjectName(QStringLiteral("createInHome"));
                 box->setDefaultButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
                 return box;
             },
             [this](QMessageBox *box) {
                 const QString chosen = box->clickedButton() ? box->clickedButton()->objectName() : QString();
                 if (chosen == QLatin1String("chooseMovedFolder"))
                     m_dataFolder.chooseDataFolder(m_chooser);
                 else if (chosen == QLatin1String("createInHome"))
                     createDataFolderInHome();
             }});
}

void Alerts::createDataFolderInHome()
{
    const DataFolder::HomeCreation done = m_dataFolder.createInHome();
    // Neither made nor found: the place is left as it was, and the user is told why.
    if (done == DataFolder::HomeCreation::PlaceTaken || done == DataFolder::HomeCreation::Failed) {
        m_dataFolder.exists();  // the settings view's button still asks for the folder
        if (done == DataFolder::HomeCreation::PlaceTaken)
            showAlert(kDataFolderPlaceIsAFileMessage, kDataFolderPlaceIsAFileInformative, 1);
        else
            showAlert(kDataFolderNotCreatedMessage, QDir(QDir::homePath()).filePath(kDataFolderName), 1);
        return;
    }
    if (!m_settings.settingSave())
        m_window.showFooter(QStringLiteral("設定を保存できませんでした。"), 8.0);
    m_dataFolder.exists();  // the settings view's button shows the new place
}

void Alerts::showNotTrustedAlert(const NotTrustedAlert &texts)
{
    enqueue({[this, texts] {
                 auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Vorozo"), texts.message,
                                             QMessageBox::NoButton, &m_window);
                 box->setInformativeText(texts.informative);
                 box->addButton(kQuitButton, QMessageBox::AcceptRole)->setObjectName(QStringLiteral("quit"));
                 box->setDefaultButton(box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
                 QApplication::beep();
                 return box;
             },
             [this](QMessageBox *box) {
                 if (box->clickedButton() && box->clickedButton()->objectName() == QLatin1String("quit") && m_quit)
                     m_quit();
             }});
}

void Alerts::showLaunchCheck(const LaunchCheckDecision &decision)
{
    if (decision.dataFolderAlert)
        showAlert(kDataFolderMissingMessage, kDataFolderMissingInformative, 2);
    Q_EMIT accessibilityTextDecided(decision.accessibilityText);
    if (decision.noPasteAlert)
        showAlert(kNoPasteMessage, kNoPasteInformative, 1);
    if (decision.notTrustedAlert)
        showNotTrustedAlert(decision.notTrusted);
    if (!decision.footer.isEmpty())
        m_window.showFooter(decision.footer, kNotTrustedFooterSeconds);
}

}  // namespace vorozo
