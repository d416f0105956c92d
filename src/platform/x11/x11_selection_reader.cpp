#include "platform/x11/x11_selection_reader.h"

#include "platform/pasteboard.h"
#include "platform/utf8_prefix.h"

#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <vector>

// Xlib last: its macros clash with Qt's names.
#include "platform/x11/x11_util.h"
#include <X11/Xatom.h>

namespace vorozo::x11 {

namespace {

enum class Decode { Utf8, Latin1, Raw };

// The targets we read, as the X target name and the MIME type it becomes.
// The text ones come first, best first: only one of them is read.
struct Target {
    const char *name;
    const char *mime;
    Decode decode;
};
constexpr std::array<Target, 9> kTargets = {{
    {"UTF8_STRING", "text/plain", Decode::Utf8},
    {"text/plain;charset=utf-8", "text/plain", Decode::Utf8},
    {"text/plain", "text/plain", Decode::Utf8},
    {"STRING", "text/plain", Decode::Latin1},
    {"text/uri-list", "text/uri-list", Decode::Raw},
    {"text/x-moz-url", "text/x-moz-url", Decode::Raw},
    {"text/html", "text/html", Decode::Raw},
    {"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", Decode::Raw},
    {"vorozo.editor.row", "vorozo.editor.row", Decode::Raw},
}};
constexpr int kTextTargets = 4;
constexpr int kTargetsRequest = -1;  // "current" while asking for TARGETS

// A property name that an abandoned read used stays out of use this long,
// so that a late answer to it cannot be taken for a new read's.
constexpr int kQuarantineMs = 30000;

}  // namespace

struct SelectionReader::State {
    struct Read {
        Atom property = None;
        bool started = false;
        bool awaitingIncr = false;
        int current = kTargetsRequest;  // index into kTargets
        std::vector<int> queue;         // targets still to ask for
        QByteArray incr;                // pieces of an INCR transfer
        qsizetype maxBytes = -1;        // kept of each format; −1: all
        bool cut = false;               // some format was longer than maxBytes
        std::vector<std::pair<int, QByteArray>> results;
        std::unique_ptr<QTimer> deadline;
        std::function<void(std::shared_ptr<const QMimeData>)> done;
    };

    QString error;
    Display *display = nullptr;
    Window window = None;
    Atom clipboard = None, targets = None, incr = None;
    std::array<Atom, kTargets.size()> targetAtoms{};
    std::vector<Atom> freeProperties;
    int propertiesMade = 0;
    std::vector<std::unique_ptr<Read>> reads;  // the first one is under way, the others wait
    std::vector<std::function<void(std::shared_ptr<const QMimeData>)>> abandoned;  // to be told
    std::unique_ptr<QObject> context;                                              // owns the notifier and timers
    QSocketNotifier *notifier = nullptr;
    bool pumpScheduled = false;

    Atom takeProperty();
    void startFirst();
    void schedulePump();
    void pump();
    Read *readFor(const XSelectionEvent &event);
    void answered(Read *read, bool converted);
    void incrPiece(Read *read);
    void requestNext(Read *read);
    void takeTargets(Read *read, const Property &list);
    void finish(Read *read, bool timedOut);
    void tellAbandoned();
};

SelectionReader::SelectionReader(const QString &displayName, const char *selection) : d(std::make_unique<State>())
{
    d->context = std::make_unique<QObject>();
    const QString name = displayName.isEmpty() ? defaultDisplayName() : displayName;
    d->display = openDisplay(name, &d->error);
    if (!d->display)
        return;
    Display *dpy = d->display;
    d->window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(dpy, d->window, PropertyChangeMask);
    std::array<const char *, kTargets.size() + 3> names{};
    names[0] = selection;
    names[1] = "TARGETS";
    names[2] = "INCR";
    for (std::size_t i = 0; i < kTargets.size(); ++i)
        names[i + 3] = kTargets[i].name;
    std::array<Atom, names.size()> atoms{};
    XInternAtoms(dpy, const_cast<char **>(names.data()), int(names.size()), False, atoms.data());
    d->clipboard = atoms[0];
    d->targets = atoms[1];
    d->incr = atoms[2];
    std::copy(atoms.begin() + 3, atoms.end(), d->targetAtoms.begin());
    d->notifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read, d->context.get());
    State *s = d.get();
    QObject::connect(d->notifier, &QSocketNotifier::activated, d->context.get(), [s] { s->pump(); });
}

SelectionReader::~SelectionReader()
{
    // Keep the exactly-once promise: whoever still waits hears "no answer".
    std::vector<std::unique_ptr<State::Read>> pending = std::move(d->reads);
    d->reads.clear();
    for (auto &read : pending)
        d->abandoned.push_back(std::move(read->done));
    d->tellAbandoned();
    d->context.reset();
    if (d->display) {
        XDestroyWindow(d->display, d->window);
        closeDisplay(d->display);
    }
}

bool SelectionReader::isOpen() const
{
    return d->display != nullptr;
}

