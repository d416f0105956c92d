/*
 * Turns clipboard or drop contents into menu records. recordsFromMimeData first checks that the
 * contents hold a supported format. It then takes the first of these that is present: a web
 * address from the URL list or from a browser's URL-and-title text, the first local file, or plain
 * text. A file is routed by its suffix to a desktop-entry, old-format or property-list reader, and
 * any other file becomes a file record. When options.dropped is set, a dropped file must first
 * pass checkDroppedFile. Every failure writes its reason through an optional error pointer and
 * returns an empty list.
 */
#include "library/pasteboard_import.h"

#include "platform/desktop_entries.h"

#include "library/export_file.h"
#include "library/old_format_import.h"
#include "library/plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QUrl>

#include <optional>

namespace vorozo {

namespace {

void setError(QString *error, const QString &text)
{
    // The error pointer may be null, so every failure path goes through here rather than writing
    // *error directly.
    if (error)
        *error = text;
}

bool isFileUrl(const QUrl &url)
{
    return url.isLocalFile();
}

// A web address: an absolute URL of any scheme but file:.
bool isWebUrl(const QUrl &url)
{
    // A URL with any non-file scheme counts, so "mailto:a" passes, while a relative "page.html"
    // has an empty scheme and is refused.
    return url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile();
}

// text/x-moz-url as text. Firefox writes UTF-16 little-endian without a byte
// order mark, others UTF-8; UTF-16 shows itself by its zero bytes, which
// UTF-8 text never holds.
QString decodeMozUrl(const QByteArray &bytes)
{
    QByteArray data = bytes;
    std::optional<QStringConverter::Encoding> encoding;
    // Byte order marks are trusted first; the zero-byte count below is only a guess for unmarked
    // text.
    if (data.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        data.remove(0, 2);
    } else if (data.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        data.remove(0, 2);
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringConverter::Utf8;
        data.remove(0, 3);
    } else if (data.contains('\0')) {
        // ASCII characters have their zero byte second in little-endian.
        qsizetype zeroEven = 0, zeroOdd = 0;
        // For example, "h\0t\0" has its zeros at odd indices 1 and 3, so it decodes as
        // little-endian; a tie also goes to little-endian.
        for (qsizetype i = 0; i < data.size(); ++i) {
            if (data[i] == '\0')
                ++(i % 2 ? zeroOdd : zeroEven);
        }
        encoding = zeroOdd >= zeroEven ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    } else {
        encoding = QStringConverter::Utf8;
    }
    // A stray last byte of UTF-16 is dropped so the decoder never sees half a code unit.
    if (*encoding != QStringConverter::Utf8 && data.size() % 2)
        data.chop(1);
    QStringDecoder decoder(*encoding);
    QString text = decoder(data);
    // Trailing NULs, which some writers add as a terminator, would otherwise become part of the
    // title.
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

struct WebAddress {
    QString url;    // as stored: fully encoded, so that anything can open it
    QString shown;  // decoded, as the user reads it
    QString title;  // empty when the contents name none
};

std::optional<WebAddress> webAddressOf(const QMimeData &data)
{
    QString mozUrl, mozTitle;
    // _NETSCAPE_URL is read only when text/x-moz-url is absent or gives an empty first line; the
    // first format with a URL supplies both the address and the title.
    for (const QString &format : {kMimeMozUrl, kMimeNetscapeUrl}) {
        if (!data.hasFormat(format))
            continue;
        const QString text = decodeMozUrl(data.data(format));
        const QStringList lines = text.split(QLatin1Char('\n'));
        mozUrl = lines.value(0).trimmed();
        mozTitle = lines.value(1).trimmed();
        if (!mozUrl.isEmpty())
            break;
    }
    // An address in the URL list takes precedence over the browser text, but the title still comes
    // from that text when it has one.
    for (const QUrl &url : data.urls()) {
        if (isWebUrl(url))
            return WebAddress{url.toString(QUrl::FullyEncoded), url.toString(), mozTitle};
    }
    // The browser's URL string is used as it stands, both as the stored address and as the shown
    // address.
    if (!mozUrl.isEmpty() && isWebUrl(QUrl(mozUrl)))
        return WebAddress{mozUrl, mozUrl, mozTitle};
    return std::nullopt;
}

bool hasSuffix(const QString &path, QLatin1String suffix)
{
    return path.endsWith(suffix, Qt::CaseInsensitive);
}

QString applicationNameOf(const QString &path, const ImportOptions &options)
{
    // When options.applicationName is set, it replaces the built-in desktop-entry reader entirely.
    if (options.applicationName)
        return options.applicationName(path, options.locale);
    return desktopEntryLocalizedName(path, options.locale);
}

QList<Record> fromDesktopEntry(const QString &path, const ImportOptions &options, QString *error)
{
    const QString name = applicationNameOf(path, options);
    // An entry that yields no name gives no record at all, rather than a record with an empty
    // title.
    if (name.isEmpty()) {
        setError(error, QStringLiteral("%1: not a desktop entry with a Name").arg(path));
        return {};
    }
    return {*makeRecord(kTypeFile, name, path)};
}

QList<Record> fromOldFormatFile(const QString &path, QString *error)
{
    const plist::ReadResult read = plist::readFile(path);
    if (!read.ok()) {
        setError(error, read.error);
        return {};
    }
    if (read.value.typeId() != QMetaType::QVariantMap) {
        setError(error, QStringLiteral("%1: not an old menu file (the top level is not a dictionary)").arg(path));
        return {};
    }
    // An old file whose entries all fail to convert returns an empty list and an error, never a
    // partial failure.
    QList<Record> records = recordsFromOldFormat(read.value.toMap());
    if (records.isEmpty())
        setError(error, QStringLiteral("%1: holds no menu entries that can be converted").arg(path));
    return records;
}

QList<Record> fromPropertyListFile(const QString &path, const ImportOptions &options, QString *error)
{
    // This switch is checked on paste as well as on drop, because both reach this function.
    if (!options.plistDragDrop) {
        setError(error, QStringLiteral("%1: importing property lists is turned off in the settings").arg(path));
        return {};
    }
    const plist::ReadResult read = plist::readFile(path);
    if (!read.ok()) {
        setError(error, read.error);
        return {};
    }
    std::optional<Record> record = Record::fromVariant(read.value);
    if (!record) {
        setError(error, QStringLiteral("%1: not an export file (the top level is not a dictionary)").arg(path));
        return {};
    }
    // The export metadata keys are removed before the emptiness check, so a file holding only
    // those keys is refused.
    for (const QString &key : {kKeyExport, kKeyExportGMT, kKeyExportAuthor})
        record->remove(key);
    if (record->isEmpty()) {
        setError(error, QStringLiteral("%1: not an export file (it holds no record)").arg(path));
        return {};
    }
    return {*record};
}

QList<Record> fromFile(const QString &localFile, const ImportOptions &options, QString *error)
{
    // The path is normalised first, so the existence check, the suffix tests and the stored path
    // all see the same string.
    const QString path = QDir::cleanPath(localFile);
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, QStringLiteral("%1: no such file").arg(path));
        return {};
    }
    // Only drops are gated by checkDroppedFile; a paste goes straight to the readers below.
    if (options.dropped) {
        const DroppedFileCheck check = checkDroppedFile(path, options);
        if (check.refused) {
            setError(error, check.reason);
            return {};
        }
    }
    // Only regular files are read: folders are file records whatever their
    // names end with, and a pipe or device would block the reader.
    if (info.isFile()) {
        // The suffix tests ignore case, so "Menu.PLIST" reads as a property list.
        if (hasSuffix(path, QLatin1String(".desktop")))
            return fromDesktopEntry(path, options, error);
        if (hasSuffix(path, QLatin1String(".vorozox")))
            return fromOldFormatFile(path, error);
        if (hasSuffix(path, QLatin1String(".plist")))
            return fromPropertyListFile(path, options, error);
    }
    // A path such as "/" has an empty file name, so the whole path becomes the title.
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    return {*makeRecord(kTypeFile, name, path)};
}

QList<Record> fromText(const QString &raw, const ImportOptions &options, QString *error)
{
    QString text = raw;
    // CR/LF must be replaced before lone CRs; in the other order each CR/LF would become two line
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    const QString trimmed = text.trimmed();  // QChar::isSpace: Unicode spaces, U+3000 included
    if (!trimmed.contains(u'\n')) {
        // Lengths count UTF-16 units, as everywhere in the menu files: a
        // single emoji (two units) is long enough, a single "あ" is not.
        if (trimmed.size() < 2) {
            setError(error, trimmed.isEmpty() ? QStringLiteral("the text is empty")
                                              : QStringLiteral("a text of one character is not added"));
            return {};
        }
        QList<Record> records;
        if (trimmed.startsWith(QLatin1String("https://")) || trimmed.startsWith(QLatin1String("http://")))
            records << *makeRecord(kTypeUrl, trimmed, trimmed);
        records << *makeRecord(kTypeText, trimmed);
        return records;
    }
    // Without Shift, multi-line text stays one record, holding the normalised but untrimmed text.
    if (!options.shiftAlone)
        return {*makeRecord(kTypeText, text)};
    // For example, "a\n\nb\n" splits into "a", "", "b", "" and loses the last entry; the empty
    // middle line still becomes a record.
    QStringList lines = text.split(u'\n');
    // A final line break ends the last line rather than starting an empty one.
    if (text.endsWith(u'\n'))
        lines.removeLast();
    QList<Record> records;
    for (const QString &line : lines)
        records << *makeRecord(kTypeText, line);
    return records;
}

}  // namespace

