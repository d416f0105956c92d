#pragma once
// Text handed to Vorozo from outside (`vorozo add`): one text record at the
// end of the top level of `common` or of the front application's menu file,
// then the editor shows that file with the new record selected.
#include "editor/editor_host.h"
#include "library/menu_file_store.h"
#include "trigger/front_app_tracker.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorozo {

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
    ServicesIntake(MenuFileStore &store, std::function<FrontAppState()> front, const EditorHost *host = nullptr);

    IntakeResult serviceAddToCommon(const std::optional<QString> &text);
    IntakeResult serviceAddToThisApp(const std::optional<QString> &text);

    // text: the plain text handed over; none when there was no plain text.
    IntakeResult receiveServiceAddDic_bandleID(const std::optional<QString> &text, const QString &bandleID);

private:
    IntakeResult refuse(const QString &why) const;

    MenuFileStore &m_store;
    std::function<FrontAppState()> m_front;
    const EditorHost *m_host;
};

} // namespace vorozo
