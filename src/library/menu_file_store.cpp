/*
 * Maps menu names to property-list files in the data folder, checks the names, and reads and
 * writes the root records. A read goes through pathOf, then a cache keyed by path and file stamp
 * (size, inode, modification and change times), and parses the file only on a miss. A write goes
 * through saveRoot under the folder lock: it sets aside a file nobody could read, then records the
 * new stamp and bytes for the cache. m_lastError holds the text of the latest failure, and
 * notice() logs messages and passes them to onNotice when that is set.
 */
#include "library/menu_file_store.h"

#include "core/private_files.h"
#include "library/data_folder_check.h"
#include "library/plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sys/stat.h>

namespace vorozo {

Q_LOGGING_CATEGORY(lcStore, "vorozo.store")

bool isReservedMenuName(const QString &name)
{
    return name == kCommonName || name == kRecentlyName || name == kHistoryName;
}

namespace {

// A name as a message shows it: control characters spelled out, so that a
// name cannot drive the terminal, and a long one cut short.
QString shownName(const QString &name)
{
    // The name is cut at 60 units. A trailing high surrogate is dropped only when the name went on
    // past the cut, because then its low half was lost.
    constexpr qsizetype kShownLength = 60;
    QString cut = name.left(kShownLength);
    if (!cut.isEmpty() && cut.back().isHighSurrogate() && cut.size() < name.size())
        cut.chop(1);
    QString shown;
    for (qsizetype i = 0; i < cut.size(); ++i) {
        const QChar c = cut[i];
        if (c.isHighSurrogate() && i + 1 < cut.size() && cut[i + 1].isLowSurrogate()) {
            shown += c;
            shown += cut[++i];
        } else if (c.category() == QChar::Other_Control || c.isSurrogate()) {
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    // The ellipsis marks only a name that was actually cut.
    return cut.size() < name.size() ? shown + QStringLiteral("…") : shown;
}

}  // namespace

QString menuNameProblem(const QString &name)
{
    // The checks run in a fixed order, and the first problem found is the one reported.
    if (name.isEmpty())
        return QStringLiteral("an empty name cannot name a menu file");
    const auto refused = [&](const QString &why) {
        return QStringLiteral("'%1' cannot name a menu file: %2").arg(shownName(name), why);
    };
    if (name.contains(QLatin1Char('/')))
        return refused(QStringLiteral("it contains '/'"));
    if (name.startsWith(QLatin1Char('.')))
        return refused(QStringLiteral("it starts with '.'"));
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return refused(QStringLiteral("it contains a control character"));
    }
    const QByteArray bytes = name.toUtf8();
    // A lone surrogate does not survive the round trip through UTF-8, so the comparison catches
    // it.
    if (QString::fromUtf8(bytes) != name)
        return refused(QStringLiteral("it is not valid Unicode"));
    // The limit counts UTF-8 bytes, so a three-byte character uses three of them.
    if (bytes.size() > kMaxMenuNameBytes)
        return refused(QStringLiteral("it is longer than %1 bytes").arg(kMaxMenuNameBytes));
    return QString();
}

std::optional<Record> defaultListRoot(const QString &name)
{
    // Only recently and history have default roots; common and any other name give none.
    if (name == kRecentlyName)
        return makeRootRecord(kRecentlyTitle, kRecentlyName);
    if (name == kHistoryName)
        return makeRootRecord(kHistoryTitle, kHistoryName);
    return std::nullopt;
}

MenuFileStore::MenuFileStore(std::function<QString()> dataDir, std::function<QDateTime()> now)
    : m_dataDir(std::move(dataDir)), m_now(now ? std::move(now) : [] { return QDateTime::currentDateTime(); })
{
}

QString MenuFileStore::dataFolderPath() const
{
    // m_dataDir is asked on every call, so a change in its answer takes effect at the next path
    // built.
    return QDir(m_dataDir()).filePath(kDataFolderName);
}

QString MenuFileStore::plistBuildFullPath(const QString &fileName) const
{
    const QString folder = dataFolderPath();
    // An empty path means the data folder is not a directory, and callers treat it as "no file".
    if (!QFileInfo(folder).isDir())
        return QString();
    return QDir(folder).filePath(fileName);
}

QString MenuFileStore::menuFilePath(const QString &name) const
{
    // An invalid name gives an empty path here without setting m_lastError; pathOf is the variant
    // that records why.
    if (!menuNameProblem(name).isEmpty())
        return QString();
    return plistBuildFullPath(name + QStringLiteral(".plist"));
}

QString MenuFileStore::pathOf(const QString &name)
{
    // A name problem is stored and logged; a folder problem is only stored, with the text
    // checkDataFolder wrote for the user.
    if (QString problem = menuNameProblem(name); !problem.isEmpty()) {
        m_lastError = std::move(problem);
        qCWarning(lcStore).noquote() << m_lastError;
        return QString();
    }
    if (DataFolderCheck folder = checkDataFolder(dataFolderPath()); folder.state != DataFolderCheck::Usable) {
        m_lastError = std::move(folder.problem);
        return QString();
    }
    return menuFilePath(name);
}

MenuFileStore::Stamp MenuFileStore::stampOf(const QString &path)
{
    struct stat st;
    // A path that stat cannot reach gets a default-constructed Stamp.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Stamp{};
    // Times become nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return Stamp{qint64(st.st_size), quint64(st.st_ino), ns(st.st_mtim), ns(st.st_ctim)};
}

namespace {
// A fast hash of a file's bytes: it tells this store's own write from a
// later one of the same size, not a file made to look alike.
std::size_t digestOf(const QByteArray &bytes)
{
    return qHash(QByteArrayView(bytes), std::size_t(0x5eed));
}
}  // namespace

void MenuFileStore::remember(const QString &path, const Stamp &stamp, const Record &root, const QByteArray &written)
{
    // m_known always takes the new stamp, so saveRoot can tell later whether someone else changed
    // the file. The old parsed entry is removed before any new one, so its size leaves the byte
    // count.
    m_known.insert(path, stamp);
    // File times are coarse: a file changed within the last moments could be
    // changed again without its times moving, so it is read again next time,
    // unless this store wrote it: then a digest of its bytes tells whether
    // it still holds what was written, for far less than parsing it.
    const qint64 nowNs = m_now().toMSecsSinceEpoch() * 1000000;
    // The stamp is racy when either time lies within kRacyWindowNs of now.
    const bool racy = nowNs - stamp.modifiedNs < kRacyWindowNs || nowNs - stamp.changedNs < kRacyWindowNs;
    if (const auto it = m_parsed.constFind(path); it != m_parsed.constEnd()) {
        m_parsedBytes -= it->stamp.size;
        m_parsed.erase(it);
    }
    // Nothing is cached for a negative size, or for a racy stamp without written bytes, because a
    // read-only parse has no digest to confirm the file later.
    if (stamp.size < 0 || (racy && written.isEmpty()))
        return;
    // Going over the budget clears the whole cache rather than removing single entries.
    if (m_parsedBytes + stamp.size > kParsedCacheBytes) {
        m_parsed.clear();
        m_parsedBytes = 0;
    }
    // Only a racy entry carries a digest; an older one is trusted on its stamp alone.
    m_parsed.insert(path, Parsed{stamp, root, racy ? std::optional(digestOf(written)) : std::nullopt});
    m_parsedBytes += stamp.size;
}

std::optional<Record> MenuFileStore::parsedRootOf(const QString &path, const Stamp &stamp)
{
    const auto it = m_parsed.find(path);
    // Any difference in size, inode or either time counts as a miss.
    if (it == m_parsed.end() || it->stamp != stamp)
        return std::nullopt;
    if (it->digest) {
        QFile file(path);
        // The file is hashed again and its stamp checked after the read, so a change during the
        // read is caught too. Any mismatch drops the entry and forces a parse.
        if (!file.open(QIODevice::ReadOnly) || digestOf(file.readAll()) != *it->digest || stampOf(path) != stamp) {
            m_parsedBytes -= it->stamp.size;
            m_parsed.erase(it);
            return std::nullopt;
        }
        // Checked once the window has passed, the bytes are the ones written,
        // and any later change moves the times: they alone tell from now on.
        const qint64 nowNs = m_now().toMSecsSinceEpoch() * 1000000;
        if (nowNs - stamp.modifiedNs >= kRacyWindowNs && nowNs - stamp.changedNs >= kRacyWindowNs)
            it->digest.reset();
    }
    return it->root;
}

MenuFileVersion MenuFileStore::versionOnDisk(const QString &name) const
{
    const QString path = menuFilePath(name);
    return path.isEmpty() ? MenuFileVersion{} : stampOf(path);
}

std::optional<Record> MenuFileStore::loadMenuFile(const QString &name, MenuFileVersion *readVersion)
{
    // readVersion is reset first, so every early return leaves it at its default.
    if (readVersion)
        *readVersion = MenuFileVersion{};
    const QString path = pathOf(name);
    if (path.isEmpty())
        return std::nullopt;
    // A missing file sets the error but is not marked unreadable, so a later save simply creates
    // it.
    if (!QFileInfo::exists(path)) {
        m_lastError = QStringLiteral("%1: no such menu file").arg(path);
        return std::nullopt;
    }
    const Stamp stamp = stampOf(path);
    // A cache hit skips parsing and still clears the previous error.
    if (std::optional<Record> parsed = parsedRootOf(path, stamp)) {
        m_lastError.clear();
        if (readVersion)
            *readVersion = stamp;
        return parsed;
    }
    const plist::ReadResult result = plist::readFile(path);
    std::optional<Record> root = result.ok() ? Record::fromVariant(result.value) : std::nullopt;
    if (!root) {
        m_lastError = result.ok() ? QStringLiteral("%1: the top level is not a dictionary").arg(path) : result.error;
        // The path is remembered as unreadable, so saveRoot sets the file aside instead of
        // overwriting it.
        m_unreadable.insert(path, m_lastError);
        qCWarning(lcStore).noquote() << m_lastError;
        return std::nullopt;
    }
    m_lastError.clear();
    m_unreadable.remove(path);
    // No bytes are passed, so a file still inside the racy window is not cached, by the rule in
    // remember.
    remember(path, stamp, *root);
    // A file replaced while it was read is of a version nobody knows.
    if (readVersion)
        *readVersion = stampOf(path) == stamp ? stamp : MenuFileVersion{-2};
    return root;
}

namespace {

// Hands a file's values on to a visitor, noting whether its top level is a
// dictionary, which a menu file's root must be.
class RootDictCheck : public plist::ReadVisitor {
public:
    explicit RootDictCheck(plist::ReadVisitor &inner) : m_inner(inner) {}
    bool rootIsDict() const { return m_rootIsDict; }

