#pragma once
// What a popup's menus need besides their entries: the settings word, the
// font, the widest row, and the owner's answers to what the hand does in
// the open menu.
#include "library/record.h"
#include "popup/popup_entry.h"
#include "popup/title_work.h"

#include <QFont>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorozo {

struct PopupMenuOptions {
    std::uint64_t switches = 0;  // the settings word
    QFont font;                  // the menu font
    int maxRowWidth = 0;         // wider rows are narrowed, titles elided; 0: no limit
    // The space a menu may take on the screen. A menu whose columns would run
    // past it scrolls in one column and makes its entries as it scrolls near
    // them. Empty: menus always lay out in columns and make every entry.
    QSize screenArea;
    // A right button pressed on an entry: its tag, for the right double
    // click that opens the editor there.
    std::function<void(qint64 tag)> onRightPress;
    // A header row double-clicked (with settingRDblClickEdit on): the popup
    // has closed, and the editor is to show the header's menu file.
    std::function<void(const Record &header)> onHeaderDoubleClick;
    // The popup's editing keys (with settingDirectMenuEdit): adding the
    // clipboard's records or a separator after the entry with that tag, and
    // removing it. The owner changes the menu file and answers with the
    // entries to show, or whether the entry's folder is empty now; none
    // when it refused.
    std::function<std::optional<PopupLevel>(qint64 tag, bool separator)> onAddAfter;
    std::function<std::optional<bool>(qint64 tag)> onRemove;
    // Runs the title script of an entry whose title was left for later
    // (settingPopPopstPHPExec): a third of a second after its menu shows.
    std::function<QString(const Record &flaggedCopy)> runDeferredTitle;
    // Computes the titles of entries whose title is a script's output still
    // to come (PopupEntry::titleLater); such entries show no title without it.
    std::shared_ptr<TitleWork> titles;

    // Options without callbacks: what a menu needs to lay itself out.
    static PopupMenuOptions plain(std::uint64_t switches, const QFont &font, int maxRowWidth = 0)
    {
        PopupMenuOptions options;
        options.switches = switches;
        options.font = font;
        options.maxRowWidth = maxRowWidth;
        return options;
    }
};

// Defaults for the running program: the menu font, at most 61.8 % of the
// primary screen's width per row, and the screen the pointer is on.
PopupMenuOptions defaultPopupMenuOptions(std::uint64_t switches);

}  // namespace vorozo
