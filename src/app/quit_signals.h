#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl+C) into a signal
// of the event loop, so that Vorozo quits as if asked from its menu and
// keeps what is being edited. The handler only writes one byte to a pipe;
// everything else happens in the event loop.
#include <QObject>

class QSocketNotifier;

namespace vorozo {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process.
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // One of the signals arrived; signalNumber says which.
    void quitRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

}  // namespace vorozo