    bool begin(Container kind, const QString &key) override
    {
        const bool root = m_depth == 0;
        if (root && kind != Container::Dict)
            return false;  // comes whole to value(), and is refused there
        if (!m_inner.begin(kind, key))
            return false;
        // Only the root's begin sets the flag; nested containers leave it as it is.
        m_rootIsDict = m_rootIsDict || root;
        ++m_depth;
        return true;
    }
    void end(Container kind) override
    {
        --m_depth;
        m_inner.end(kind);
    }
    void value(const QString &key, QVariant &&value) override
    {
        if (m_depth == 0) {
            // A root delivered whole, such as a list or scalar, leaves the flag false and never
            // reaches the inner visitor; a whole root map is passed on.
            m_rootIsDict = value.typeId() == QMetaType::QVariantMap;
            if (!m_rootIsDict)
                return;
        }
        m_inner.value(key, std::move(value));
    }

private:
    plist::ReadVisitor &m_inner;
    int m_depth = 0;
    bool m_rootIsDict = false;
};

}  // namespace

// Streams the file to the visitor without touching the parse cache, m_known or m_unreadable.
bool MenuFileStore::visitMenuFile(const QString &name, plist::ReadVisitor &visitor)
{
    const QString path = pathOf(name);
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path)) {
        m_lastError = QStringLiteral("%1: no such menu file").arg(path);
        return false;
    }
    RootDictCheck checked(visitor);
    const plist::ReadResult result = plist::readFile(path, checked);
    // A file that parses but has no dictionary at its top level fails here as well.
    if (!result.ok() || !checked.rootIsDict()) {
        m_lastError = result.ok() ? QStringLiteral("%1: the top level is not a dictionary").arg(path) : result.error;
        qCWarning(lcStore).noquote() << m_lastError;
        return false;
    }
    m_lastError.clear();
    return true;
}

