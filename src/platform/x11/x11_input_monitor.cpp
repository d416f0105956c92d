#include "platform/x11/x11_input_monitor.h"

#include "platform/x11/x11_input_decoder.h"

#include <QEvent>
#include <QSocketNotifier>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

// Xlib last: its macros clash with Qt's names.
#include "platform/x11/x11_util.h"
#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XI2proto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/record.h>

namespace vorozo {

namespace {

// Calls back straight from its socket event: QSocketNotifier's activated()
// costs a guard pointer and two signal emissions on every wake-up.
class ReadNotifier final : public QSocketNotifier {
public:
    ReadNotifier(int fd, QObject *parent, std::function<void()> onRead)
        : QSocketNotifier(fd, QSocketNotifier::Read, parent), m_onRead(std::move(onRead))
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::SockAct)
            return QSocketNotifier::event(event);
        m_onRead();
        return true;
    }

private:
    std::function<void()> m_onRead;
};

}  // namespace

struct X11InputMonitor::State {
    QString displayName;
    Mechanism wanted = Mechanism::Automatic;

    Display *display = nullptr;  // XInput 2 events; with RECORD the control connection
    // Its events are read with xcb, which owns the connection's event queue:
    // Xlib's reading would try the socket again after each event.
    xcb_connection_t *xcb = nullptr;
    Display *data = nullptr;  // RECORD's data connection
    XRecordContext context = 0;
    int xiOpcode = -1;
    int xkbEventBase = -1;  // -1: the server has no XKB
    // Receiver of queued calls, and parent of the notifiers: a stopped
    // notifier waits for its deferred deletion, and one whose deletion never
    // came (no event loop ran after the stop) goes with us.
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
    ReadNotifier *notifier = nullptr, *dataNotifier = nullptr;  // children of receiver

    x11::InputDecoder decoder;
    std::shared_ptr<x11::InjectedKeys> injected;  // Vorozo's own keystrokes, may be null
    // XTEST's keyboards, where every synthetic keystroke comes from: a key
    // event of any other keyboard is the user's, whatever it matches.
    std::vector<int> xtestKeyboards;
    std::function<void(const InputEvent &)> *onEvent = nullptr;
    bool running = false;
    int dispatching = 0;        // inside pump() or XRecordProcessReplies()
    bool closePending = false;  // stop() was called from an event handler
    QString description, error;

    bool startXInput2();
    bool startRecord();
    void close();
    void loadKeymap();
    void findXtestKeyboards();
    bool isOwnInjection(int sourceid, std::uint8_t keycode, bool press);
    void pump();
    void drainQueued();
    void handleEvents(xcb_generic_event_t *first);
    void handle(const xcb_generic_event_t *event);
    void deliver(InputEvent &event, bool mouse);
    void handleRaw(const xXIRawEvent &raw);
    static void recorded(XPointer closure, XRecordInterceptData *data);
};

X11InputMonitor::X11InputMonitor(const QString &displayName, Mechanism mechanism,
                                 std::shared_ptr<x11::InjectedKeys> injected)
    : d(std::make_unique<State>())
{
    d->displayName = displayName;
    d->wanted = mechanism;
    d->injected = std::move(injected);
    d->onEvent = &onEvent;
}

X11InputMonitor::~X11InputMonitor()
{
    stop();
}

