// Takes the CLIPBOARD (or the selection named by its argument, such as
// PRIMARY) and never answers anyone who asks for it, like a program that
// hangs. Prints "owner" once it holds the selection; runs until killed.
#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char **argv)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, argc > 1 ? argv[1] : "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) {
        std::fprintf(stderr, "could not take the selection\n");
        return 1;
    }
    std::printf("owner\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);  // SelectionRequest included: ignored
    }
}