bool MenuFileStore::keepUnreadableFileAside(const QString &path)
{
    const QString stem =
        path + QStringLiteral(".unreadable-") + m_now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // When the stamped name is taken, -2, -3 and so on are appended until one is free.
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    // If the rename fails, the save is abandoned and the unreadable file stays where it was.
    if (!QFile::rename(path, aside)) {
        notice(QStringLiteral("読み込めないメニューファイル「%1」を退避できないため、保存しませんでした。")
                   .arg(QFileInfo(path).fileName()));
        return false;
    }
    notice(QStringLiteral("読み込めないメニューファイル「%1」を「%2」として残しました。")
               .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName()));
    // After the move, the path no longer holds the unreadable file.
    m_unreadable.remove(path);
    return true;
}

bool MenuFileStore::plistSaveRootDic(const std::optional<Record> &root)
{
    // Both none and any outcome other than Saved give false. Without basedOn, ChangedOnDisk cannot
    // arise.
    return root && saveRoot(*root, nullptr, nullptr) == SaveOutcome::Saved;
}

MenuFileStore::SaveOutcome MenuFileStore::saveMenuFileIfUnchanged(const Record &root, const MenuFileVersion &basedOn,
                                                                  MenuFileVersion *written)
{
    // The save is refused with ChangedOnDisk when the file's stamp differs from basedOn.
    return saveRoot(root, &basedOn, written);
}

