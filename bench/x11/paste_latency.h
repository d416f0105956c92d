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
    MemoryFigures withClipboardText;  // only with clipboardBytes
    MemoryFigures afterFirstPopup;
};

// What the clipboard holds while the program pastes.
struct PasteConditions {
    qsizetype clipboardBytes = 0;  // a text that long offered by xclip after start
    bool restore = false;          // the clipboard comes back after each paste
};

// The memory of a running process, from the kernel's summary.
MemoryFigures memoryOf(qint64 pid);

PasteLatency measurePasteLatency(Display *display, int rounds, const QString &vorozoBinary, const QString &targetBinary,
                                 const PasteConditions &conditions = {});

}  // namespace vorozo::bench
