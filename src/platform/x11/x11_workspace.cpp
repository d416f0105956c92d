/*
 * Tracks which application is in front on X11 and activates applications, on an X connection of
 * its own. start() opens the display, interns the atoms, checks for X-Resource 1.2, watches
 * property changes on the root, records the current front application and connects a socket
 * notifier to pump(). pump() drains the events and, after a _NET_ACTIVE_WINDOW change, calls
 * update(), which maps the active window through clientWindow() and identify() to a RunningApp and
 * reports a change through onActivated. activate() sends _NET_ACTIVE_WINDOW client messages for
 * the windows of a process; calls that make round trips outside pump() queue a pump afterwards.
 */
#include "platform/x11/x11_workspace.h"

#include "platform/desktop_entries.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdlib>
#include <optional>
#include <vector>

// Xlib last: its macros clash with Qt's names.
#include "platform/x11/x11_util.h"
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <xcb/res.h>

namespace vorozo {

namespace {

// Indexes into kAtomNames and State::atoms: the order must match the names below, and AtomCount
// sizes both arrays.
enum AtomIndex {
    NetActiveWindow,
    NetWmPid,
    NetClientList,
    NetClientListStacking,
    GtkApplicationId,
    KdeDesktopFile,
    WmState,
    AtomCount
};
const char *const kAtomNames[AtomCount] = {
    "_NET_ACTIVE_WINDOW",       "_NET_WM_PID", "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_GTK_APPLICATION_ID",
    "_KDE_NET_WM_DESKTOP_FILE", "WM_STATE",
};

// "org.kde.kate.desktop" or "/usr/share/applications/org.kde.kate.desktop"
// as a desktop id.
QString desktopIdFromFileName(QString value)
{
    // "/usr/share/applications/org.kde.kate.desktop" loses everything up to the last slash, giving
    // "org.kde.kate.desktop", then its eight-character suffix, giving "org.kde.kate"; without a
    // slash lastIndexOf gives -1 and mid(0) keeps the whole value.
    value = value.trimmed();
    value = value.mid(value.lastIndexOf(QLatin1Char('/')) + 1);
    if (value.endsWith(QLatin1String(".desktop")))
        value.chop(8);
    return value;
}

}  // namespace

struct X11Workspace::State {
    X11Workspace *q = nullptr;
    QString displayName;
    QString error;
    Display *display = nullptr;
    Window root = 0;
    Atom atoms[AtomCount] = {};
    xcb_connection_t *xcb = nullptr;
    // Gates the X-Resource fallback in pidOf().
    bool haveXRes = false;
    Time lastTime = CurrentTime;  // of the latest PropertyNotify: a real server time
    // The latest application identified; kept as it is while the active window is None or not an
    // application's.
    RunningApp front;
    std::unique_ptr<QSocketNotifier> notifier;

    void pump();
    void schedulePump();
    void update(bool notify);
    std::optional<RunningApp> identify(Window window);
    Window clientWindow(Window window);
    Window clientBelow(Window window, int depth);
    bool hasClassHint(Window window);
    qint64 pidOf(Window window);
    std::vector<Window> clientsOf(qint64 pid);
    void requestActivation(Window window);
};

X11Workspace::X11Workspace(const QString &displayName) : d(std::make_unique<State>())
{
    d->q = this;
    d->displayName = displayName;
}

X11Workspace::~X11Workspace()
{
    // The notifier goes first, so that it never watches the socket of a closed connection.
    d->notifier.reset();
    x11::closeDisplay(d->display);
}

QString X11Workspace::error() const
{
    return d->error;
}

bool X11Workspace::start()
{
    // Nothing is done once connected; after a failure the display stays null and start() can be
    // tried again.
    if (d->display)
        return true;
    const QString name = d->displayName.isEmpty() ? x11::defaultDisplayName() : d->displayName;
    d->display = x11::openDisplay(name, &d->error);
    if (!d->display)
        return false;
    d->root = DefaultRootWindow(d->display);
    // One round trip for all the names; with only_if_exists False an atom is created when the
    // server does not know it yet.
    XInternAtoms(d->display, const_cast<char **>(kAtomNames), AtomCount, False, d->atoms);
    d->xcb = XGetXCBConnection(d->display);
    if (const xcb_query_extension_reply_t *ext = xcb_get_extension_data(d->xcb, &xcb_res_id); ext && ext->present) {
        // Client ids (and with them process ids) came with X-Resource 1.2.
        if (xcb_res_query_version_reply_t *v =
                xcb_res_query_version_reply(d->xcb, xcb_res_query_version(d->xcb, 1, 2), nullptr)) {
            d->haveXRes = v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2);
            std::free(v);
        }
    }
    XSelectInput(d->display, d->root, PropertyChangeMask);
    // The front application known from the start, without calling onActivated for it.
    d->update(false);

