// The running program, end to end: Return on a popup entry to the text in
// another program, and the program's memory before and after its first
// popup. Vorozo and a small Qt editor (the tests' target) run as separate
// processes on the X server of bench/latency.sh; keys go in through XTEST.
#include "bench/x11/paste_latency.h"

#include "app/log_lines.h"
#include "core/setting_tables.h"
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "library/record.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/stat.h>

namespace vorozo::bench {
namespace {

// The static timer starts on the first call, so all readings are milliseconds on one clock.
double monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1e6;
}

void tapKey(Display *display, KeySym keysym)
{
    // The key is pressed and released at once, and the flush sends both to the server without
    // waiting.
    const ::KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
}

qint64 fileSize(const QString &path)
{
    struct stat st;
    // Returns -1 when stat fails, for example while the file does not exist yet.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

// done is checked before the clock, so it returns true when done already holds, even with no time
// left. Polls every 200 µs.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const double end = monotonicMs() + timeoutMs;
    while (!done()) {
        if (monotonicMs() > end)
            return false;
        QThread::usleep(200);
    }
    return true;
}

}  // namespace

// smaps_rollup gives its figures in kB, which are divided by 1024; "Rss: 51200 kB" becomes 50.0.
// If the file cannot be opened, every figure stays 0.
MemoryFigures memoryOf(qint64 pid)
{
    MemoryFigures figures;
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return figures;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        const double mb = parts[1].toDouble() / 1024.0;
        if (parts[0] == "Pss:")
            figures.pssMb = mb;
        else if (parts[0] == "Private_Clean:")
            figures.privateCleanMb = mb;
        else if (parts[0] == "Private_Dirty:")
            figures.privateDirtyMb = mb;
        else if (parts[0] == "Rss:")
            figures.rssMb = mb;
    }
    return figures;
}

PasteLatency measurePasteLatency(Display *display, int rounds, const QString &vorozoBinary, const QString &targetBinary,
                                 const PasteConditions &conditions)
{
    PasteLatency result;
    // The temporary directory serves as the program's HOME and is removed when this function
    // returns.
    QTemporaryDir home;
    const QString dataFolder = QDir(home.path()).filePath(kDataFolderName);
    QDir().mkpath(dataFolder);
    QDir().mkpath(home.path() + QStringLiteral("/.config/Vorozo"));
    // Left Control pops up `common` alone; its one entry pastes a short text.
    QFile config(home.path() + QStringLiteral("/.config/Vorozo/Vorozo.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return result;
    config.write("[General]\nVersion=0\nModPopUp=1\nOtherPopUp=0\n");
    // The Settings line is written only for restore; it adds settingBackPasteBoard to the default
    // word.
    if (conditions.restore)
        config.write("Settings=" + QByteArray::number(qulonglong(kDefaultSettingsWord | settingBackPasteBoard)) + "\n");
    config.close();
    Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
    common.setItems({*makeRecord(kTypeText, QStringLiteral("挨拶"), QStringLiteral("こんにちは"))});
    plist::writeFile(dataFolder + QStringLiteral("/common.plist"), common.toVariant());

    // HOME and the XDG folders point into the temporary directory, so the program reads the config
    // and common.plist written above.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // Turning on the vorozo.* categories makes the program log the line awaited below; the merged
    // channels bring stderr into readAll().
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorozo.*=true"));

    QProcess vorozo;
    vorozo.setProcessEnvironment(env);
    vorozo.setProcessChannelMode(QProcess::MergedChannels);
    vorozo.start(vorozoBinary, {});
    QByteArray log;
    // Each call waits at most 1 ms for output and keeps everything read in log, so a failed start
    // can print the whole log.
    const auto logHas = [&](const char *text) {
        vorozo.waitForReadyRead(1);
        log += vorozo.readAll();
        return log.contains(text);
    };
    // If the program does not start, the result comes back with no samples and zeroed memory
    // figures.
    if (!waitFor([&] { return logHas(logline::kWatchingInput); }, 20000)) {
        std::fprintf(stderr, "vorozo did not start:\n%s\n", log.constData());
        return result;
    }
    QThread::msleep(1500);  // let start-up work finish before the idle reading
    result.idle = memoryOf(vorozo.processId());
    QProcess xclip;
    if (conditions.clipboardBytes > 0) {
        QByteArray text;
        text.reserve(conditions.clipboardBytes + 64);
        // Lines are appended until the text reaches clipboardBytes, then cut to exactly that size.
        // 50 << 20 is 52,428,800 bytes.
        for (int line = 0; text.size() < conditions.clipboardBytes; ++line)
            text += "line " + QByteArray::number(line) + " of a large copy ✓\n";
        text.truncate(conditions.clipboardBytes);
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        xclip.write(text);
        xclip.closeWriteChannel();
        xclip.waitForFinished(30000);
        QThread::msleep(5000);  // the program has read the change
        result.withClipboardText = memoryOf(vorozo.processId());
    }

    const QString outPath = QDir(home.path()).filePath(QStringLiteral("out.txt"));
    QProcess target;
    target.setProcessEnvironment(env);
    target.start(targetBinary, {QStringLiteral("--out"), outPath});
    // The target's out file appearing is taken as the target being up. The result is not checked,
    // so the rounds still run after 10 s without it.
    waitFor([&] { return QFileInfo::exists(outPath); }, 10000);
    QThread::msleep(500);  // the window manager gives it the focus

    const ::KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    for (int i = 0; i < rounds; ++i) {
        // Two taps of left Control, 60 ms apart.
        for (int tap = 0; tap < 2; ++tap) {
            XTestFakeKeyEvent(display, control, True, CurrentTime);
            XTestFakeKeyEvent(display, control, False, CurrentTime);
            XFlush(display);
            QThread::msleep(60);
        }
        QThread::msleep(conditions.clipboardBytes > 0 ? 1500 : 400);  // the popup is up and painted
        tapKey(display, XK_Down);                                     // the entry (past the header row)
        QThread::msleep(100);
        // A round counts only if the file grows within 3 s. Rounds that time out add no sample, so
        // returnToTextMs can hold fewer than `rounds` values.
        const qint64 before = fileSize(outPath);
        const double pressed = monotonicMs();
        tapKey(display, XK_Return);
        if (waitFor([&] { return fileSize(outPath) > before; }, 3000))
            result.returnToTextMs.push_back(monotonicMs() - pressed);
        // Memory after the first popup is read in round 0 only.
        if (i == 0) {
            QThread::msleep(1500);  // the clipboard restore and the old menu's deletion
            result.afterFirstPopup = memoryOf(vorozo.processId());
        }
        QThread::msleep(700);
    }
    // Both children are asked to end and waited for before the temporary home goes away.
    target.terminate();
    target.waitForFinished(3000);
    vorozo.terminate();
    vorozo.waitForFinished(5000);
    return result;
}

}  // namespace vorozo::bench
