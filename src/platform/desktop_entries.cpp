/*
 * Finds and reads application desktop entries, either by desktop id through the applications
 * locations or by window class through a cached scan of every entry there. readDesktopEntryFile
 * parses only the [Desktop Entry] group, choosing the best Name translation for the locale, and
 * readDesktopEntry discards entries that are hidden, unnamed or not applications. execArguments
 * splits an Exec line into program arguments, expanding the field codes that make sense without
 * files. The scan lives in a function-static Scan, rebuilt whenever the list of roots or any
 * scanned folder's modification time changes, and used from the main thread only.
 */
#include "platform/desktop_entries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>
#include <time.h>

#include <vector>

namespace vorozo {

QString desktopEntryPath(const QString &desktopId)
{
    // An id with a slash could reach outside the applications folders, so it gets no path at all.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return QString();
    const QString direct =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId + QStringLiteral(".desktop"));
    // Without a direct hit, an id like "kde-foo" is looked up once more as "kde/foo.desktop". Only
    // the first dash becomes a folder, so "a-b-c" is tried only as "a/b-c".
    if (!direct.isEmpty() || !desktopId.contains(QLatin1Char('-')))
        return direct;
    QString nested = desktopId;
    nested.replace(nested.indexOf(QLatin1Char('-')), 1, QLatin1Char('/'));
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, nested + QStringLiteral(".desktop"));
}

namespace {

const QString kSuffix = QStringLiteral(".desktop");

// The locale keys to try for "Name[...]", best first: for "ja_JP.UTF-8@x"
// that is ja_JP@x, ja_JP, ja@x, ja. An empty locale means the user's
// message locale (LC_ALL, LC_MESSAGES, LANG).
QStringList localeKeys(QString locale)
{
    // The first variable that is set and not empty wins, and a locale passed in skips all three.
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (!locale.isEmpty())
            break;
        locale = qEnvironmentVariable(var);
    }
    // C and POSIX give no keys, so only the untranslated Name is used.
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return {};
    QString modifier;
    if (const qsizetype at = locale.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = locale.mid(at);
        locale.truncate(at);
    }
    if (const qsizetype dot = locale.indexOf(QLatin1Char('.')); dot >= 0)
        locale.truncate(dot);
    // For "ja_JP", lang is "ja"; for a bare "ja", locale equals lang and only "ja" (and "ja@mod"
    // with a modifier) is tried.
    const QString lang = locale.section(QLatin1Char('_'), 0, 0);
    QStringList keys;
    if (locale != lang) {
        if (!modifier.isEmpty())
            keys << locale + modifier;
        keys << locale;
    }
    if (!modifier.isEmpty())
        keys << lang + modifier;
    keys << lang;
    return keys;
}

QString unescape(const QString &value)
{
    if (!value.contains(QLatin1Char('\\')))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // Not a general escape: kept whole, for the quoting rules of Exec
            // (\" and \$ inside a quoted argument).
            out += QLatin1Char('\\');
            out += value.at(i);
            break;
        }
    }
    return out;
}

bool isTrue(const QString &value)
{
    // Only these exact spellings count, so "True" or "yes" read as false.
    return value == QLatin1String("true") || value == QLatin1String("1");
}