    // The lambda takes the raw State: the notifier it runs on belongs to State and is the
    // connection's context, so it cannot run after State is gone.
    State *s = d.get();
    d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d->display), QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated, d->notifier.get(), [s] { s->pump(); });
    // The round trips above may already have queued events that the notifier will not report.
    d->schedulePump();
    return true;
}

RunningApp X11Workspace::frontApplication() const
{
    return d->front;
}

RunningApp X11Workspace::applicationOfWindow(unsigned long window)
{
    if (!d->display)
        return RunningApp();
    // A window that identify() rejects yields a default RunningApp.
    const RunningApp app = d->identify(window).value_or(RunningApp());
    d->schedulePump();
    return app;
}

void X11Workspace::activate(qint64 pid, int options)
{
    if (!d->display || pid <= 0)
        return;
    const std::vector<Window> clients = d->clientsOf(pid);  // bottom to top
    if (clients.empty()) {
        // clientsOf() made round trips even when it found nothing.
        d->schedulePump();
        return;
    }
    // Activating each in stacking order raises them all and leaves the
    // one that was topmost in front with the focus.
    if (options & kActivateAllWindows)
        for (std::size_t i = 0; i + 1 < clients.size(); ++i)
            d->requestActivation(clients[i]);
    d->requestActivation(clients.back());
    // The client messages sit in Xlib's output buffer until flushed, and no later request is sure
    // to come soon.
    XFlush(d->display);
    d->schedulePump();
}

bool X11Workspace::openUrl(const QString &urlOrPath)
{
    QUrl url;
    if (urlOrPath.startsWith(QLatin1Char('/')))
        url = QUrl::fromLocalFile(urlOrPath);
    else if (urlOrPath.startsWith(QLatin1String("~/")))
        url = QUrl::fromLocalFile(QDir::homePath() + urlOrPath.mid(1));
    else
        url = QUrl(urlOrPath);
    // A relative path such as "docs/a.txt" parses to a URL with no scheme and is resolved against
    // the working directory.
    if (url.scheme().isEmpty())
        url = QUrl::fromLocalFile(QFileInfo(urlOrPath).absoluteFilePath());
    // The opener started for a missing file fails unseen.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return false;
    return QDesktopServices::openUrl(url);
}

void X11Workspace::State::pump()
{
    for (;;) {
        bool changed = false;
        // XPending also reads what waits on the socket into Xlib's queue, so this empties both.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.window == root
                && event.xproperty.atom == atoms[NetActiveWindow]) {
                // Kept as the timestamp of later activation requests.
                lastTime = event.xproperty.time;
                changed = true;
            }
        }
        if (!changed)
            return;
        // Several switches in one batch: only the last one counts. Its round
        // trips may queue new events, hence the loop.
        update(true);
    }
}

// Round trips outside pump() may have moved events into Xlib's queue, where
// the socket notifier does not see them.
void X11Workspace::State::schedulePump()
{
    if (notifier)
        QMetaObject::invokeMethod(
            notifier.get(), [this] { pump(); }, Qt::QueuedConnection);
}

void X11Workspace::State::update(bool notify)
{
    // The window manager sets None for a moment while switching; the next
    // change names the new window.
    const Window active = x11::readWindow(display, root, atoms[NetActiveWindow]);
    if (active == None)
        return;
    const std::optional<RunningApp> app = identify(active);
    if (!app)
        return;
    // Only a change of process or id is reported, but front is replaced in every case, so names
    // and paths stay current.
    const bool changed = app->pid != front.pid || app->bundleId != front.bundleId;
    front = *app;
    if (changed && notify && q->onActivated)
        q->onActivated(front);
}

bool X11Workspace::State::hasClassHint(Window window)
{
    XClassHint hint = {nullptr, nullptr};
    if (!XGetClassHint(display, window, &hint))
        return false;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

// Looks for a WM_STATE window among all direct children before descending, so a shallower client
// wins; each level of depth goes one generation further, and depth 2 reaches great-grandchildren.
Window X11Workspace::State::clientBelow(Window window, int depth)
{
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        x11::Property state;
        if (x11::readProperty(display, children[i], atoms[WmState], AnyPropertyType, &state))
            found = children[i];
    }
    for (unsigned i = 0; i < count && found == None && depth > 0; ++i)
        found = clientBelow(children[i], depth - 1);
    // Freed only after the recursion, which still reads the children.
    if (children)
        XFree(children);
    return found;
}

