// End-to-end latencies on a real X server (run it under Xvfb with
// bench/latency.sh):
//  - a double tap's second release, by its X server time, to the popup
//    request's one-shot timer firing, through XInput 2 and the detector;
//  - a copy capture of a 256-character text from the clipboard of another
//    program (xclip), from the capture's start to the history file written;
//  - the popup of 100, 1,000 and 10,000 entries painted after the tap, and
//    of 100 entries with a 50 MB text on the clipboard (offered by xclip and
//    read as the program reads it), with this process's memory;
//  - the hand in an open popup (an arrow key in a grid, the pointer onto an
//    entry and onto a folder, Ctrl+V) to the X server's first damage
//    report (popup_hand_latency.cpp);
//  - Return on an entry to the text in another program, and the program's
//    memory (paste_latency.cpp).
// Prints each sample set's median, minimum and maximum in milliseconds.
#include "bench/x11/damage_watch.h"
#include "bench/x11/paste_latency.h"
#include "bench/x11/popup_hand_latency.h"
#include "core/setting_tables.h"
#include "core/settings.h"
#include "library/bundled_resources.h"
#include "library/menu_file_store.h"
#include "paste/script_runner.h"
#include "platform/x11/x11_input_monitor.h"
#include "platform/x11/x11_pasteboard.h"
#include "popup/popup_controller.h"
#include "trigger/copy_capture.h"
#include "trigger/front_app_tracker.h"
#include "trigger/pasteboard_access.h"
#include "trigger/trigger_detector.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vorozo;

namespace {

QElapsedTimer g_clock;

double nowMs()
{
    return g_clock.nsecsElapsed() / 1e6;
}

void waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void report(const char *what, std::vector<double> samples)
{
    if (samples.empty()) {
        std::printf("%-52s no samples\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("%-52s median %.3f ms  min %.3f  max %.3f  (n=%zu)\n", what, samples[samples.size() / 2],
                samples.front(), samples.back(), samples.size());
}

// The local clock minus the X server's, in milliseconds, from a property
// change's time stamp: how the server's event times are placed on our clock.
double serverClockOffsetMs(Display *display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom atom = XInternAtom(display, "_VOROZO_CLOCK", False);
    double best = 1e18, offset = 0;
    for (int i = 0; i < 20; ++i) {
        const double before = nowMs();
        XChangeProperty(display, window, atom, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
        XEvent event;
        XWindowEvent(display, window, PropertyChangeMask, &event);
        const double after = nowMs();
        if (after - before < best) {  // the tightest round trip places it best
            best = after - before;
            offset = (before + after) / 2 - double(event.xproperty.time);
        }
    }
    XDestroyWindow(display, window);
    return offset;
}

// Two taps of a key through the X server, as a keyboard would send them.
void doubleTap(Display *display, ::KeyCode key)
{
    for (int tapIndex = 0; tapIndex < 2; ++tapIndex) {
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        pause(60);
    }
}

class LatencyRequests : public TriggerRequests {
public:
    void schedulePopup() override
    {
        QTimer::singleShot(0, [this] {
            firedAtMs = nowMs();
            if (onFired)
                onFired();
        });
    }
    void scheduleCopyCapture() override {}
    void scheduleEditorOpen() override {}
    void closePopup() override {}
    void activateApp() override {}
    void activateFrontApp() override {}
    void postKeystroke(std::uint64_t, std::uint16_t, std::uint64_t) override {}
    void postAppDefinedEvent(std::uint64_t) override {}
    double firedAtMs = -1;
    std::function<void()> onFired;  // what the timer does, as the program would
};

struct TapSamples {
    std::vector<double> fromServerTime;  // resolution: the server clock's 1 ms
    std::vector<double> fromArrival;     // from the event reaching Vorozo
};

TapSamples tapToPopup(Display *display, int rounds)
{
    std::uint64_t modPopUp = kDefaultModPopUp, otherPopUp = kDefaultOtherPopUp, switches = kDefaultSettingsWord;
    LatencyRequests requests;
    TriggerDetector detector({&modPopUp, &otherPopUp, &switches}, requests);
    double lastReleaseServerMs = 0, lastReleaseArrivalMs = 0;
    X11InputMonitor monitor;
    monitor.onEvent = [&](const InputEvent &e) {
        if (e.kind == InputKind::FlagsChanged && e.flags == 0) {
            lastReleaseServerMs = e.time * 1000.0;
            lastReleaseArrivalMs = nowMs();
        }
        detector.onEvent(e);
    };
    if (!monitor.start()) {
        std::fprintf(stderr, "no input monitor: %s\n", qPrintable(monitor.error()));
        return {};
    }
    const double offset = serverClockOffsetMs(display);
    const ::KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    TapSamples samples;
    for (int i = 0; i < rounds; ++i) {
        requests.firedAtMs = -1;
        doubleTap(display, control);
        waitUntil([&] { return requests.firedAtMs >= 0; }, 2000);
        if (requests.firedAtMs >= 0) {
            samples.fromServerTime.push_back(requests.firedAtMs - (lastReleaseServerMs + offset));
            samples.fromArrival.push_back(requests.firedAtMs - lastReleaseArrivalMs);
        }
        pause(450);  // let the tap chain end
    }
    return samples;
}

// Closes each popup at its first paint and notes when that was.
class FirstPaintWatch : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedAtMs < 0 && qobject_cast<QMenu *>(watched)) {
            paintedAtMs = nowMs();
            QTimer::singleShot(0, static_cast<QMenu *>(watched), &QMenu::close);
        }
        return false;
    }
    double paintedAtMs = -1;
};

