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

// What the intake asks of the editor window, which implements it.
class IntakeEditor {
public:
    virtual ~IntakeEditor() = default;
    // Shows a menu file in the columns; orderFront brings the window to the front.
    virtual void pointEditorAt(const QString &bundleId, bool orderFront) = 0;
    // Selects a row of the first column.
    virtual void selectTopRow(int row) = 0;
    // True while the item editor is open: nothing may change the menus then.
    virtual bool popoverIsShown() const = 0;
    virtual bool dataFolderExists() const = 0;
    // Builds the application selector's menu afresh and installs it.
    virtual void rebuildSelector() = 0;
};

// The root key of a menu file that keeps the ids of the last `vorozo add`
// requests saved to it, written in the same file write as their records.
// Only the root carries it: the records, which the popup shows and the
// editor, `recently` and exports copy, never do.
inline const QString kKeyAddRequestIds = QStringLiteral("AddRequestIDs");
inline constexpr int kAddRequestIdsKept = 16;

struct IntakeResult {
    bool ok = false;
    // The request's id was in the file already: nothing was written.
    bool alreadyStored = false;
    // Why nothing was added, or what was done, in words for the user.
    QString message;
    QString savedTo;       // the menu file written
    QString shownTarget;   // the menu file the editor is pointed at
    int selectedRow = -1;  // the row of the first column selected
    bool newFile = false;  // savedTo did not exist before

    // Nothing was added, for this reason.
    static IntakeResult refusal(const QString &why)
    {
        IntakeResult result;
        result.message = why;
        return result;
    }
    // Added as the message says.
    static IntakeResult added(const QString &message)
    {
        IntakeResult result;
        result.ok = true;
        result.message = message;
        return result;
    }
};

class ServicesIntake {
public:
    // front gives the application in front as tracked when the call comes.
    // editor is asked on every call; none for the command line without a
    // running Vorozo.
    ServicesIntake(MenuFileStore &store, std::function<FrontAppState()> front, IntakeEditor *editor = nullptr);

    // requestId: the `vorozo add` request that hands the text over, if any.
    IntakeResult serviceAddToCommon(const std::optional<QString> &text, const QString &requestId = {});
    IntakeResult serviceAddToThisApp(const std::optional<QString> &text, const QString &requestId = {});

    // text: the plain text handed over; none when there was no plain text.
    // A request whose id the file already keeps is not added again.
    IntakeResult addText(const std::optional<QString> &text, const QString &bundleId, const QString &requestId = {});

private:
    IntakeResult refuse(const QString &why) const;

    MenuFileStore &m_store;
    std::function<FrontAppState()> m_front;
    IntakeEditor *m_editor;
};

}  // namespace vorozo
