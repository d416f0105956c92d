#pragma once
// Text handed to Vorozo from outside (`vorozo add`): one text record at the
// end of the top level of `common` or of the front application's menu file,
// then the editor shows that file with the new record selected.
#include "library/menu_file_store.h"
#include "trigger/front_app_tracker.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorozo {

// What the intake asks of the editor window, as callbacks that the
// application wires to the columns and the selector. Any of them may be left
// empty: the intake then does without that step.
struct IntakeEditorHooks {
    // Shows a menu file in the columns; orderFront brings the window to the front.
    std::function<void(const QString &bundleId, bool orderFront)> setMenuFile;
    // Selects a row of the first column.
    std::function<void(int row)> selectRow;
    // True while the item editor is open: nothing may change the menus then.
    std::function<bool()> popoverIsShown;
    std::function<bool()> dataFolderExists;
    // Builds the application selector's menu afresh and installs it.
    std::function<void()> rebuildSelector;
};

struct IntakeResult {
    bool ok = false;
    // Why nothing was added, or what was done, in words for the user.
    QString message;
    QString savedTo;       // the menu file written
    QString shownTarget;   // the menu file the editor is pointed at
    int selectedRow = -1;  // the row of the first column selected
    bool newFile = false;  // savedTo did not exist before
};

class ServicesIntake {
public:
    // front gives the application in front as tracked when the call comes.
    // host is the editor, asked on every call; none for the command line
    // without a running Vorozo.
    ServicesIntake(MenuFileStore &store, std::function<FrontAppState()> front, const IntakeEditorHooks *host = nullptr);

    IntakeResult serviceAddToCommon(const std::optional<QString> &text);
    IntakeResult serviceAddToThisApp(const std::optional<QString> &text);

    // text: the plain text handed over; none when there was no plain text.
    IntakeResult addText(const std::optional<QString> &text, const QString &bundleId);

private:
    IntakeResult refuse(const QString &why) const;

    MenuFileStore &m_store;
    std::function<FrontAppState()> m_front;
    const IntakeEditorHooks *m_host;
};

} // namespace vorozo
