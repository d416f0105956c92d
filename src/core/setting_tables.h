/*
 * Three encodings meet here. Trigger codes are ORs of TriggerAction bits, and kTriggerChoices
 * gives them titles for the pop-up buttons. Each modifier key keeps its code in one byte of the
 * ModPopUp word at the shift kModifierKeySettings lists. The Settings word is an OR of
 * SettingSwitch bits, each paired with its check box and default in kSwitches. Settings finds
 * entries by outlet name and writes bytes with withByteAt, which masks a code to eight bits.
 */
#pragma once
// The fixed tables behind the settings: trigger choices, the modifier keys
// with their byte of the trigger word, and the switches of the switch word.
#include "platform/input_event.h"

#include <array>
#include <cstdint>

namespace vorozo {

// Trigger action bits.
enum TriggerAction : std::uint64_t {
    // Single bits, so that a choice can combine actions: 3 is kActionCommon | kActionApp, and 6 is
    // kActionRecently | kActionApp.
    kActionCommon = 1,
    kActionApp = 2,
    kActionRecently = 4,
    kActionHistory = 8,
    kActionEditor = 16,
};

struct TriggerChoice {
    const char *title;  // UTF-8
    int code;
};
// "--" is a separator line; its code is never stored.
inline constexpr int kSeparatorCode = 255;
// Lookups take the first match: a title gives its code and a code gives its first row, so
// kSeparatorCode maps to row 1 and "--" maps to 255.
inline constexpr std::array<TriggerChoice, 11> kTriggerChoices{{
    {"-", 0},
    {"--", kSeparatorCode},
    {"アプリ", 2},
    {"共通", 1},
    {"最近", 4},
    {"履歴", 8},
    {"--", kSeparatorCode},
    {"アプリ／共通", 3},
    {"最近／アプリ", 6},
    {"--", kSeparatorCode},
    {"エディタ", 16},
}};

// A code lands in the byte at shift, so the eight keys fill the 64-bit word from settingPopupLCtrl
// at bits 0 to 7 up to settingPopupRCmd at bits 56 to 63.
struct ModifierKeySetting {
    int shift;           // of the key's byte in the trigger word
    const char *outlet;  // the pop-up button that shows it
    int defaultCode;
    std::uint64_t deviceBit;  // the key in the input events' modifier bits
};
// The defaultCode values match kDefaultModPopUp byte by byte: 0x02010003 is 3 at shift 0, 0 at 8,
// 1 at 16 and 2 at 24, with the right-hand keys at 0.
inline constexpr std::array<ModifierKeySetting, 8> kModifierKeySettings{{
    {0, "settingPopupLCtrl", 3, kModControlL},
    {8, "settingPopupLShift", 0, kModShiftL},
    {16, "settingPopupLOpt", 1, kModAltL},
    {24, "settingPopupLCmd", 2, kModSuperL},
    {32, "settingPopupRCtrl", 0, kModControlR},
    {40, "settingPopupRShift", 0, kModShiftR},
    {48, "settingPopupROpt", 0, kModAltR},
    {56, "settingPopupRCmd", 0, kModSuperR},
}};
// The right double click keeps its whole code in otherPopUp rather than in a byte of modPopUp.
inline constexpr const char *kRightDoubleClickOutlet = "settingPopupRDblClick";

// Switch bits of the `Settings` word, named after their check boxes.
enum SettingSwitch : std::uint64_t {
    // Single bits of a 64-bit word that setSwitch sets or clears one at a time;
    // settingPopoverCloseLimit and settingPopoverSaveDefault form the radio pair that Settings
    // keeps exclusive.
    settingDirectMenuEdit = 0x100,
    settingLaunchCloseWindow = 0x200,
    settingPopupPos = 0x1000,
    settingPopCancel = 0x2000,
    settingTextService = 0x4000,
    settingMultiplePaste = 0x8000,
    settingDeleteUndo = 0x10000,
    settingPopPopstPHPExec = 0x20000,
    settingRDblClickEdit = 0x40000,
    settingPlistDragDrop = 0x80000,
    settingDeleteAlert = 0x100000,
    settingDDAcceptText = 0x200000,
    settingDDAcceptPath = 0x400000,
    settingTextAutoCR = 0x800000,
    settingModClickEdit = 0x1000000,
    settingAddAndEdit = 0x2000000,
    settingTextMultiLine = 0x4000000,
    settingPlistAutoDelete = 0x8000000,
    settingEmojiFolder = 0x10000000,
    settingShowMenuFooter = 0x40000000,
    settingSelectItemDefMenu = 0x80000000,
    settingPopoverCloseLimit = 0x100000000,
    settingPopoverSaveDefault = 0x200000000,
    settingBackPasteBoard = 0x1000000000,
    settingCharColor = 0x2000000000,
    settingCharComment = 0x4000000000,
    settingMenuTextBkgndColor = 0x8000000000,
    settingCorrectReplaceCRLF = 0x10000000000,
};

// Every SettingSwitch value appears exactly once in kSwitches, so walking the table covers the
// whole word.
struct SwitchInfo {
    SettingSwitch bit;
    const char *outlet;
    bool defaultOn;
};
// In the order the settings view shows them when it loads.
inline constexpr std::array<SwitchInfo, 28> kSwitches{{
    {settingLaunchCloseWindow, "settingLaunchCloseWindow", false},
    {settingPopPopstPHPExec, "settingPopPopstPHPExec", false},
    {settingPopupPos, "settingPopupPos", true},
    {settingPopCancel, "settingPopCancel", false},
    {settingTextService, "settingTextService", false},
    {settingMultiplePaste, "settingMultiplePaste", true},
    {settingDeleteUndo, "settingDeleteUndo", true},
    {settingPlistDragDrop, "settingPlistDragDrop", true},
    {settingDeleteAlert, "settingDeleteAlert", true},
    {settingDDAcceptText, "settingDDAcceptText", true},
    {settingDDAcceptPath, "settingDDAcceptPath", true},
    {settingTextAutoCR, "settingTextAutoCR", false},
    {settingAddAndEdit, "settingAddAndEdit", true},
    {settingTextMultiLine, "settingTextMultiLine", true},
    {settingPlistAutoDelete, "settingPlistAutoDelete", true},
    {settingModClickEdit, "settingModClickEdit", true},
    {settingRDblClickEdit, "settingRDblClickEdit", true},
    {settingShowMenuFooter, "settingShowMenuFooter", true},
    {settingSelectItemDefMenu, "settingSelectItemDefMenu", true},
    {settingPopoverCloseLimit, "settingPopoverCloseLimit", false},
    {settingPopoverSaveDefault, "settingPopoverSaveDefault", true},
    {settingBackPasteBoard, "settingBackPasteBoard", false},
    {settingCharColor, "settingCharColor", true},
    {settingCharComment, "settingCharComment", true},
    {settingMenuTextBkgndColor, "settingMenuTextBkgndColor", false},
    {settingCorrectReplaceCRLF, "settingCorrectReplaceCRLF", true},
    {settingEmojiFolder, "settingEmojiFolder", true},
    {settingDirectMenuEdit, "settingDirectMenuEdit", true},
}};

// Fallbacks used when a stored word is missing or does not read as a number.
inline constexpr std::uint64_t kDefaultSettingsWord = 0x162DF7D9100;
inline constexpr std::uint64_t kDefaultModPopUp = 0x02010003;
inline constexpr int kDefaultOtherPopUp = 2;

}  // namespace vorozo