// _NET_ACTIVE_WINDOW names the client window; should it name a frame or an
// inner window instead, find the client: the window with WM_STATE below it,
// else the nearest ancestor with WM_CLASS.
Window X11Workspace::State::clientWindow(Window window)
{
    if (hasClassHint(window))
        return window;
    if (const Window below = clientBelow(window, 2); below != None)
        return below;
    // Walks up through the parents until the root, a failed query or a parent with WM_CLASS; when
    // none has it, the window itself is returned.
    for (Window current = window; current != None && current != root;) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (parent == None || parent == root)
            break;
        if (hasClassHint(parent))
            return parent;
        current = parent;
    }
    return window;
}

qint64 X11Workspace::State::pidOf(Window window)
{
    unsigned long pid = 0;
    if (x11::readCardinal(display, window, atoms[NetWmPid], &pid) && pid > 0)
        return qint64(pid);
    // Without _NET_WM_PID (Tk, Xt programs): ask the server which local
    // process owns the window's connection.
    if (!haveXRes)
        return 0;
    xcb_res_client_id_spec_t spec;
    // X-Resource maps any resource id, here the window, to the client connection that created it.
    spec.client = std::uint32_t(window);
    spec.mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;
    xcb_res_query_client_ids_reply_t *reply =
        xcb_res_query_client_ids_reply(xcb, xcb_res_query_client_ids(xcb, 1, &spec), nullptr);
    if (!reply)
        return 0;
    qint64 result = 0;
    for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply); it.rem;
         xcb_res_client_id_value_next(&it)) {
        // Only a value whose mask says it is the local process id, with at least one 32-bit word,
        // is taken.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
            && xcb_res_client_id_value_value_length(it.data) >= 1) {
            result = *xcb_res_client_id_value_value(it.data);
            break;
        }
    }
    std::free(reply);
    return result;
}

std::optional<RunningApp> X11Workspace::State::identify(Window window)
{
    const Window client = clientWindow(window);
    QString instance, className;
    XClassHint hint = {nullptr, nullptr};
    if (XGetClassHint(display, client, &hint)) {
        instance = QString::fromLocal8Bit(hint.res_name);
        className = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }

    // The id comes from the GTK application id, else the KDE desktop file name, else a desktop
    // entry matching WM_CLASS, else the class name, else the instance.
    QString id = QString::fromUtf8(x11::readStringProperty(display, client, atoms[GtkApplicationId])).trimmed();
    if (id.isEmpty())
        id = desktopIdFromFileName(QString::fromUtf8(x11::readStringProperty(display, client, atoms[KdeDesktopFile])));
    std::optional<DesktopEntry> entry;
    if (!id.isEmpty()) {
        entry = findDesktopEntry(id);
    } else {
        entry = findDesktopEntryForWmClass(instance, className);
        id = entry ? entry->id : (className.isEmpty() ? instance : className);
    }
    // A window with neither a desktop entry nor a WM_CLASS is rejected even when it names a GTK or
    // KDE id.
    if (!entry && instance.isEmpty() && className.isEmpty())
        return std::nullopt;  // not an application's window

    RunningApp app;
    app.pid = pidOf(client);
    app.bundleId = id;
    app.name = entry && !entry->name.isEmpty() ? entry->name : (className.isEmpty() ? id : className);
    app.windowClass = className;
    app.windowInstance = instance;
    if (entry)
        app.categories = entry->categories;
    if (entry)
        app.path = entry->path;
    else if (app.pid > 0)
        app.path = QFileInfo(QStringLiteral("/proc/%1/exe").arg(app.pid)).symLinkTarget();
    return app;
}

std::vector<Window> X11Workspace::State::clientsOf(qint64 pid)
{
    x11::Property list;
    // readProperty clears its output first, so a failed stacking read leaves nothing behind for
    // the fallback; the stacking list runs bottom to top, while _NET_CLIENT_LIST is in mapping
    // order.
    if (!x11::readProperty(display, root, atoms[NetClientListStacking], XA_WINDOW, &list))
        x11::readProperty(display, root, atoms[NetClientList], XA_WINDOW, &list);
    std::vector<Window> result;
    for (const unsigned long window : list.longs)
        if (pidOf(window) == pid)
            result.push_back(window);
    return result;
}

void X11Workspace::State::requestActivation(Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms[NetActiveWindow];
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // source: a pager, which window managers obey without focus-stealing checks
    // CurrentTime until a PropertyNotify has been seen.
    event.xclient.data.l[1] = long(lastTime);
    // EWMH puts the requester's currently active window here.
    event.xclient.data.l[2] = long(x11::readWindow(display, root, atoms[NetActiveWindow]));
    // EWMH requires messages for the window manager to go to the root with these masks.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace vorozo
