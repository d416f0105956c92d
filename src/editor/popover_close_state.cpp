/*
 * Keeps the save mode and the close reason together in one int, with the lock beside it.
 * popoverOpen must run first: it assigns the whole int, which also clears any earlier OK or
 * Cancel.
 */
#include "editor/popover_close_state.h"

namespace vorozo {

bool popoverIsEditing(bool shown, const QString &title, const QString &data, const QString &initTitle,
                      const QString &initData)
{
    return shown && (title != initTitle || data != initData);
}

void PopoverCloseState::popoverOpen(PopoverSwitches switches)
{
    m_switches = switches;
    m_state = switches.saveDefault ? kPopoverSaveOnClose : kPopoverSaveOnlyOnOK;
    popoverCloseLockAct(false);
}

void PopoverCloseState::popoverCloseLockAct(bool locked)
{
    m_locked = locked;
    // The close reason survives a lock toggle, so an OK or Cancel already pressed still counts.
    const int closedBy = m_state & kPopoverClosedMask;
    if (locked)
        m_state = kPopoverSaveOnlyOnOK | closedBy;
    else if (m_switches.saveDefault)
        m_state = kPopoverSaveOnClose | closedBy;
}

bool PopoverCloseState::popoverShouldClose(const PopoverCloseQuery &query) const
{
    if (query.pasteBusy || query.alertUp)
        return false;
    if (m_locked)
        return false;
    if (!m_switches.closeLimit)
        return true;
    return !query.editing;
}

bool PopoverCloseState::popoverWillClose(bool editing) const
{
    const int closedBy = m_state & kPopoverClosedMask;
    // Cancel drops the changes in either mode: a button that says Cancel
    // must never overwrite the item.
    if (closedBy == kPopoverClosedByCancel)
        return false;
    // Example: save-only-on-OK mode with a click outside gives 0x200 and closed-by 0, so edits are
    // dropped.
    return editing && ((m_state & kPopoverSaveOnClose) || closedBy == kPopoverClosedByOK);
}

bool PopoverCloseState::okCancelShown() const
{
    return !(m_switches.saveDefault && !m_locked && !m_switches.closeLimit);
}

}  // namespace vorozo