bool X11InputMonitor::start()
{
    if (d->running)
        return true;
    if (d->closePending)
        d->close();
    d->error.clear();
    d->description.clear();
    const QString name = d->displayName.isEmpty() ? x11::defaultDisplayName() : d->displayName;
    d->display = x11::openDisplay(name, &d->error);
    if (!d->display)
        return false;
    XSetEventQueueOwner(d->display, XCBOwnsEventQueue);
    d->xcb = XGetXCBConnection(d->display);

    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(d->display, &opcode, &d->xkbEventBase, &error, &major, &minor)) {
        const unsigned mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(d->display, XkbUseCoreKbd, mask, mask);
    } else {
        d->xkbEventBase = -1;
    }
    d->loadKeymap();
    d->decoder.resetKeys();

    bool ok = false;
    if (d->wanted != Mechanism::Record)
        ok = d->startXInput2();
    if (!ok && d->wanted != Mechanism::XInput2)
        ok = d->startRecord();
    if (!ok) {
        if (d->error.isEmpty())
            d->error = d->wanted == Mechanism::XInput2 ? QStringLiteral("The X server does not offer XInput 2.")
                       : d->wanted == Mechanism::Record
                           ? QStringLiteral("The X server does not offer RECORD.")
                           : QStringLiteral("The X server offers neither XInput 2 nor RECORD, so the keyboard and "
                                            "mouse cannot be watched.");
        d->close();
        return false;
    }

    State *s = d.get();
    d->notifier = new ReadNotifier(ConnectionNumber(d->display), d->receiver.get(), [s] { s->pump(); });
    if (d->data) {
        d->dataNotifier = new ReadNotifier(ConnectionNumber(d->data), d->receiver.get(), [s] {
            if (!s->running)
                return;
            ++s->dispatching;
            XRecordProcessReplies(s->data);
            // Pointer queries on the control connection may have queued its
            // events (keymap changes) where its notifier cannot see them.
            s->drainQueued();
            if (--s->dispatching == 0 && s->closePending)
                s->close();
        });
    }
    d->running = true;
    // Events that arrived during the round trips above are already queued
    // in xcb, where the socket notifier cannot see them.
    QMetaObject::invokeMethod(
        d->receiver.get(), [s] { s->drainQueued(); }, Qt::QueuedConnection);
    return true;
}

void X11InputMonitor::stop()
{
    d->running = false;
    if (d->dispatching)  // closing the connections under Xlib's feet would crash
        d->closePending = true;
    else
        d->close();
}

bool X11InputMonitor::isRunning() const
{
    return d->running;
}

QString X11InputMonitor::description() const
{
    return d->running ? d->description : d->error;
}

QString X11InputMonitor::error() const
{
    return d->error;
}

bool X11InputMonitor::State::startXInput2()
{
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &xiOpcode, &event, &error))
        return false;
    int major = 2, minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2)
        return false;
    unsigned char bits[XIMaskLen(XI_RawButtonRelease)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonRelease);
    // Devices come and go with hierarchy changes: XTEST's keyboards with
    // their master.
    unsigned char hierarchyBits[XIMaskLen(XI_HierarchyChanged)] = {};
    XISetMask(hierarchyBits, XI_HierarchyChanged);
    XIEventMask masks[2];
    masks[0].deviceid = XIAllMasterDevices;
    masks[0].mask_len = sizeof bits;
    masks[0].mask = bits;
    masks[1].deviceid = XIAllDevices;
    masks[1].mask_len = sizeof hierarchyBits;
    masks[1].mask = hierarchyBits;
    if (XISelectEvents(display, DefaultRootWindow(display), masks, 2) != Success)
        return false;
    XSync(display, False);
    findXtestKeyboards();
    description = QStringLiteral("XInput2 %1.%2").arg(major).arg(minor);
    return true;
}

bool X11InputMonitor::State::startRecord()
{
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(display, &major, &minor))
        return false;
    data = x11::openDisplay(QString::fromLocal8Bit(DisplayString(display)), &error);
    if (!data)
        return false;
    XRecordRange *range = XRecordAllocRange();
    if (!range)
        return false;
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    context = XRecordCreateContext(display, 0, &clients, 1, &range, 1);
    XFree(range);
    if (!context)
        return false;
    XSync(display, False);
    if (!XRecordEnableContextAsync(data, context, &State::recorded, reinterpret_cast<XPointer>(this)))
        return false;
    description = QStringLiteral("RECORD");
    return true;
}