// Offers a text of `bytes` bytes on the clipboard through xclip (which
// stays to serve it) and waits until the pasteboard has read it; reports
// how long that took from xclip's start.
bool offerClipboardText(X11Pasteboard &pasteboard, qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes + 64);
    for (int line = 0; text.size() < bytes; ++line)
        text += "line " + QByteArray::number(line) + " of a large copy ✓\n";
    text.truncate(bytes);
    const qint64 count = pasteboard.changeCount();
    const double start = nowMs();
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.write(text);
    xclip.closeWriteChannel();
    xclip.waitForFinished(30000);
    waitUntil([&] { return pasteboard.changeCount() != count && pasteboard.text(); }, 60000);
    if (!pasteboard.text())
        return false;
    report("clipboard text offered by xclip -> read by the pasteboard", {nowMs() - start});
    return true;
}

// What a popup measurement opens and how its end is seen.
struct PopupCase {
    int entries = 100;             // text records in `common`
    bool emoji = false;            // each title holds a colour emoji
    int titleScripts = 0;          // records more whose title is a PHP script handed the clipboard
    bool defaultCommon = false;    // the `common` Vorozo installs instead
    qsizetype clipboardBytes = 0;  // a text that long on the clipboard, read as the program reads it
    bool toDamage = false;         // to the X server's first damage report instead of Qt's first paint
};