// QMimeData::hasText() also answers true for a bare URL list; only real
// text counts here.
bool hasPlainText(const QMimeData &data)
{
    return data.hasFormat(kMimePlainText) || data.hasFormat(QStringLiteral("text/plain;charset=utf-8"));
}

bool hasWebAddress(const QMimeData &data)
{
    return webAddressOf(data).has_value();
}

// Only the first local file is returned, even when the contents carry several.
std::optional<QString> firstDroppedFile(const QMimeData &data)
{
    for (const QUrl &url : data.urls()) {
        if (isFileUrl(url) && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return std::nullopt;
}

DroppedFileCheck checkDroppedFile(const QString &path, const ImportOptions &options)
{
    DroppedFileCheck check;
    // Anything that is not a regular ".plist" file passes unchecked, with refused left false.
    if (!hasSuffix(path, QLatin1String(".plist")) || !QFileInfo(path).isFile())
        return check;
    // The refusal is set in advance, so every early return below refuses, and only the final line
    // accepts.
    check.refused = true;
    if (!options.plistDragDrop) {
        check.reason = QStringLiteral("%1: importing property lists is turned off in the settings").arg(path);
        return check;
    }
    const plist::ReadResult read = plist::readFile(path);
    const QVariantMap dic = read.value.toMap();
    if (!read.ok() || read.value.typeId() != QMetaType::QVariantMap || !dic.contains(kKeyExport)) {
        // Only this refusal fills `message`; the disabled switch and a wrong record type leave it
        // empty, which keeps the editor silent.
        check.message = kMessageUnsupportedPlist;
        check.reason = QStringLiteral("%1: %2").arg(path, read.ok() ? kMessageUnsupportedPlist : read.error);
        return check;
    }
    // An export file may hold any dictionary; only kinds of record a menu
    // can show are taken, so a whole menu file is not nested.
    const int type = dic.value(kKeyType).toInt();
    if (!isAllowDropPlistDicType(type)) {
        check.reason = QStringLiteral("%1: not an export file (a record of type %2 cannot be placed in a menu)")
                           .arg(path)
                           .arg(type);
        return check;
    }
    check.refused = false;
    return check;
}

bool isContainSupportPBType(const QMimeData &data)
{
    if (data.hasFormat(kMimeEditorRow) || data.hasFormat(kMimeMozUrl) || data.hasFormat(kMimeNetscapeUrl)
        || hasPlainText(data))
        return true;
    for (const QUrl &url : data.urls()) {
        if (isFileUrl(url) || isWebUrl(url))
            return true;
    }
    return false;
}

QList<Record> recordsFromMimeData(const QMimeData &data, const ImportOptions &options, QString *error)
{
    // The error is cleared first, so a successful call leaves no message behind from an earlier
    // one.
    setError(error, QString());
    if (!isContainSupportPBType(data)) {
        setError(error, QStringLiteral("nothing that can be added: no text, file or web address"));
        return {};
    }
    // A web address takes precedence over files and text; file: URLs are never web addresses, so a
    // dropped file falls through to the next branch.
    if (const std::optional<WebAddress> web = webAddressOf(data)) {
        // Deliberately, an address without a title is its own title: every
        // record needs one, and the address is what the user recognises.
        return {*makeRecord(kTypeUrl, web->title.isEmpty() ? web->shown : web->title, web->url)};
    }
    // A file takes precedence over text: the contents from mimeDataForFile carry both the URL and
    // the path as text, and they become a file record.
    if (const std::optional<QString> file = firstDroppedFile(data))
        return fromFile(*file, options, error);
    if (hasPlainText(data))
        return fromText(data.text(), options, error);
    setError(error, QStringLiteral("nothing that can be added: no text, file or web address"));
    return {};
}

QString desktopEntryLocalizedName(const QString &desktopFile, const QString &locale)
{
    const std::optional<DesktopEntry> entry = readDesktopEntry(desktopFile, QString(), locale);
    return entry ? entry->name : QString();
}

std::unique_ptr<QMimeData> mimeDataForFile(const QString &path)
{
    auto data = std::make_unique<QMimeData>();
    // The path is made absolute because a file URL needs one, and the text/plain form holds the
    // same absolute path.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    data->setUrls({QUrl::fromLocalFile(absolute)});
    data->setText(absolute);
    return data;
}

}  // namespace vorozo
