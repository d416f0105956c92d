#pragma once
// What the hand does in an open popup, to the first pixels the X server
// changes for it (see popup_hand_latency.cpp).
#include <functional>
#include <vector>

typedef struct _XDisplay Display;

namespace vorozo::bench {

struct PopupHandLatency {
    std::vector<double> gridArrowMs;        // an arrow key in a grid of 200 cells
    std::vector<double> hoverMs;            // the pointer onto an entry, to its highlight
    std::vector<double> folderToSubmenuMs;  // the pointer onto a folder, to its submenu
    std::vector<double> ctrlVMs;            // Ctrl+V, to the menu file written and the entry shown
};

PopupHandLatency measurePopupHand(Display *display, int rounds, const std::function<double()> &now);

}  // namespace vorozo::bench
