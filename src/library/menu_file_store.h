#pragma once
// The menu-file store: finds, loads and saves the menu files in the data
// folder and keeps the two bounded lists `recently` and `history`.
//
// Every operation looks at the file on disk. A file's parsed root is reused
// only while the file's size, inode and times are the ones it was read with,
// so edits made by another process are always seen, and a popup does not
// parse the same unchanged files again each time.
#include "library/menu_folder_lock.h"
#include "library/record.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace vorozo {

namespace plist {
class ReadVisitor;
}

inline const QString kDataFolderName = QStringLiteral("ZedovaDaze");
inline const QString kCommonName = QStringLiteral("common");
inline const QString kRecentlyName = QStringLiteral("recently");
inline const QString kHistoryName = QStringLiteral("history");
inline const QString kRecentlyTitle = QStringLiteral("🚩 最近");
inline const QString kHistoryTitle = QStringLiteral("📋 履歴");
inline constexpr int kListLimit = 10;
// The longest name of a menu file, in bytes of UTF-8: a file name holds at
// most 255 bytes, and this leaves room for ".plist" and for the suffix of a
// file kept aside as unreadable (".unreadable-yyyyMMdd-HHmmss-N").
inline constexpr qsizetype kMaxMenuNameBytes = 200;

bool isReservedMenuName(const QString &name);
// Why a name cannot name a menu file; "" when it can. Names come from other
// programs' windows, so only a plain file name in the data folder is taken:
// no '/', no leading '.', no control character, at most kMaxMenuNameBytes.
QString menuNameProblem(const QString &name);
// The root a missing `recently` or `history` file starts from; none for other names.
std::optional<Record> defaultListRoot(const QString &name);

// Which state of a menu file a root was read from: its size, inode and
// times. A file written again, by any program, has another version; a
// missing file has the default one.
struct MenuFileVersion {
    qint64 size = -1;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const MenuFileVersion &) const = default;
};

class MenuFileStore {
public:
    // dataDir gives the folder that holds the data folder (the `DataDir`
    // setting); it is asked on every operation, since the user can move it.
    // now gives the time that file times are judged against and that names
    // a file kept aside; the system clock when none is given.
    explicit MenuFileStore(std::function<QString()> dataDir, std::function<QDateTime()> now = {});

    // The data folder, whether or not it exists.
    QString dataFolderPath() const;
    // The file's full path in the data folder; "" when the folder is missing.
    QString plistBuildFullPath(const QString &fileName) const;
    // The path of the menu file a name names; "" when the folder is missing
    // or the name cannot name a menu file (menuNameProblem).
    QString menuFilePath(const QString &name) const;

    // The root record of a menu file; none when the name is refused, the
    // folder or the file is missing or the file is not a property list with
    // a dictionary on top. The reason of the last failure is kept in lastError().
    // readVersion, when given, gets the version the root was read from.
    std::optional<Record> loadMenuFile(const QString &name, MenuFileVersion *readVersion = nullptr);
    // Reads a menu file into a visitor as loadMenuFile would read it, for a
    // file too large to hold as records: true, with the root's values
    // handed over, when loadMenuFile would give a root; otherwise false with
    // the same reason in lastError(), and whatever the visitor took is to be
    // dropped. Nothing is kept for later reads.
    bool visitMenuFile(const QString &name, plist::ReadVisitor &visitor);
    // The version of a menu file as it is on disk now.
    MenuFileVersion versionOnDisk(const QString &name) const;
    // Holds off every other writer of the data folder's menu files, in this
    // and other processes, while it lives. A change made from what was read
    // takes it before the read and keeps it through the save, so that no
    // write in between is lost; a save takes it by itself.
    MenuFolderLock lockForWriting() const { return MenuFolderLock(dataFolderPath()); }

    // Writes the root atomically to the file its bundle id names, readable by
    // the user alone. Nothing is written for a root without a name or with a
    // refused one, or when the folder is missing, nor when the lock cannot be
    // had or the writing fails; the old file then stays as it was and
    // lastError() says why.
    bool plistSaveRootDic(const std::optional<Record> &root);
    enum class SaveOutcome { Saved, ChangedOnDisk, Failed };
    // Saves like plistSaveRootDic, but only while the file on disk is still
    // the version the root was built from: a root built from an older state
    // would drop what another program wrote since. ChangedOnDisk writes
    // nothing and tells no one; the caller decides. written gets the
    // version of the file written.
    SaveOutcome saveMenuFileIfUnchanged(const Record &root, const MenuFileVersion &basedOn,
                                        MenuFileVersion *written = nullptr);
    // Puts a record at the front of a bounded list file.
    void addToListFile(const QString &listName, const Record &record);

    QString lastError() const { return m_lastError; }

    // Messages the user must see (a file kept aside, a failed save).
    std::function<void(const QString &)> onNotice;

private:
    using Stamp = MenuFileVersion;
    struct Parsed {
        Stamp stamp;
        Record root;
        // For a file this store wrote moments ago: the digest of what it
        // wrote, checked against the file before the root is reused, since
        // its times cannot yet tell a later change of the same size.
        std::optional<std::size_t> digest;
    };
    static Stamp stampOf(const QString &path);
    // menuFilePath, with the reason in lastError() when it is "": also when
    // the data folder is there but cannot be read.
    QString pathOf(const QString &name);
    SaveOutcome saveRoot(const Record &root, const MenuFileVersion *basedOn, MenuFileVersion *written);
    void remember(const QString &path, const Stamp &stamp, const Record &root, const QByteArray &written = {});
    // The root kept for the file as it is on disk now, if any.
    std::optional<Record> parsedRootOf(const QString &path, const Stamp &stamp);
    bool keepUnreadableFileAside(const QString &path);
    void notice(const QString &text);
    // Keeps the reason and tells the user; always false.
    bool saveFailed(const QString &why);

    std::function<QString()> m_dataDir;
    std::function<QDateTime()> m_now;
    QString m_lastError;
    // Files this store last read or wrote whole, and files it could not read:
    // a save checks these so that it never replaces a file nobody could read.
    QHash<QString, Stamp> m_known;
    QHash<QString, QString> m_unreadable;
    // Roots as last read or written, while their files stay as they were;
    // dropped as a whole when the files they came from grow too large.
    QHash<QString, Parsed> m_parsed;
    qint64 m_parsedBytes = 0;
};

// How many bytes of menu files the store keeps parsed between operations.
inline constexpr qint64 kParsedCacheBytes = 8 << 20;
// Files changed less than this long ago are never reused unread.
inline constexpr qint64 kRacyWindowNs = 2'000'000'000;

}  // namespace vorozo