qint64 mtimeNs(const QString &path)
{
    struct stat st;
    // A path that cannot be stat'ed stamps -1, so a folder missing at scan time stays current as
    // long as it is still missing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Seconds and nanoseconds are combined into one count, so two stamps compare in a single step.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// What a WM_CLASS lookup needs of every entry; the rest is read from the one
// file that matched.
struct ScannedEntry {
    QString id;
    QString path;
    QString startupWMClass;
    QString baseName;  // file name without .desktop
    QString lastPart;  // after the last dot of the id
};

qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The applications folders as last scanned, with the modification time of
// every folder below them: adding, removing or renaming an entry changes
// its folder's time and triggers a new scan.
struct Scan {
    // File times advance in clock ticks, so a change right after a scan can
    // leave a folder's time as it was; folders changed this shortly before
    // the scan are looked at again next time.
    static constexpr qint64 kSettleNs = 2'000'000'000;

    // Compared as a whole list, so even reordered roots trigger a rescan.
    QStringList roots;
    qint64 scannedAt = 0;
    // Each root and every folder below it, with the time read at scan.
    std::vector<std::pair<QString, qint64>> folders;
    std::vector<ScannedEntry> entries;

    bool isCurrent(const QStringList &nowRoots) const
    {
        if (nowRoots != roots)
            return false;
        for (const auto &[folder, stamp] : folders)
            if (stamp + kSettleNs > scannedAt || mtimeNs(folder) != stamp)
                return false;
        return true;
    }

    void rescan(const QStringList &nowRoots)
    {
        roots = nowRoots;
        // The scan time is taken before the folders are read, so a change made during the scan
        // falls inside the settle window.
        scannedAt = nowNs();
        folders.clear();
        entries.clear();
        QSet<QString> seen;
        // Roots are walked in the order given, so for each id the entry in the earliest root is
        // the one kept.
        for (const QString &root : roots) {
            folders.emplace_back(root, mtimeNs(root));
            QDirIterator dirs(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (dirs.hasNext()) {
                const QString dir = dirs.next();
                folders.emplace_back(dir, mtimeNs(dir));
            }
            const QDir rootDir(root);
            QDirIterator files(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                // The id follows the desktop-id rule: "kde/foo.desktop" under a root becomes
                // "kde-foo".
                QString id = rootDir.relativeFilePath(path);
                id.chop(kSuffix.size());
                id.replace(QLatin1Char('/'), QLatin1Char('-'));
                if (seen.contains(id))  // an earlier folder's entry shadows this one
                    continue;
                // The id is marked seen before the entry is checked, so a hidden or invalid entry
                // in an earlier root still shadows the same id in later ones.
                seen.insert(id);
                const std::optional<DesktopEntry> entry = readDesktopEntry(path, id);
                if (!entry)
                    continue;
                QString base = files.fileName();
                base.chop(kSuffix.size());
                // lastPart of "org.example.Foo" is "Foo"; an id without a dot is its own last
                // part.
                entries.push_back({id, path, entry->startupWMClass, base, id.section(QLatin1Char('.'), -1)});
            }
        }
    }
};

Scan &scan()
{
    static Scan s;  // main thread only, like everything that asks
    const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // Every call reads the roots and stats every recorded folder; only a change causes a full
    // rescan.
    if (!s.isCurrent(roots))
        s.rescan(roots);
    return s;
}

}  // namespace

std::optional<DesktopEntry> readDesktopEntryFile(const QString &path, const QString &locale)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList keys = localeKeys(locale);
    QString localizedName;
    // A rank equal to the number of keys means no translation has matched yet; a lower index in
    // keys is a better locale.
    qsizetype localizedRank = keys.size();
    DesktopEntry entry;
    // The file name is only a default; readDesktopEntry replaces it with the caller's id.
    entry.id = QFileInfo(path).fileName();
    if (entry.id.endsWith(kSuffix))
        entry.id.chop(kSuffix.size());
    entry.path = path;
    bool inGroup = false, sawGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Everything after the next group header is ignored, and groups before [Desktop Entry]
            // are skipped.
            if (inGroup)
                break;
            inGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=", or one starting with it, has no key and is skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescape(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Name")) {
            entry.name = value;
        } else if (key.startsWith(QLatin1String("Name[")) && key.endsWith(QLatin1Char(']'))) {
            // "Name[ja_JP]" gives "ja_JP": five characters for "Name[" and one for "]" are left
            // out.
            const qsizetype rank = keys.indexOf(key.mid(5, key.size() - 6));
            if (rank >= 0 && rank < localizedRank) {
                localizedRank = rank;
                localizedName = value;
            }
        } else if (key == QLatin1String("Icon")) {
            entry.icon = value;
        } else if (key == QLatin1String("StartupWMClass")) {
            entry.startupWMClass = value;
        } else if (key == QLatin1String("Exec")) {
            entry.exec = value;
        } else if (key == QLatin1String("Categories")) {
            entry.categories = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        } else if (key == QLatin1String("NoDisplay")) {
            entry.noDisplay = isTrue(value);
        } else if (key == QLatin1String("Hidden")) {
            entry.hidden = isTrue(value);
        } else if (key == QLatin1String("Type")) {
            entry.type = value;
        } else if (key == QLatin1String("URL")) {
            entry.url = value;
        } else if (key == QLatin1String("Path")) {
            entry.workingDirectory = value;
        } else if (key == QLatin1String("Terminal")) {
            entry.terminal = isTrue(value);
        }
    }
    // A file without a [Desktop Entry] group is no entry, even if it has keys elsewhere.
    if (!sawGroup)
        return std::nullopt;
    // An empty translation never replaces Name, because an empty localizedName counts as none
    // found.
    if (!localizedName.isEmpty())
        entry.name = localizedName;
    return entry;
}

