/*
 * Builds the main window and switches its two panes. A stacked widget holds the editor and
 * settings views at the View enum's indexes. Each starts as a placeholder that replaceView() swaps
 * out. The toolbar's two checkable actions form an exclusive group and call showPane(), which also
 * sizes the window: the settings get kSettingsWindowSize as their maximum, the editor gets
 * m_editorSize back. The footer shows one message at a time, cleared by a single-shot timer.
 */
#include "app/main_window.h"

#include "editor/application_selector.h"

#include <QActionGroup>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace vorozo {

namespace {

QIcon themeIcon(const char *name, QStyle::StandardPixmap fallback, const QWidget *widget)
{
    return QIcon::fromTheme(QString::fromLatin1(name), widget->style()->standardIcon(fallback));
}

// Stands in for the editor until it exists.
QWidget *editorPlaceholder(QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *hint = new QLabel(QStringLiteral("メニューの編集画面はここに表示されます。\n"
                                           "それまではメニューファイルを「vorozo list」「vorozo import」で扱えます。"),
                            view);
    hint->setAlignment(Qt::AlignCenter);
    hint->setEnabled(false);
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(hint);
    return view;
}

}  // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vorozo"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vorozo.png")));
    resize(1000, 600);
    // The initial 1000 by 600 is stored at once, so showPane() has an editor size to return to
    // even if the settings are shown first.
    m_editorSize = size();

    m_views = new QStackedWidget(this);
    m_views->addWidget(editorPlaceholder(m_views));
    // An empty widget holds the settings index until setSettingView() replaces it.
    m_views->addWidget(new QWidget(m_views));
    setCentralWidget(m_views);

    m_toolbar = addToolBar(QStringLiteral("toolbar"));
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);  // no customising
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto *group = new QActionGroup(this);
    editorAction = m_toolbar->addAction(themeIcon("accessories-text-editor", QStyle::SP_FileDialogContentsView, this),
                                        QStringLiteral("エディタ"));
    editorAction->setObjectName(QStringLiteral("ToolbarEditor"));
    editorAction->setData(QStringLiteral("EditorPopupBtn"));
    selector = new ApplicationSelector(m_toolbar);
    m_toolbar->addWidget(selector);
    settingsAction = m_toolbar->addAction(themeIcon("preferences-system", QStyle::SP_FileDialogDetailedView, this),
                                          QStringLiteral("設定"));
    settingsAction->setObjectName(QStringLiteral("ToolbarSettings"));
    settingsAction->setData(QStringLiteral("Preferences"));
    for (QAction *action : {editorAction, settingsAction}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    editorAction->setChecked(true);
    connect(editorAction, &QAction::triggered, this, [this] { showPane(EditorView); });
    connect(settingsAction, &QAction::triggered, this, [this] { showPane(SettingsView); });

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("FooterTextField"));
    // A long message is cut at the window's edge rather than widening it.
    m_footer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_footer->setContentsMargins(6, 0, 6, 0);
    statusBar()->addWidget(m_footer, 1);
    statusBar()->setSizeGripEnabled(false);

    m_footerClearTimer = new QTimer(this);
    m_footerClearTimer->setSingleShot(true);
    // While running, this timer also makes showFooter() drop new messages.
    connect(m_footerClearTimer, &QTimer::timeout, m_footer, &QLabel::clear);
}

void MainWindow::showFooter(const QString &text, double seconds)
{
    if (m_footerClearTimer->isActive())
        return;
    QString line = text;
    // CRLF is replaced first so it gives one space rather than two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_footer->setText(line);
    // Seconds become milliseconds, truncated: 2.5 gives 2500.
    m_footerClearTimer->start(int(seconds * 1000));
}

QString MainWindow::footerText() const
{
    return m_footer->text();
}

void MainWindow::replaceView(int index, QWidget *view)
{
    const bool current = m_views->currentIndex() == index;
    QWidget *old = m_views->widget(index);
    // Inserting at index pushes the old view to index + 1, so once it is removed the new view sits
    // at index. Removal can move the current page, so the index is set again when the replaced
    // view was showing.
    m_views->insertWidget(index, view);
    m_views->removeWidget(old);
    old->deleteLater();
    if (current)
        m_views->setCurrentIndex(index);
}

void MainWindow::setEditorView(QWidget *view)
{
    replaceView(EditorView, view);
}

void MainWindow::setSettingView(QWidget *view)
{
    replaceView(SettingsView, view);
}

QWidget *MainWindow::editorView() const
{
    return m_views->widget(EditorView);
}

QWidget *MainWindow::settingView() const
{
    return m_views->widget(SettingsView);
}

int MainWindow::currentView() const
{
    return m_views->currentIndex();
}

void MainWindow::showPane(int item)
{
    if (item == SettingsView) {
        // Saved only when leaving the editor, so showing the settings twice never stores the
        // settings size as the editor's.
        if (currentView() == EditorView)
            m_editorSize = size();
        settingsAction->setChecked(true);
        m_views->setCurrentIndex(SettingsView);
        setMaximumSize(kSettingsWindowSize);
        resize(kSettingsWindowSize);
        return;
    }
    // Any item other than SettingsView shows the editor.
    editorAction->setChecked(true);
    // The maximum is lifted before resizing, or resize() would stay held to the settings size.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (currentView() == SettingsView)
        resize(m_editorSize);
    m_views->setCurrentIndex(EditorView);
}

void MainWindow::applicationShouldHandleReopen()
{
    // A minimized window needs showNormal() to come back.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

}  // namespace vorozo
