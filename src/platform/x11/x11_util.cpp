/*
 * Finds Qt's X display and its name, opens and closes connections of our own, and reads window
 * properties. A single process-wide Xlib error handler, installed on first use, ignores errors on
 * the connections listed in g_quiet and passes all others to the handler it replaced. openDisplay
 * and ignoreErrorsOn add a connection to that list and closeDisplay removes it. readProperty
 * fetches a property in pieces, optionally bounded and optionally deleting it, and the string,
 * cardinal and window readers are thin checks on top of it.
 */
#include <QGuiApplication>

#include <algorithm>
#include <vector>

// Xlib last: its macros clash with Qt's names.
#include "platform/x11/x11_util.h"
#include <X11/Xatom.h>

namespace vorozo::x11 {

namespace {

std::vector<Display *> g_quiet;  // connections whose errors are ignored
XErrorHandler g_previous = nullptr;
bool g_installed = false;

// Returning 0 drops the error; errors on other connections go to the earlier handler, or are
// dropped too when XSetErrorHandler returned none.
int onError(Display *display, XErrorEvent *event)
{
    if (std::find(g_quiet.begin(), g_quiet.end(), display) != g_quiet.end())
        return 0;
    return g_previous ? g_previous(display, event) : 0;
}

void installHandler()
{
    // Installing twice would make g_previous point at onError itself, and errors on other
    // connections would then recurse without end.
    if (g_installed)
        return;
    g_installed = true;
    g_previous = XSetErrorHandler(onError);
}

}  // namespace

Display *qtDisplay()
{
    // The command line runs on a plain QCoreApplication: a checked cast, as
    // taking it for a QGuiApplication would be undefined.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Under Wayland or another platform plugin there is no X display to hand out, even if an X
    // server is reachable.
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

QString defaultDisplayName()
{
    if (Display *display = qtDisplay())
        return QString::fromLocal8Bit(DisplayString(display));
    return qEnvironmentVariable("DISPLAY");
}

bool isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

Display *openDisplay(const QString &name, QString *error)
{
    const QString wayland =
        isWaylandSession()
            ? QStringLiteral(" This is a Wayland session; Vorozo needs X11 (an X11 session, or XWayland).")
            : QString();
    // defaultDisplayName ends at $DISPLAY, so an empty name here means neither Qt nor the
    // environment named a display.
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("No X display: DISPLAY is not set.") + wayland;
        return nullptr;
    }
    Display *display = XOpenDisplay(name.toLocal8Bit().constData());
    if (!display) {
        if (error)
            *error = QStringLiteral("Cannot connect to the X display \"%1\".").arg(name) + wayland;
        return nullptr;
    }
    // Without this, Xlib's default handler would end the process on the first error, such as a
    // BadWindow for a window that closed during a query.
    ignoreErrorsOn(display);
    return display;
}

void ignoreErrorsOn(Display *display)
{
    installHandler();
    if (std::find(g_quiet.begin(), g_quiet.end(), display) == g_quiet.end())
        g_quiet.push_back(display);
}

void closeDisplay(Display *display)
{
    if (!display)
        return;
    XCloseDisplay(display);
    // Removed after closing, so the list only ever holds open connections.
    g_quiet.erase(std::remove(g_quiet.begin(), g_quiet.end(), display), g_quiet.end());
}

bool readProperty(Display *display, Window window, Atom property, Atom type, Property *out, bool remove,
                  qsizetype maxBytes)
{
    *out = Property();
    // XGetWindowProperty takes offset and length in 32-bit units, whatever the format of the data.
    long offset = 0;  // in 32-bit units
    for (;;) {
        Atom actualType = 0;
        int format = 0;
        unsigned long items = 0, bytesAfter = 0;
        unsigned char *data = nullptr;
        // Read in pieces of 4 MB, or up to the limit; the property goes (when
        // asked) with the last piece.
        long length = 1 << 20;
        if (maxBytes >= 0)
            length = std::min<long>(length, long((maxBytes - out->bytes.size() + 3) / 4) + 1);
        if (XGetWindowProperty(display, window, property, offset, length, remove ? True : False, type, &actualType,
                               &format, &items, &bytesAfter, &data)
            != Success)
            return false;
        // A missing property reports type None; a type other than the one asked for comes back
        // with no data, and both count as failure.
        if (actualType == None || (type != AnyPropertyType && actualType != type)) {
            if (data)
                XFree(data);
            return false;
        }
        out->type = actualType;
        out->format = format;
        if (format == 32) {
            // Xlib hands 32-bit items to the client as C longs, so they are read as unsigned long
            // even where long is 64 bits.
            const auto *values = reinterpret_cast<const unsigned long *>(data);
            out->longs.insert(out->longs.end(), values, values + items);
            offset += long(items);
        } else {
            const int size = format / 8;
            out->bytes.append(reinterpret_cast<const char *>(data), qsizetype(items) * size);
            // Every piece but the last is a whole number of 32-bit units, as the length asked for
            // is in those units, so the division loses nothing.
            offset += long(items) * size / 4;
        }
        if (data)
            XFree(data);
        // Only 8- and 16-bit data is bounded; 32-bit data is always read whole.
        if (format != 32 && maxBytes >= 0 && out->bytes.size() >= maxBytes
            && (bytesAfter > 0 || out->bytes.size() > maxBytes)) {
            out->bytes.truncate(maxBytes);
            out->cut = true;
            // The server deletes the property only along with a read that leaves nothing after it,
            // so a cut read with data left deletes it here.
            if (remove && bytesAfter > 0)
                XDeleteProperty(display, window, property);
            return true;
        }
        if (bytesAfter == 0)
            return true;
    }
}

QByteArray readStringProperty(Display *display, Window window, Atom property)
{
    Property p;
    if (!readProperty(display, window, property, AnyPropertyType, &p, false) || p.format != 8)
        return QByteArray();
    return p.bytes;
}

bool readCardinal(Display *display, Window window, Atom property, unsigned long *value)
{
    Property p;
    if (!readProperty(display, window, property, XA_CARDINAL, &p, false) || p.longs.empty())
        return false;
    *value = p.longs.front();
    return true;
}

Window readWindow(Display *display, Window window, Atom property)
{
    Property p;
    if (!readProperty(display, window, property, XA_WINDOW, &p, false) || p.longs.empty())
        return None;
    return p.longs.front();
}

}  // namespace vorozo::x11
