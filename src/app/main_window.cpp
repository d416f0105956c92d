#include "app/main_window.h"

#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace vorozo {

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vorozo"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vorozo.png")));
    resize(920, 585);

    m_views = new QStackedWidget(this);
    m_views->addWidget(new QWidget(m_views));  // editor
    m_views->addWidget(new QWidget(m_views));  // settings
    setCentralWidget(m_views);

    QToolBar *toolbar = addToolBar(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    toolbar->addAction(QStringLiteral("エディタ"), this, [this] { m_views->setCurrentIndex(0); });
    toolbar->addAction(QStringLiteral("設定"), this, [this] { m_views->setCurrentIndex(1); });

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("FooterTextField"));
    statusBar()->addWidget(m_footer, 1);

    m_footerClearTimer = new QTimer(this);
    m_footerClearTimer->setSingleShot(true);
    connect(m_footerClearTimer, &QTimer::timeout, m_footer, &QLabel::clear);
}

void MainWindow::setFooterTextFieldTimerClear(const QString &text, double seconds)
{
    if (m_footerClearTimer->isActive())
        return;
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_footer->setText(line);
    m_footerClearTimer->start(int(seconds * 1000));
}

QString MainWindow::footerText() const
{
    return m_footer->text();
}

} // namespace vorozo