MenuFileStore::SaveOutcome MenuFileStore::saveRoot(const Record &root, const MenuFileVersion *basedOn,
                                                   MenuFileVersion *writtenVersion)
{
    // failed drops saveFailed's bool, so the notice is still sent and the outcome is Failed.
    const auto failed = [](bool) { return SaveOutcome::Failed; };
    const QString name = root.bundleId();
    // The root's bundle id names the file it is saved to.
    if (name.isEmpty()) {
        m_lastError = QStringLiteral("a menu without a name cannot be saved");
        qCWarning(lcStore).noquote() << m_lastError;
        return SaveOutcome::Failed;
    }
    const QString path = pathOf(name);
    if (path.isEmpty())
        return SaveOutcome::Failed;

    const MenuFolderLock lock = lockForWriting();
    if (!lock.held())
        return failed(saveFailed(lock.error()));
    // Checked under the lock, so that no writer can come in between.
    if (basedOn && stampOf(path) != *basedOn) {
        m_lastError = QStringLiteral("%1 was changed on disk since it was read").arg(path);
        return SaveOutcome::ChangedOnDisk;
    }
    if (QFileInfo::exists(path)) {
        // Replacing a file that nobody could read would lose whatever it
        // holds; one changed behind our back is read once more to be sure.
        bool unreadable = m_unreadable.contains(path);
        // A stamp that differs from the last one this store read or wrote means another writer
        // changed the file. It is then parsed to check that it is still a dictionary.
        if (!unreadable && m_known.value(path) != stampOf(path)) {
            const plist::ReadResult check = plist::readFile(path);
            unreadable = !check.ok() || check.value.typeId() != QMetaType::QVariantMap;
        }
        if (unreadable && !keepUnreadableFileAside(path))
            return SaveOutcome::Failed;
    }

    QString error;
    QByteArray written;
    // written receives the exact bytes, which feed the digest in remember.
    if (!plist::writeFile(path, root.toVariant(), &error, &written))
        return failed(saveFailed(error));
    // Before the stamp is taken: the change of mode changes the file's times.
    if (!makeFilePrivate(path))
        qCWarning(lcStore).noquote() << "cannot make" << path << "readable by its owner alone";
    const Stamp stamp = stampOf(path);
    // With the fresh stamp and bytes, the next load of this file hits the cache; within the racy
    // window a digest check guards it.
    remember(path, stamp, root, written);
    if (writtenVersion)
        *writtenVersion = stamp;
    return SaveOutcome::Saved;
}

void MenuFileStore::addToListFile(const QString &listName, const Record &record)
{
    Record item = record;
    if (getDicType(item) == kTypeNone)
        return;

    // An invalid list name or a missing data folder ends here, before the lock is taken.
    if (menuFilePath(listName).isEmpty())
        return;
    const MenuFolderLock lock = lockForWriting();
    if (!lock.held()) {
        saveFailed(lock.error());
        return;
    }
    // A missing or unreadable list starts over from its default root; for an unreadable file, the
    // save then sets the old one aside. For common there is no default, so nothing is added.
    std::optional<Record> root = loadMenuFile(listName);
    if (!root)
        root = defaultListRoot(listName);
    if (!root)
        return;
    QVariantList list = root->value(kKeyMenuItems).toList();

    // Recent entries lose these keys before the comparison, so entries that differ only in them
    // match.
    if (listName == kRecentlyName) {
        for (const QString &key : {kKeyFlag, kKeyRow, kKeyCol, kKeyFrame, kKeyDataMultiSel, kKeyAdd})
            item.remove(key);
    }
    const QVariant itemValue = item.toVariant();
    // Only the first equal entry is removed, so the item moves to the front instead of appearing
    // twice.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (plistValuesEqual(list[i], itemValue)) {
            list.removeAt(i);
            break;
        }
    }
    // The list is trimmed to one below kListLimit before prepending, so it never holds more than
    // kListLimit items.
    while (list.size() >= kListLimit)
        list.removeLast();
    list.prepend(itemValue);

    root->set(kKeyMenuItems, list);
    plistSaveRootDic(root);
}

// Always returns false, so a caller can hand it straight back as the failure.
bool MenuFileStore::saveFailed(const QString &why)
{
    m_lastError = why;
    notice(QStringLiteral("メニューファイルを保存できませんでした: %1").arg(why));
    return false;
}

void MenuFileStore::notice(const QString &text)
{
    qCWarning(lcStore).noquote() << text;
    // The message is logged either way; onNotice is optional.
    if (onNotice)
        onNotice(text);
}

}  // namespace vorozo
