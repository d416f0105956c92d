// When the popover closes and whether the close saves: the two modes, the
// lock, the close limit, an edit, and OK, Cancel or a click outside.
#include "editor/popover_close_state.h"

#include <gtest/gtest.h>

using namespace vorozo;

namespace {

enum class Close { Outside, OK, Cancel };
enum Result { Stays, ClosesDropping, ClosesSaving };

struct Row {
    bool saveDefault;
    bool closeLimit;
    bool locked;
    bool edited;
    Close how;
    Result result;
    bool okCancelShown;
};

Result closeWith(PopoverCloseState &state, Close how, bool edited)
{
    if (how == Close::OK)
        state.popoverOKBtn();
    else if (how == Close::Cancel)
        state.popoverCancelBtn();
    else if (!state.popoverShouldClose({false, false, edited}))
        return Stays;
    return state.popoverWillClose(edited) ? ClosesSaving : ClosesDropping;
}

TEST(PopoverCloseState, DecisionTable)
{
    const Row rows[] = {
        // Save only on OK (settingPopoverSaveDefault off).
        {false, false, false, true, Close::Outside, ClosesDropping, true},
        {false, false, false, true, Close::OK, ClosesSaving, true},
        {false, false, false, true, Close::Cancel, ClosesDropping, true},
        {false, false, false, false, Close::OK, ClosesDropping, true},
        {false, false, true, false, Close::Outside, Stays, true},
        {false, true, false, true, Close::Outside, Stays, true},
        {false, true, false, false, Close::Outside, ClosesDropping, true},
        // Save on close with the lock open: every close saves an edit.
        {true, false, false, true, Close::Outside, ClosesSaving, false},
        {true, false, false, false, Close::Outside, ClosesDropping, false},
        // The lock keeps it open and saves only on OK.
        {true, false, true, true, Close::Outside, Stays, true},
        {true, false, true, true, Close::OK, ClosesSaving, true},
        {true, false, true, true, Close::Cancel, ClosesDropping, true},
        // The close limit refuses a click outside while edited; Cancel,
        // visible then, drops the edit rather than saving it.
        {true, true, false, true, Close::Outside, Stays, true},
        {true, true, false, false, Close::Outside, ClosesDropping, true},
        {true, true, false, true, Close::Cancel, ClosesDropping, true},
        {true, true, false, true, Close::OK, ClosesSaving, true},
    };
    for (const Row &row : rows) {
        PopoverCloseState state;
        state.popoverOpen({row.saveDefault, row.closeLimit});
        if (row.locked)
            state.popoverCloseLockAct(true);
        const std::string name = "saveDefault=" + std::to_string(row.saveDefault) + " closeLimit="
                                 + std::to_string(row.closeLimit) + " locked=" + std::to_string(row.locked)
                                 + " edited=" + std::to_string(row.edited) + " how=" + std::to_string(int(row.how));
        EXPECT_EQ(state.okCancelShown(), row.okCancelShown) << name;
        EXPECT_EQ(closeWith(state, row.how, row.edited), row.result) << name;
    }
}

TEST(PopoverCloseState, LockSwitchesModeAndBackKeepingTheCloseByte)
{
    PopoverCloseState saving;
    saving.popoverOpen({true, false});
    EXPECT_EQ(saving.m_popoverOKCancelState(), kPopoverSaveOnClose);
    saving.popoverCloseLockAct(true);
    EXPECT_EQ(saving.m_popoverOKCancelState(), kPopoverSaveOnlyOnOK);
    saving.popoverOKBtn();
    EXPECT_EQ(saving.m_popoverOKCancelState(), kPopoverSaveOnlyOnOK | kPopoverClosedByOK);
    saving.popoverCloseLockAct(false);
    EXPECT_EQ(saving.m_popoverOKCancelState(), kPopoverSaveOnClose | kPopoverClosedByOK);
    saving.popoverCloseAborted();
    EXPECT_EQ(saving.m_popoverOKCancelState(), kPopoverSaveOnClose);

    // Opening again starts afresh.
    saving.popoverCancelBtn();
    saving.popoverOpen({false, false});
    EXPECT_EQ(saving.m_popoverOKCancelState(), kPopoverSaveOnlyOnOK);
    EXPECT_FALSE(saving.locked());
    // Without save on close, opening the lock keeps saving on OK only.
    saving.popoverCloseLockAct(true);
    saving.popoverCloseLockAct(false);
    EXPECT_EQ(saving.m_popoverOKCancelState(), kPopoverSaveOnlyOnOK);
}

TEST(PopoverCloseState, PasteAndResultAlertKeepItOpen)
{
    PopoverCloseState state;
    state.popoverOpen({true, false});
    EXPECT_TRUE(state.popoverShouldClose({false, false, true}));
    EXPECT_FALSE(state.popoverShouldClose({true, false, false}));
    EXPECT_FALSE(state.popoverShouldClose({false, true, false}));
}

TEST(PopoverCloseState, EditingMeansShownAndChanged)
{
    const QString t = QStringLiteral("title"), d = QStringLiteral("data");
    EXPECT_FALSE(popoverIsEditing(true, t, d, t, d));
    EXPECT_TRUE(popoverIsEditing(true, t + QLatin1Char('x'), d, t, d));
    EXPECT_TRUE(popoverIsEditing(true, t, QString(), t, d));
    EXPECT_FALSE(popoverIsEditing(false, t + QLatin1Char('x'), d, t, d));
}

}  // namespace
