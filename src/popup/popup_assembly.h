#pragma once
// Popup assembly: which menu files a request shows, and the entries of each
// level with their numbers, titles and flagged records. Plain logic over
// records; the Qt menu is made from the result elsewhere.
#include "popup/popup_context.h"
#include "popup/popup_entry.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorozo {

inline const QString kPlaceholderTitle = QStringLiteral(" データ未登録");
inline const QString kPendingTitleScript =
    QStringLiteral("ポップアップ表示優先 ⌚️ PHP スクリプト 未処理");
inline const QString kMissingDataMessage = QStringLiteral("データがありません");
inline const QString kMissingDataInformative = QStringLiteral("ZedovaDazeフォルダのある場所を選択してください。");
// Height factor of the header row over the system font size.
inline constexpr double kHeaderHeightFactor = 1.618;

// Computes a title from a PHP title script, given the entry's flagged copy.
using TitleScriptRunner = std::function<QString(const Record &flaggedCopy)>;

// What building a level reads besides the records.
struct PopupBuildEnv {
    QStringList disable;         // front-application prefixes with no popup
    std::uint64_t switches = 0;  // the settings word
    TitleScriptRunner runTitleScript;
    // Title scripts are left to the menu to compute (PopupEntry::titleLater)
    // instead of running while the entries are assembled.
    bool titlesLater = false;
    // Whether a file exists at a record's `Data` (types 4 and 100); the disk
    // when unset.
    std::function<bool(const QString &path)> fileExists;
    double systemFontSize = 13;  // pixels: the header's order height
    double labelFontSize = 13;   // pixels: a footer with text
};

// True when the identifier begins with one of the prefixes. An empty prefix
// matches nothing.
bool isDisabledBundle(const QString &bundleId, const QStringList &prefixes);

// One entry for one record. `flag` is the entry's number (0: no action);
// `nest` is the shared depth, none for no submenus.
PopupEntry makePopupEntry(const QString &title, EntryIcon icon, const Record &record, double height, qint64 flag,
                          int *nest, const PopupBuildEnv &env);

// The entry of one record of a menu file, numbered `number`: an item, a
// separator, or a file (its path for a title when it is gone); none for
// records that show no entry.
std::optional<PopupEntry> recordEntry(const Record &record, qint64 number, int *nest, const PopupBuildEnv &env);

// Appends one menu file (or one folder's records) to `menu`, or to a new
// level when none is given, and returns it; none when the root's
// identifier is disabled and no menu was given.
std::optional<PopupLevel> appendMenuFileEntries(const Record &root, std::optional<PopupLevel> menu, qint64 flag,
                                                int *nest, const PopupBuildEnv &env);

PopupEntry buildMenuItemRootHeader(const Record &root, const PopupBuildEnv &env);
// Height 0 for no text, 1 for an empty text, the label font size + 6 otherwise.
PopupEntry buildMenuItemRootFooter(const std::optional<QString> &text, const PopupBuildEnv &env);

// One popup request as the controller sees it.
struct PopupRequest {
    std::uint64_t action = 0;  // the trigger's action bits
    QString frontBundleId;
    QString frontName;
    QString frontAppPath;
    QString ownBundleId;
    bool dataFolderExists = true;
    // The menu file the editor shows; counts only while Vorozo is in front.
    std::optional<QString> editorBundleId;
    std::function<std::optional<Record>(const QString &name)> loadMenuFile;
    std::function<std::optional<QString>()> readPasteboardText;
    std::function<std::shared_ptr<const QMimeData>()> readPasteboardContents;
    PopupBuildEnv env;
};

enum class PopupOutcome {
    Nothing,            // no popup and nothing else to do
    MissingDataFolder,  // show the alert with alertMessage / alertInformative
    Editor,             // open or close the editor instead of a popup
    Popup,              // show `menu`
};

struct EditorRequest {
    bool close = false;  // Vorozo was in front: give the front back and close the editor
    QString bundleId;    // otherwise open the editor on this menu file
};

struct PopupBuildResult {
    PopupOutcome outcome = PopupOutcome::Nothing;
    bool activateAppFirst = false;  // Vorozo was in front: reactivateVorozoIfLastActive before anything else
    bool contextReset = false;      // the per-popup state was reset (rightClickedItemTag = 0)
    EditorRequest editor;
    QString alertMessage;
    QString alertInformative;
    PopupLevel menu;
};

// The popup request without its effects: decides, loads and assembles.
// `context` is reset and filled as the request goes.
PopupBuildResult assemblePopup(const PopupRequest &request, PopupContext &context);

}  // namespace vorozo