QString SelectionReader::error() const
{
    return d->error;
}

unsigned long SelectionReader::owner()
{
    if (!d->display)
        return 0;
    const Window owner = XGetSelectionOwner(d->display, d->clipboard);
    d->schedulePump();
    return owner;
}

void SelectionReader::read(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done,
                           qsizetype maxBytes)
{
    if (!d->display) {
        QTimer::singleShot(0, d->context.get(), [done = std::move(done)] { done(nullptr); });
        return;
    }
    auto read = std::make_unique<State::Read>();
    read->done = std::move(done);
    read->maxBytes = maxBytes;
    read->deadline = std::make_unique<QTimer>();
    read->deadline->setSingleShot(true);
    State *s = d.get();
    State::Read *raw = read.get();
    QObject::connect(read->deadline.get(), &QTimer::timeout, d->context.get(), [s, raw] { s->finish(raw, true); });
    read->deadline->start(std::max(timeoutMs, 0));
    d->reads.push_back(std::move(read));
    if (d->reads.size() == 1) {
        // Started from the event loop, so that done never runs inside read().
        QMetaObject::invokeMethod(
            d->context.get(), [s] { s->startFirst(); }, Qt::QueuedConnection);
    }
}

void SelectionReader::State::startFirst()
{
    if (reads.empty() || reads.front()->started)
        return;
    Read *read = reads.front().get();
    read->started = true;
    if (XGetSelectionOwner(display, clipboard) == None) {
        finish(read, false);  // an empty clipboard
        return;
    }
    read->property = takeProperty();
    // Any leftover value would be taken for the answer.
    XDeleteProperty(display, window, read->property);
    XConvertSelection(display, clipboard, targets, read->property, window, CurrentTime);
    XFlush(display);
    schedulePump();
}

void SelectionReader::abandonAll()
{
    std::vector<std::unique_ptr<State::Read>> pending = std::move(d->reads);
    d->reads.clear();
    for (auto &read : pending) {
        read->deadline->stop();
        if (read->property != None) {  // a late answer may still come to it
            const Atom property = read->property;
            State *s = d.get();
            QTimer::singleShot(kQuarantineMs, d->context.get(),
                               [s, property] { s->freeProperties.push_back(property); });
        }
        d->abandoned.push_back(std::move(read->done));
        read->deadline.release()->deleteLater();
    }
    State *s = d.get();
    QMetaObject::invokeMethod(
        d->context.get(), [s] { s->tellAbandoned(); }, Qt::QueuedConnection);
}

void SelectionReader::State::tellAbandoned()
{
    while (!abandoned.empty()) {
        auto done = std::move(abandoned.front());
        abandoned.erase(abandoned.begin());
        if (done)
            done(nullptr);
    }
}

Atom SelectionReader::State::takeProperty()
{
    if (!freeProperties.empty()) {
        const Atom atom = freeProperties.back();
        freeProperties.pop_back();
        return atom;
    }
    const QByteArray name = "_VOROZO_SELECTION_" + QByteArray::number(propertiesMade++);
    return XInternAtom(display, name.constData(), False);
}

// Round trips outside pump() may have moved events into Xlib's queue, where
// the socket notifier does not see them.
void SelectionReader::State::schedulePump()
{
    if (pumpScheduled)
        return;
    pumpScheduled = true;
    QMetaObject::invokeMethod(
        context.get(),
        [this] {
            pumpScheduled = false;
            pump();
        },
        Qt::QueuedConnection);
}

void SelectionReader::State::pump()
{
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionNotify && event.xselection.requestor == window) {
            if (Read *read = readFor(event.xselection))
                answered(read, event.xselection.property != None);
            else if (event.xselection.property != None)  // a late answer to an abandoned read
                XDeleteProperty(display, window, event.xselection.property);
        } else if (event.type == PropertyNotify && event.xproperty.window == window
                   && event.xproperty.state == PropertyNewValue) {
            for (const auto &read : reads) {
                if (read->awaitingIncr && read->property == event.xproperty.atom) {
                    incrPiece(read.get());
                    break;
                }
            }
        }
    }
}

SelectionReader::State::Read *SelectionReader::State::readFor(const XSelectionEvent &event)
{
    for (const auto &read : reads) {
        if (!read->started || read->awaitingIncr)
            continue;
        const Atom asked = read->current == kTargetsRequest ? targets : targetAtoms[std::size_t(read->current)];
        if (asked != event.target)
            continue;
        // A refusal names no property; then the oldest read asking for that
        // target is the one.
        if (event.property == None || event.property == read->property)
            return read.get();
    }
    return nullptr;
}

