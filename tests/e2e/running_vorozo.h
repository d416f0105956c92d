#pragma once
// The real program, started in a fresh home on the tests' X session, as the
// end-to-end tests start it: left Control pops up `common` alone and left
// Shift opens the editor; its log (every vorozo category) is collected.
#include "app/log_lines.h"
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "library/record.h"
#include "support/temp_home.h"
#include "support/x_session.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace vorozo::test {

class RunningVorozo {
public:
    // Starts Vorozo with `common` holding these items, these more lines
    // (such as "Settings=...") in its settings file and these more
    // environment variables.
    RunningVorozo(XSession &x, const QList<Record> &commonItems, const QByteArray &moreSettings = {},
                  const QProcessEnvironment &moreEnvironment = {})
        : m_x(x), m_moreEnvironment(moreEnvironment)
    {
        writeFile(home() + QStringLiteral("/.config/Vorozo/Vorozo.conf"),
                  "[General]\nVersion=0\nModPopUp=4097\nOtherPopUp=2\n" + moreSettings);
        Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
        common.setItems(commonItems);
        QDir(home()).mkpath(kDataFolderName);
        plist::writeFile(commonPath(), common.toVariant());
        m_process.setProcessEnvironment(environment());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(VOROZO_BINARY), {});
    }
    ~RunningVorozo()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    QString home() const { return m_home.path(); }
    QString commonPath() const { return home() + QStringLiteral("/ZedovaDaze/common.plist"); }
    QProcess &process() { return m_process; }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = m_x.env();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorozo.*=true"));
        env.insert(m_moreEnvironment);
        return env;
    }

    // Everything the program logged so far.
    const QString &log()
    {
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }
    bool logged(const QString &text) { return log().contains(text); }
    bool waitForLog(const QString &text, int timeoutMs = 5000)
    {
        return XSession::waitFor([&] { return logged(text); }, timeoutMs);
    }

    // Waits until the program watches input, then brings its window to the
    // front; the window, or 0 when it did not get that far.
    unsigned long waitUntilReadyInFront()
    {
        if (!waitForLog(QLatin1String(logline::kWatchingInput), 20000))
            return 0;
        const unsigned long window = m_x.waitForWindowOf(m_process.processId());
        if (window == 0)
            return 0;
        m_x.activate(window);
        XSession::waitFor([] { return false; }, 500);
        return window;
    }

    // The items of `common` as they are on disk now.
    QList<Record> commonItems() const { return Record(plist::readFile(commonPath()).value.toMap()).items(); }

    // Runs a `vorozo` verb beside the running copy, in its home.
    ProcessResult runVerb(const QStringList &args) const
    {
        QProcess verb;
        verb.setProcessEnvironment(environment());
        verb.start(QStringLiteral(VOROZO_BINARY), args);
        ProcessResult result;
        result.finished = verb.waitForFinished(20000);
        result.exitCode = verb.exitCode();
        result.out = verb.readAllStandardOutput();
        result.err = verb.readAllStandardError();
        return result;
    }

private:
    XSession &m_x;
    QProcessEnvironment m_moreEnvironment;
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_log;
};

}  // namespace vorozo::test