// A double tap's second release to the popup of `common` shown, with
// `recently` and `history` full. rssMb: the resident memory after the last
// popup, the clipboard still read.
std::vector<double> tapToPainted(Display *display, const PopupCase &c, int rounds, double *rssMb = nullptr)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kDataFolderName);
    Settings settings;
    settings.dataDir = dir.path();
    MenuFileStore store([&] { return settings.dataDir; });
    Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
    QList<Record> items;
    for (int i = 0; i < c.entries; ++i) {
        const QString title =
            c.emoji ? QStringLiteral("定型文 %1 snippet 📅").arg(i) : QStringLiteral("定型文 %1 snippet").arg(i);
        items << *makeRecord(kTypeText, title, QStringLiteral("本文 %1").arg(i));
    }
    for (int i = 0; i < c.titleScripts; ++i)
        items << *makeRecord(kTypeScript, QStringLiteral("echo 'clipboard ' . strlen($argv[2] ?? '');"),
                             QStringLiteral("echo 1;"));
    common.setItems(items);
    if (c.defaultCommon)
        common = *defaultMenuResource(kCommonName);
    store.plistSaveRootDic(common);
    for (int i = 0; i < kListLimit; ++i) {
        store.addToListFile(kRecentlyName,
                            *makeRecord(kTypeText, QStringLiteral("最近 %1").arg(i), QStringLiteral("本文")));
        store.addToListFile(kHistoryName,
                            *makeRecord(kTypeText, QStringLiteral("履歴 %1").arg(i), QStringLiteral("本文")));
    }

    std::uint64_t modPopUp = kActionCommon | kActionRecently | kActionHistory;  // left Control
    std::uint64_t otherPopUp = 0, switches = settings.settings;
    LatencyRequests requests;
    TriggerDetector detector({&modPopUp, &otherPopUp, &switches}, requests);
    PopupHost host;
    host.settings = &settings;
    host.store = &store;
    host.trigger = &detector;
    host.frontApp = [] { return FrontAppState{QStringLiteral("org.example.App"), QStringLiteral("App"), {}, 1, 0, 1}; };
    host.ownBundleId = QStringLiteral("org.vorozo.Vorozo");
    X11Pasteboard pasteboard;
    PasteboardAccess access(pasteboard);
    if (c.clipboardBytes > 0) {
        if (!offerClipboardText(pasteboard, c.clipboardBytes))
            std::fprintf(stderr, "the clipboard text was not read\n");
        host.readPasteboardText = [&access] { return access.readText(); };
    }
    ScriptRunner scripts;
    PopupController *shown = nullptr;
    // Title scripts as the program runs them.
    host.runTitleScript = [&](const Record &record) {
        const PopupContext &context = shown->context();
        return scripts.runPhpScript(record, context.popupSelectedText, context.popupClipboardText, false);
    };
    host.startTitleScript = [&](const Record &record, QObject *owner, std::function<void(const QString &)> done) {
        const PopupContext &context = shown->context();
        scripts.startTitleScript(record, context.popupSelectedText, context.popupClipboardText, owner, std::move(done));
    };
    PopupController popup(host);
    shown = &popup;
    popup.warmUp();  // as the program does after start

    // The popup closes as soon as it is seen, by Qt's paint or the server's damage.
    double seenAtMs = -1;
    FirstPaintWatch watch;
    bench::DamageWatch damage;
    std::unique_ptr<QSocketNotifier> damageReports;
    if (c.toDamage) {
        damageReports = std::make_unique<QSocketNotifier>(damage.socket(), QSocketNotifier::Read);
        QObject::connect(damageReports.get(), &QSocketNotifier::activated, [&] {
            if (seenAtMs < 0 && popup.menu() && popup.menu()->isVisible() && damage.takeMatching(QRect(), 40)) {
                seenAtMs = nowMs();
                QTimer::singleShot(0, popup.menu(), &QMenu::close);
            }
        });
    } else {
        qApp->installEventFilter(&watch);
    }
    // As in the program: the popup is built and shown from the timer.
    requests.onFired = [&popup, &damage, &c] {
        if (c.toDamage)
            damage.drain();
        popup.showPopup();
    };
    double lastReleaseServerMs = 0;
    X11InputMonitor monitor;
    monitor.onEvent = [&](const InputEvent &e) {
        if (e.kind == InputKind::FlagsChanged && e.flags == 0)
            lastReleaseServerMs = e.time * 1000.0;
        detector.onEvent(e);
    };
    monitor.start();
    const double offset = serverClockOffsetMs(display);
    const ::KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        watch.paintedAtMs = seenAtMs = -1;
        requests.firedAtMs = -1;
        doubleTap(display, control);
        const double &end = c.toDamage ? seenAtMs : watch.paintedAtMs;
        waitUntil([&] { return end >= 0; }, 5000);
        if (end >= 0)
            samples.push_back(end - (lastReleaseServerMs + offset));
        pause(450);
    }
    qApp->removeEventFilter(&watch);
    if (rssMb)
        *rssMb = bench::memoryOf(QCoreApplication::applicationPid()).rssMb;
    if (c.clipboardBytes > 0)
        pasteboard.writeText(QString());  // xclip ends: later measurements start without the text
    return samples;
}

std::vector<double> copyCapture(int rounds)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kDataFolderName);
    MenuFileStore store([&] { return dir.path(); });
    X11Pasteboard pasteboard;

    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.write(QString(kHistoryTextLimit, QChar(u'あ')).toUtf8());
    xclip.closeWriteChannel();
    xclip.waitForFinished(5000);
    const qint64 count = pasteboard.changeCount();
    waitUntil([&] { return pasteboard.changeCount() != count || pasteboard.text(); }, 3000);

    CopyCapture capture(pasteboard, store, [] { return ImportOptions{}; });
    double end = -1;
    QObject::connect(&capture, &CopyCapture::captured, [&end](const QList<Record> &records) {
        if (!records.isEmpty())
            end = nowMs();
    });
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        end = -1;
        const double start = nowMs();
        capture.captureCopy();
        waitUntil([&] { return end >= 0; }, 3000);
        if (end >= 0)
            samples.push_back(end - start);
    }
    return samples;
}

// A popup of `entries` text records in `common`, to Qt's paint or the X
// server's damage.
void reportEntriesPopup(Display *display, int entries, bool emoji, bool toDamage, int rounds)
{
    const QByteArray what = QStringLiteral("double tap -> popup %1, %2 entries%3")
                                .arg(toDamage ? QStringLiteral("damage") : QStringLiteral("painted"))
                                .arg(entries)
                                .arg(emoji ? QStringLiteral(" with emoji") : QString())
                                .toUtf8();
    report(what.constData(), tapToPainted(display, {entries, emoji, 0, false, 0, toDamage}, rounds));
}

