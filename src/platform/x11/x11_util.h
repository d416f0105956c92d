#pragma once
// Helpers shared by the X11 components. Include after all Qt headers: the
// Xlib headers define macros (None, Bool, KeyPress, ...) that clash with Qt's.
#include <QByteArray>
#include <QString>

#include <X11/Xlib.h>

#include <vector>

namespace vorozo::x11 {

// The X display Qt is connected to, when Qt runs on xcb; else null.
Display *qtDisplay();
// The name of the display to use when none is given: Qt's, else $DISPLAY.
QString defaultDisplayName();

// Opens a connection of our own. Errors of requests on it (a window that
// went away, say) are ignored instead of ending the process; callers look at
// the return values. On failure returns null and explains in *error,
// mentioning Wayland when the session is one.
Display *openDisplay(const QString &name, QString *error);
void closeDisplay(Display *display);
// Makes errors on a connection we did not open (Qt's) non-fatal too.
void ignoreErrorsOn(Display *display);

bool isWaylandSession();

// Window properties. Each returns false when the property is missing, of
// another type (unless AnyPropertyType is asked for) or the window is gone.
struct Property {
    Atom type = 0;
    int format = 0;
    QByteArray bytes;                  // format 8 and 16: the data as is
    std::vector<unsigned long> longs;  // format 32: one value per item
    bool cut = false;                  // more than maxBytes: only their first part is here
};
// maxBytes (−1: no limit) bounds what is kept of format 8 and 16 data; the
// rest is not fetched from the server (and goes with the property when asked).
bool readProperty(Display *display, Window window, Atom property, Atom type, Property *out, bool remove = false,
                  qsizetype maxBytes = -1);
QByteArray readStringProperty(Display *display, Window window, Atom property);  // STRING or UTF8_STRING
bool readCardinal(Display *display, Window window, Atom property, unsigned long *value);
Window readWindow(Display *display, Window window, Atom property);

}  // namespace vorozo::x11
