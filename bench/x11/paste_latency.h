#pragma once
// Paste latency and memory of the running program (see paste_latency.cpp).
#include <QString>

#include <vector>

typedef struct _XDisplay Display;

namespace vorozo::bench {

struct MemoryFigures {
    double rssMb = 0;
    double pssMb = 0;
    double privateCleanMb = 0;
    double privateDirtyMb = 0;
};

struct PasteLatency {
    std::vector<double> returnToTextMs;
    MemoryFigures idle;
    MemoryFigures afterFirstPopup;
};

PasteLatency measurePasteLatency(Display *display, int rounds, const QString &vorozoBinary,
                                 const QString &targetBinary);

}  // namespace vorozo::bench
