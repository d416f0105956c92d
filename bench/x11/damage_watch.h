// Damage reports of the X server for the whole screen, on a connection of
// its own: the moment pixels changed on the server is what a user sees,
// later than Qt's paint event by the flush and the server's drawing.
#pragma once

#include <QRect>

#include <functional>

struct _XDisplay;

namespace vorozo::bench {

class DamageWatch {
public:
    DamageWatch();
    ~DamageWatch();
    DamageWatch(const DamageWatch &) = delete;
    DamageWatch &operator=(const DamageWatch &) = delete;

    bool ok() const { return m_damage != 0; }
    // Forgets the damage reported so far (after running Qt's events once).
    void drain();
    // Runs Qt's events until the server reports damage of at least minWidth
    // pixels across that meets `area` (any area when null; outside `avoid`
    // when that is not null). Returns now() at that report, or -1 after
    // timeoutMs.
    double waitFor(const QRect &area, int minWidth, int timeoutMs, const std::function<double()> &now,
                   const QRect &avoid = QRect());

    // The connection's socket, to be told when reports arrive.
    int socket() const;
    // Reads the reports that arrived; true when one of them matches.
    bool takeMatching(const QRect &area, int minWidth, const QRect &avoid = QRect());

private:
    _XDisplay *m_display = nullptr;
    int m_eventBase = 0;
    unsigned long m_damage = 0;
};

}  // namespace vorozo::bench