void SelectionReader::State::answered(Read *read, bool converted)
{
    if (!converted) {
        if (read->current == kTargetsRequest) {
            // An owner that does not list its targets: try the text ones.
            for (int i = 0; i < kTextTargets; ++i)
                read->queue.push_back(i);
        }
        requestNext(read);
        return;
    }
    Property value;
    const qsizetype limit = read->current == kTargetsRequest ? -1 : read->maxBytes;
    if (!readProperty(display, window, read->property, AnyPropertyType, &value, true, limit)) {
        requestNext(read);
        return;
    }
    if (value.type == incr) {
        // Deleting the INCR property (done by the read above) asks the owner
        // for the first piece; each arrives as a new value of the property.
        read->awaitingIncr = true;
        read->incr.clear();
        return;
    }
    if (read->current == kTargetsRequest) {
        takeTargets(read, value);
    } else {
        if (value.format == 32)  // not for our targets, but keep the values whole
            for (const unsigned long v : value.longs)
                value.bytes.append(reinterpret_cast<const char *>(&v), 4);
        read->results.emplace_back(read->current, value.bytes);
        read->cut = read->cut || value.cut;
    }
    requestNext(read);
}

void SelectionReader::State::incrPiece(Read *read)
{
    // Past the limit the pieces are still taken (the owner sends the next
    // one only when this one is gone) but not kept.
    const qsizetype room = read->maxBytes < 0 || read->current == kTargetsRequest
                               ? -1
                               : std::max<qsizetype>(read->maxBytes - read->incr.size(), 0);
    Property piece;
    if (!readProperty(display, window, read->property, AnyPropertyType, &piece, true, room))
        return;  // already taken with an earlier notification
    if (!piece.bytes.isEmpty() || !piece.longs.empty() || piece.cut) {
        read->incr.append(piece.bytes);
        read->cut = read->cut || piece.cut;
        return;
    }
    // A piece of length zero ends the transfer.
    read->awaitingIncr = false;
    if (read->current != kTargetsRequest)
        read->results.emplace_back(read->current, std::move(read->incr));
    read->incr = QByteArray();
    requestNext(read);
}

void SelectionReader::State::takeTargets(Read *read, const Property &list)
{
    const auto offered = [&list](Atom atom) {
        return std::find(list.longs.begin(), list.longs.end(), atom) != list.longs.end();
    };
    for (int i = 0; i < kTextTargets; ++i) {
        if (offered(targetAtoms[std::size_t(i)])) {
            read->queue.push_back(i);
            break;
        }
    }
    for (int i = kTextTargets; i < int(kTargets.size()); ++i)
        if (offered(targetAtoms[std::size_t(i)]))
            read->queue.push_back(i);
}

void SelectionReader::State::requestNext(Read *read)
{
    // Text: the first one that gave something wins.
    const bool haveText =
        std::any_of(read->results.begin(), read->results.end(), [](const auto &r) { return r.first < kTextTargets; });
    while (!read->queue.empty() && haveText && read->queue.front() < kTextTargets)
        read->queue.erase(read->queue.begin());
    if (read->queue.empty()) {
        finish(read, false);
        return;
    }
    read->current = read->queue.front();
    read->queue.erase(read->queue.begin());
    XConvertSelection(display, clipboard, targetAtoms[std::size_t(read->current)], read->property, window, CurrentTime);
    XFlush(display);
}

void SelectionReader::State::finish(Read *read, bool timedOut)
{
    const auto it = std::find_if(reads.begin(), reads.end(), [read](const auto &r) { return r.get() == read; });
    if (it == reads.end())
        return;
    const bool wasFirst = it == reads.begin();
    std::unique_ptr<Read> owned = std::move(*it);
    reads.erase(it);
    owned->deadline->stop();
    if (owned->property != None) {
        if (timedOut) {
            const Atom property = owned->property;
            QTimer::singleShot(kQuarantineMs, context.get(), [this, property] { freeProperties.push_back(property); });
        } else {
            freeProperties.push_back(owned->property);
        }
    }
    if (wasFirst && !reads.empty())
        QMetaObject::invokeMethod(
            context.get(), [this] { startFirst(); }, Qt::QueuedConnection);
    std::shared_ptr<QMimeData> mime;
    if (!timedOut) {
        mime = std::make_shared<QMimeData>();
        for (auto &[index, bytes] : owned->results) {
            const Target &target = kTargets[std::size_t(index)];
            switch (target.decode) {
            case Decode::Utf8:
            case Decode::Latin1:
                while (bytes.endsWith('\0'))  // some owners count the terminator
                    bytes.chop(1);
                if (target.decode == Decode::Latin1) {
                    mime->setText(QString::fromLatin1(bytes));
                } else {
                    // Kept as UTF-8, half the memory of a QString; text()
                    // decodes it. A cut text ends on a whole character.
                    if (owned->cut)
                        bytes.truncate(utf8PrefixLength(bytes, bytes.size()));
                    mime->setData(QStringLiteral("text/plain"), bytes);
                }
                break;
            case Decode::Raw:
                mime->setData(QString::fromLatin1(target.mime), bytes);
                break;
            }
        }
        if (owned->cut)
            markPartial(*mime);
    }
    // The deadline timer may be what called us; let it go after the slot.
    owned->deadline.release()->deleteLater();
    if (owned->done)
        owned->done(mime);
}

}  // namespace vorozo::x11
