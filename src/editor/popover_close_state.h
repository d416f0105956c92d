#pragma once
// When the popover may close and whether closing saves: the save mode
// (save on every close, or only on OK), the lock, and how it was closed.
#include <QString>

namespace vorozo {

// m_popoverOKCancelState: the low byte says how the popover was closed, one
// of the two mode bits says what a close does.
inline constexpr int kPopoverClosedMask = 0xff;
inline constexpr int kPopoverClosedByNone = 0;
inline constexpr int kPopoverClosedByCancel = 1;
inline constexpr int kPopoverClosedByOK = 2;
inline constexpr int kPopoverSaveOnClose = 0x100;
inline constexpr int kPopoverSaveOnlyOnOK = 0x200;

// The switches read when the popover opens.
struct PopoverSwitches {
    bool saveDefault = false;  // settingPopoverSaveDefault
    bool closeLimit = false;   // settingPopoverCloseLimit
};

// What else keeps the popover open when it would close on its own.
struct PopoverCloseQuery {
    bool pasteBusy = false;  // a paste from the popup is under way
    bool alertUp = false;    // a script check's result is on screen
    bool editing = false;    // popoverIsEditing
};

// Shown, and the title or the text differs from what it was at opening.
bool popoverIsEditing(bool shown, const QString &title, const QString &data, const QString &initTitle,
                      const QString &initData);

class PopoverCloseState {
public:
    // Opening: save on close with settingPopoverSaveDefault, else only on
    // OK; the lock open; not closed yet.
    void popoverOpen(PopoverSwitches switches);
    // The lock closed keeps the popover open and saves only on OK; opened
    // again, it goes back to the mode the popover opened in.
    void popoverCloseLockAct(bool locked);
    void popoverOKBtn() { setClosedBy(kPopoverClosedByOK); }
    void popoverCancelBtn() { setClosedBy(kPopoverClosedByCancel); }
    // The close did not happen after all: the popover stays open as before.
    void popoverCloseAborted() { setClosedBy(kPopoverClosedByNone); }

    // Whether a close the user did not ask for with OK or Cancel (a click
    // outside, Escape) may happen.
    bool popoverShouldClose(const PopoverCloseQuery &query) const;
    // Whether the close saves the texts: OK saves, Cancel never does, any
    // other close saves in save-on-close mode.
    bool popoverWillClose(bool editing) const;
    // OK and Cancel are hidden only in save-on-close mode with the lock open
    // and no close limit: there a close always saves, so they add nothing.
    bool okCancelShown() const;

    int m_popoverOKCancelState() const { return m_state; }
    bool locked() const { return m_locked; }
    const PopoverSwitches &switches() const { return m_switches; }

private:
    void setClosedBy(int how) { m_state = (m_state & ~kPopoverClosedMask) | how; }

    PopoverSwitches m_switches;
    int m_state = kPopoverSaveOnlyOnOK;
    bool m_locked = false;
};

}  // namespace vorozo