void reportInProcess(Display *display, int rounds)
{
    const TapSamples taps = tapToPopup(display, rounds);
    report("double tap release (server time) -> popup request", taps.fromServerTime);
    report("double tap release arrival -> popup request", taps.fromArrival);
    report("copy capture of 256 characters -> history", copyCapture(rounds));
    for (int entries : {100, 1000, 10000}) {
        const int n = entries >= 10000 ? std::max(3, rounds / 5) : rounds;
        for (const bool emoji : {false, true}) {
            for (const bool toDamage : {false, true})
                reportEntriesPopup(display, entries, emoji, toDamage, n);
        }
    }
    report("double tap -> popup damage, the default common",
           tapToPainted(display, {0, false, 0, true, 0, true}, rounds));
    report("double tap -> popup painted, 100 entries + 3 title scripts",
           tapToPainted(display, {100, false, 3, false, 0, false}, rounds));
    const double rssBefore = bench::memoryOf(QCoreApplication::applicationPid()).rssMb;
    double rssWith = 0;
    report("double tap -> popup painted, 100 entries, 50 MB clipboard",
           tapToPainted(display, {100, false, 0, false, 50 << 20, false}, rounds, &rssWith));
    report("double tap -> popup painted, 100 entries + 3 title scripts, 50 MB clipboard",
           tapToPainted(display, {100, false, 3, false, 50 << 20, false}, rounds));
    std::printf("memory of this process: Rss %.1f MB before the 50 MB clipboard, %.1f MB after its popups\n", rssBefore,
                rssWith);
}

// Only the large menus and the default common, to the X server's damage:
// the figures a change to how entries are made is judged by.
void reportManyEntries(Display *display, int rounds)
{
    for (int entries : {1000, 10000}) {
        const int n = entries >= 10000 ? std::max(3, rounds / 3) : rounds;
        for (const bool emoji : {false, true})
            reportEntriesPopup(display, entries, emoji, true, n);
    }
    report("double tap -> popup damage, the default common",
           tapToPainted(display, {0, false, 0, true, 0, true}, rounds));
}

void reportPopupHand(Display *display, int rounds)
{
    const bench::PopupHandLatency hand = bench::measurePopupHand(display, rounds, nowMs);
    report("arrow key in a 200-cell grid -> damage", hand.gridArrowMs);
    report("pointer onto an entry -> highlight damage", hand.hoverMs);
    report("pointer onto a folder -> submenu damage", hand.folderToSubmenuMs);
    report("Ctrl+V in the popup -> file written, entry damage", hand.ctrlVMs);
}

void printMemory(const char *what, const bench::MemoryFigures &m)
{
    std::printf("memory %-32s Rss %.1f MB  Pss %.1f MB  Private_Clean %.1f MB  Private_Dirty %.1f MB\n", what, m.rssMb,
                m.pssMb, m.privateCleanMb, m.privateDirtyMb);
}

void reportRunningProgram(Display *display, int rounds)
{
    const bench::PasteLatency paste =
        bench::measurePasteLatency(display, rounds, QStringLiteral(VOROZO_BINARY), QStringLiteral(VOROZO_TEST_TARGET));
    report("Return on an entry -> text in the target", paste.returnToTextMs);
    printMemory("idle after start", paste.idle);
    printMemory("after the first popup", paste.afterFirstPopup);

    // A 50 MB text on the clipboard that comes back after each paste.
    const bench::PasteLatency big =
        bench::measurePasteLatency(display, std::max(3, rounds / 3), QStringLiteral(VOROZO_BINARY),
                                   QStringLiteral(VOROZO_TEST_TARGET), {50 << 20, true});
    report("Return -> text in the target, 50 MB clipboard restored", big.returnToTextMs);
    printMemory("idle after start", big.idle);
    printMemory("with 50 MB on the clipboard", big.withClipboardText);
    printMemory("after the first popup (50 MB)", big.afterFirstPopup);
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    g_clock.start();
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display; run bench/latency.sh\n");
        return 1;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    // A second argument measures one group alone: "popup" the trigger and
    // the popup in this process, "many" its large menus only, "hand" the
    // open popup, "paste" the running program.
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (only.isEmpty() || only == "popup")
        reportInProcess(display, rounds);
    if (only == "many")
        reportManyEntries(display, rounds);
    if (only.isEmpty() || only == "hand")
        reportPopupHand(display, rounds);
    if (only.isEmpty() || only == "paste")
        reportRunningProgram(display, rounds);
    XCloseDisplay(display);
    return 0;
}