void X11InputMonitor::State::close()
{
    closePending = false;
    // The notifier whose event called stop() may still be running: it goes
    // later. A disabled notifier gets no further socket event.
    for (ReadNotifier **n : {&notifier, &dataNotifier}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
    if (context) {
        XRecordDisableContext(display, context);
        XRecordFreeContext(display, context);
        XSync(display, False);
        context = 0;
    }
    x11::closeDisplay(data);
    data = nullptr;
    x11::closeDisplay(display);
    display = nullptr;
    xcb = nullptr;
}

void X11InputMonitor::State::loadKeymap()
{
    decoder.clearKeymap();
    if (xkbEventBase >= 0) {
        // Asked afresh: Xlib's own copy of the map follows changes only
        // through events it reads itself, and xcb reads them here.
        if (XkbDescPtr xkb = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd)) {
            for (int kc = xkb->min_key_code; kc <= std::min(int(xkb->max_key_code), 255); ++kc) {
                const int groups = XkbKeyNumGroups(xkb, kc);
                for (int group = 0; group < XkbNumKbdGroups; ++group)
                    if (const KeySym sym = group < groups ? XkbKeySymEntry(xkb, kc, 0, group) : NoSymbol;
                        sym != NoSymbol || group == 0)
                        decoder.setKeysym(std::uint8_t(kc), group, sym);
            }
            XkbFreeKeyboard(xkb, 0, True);
            return;
        }
    }
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    minCode = std::max(minCode, 0);
    maxCode = std::min(maxCode, 255);
    // Without XKB: the core map, where group 2 starts at the third column.
    int perCode = 0;
    KeySym *syms = XGetKeyboardMapping(display, ::KeyCode(minCode), maxCode - minCode + 1, &perCode);
    if (!syms)
        return;
    for (int kc = minCode; kc <= maxCode; ++kc) {
        const KeySym *row = syms + (kc - minCode) * perCode;
        decoder.setKeysym(std::uint8_t(kc), 0, perCode > 0 ? row[0] : NoSymbol);
        if (perCode > 2 && row[2] != NoSymbol)
            decoder.setKeysym(std::uint8_t(kc), 1, row[2]);
    }
    XFree(syms);
}

void X11InputMonitor::State::findXtestKeyboards()
{
    xtestKeyboards.clear();
    // The server marks XTEST's devices with this property.
    const Atom property = XInternAtom(display, "XTEST Device", True);
    if (property == None)
        return;
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].use != XISlaveKeyboard)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XIGetProperty(display, devices[i].deviceid, property, 0, 1, False, AnyPropertyType, &type, &format, &items,
                          &after, &data)
                == Success
            && type != None)
            xtestKeyboards.push_back(devices[i].deviceid);
        if (data)
            XFree(data);
    }
    if (devices)
        XIFreeDeviceInfo(devices);
}

bool X11InputMonitor::State::isOwnInjection(int sourceid, std::uint8_t keycode, bool press)
{
    // Nothing posted: no clock to read for each of the user's keys.
    if (!injected || injected->empty())
        return false;
    // Source 0: not known (RECORD, or a server that leaves it out).
    if (sourceid != 0 && !xtestKeyboards.empty()
        && std::find(xtestKeyboards.begin(), xtestKeyboards.end(), sourceid) == xtestKeyboards.end())
        return false;
    return injected->claim(keycode, press, x11::InjectedKeys::nowMs());
}

void X11InputMonitor::State::deliver(InputEvent &event, bool mouse)
{
    if (mouse) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned buttons = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &buttons);
        event.x = rootX;
        event.y = rootY;
    }
    if (*onEvent)
        (*onEvent)(event);
}

