#pragma once
// Turning clipboard or drop contents into menu item records.
//
// The contents arrive as QMimeData. What they hold decides what is made: a
// web address becomes a URL record, a file a file record (or, for Vorozo's
// own file kinds, the records inside it), a text one or more text records.
#include "library/record.h"

#include <QList>
#include <QMimeData>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorozo {

// Clipboard formats.
inline const QString kMimePlainText = QStringLiteral("text/plain");
inline const QString kMimeUriList = QStringLiteral("text/uri-list");
// Browsers: "URL\nTitle", UTF-16 (Firefox, little-endian) or UTF-8.
inline const QString kMimeMozUrl = QStringLiteral("text/x-moz-url");
// Browsers on X11 also offer "URL\nTitle" under this old name. Qt on X11
// shows a dropped text/x-moz-url as text/uri-list, without its title: the
// title of a link dropped from a browser comes from here.
inline const QString kMimeNetscapeUrl = QStringLiteral("_NETSCAPE_URL");
// A row dragged inside the editor: the record as an XML property list.
inline const QString kMimeEditorRow = QStringLiteral("vorozo.editor.row");

// A dropped ".plist" that is not an export file.
inline const QString kMessageUnsupportedPlist = QStringLiteral("対応しない plistファイルです。");

struct ImportOptions {
    bool shiftAlone = false;     // Shift alone was held when the drop or paste began
    bool plistDragDrop = false;  // the settingPlistDragDrop switch
    // The contents are dropped (on the editor, or given to `vorozo import`):
    // a dropped file must pass checkDroppedFile. A paste takes any plist.
    bool dropped = false;
    // The locale whose Name a desktop entry is shown by, such as "ja_JP";
    // empty: the user's message locale (LC_ALL, LC_MESSAGES, LANG).
    QString locale;
    // Reads an application's name from its desktop entry; empty when it has
    // none. Null: the built-in reader.
    std::function<QString(const QString &desktopFile, const QString &locale)> applicationName;
};

// What a drop decides about the file it carries before converting it.
struct DroppedFileCheck {
    bool refused = false;
    // Why, as the user reads it; empty when the refusal is silent in the
    // editor (the command line says it anyway, from `reason`).
    QString message;
    QString reason;  // why, for the command line and logs; empty when accepted
};

// Old-format files and other files pass; a ".plist" passes only while the
// plistDragDrop switch is on, when it is an export file (it has "Export")
// of a kind of record a menu can hold.
DroppedFileCheck checkDroppedFile(const QString &path, const ImportOptions &options);

// Real text (text/plain), not only the text form of a URL list.
bool hasPlainText(const QMimeData &data);
// A web address (any scheme but file:), as a URL or a browser's link.
bool hasWebAddress(const QMimeData &data);

// The first local file the contents carry; none when they carry none.
std::optional<QString> firstDroppedFile(const QMimeData &data);

// True when the contents hold anything recordsFromMimeData looks at.
bool isContainSupportPBType(const QMimeData &data);

// The records the contents give; empty when they give none, and then
// *error (when given) says why.
QList<Record> recordsFromMimeData(const QMimeData &data, const ImportOptions &options, QString *error = nullptr);

// The Name of a desktop entry in the given locale (see ImportOptions);
// empty when the file cannot be read or has no Name.
QString desktopEntryLocalizedName(const QString &desktopFile, const QString &locale = QString());

// The contents of a single file as a file manager offers them: its file URL
// in text/uri-list and its path as text/plain.
std::unique_ptr<QMimeData> mimeDataForFile(const QString &path);

}  // namespace vorozo
