/*
 * Watches the whole screen for X damage reports on a connection of its own. The constructor
 * registers raw-rectangle reporting on the root window; when the display or the Damage extension
 * is missing, m_damage stays zero and ok() is false. drain() discards what is queued;
 * takeMatching() reads queued events up to the first matching report; waitFor() alternates Qt's
 * events with takeMatching() until a match or the timeout. The methods other than ok() and the
 * destructor use m_display unchecked, so they need a display that opened.
 */
#include "bench/x11/damage_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace vorozo::bench {

DamageWatch::DamageWatch() : m_display(XOpenDisplay(nullptr))
{
    int errorBase = 0;
    // Damage notifications arrive as event type m_eventBase + XDamageNotify, which takeMatching()
    // compares against.
    if (!m_display || !XDamageQueryExtension(m_display, &m_eventBase, &errorBase))
        return;
    // Raw rectangles: one report per drawing, never folded into a region
    // that has to be acknowledged first.
    m_damage = XDamageCreate(m_display, DefaultRootWindow(m_display), XDamageReportRawRectangles);
    // The round trip makes sure the damage object exists on the server before the first wait.
    XSync(m_display, False);
}

DamageWatch::~DamageWatch()
{
    if (m_damage)
        XDamageDestroy(m_display, m_damage);
    if (m_display)
        XCloseDisplay(m_display);
}

void DamageWatch::drain()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    XSync(m_display, False);
    // Every queued event is discarded, damage or not.
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
}

int DamageWatch::socket() const
{
    return ConnectionNumber(m_display);
}

bool DamageWatch::takeMatching(const QRect &area, int minWidth, const QRect &avoid)
{
    bool found = false;
    // Reading stops at the first match, so reports that came after it stay queued for the next
    // call.
    while (!found && XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != m_eventBase + XDamageNotify)
            continue;
        const auto &notify = reinterpret_cast<const XDamageNotifyEvent &>(event);
        const QRect rect(notify.area.x, notify.area.y, notify.area.width, notify.area.height);
        // With minWidth 40, a 30-pixel-wide report fails. A report wholly inside `avoid` is
        // rejected, but one that only overlaps it passes.
        found = rect.width() >= minWidth && (area.isNull() || rect.intersects(area))
                && (avoid.isNull() || !avoid.contains(rect));
    }
    return found;
}

double DamageWatch::waitFor(const QRect &area, int minWidth, int timeoutMs, const std::function<double()> &now,
                            const QRect &avoid)
{
    QElapsedTimer timer;
    timer.start();
    // Spins: the program under test runs in this thread, the server on another core.
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (takeMatching(area, minWidth, avoid))
            return now();
    }
    // A timeout gives -1, which callers test with painted >= 0.
    return -1;
}

}  // namespace vorozo::bench