void X11InputMonitor::State::handleRaw(const xXIRawEvent &raw)
{
    InputEvent event;
    const auto keycode = std::uint8_t(raw.detail);
    switch (raw.evtype) {
    case XI_RawKeyPress: {
        const bool repeat = raw.flags & XIKeyRepeat;
        const bool own = !repeat && isOwnInjection(raw.sourceid, keycode, true);
        if (decoder.key(keycode, true, repeat, raw.time, event)) {
            event.ownInjection = own;
            deliver(event, false);
        }
        break;
    }
    case XI_RawKeyRelease: {
        const bool own = isOwnInjection(raw.sourceid, keycode, false);
        if (decoder.key(keycode, false, false, raw.time, event)) {
            event.ownInjection = own;
            deliver(event, false);
        }
        break;
    }
    case XI_RawButtonRelease:
        if (decoder.buttonRelease(unsigned(raw.detail), raw.time, event))
            deliver(event, true);
        break;
    default:
        break;
    }
}

void X11InputMonitor::State::handle(const xcb_generic_event_t *event)
{
    const int type = event->response_type & 0x7f;
    if (type == GenericEvent) {
        // The raw event's fixed part, all that is read of it, comes before
        // the sequence number xcb inserts after the first 32 bytes.
        xXIRawEvent raw;
        std::memcpy(&raw, event, sizeof raw);
        if (raw.extension != xiOpcode)
            return;
        if (raw.evtype == XI_HierarchyChanged)
            findXtestKeyboards();
        else
            handleRaw(raw);
    } else if (type == MappingNotify) {
        const auto *mapping = reinterpret_cast<const xcb_mapping_notify_event_t *>(event);
        if (mapping->request == MappingKeyboard)
            loadKeymap();
    } else if (xkbEventBase >= 0 && type == xkbEventBase) {
        const std::uint8_t xkbType = event->pad0;  // the second byte: which XKB event
        if (xkbType == XkbMapNotify || xkbType == XkbNewKeyboardNotify)
            loadKeymap();
    }
    // Errors of requests on this connection (type 0) are of no consequence.
}

void X11InputMonitor::State::handleEvents(xcb_generic_event_t *first)
{
    if (!running) {
        std::free(first);
        return;
    }
    ++dispatching;
    // Handlers that wait for a reply (pointer, devices, keymap) may queue
    // further events in xcb: they are taken from its queue here.
    for (xcb_generic_event_t *event = first; event; event = running ? xcb_poll_for_queued_event(xcb) : nullptr) {
        handle(event);
        std::free(event);
    }
    if (running && xcb_connection_has_error(xcb)) {
        // The server went away: the socket would stay readable for ever.
        error = QStringLiteral("The connection to the X server was lost.");
        running = false;
        for (ReadNotifier *n : {notifier, dataNotifier})
            if (n)
                n->setEnabled(false);
    }
    if (--dispatching == 0 && closePending)
        close();
}

void X11InputMonitor::State::pump()
{
    // One read of the socket: everything it brought is then in xcb's queue.
    if (running)
        handleEvents(xcb_poll_for_event(xcb));
}

void X11InputMonitor::State::drainQueued()
{
    if (running)
        handleEvents(xcb_poll_for_queued_event(xcb));
}

void X11InputMonitor::State::recorded(XPointer closure, XRecordInterceptData *data)
{
    auto *s = reinterpret_cast<State *>(closure);
    // Device events as the server saw them: an xEvent of 32 bytes (data_len
    // counts 4-byte units) with type, detail (keycode or button) and time.
    if (s->running && data->category == XRecordFromServer && data->data_len >= 8) {
        const unsigned char *wire = data->data;
        const int type = wire[0] & 0x7f;
        std::uint32_t time = 0;
        std::memcpy(&time, wire + 4, sizeof time);
        InputEvent event;
        if (type == KeyPress || type == KeyRelease) {
            const bool own = s->isOwnInjection(0, wire[1], type == KeyPress);
            if (s->decoder.key(wire[1], type == KeyPress, false, time, event)) {
                event.ownInjection = own;
                s->deliver(event, false);
            }
        } else if (type == ButtonRelease) {
            if (s->decoder.buttonRelease(wire[1], time, event))
                s->deliver(event, true);
        }
    }
    XRecordFreeData(data);
}

}  // namespace vorozo