std::optional<DesktopEntry> readDesktopEntry(const QString &path, const QString &id, const QString &locale)
{
    std::optional<DesktopEntry> entry = readDesktopEntryFile(path, locale);
    // Name is required: a translation alone makes no valid entry.
    if (!entry || entry->hidden || entry->name.isEmpty()
        || (!entry->type.isEmpty() && entry->type != QLatin1String("Application")))
        return std::nullopt;
    entry->id = id;
    return entry;
}

std::optional<QStringList> execArguments(const QString &exec, const DesktopEntry &entry)
{
    QStringList arguments;
    QString current;
    // This lets `foo ""` give two arguments, "foo" and an empty one, while runs of spaces give
    // none.
    bool hasArgument = false;  // a quote or a character was seen: even "" is an argument
    const auto endArgument = [&] {
        if (hasArgument)
            arguments << current;
        current.clear();
        hasArgument = false;
    };
    QChar quote;  // '"' or '\'' while inside quotes
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        const QChar next = i + 1 < exec.size() ? exec.at(i + 1) : QChar();
        if (c == QLatin1Char('%')) {
            // The character after % is always consumed; a % at the very end reads a null next and
            // falls to the default case.
            ++i;
            switch (next.unicode()) {
            case '%':
                current += QLatin1Char('%');
                hasArgument = true;
                break;
            case 'c':
                current += entry.name;
                hasArgument = hasArgument || !entry.name.isEmpty();
                break;
            case 'k':
                current += entry.path;
                hasArgument = hasArgument || !entry.path.isEmpty();
                break;
            case 'i':
                if (entry.icon.isEmpty())
                    break;
                // Inside quotes the icon joins the current argument as one text; outside it
                // becomes two arguments of its own, after ending any argument in progress.
                if (!quote.isNull()) {
                    current += QStringLiteral("--icon ") + entry.icon;
                    hasArgument = true;
                    break;
                }
                endArgument();
                arguments << QStringLiteral("--icon") << entry.icon;
                break;
            default:
                // For example "foo %U" gives just "foo".
                break;  // files, URLs and deprecated codes: none when starting without files
            }
            continue;
        }
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else if (quote == QLatin1Char('"') && c == QLatin1Char('\\') && QStringView(u"\"`$\\").contains(next)) {
                current += next;
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            endArgument();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            hasArgument = true;
        } else if (c == QLatin1Char('\\') && !next.isNull()) {
            current += next;
            hasArgument = true;
            ++i;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    // An unclosed quote makes the whole line unusable rather than guessing its end.
    if (!quote.isNull())
        return std::nullopt;
    endArgument();
    // A program name is required: an empty Exec, or one starting with "", gives nothing.
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return std::nullopt;
    return arguments;
}

std::optional<DesktopEntry> findDesktopEntry(const QString &desktopId)
{
    const QString path = desktopEntryPath(desktopId);
    if (path.isEmpty())
        return std::nullopt;
    return readDesktopEntry(path, desktopId);
}

std::optional<DesktopEntry> findDesktopEntryForWmClass(const QString &instance, const QString &className)
{
    if (instance.isEmpty() && className.isEmpty())
        return std::nullopt;
    // An empty name never matches, so an empty instance does not match entries with no
    // StartupWMClass.
    const auto same = [](const QString &a, const QString &b, Qt::CaseSensitivity cs) {
        return !a.isEmpty() && a.compare(b, cs) == 0;
    };
    // Lower rank is a better match; the first entry of the best rank wins.
    const ScannedEntry *best = nullptr;
    // 5 means no match; the ranks run from an exact class match on StartupWMClass (0) down to a
    // match on the id's last dotted part (4).
    int bestRank = 5;
    for (const ScannedEntry &e : scan().entries) {
        int rank = 5;
        if (same(className, e.startupWMClass, Qt::CaseSensitive))
            rank = 0;
        else if (same(instance, e.startupWMClass, Qt::CaseSensitive))
            rank = 1;
        else if (same(className, e.baseName, Qt::CaseInsensitive))
            rank = 2;
        else if (same(instance, e.baseName, Qt::CaseInsensitive))
            rank = 3;
        else if (same(className, e.lastPart, Qt::CaseInsensitive) || same(instance, e.lastPart, Qt::CaseInsensitive))
            rank = 4;
        // Strictly lower only, so among equal ranks the first entry in scan order, and thus the
        // earliest root, wins. Example: class "Firefox" and a "firefox.desktop" without
        // StartupWMClass give rank 2.
        if (rank < bestRank) {
            bestRank = rank;
            best = &e;
            if (rank == 0)
                break;
        }
    }
    if (!best)
        return std::nullopt;
    // The file is read again with the full reader, so the result carries every field the scan did
    // not keep.
    return readDesktopEntry(best->path, best->id);
}

}  // namespace vorozo
