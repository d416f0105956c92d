#pragma once
// The data folder "ZedovaDaze": whether it exists, creating it with the
// default menu files, and moving it or finding it again after the user moved
// it by hand.
#include "core/settings.h"
#include "library/menu_file_store.h"

#include <QObject>

#include <functional>

namespace vorozo {

// The folder chooser the data folder asks; the window supplies a dialog.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // Asks for one existing folder and calls done with its path, or with ""
    // when the user cancels. May return before done is called.
    virtual void chooseFolder(const QString &title, const QString &startFolder,
                              std::function<void(const QString &)> done) = 0;
};

inline const QString kDataFolderMissingButtonTitle = QStringLiteral("Vorozoフォルダのある場所を選択...");
inline const QString kMoveChooserTitle = QStringLiteral("データフォルダの移動先選択");
inline const QString kLocateChooserTitle = QStringLiteral("ZedovaDazeフォルダのある場所を選択");

class DataFolder : public QObject {
    Q_OBJECT
public:
    // activateApp brings Vorozo to the front before the user is asked for a folder.
    DataFolder(Settings &settings, const MenuFileStore &store, std::function<void()> activateApp = {});

    QString path() const { return m_store.dataFolderPath(); }
    // The text of the data folder button: the location, or a request to find it.
    QString buttonTitle() const;

    bool exists() const;
    // Creates the folder with `common`, Vorozo's own menu and the default
    // files of installed applications; false when the folder already existed or nothing was copied.
    bool createWithDefaults();
    enum class HomeCreation {
        Created,       // the folder is new, with its default files
        AlreadyThere,  // a folder was there already and is used as it is
        PlaceTaken,    // a file holds the place: nothing was changed
        Failed,        // the folder could not be made: nothing was changed
    };
    // Makes the home folder the data folder's place and creates it there;
    // when it was created, the editor goes back to `common` as after a choice.
    // When there is no folder at home afterwards, the place stays as it was.
    HomeCreation createInHome();
    // Lets the user move the folder (when it exists) or point to where it now is.
    void chooseDataFolder(FolderChooser &chooser);
    // Acts on the chosen folder; true when the location changed.
    bool applyChosenFolder(bool existed, const QString &currentPath, const QString &chosen);

Q_SIGNALS:
    // For the settings view's button; const, as exists() refreshes it too.
    void buttonTitleRefreshed(const QString &title) const;
    void folderChosen();  // after any OK: back to `common`

private:
    void refreshButton() const;

    Settings &m_settings;
    const MenuFileStore &m_store;
    std::function<void()> m_activateApp;
};

// Moves a folder, also across file systems; on failure nothing has changed.
bool moveFolder(const QString &from, const QString &to);

}  // namespace vorozo
