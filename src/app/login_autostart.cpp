/*
 * Reads, writes and removes the session's autostart entry for the program. entryPath() locates the
 * file, isEnabled() reads it for the keys that turn it off, and setEnabled() removes it or writes
 * a fresh entry whose Exec value execLine() quotes and escapes. Each setEnabled() call clears
 * m_error and leaves a failure's reason there.
 */
#include "app/login_autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vorozo {

namespace {

constexpr const char *kEntryName = "org.vorozo.Vorozo.desktop";

// The keys by which a session skips an entry that is there.
bool turnedOffInFile(const QByteArray &contents)
{
    bool inMainGroup = false;
    for (const QByteArray &raw : contents.split('\n')) {
        // Spaces around '=' are allowed.
        const QByteArray line = QByteArray(raw).replace(' ', "").replace('\t', "");
        // Only keys inside the [Desktop Entry] group count; any other group header ends it.
        if (line.startsWith('['))
            inMainGroup = line == "[DesktopEntry]";
        else if (inMainGroup && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false"))
            return true;
    }
    return false;
}

}  // namespace

LoginAutostart::LoginAutostart(QString program)
    : m_program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program))
{
}

QString LoginAutostart::entryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + QLatin1String(kEntryName);
}

bool LoginAutostart::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return !turnedOffInFile(file.readAll());
}

QString LoginAutostart::execLine(const QString &program)
{
    // Quoted when it holds a character the Exec rules reserve; inside the
    // quotes, " ` $ and \ take a backslash. The value is then a desktop
    // entry string, where \ itself is written \\ and a literal % as %%.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // One reserved character anywhere quotes the whole path: "/opt/my app/vorozo" is wrapped in
    // double quotes, while "/usr/bin/vorozo" stays as it is.
    bool quote = false;
    for (QChar c : program)
        quote = quote || reserved.contains(c);
    QString arg;
    for (QChar c : program) {
        if (quote
            && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            arg += QLatin1Char('\\');
        arg += c;
    }
    if (quote)
        arg = QLatin1Char('"') + arg + QLatin1Char('"');
    // Applied after quoting, so the backslashes added above are doubled too: a $ inside quotes is
    // written \\$ in the file. A % alone quotes nothing: /tmp/50%/vorozo gives /tmp/50%%/vorozo.
    arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return arg;
}

bool LoginAutostart::setEnabled(bool enabled)
{
    m_error.clear();
    const QString path = entryPath();
    if (!enabled) {
        // A symbolic link whose target is gone does not count as existing, so it is checked on its
        // own and still removed.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return true;
        QFile file(path);
        if (file.remove())
            return true;
        m_error = QStringLiteral("%1 cannot be removed: %2").arg(path, file.errorString());
        return false;
    }

    // A control character such as a line feed would end the Exec line inside the file, so such a
    // path is refused.
    for (QChar c : m_program) {
        if (c.unicode() < 0x20) {
            m_error = QStringLiteral("the program's path holds a control character: %1").arg(m_program);
            return false;
        }
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    const QString entry =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Vorozo\n"
                       "Comment=Paste snippets, dates and clipboard history from a popup menu\n"
                       "Comment[ja]=定型文・日付・クリップボードの履歴をポップアップメニューから貼り付けます\n"
                       "Exec=%1\n"
                       "Icon=org.vorozo.Vorozo\n"
                       "Terminal=false\n"
                       "StartupNotify=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(execLine(m_program));
    // QSaveFile replaces the entry only on commit(), so a failed write leaves the previous entry
    // in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        m_error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace vorozo
