// Writing Apple XML property lists, byte for byte as Apple's tools do: the
// same header, one tab per level, sorted keys, <array/> and <dict/> when
// empty, base64 in indented lines. The output is built directly as UTF-8
// into one buffer: a generic XML writer would escape quotes and would write
// a CR raw, which every XML reader then turns into LF.
#include "library/plist.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vorozo::plist {

namespace {

Q_LOGGING_CATEGORY(lcPlistWriter, "vorozo.plist")

constexpr char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr char kFooter[] = "</plist>\n";

// Characters XML 1.0 cannot carry, not even as character references.
bool isForbidden(char32_t c)
{
    // Only the three-byte branch of text() calls this, with c at or above U+0800, so there just
    // U+FFFE and U+FFFF can match; text() rejects controls below U+0020 in its own switch and
    // checks surrogates separately.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

// Each Writer is meant for one call of run(): the output buffer is moved out at the end, and the
// error and path are never reset.
class Writer {
public:
    QByteArray run(const QVariant &root, QString *error)
    {
        m_out.reserve(4096);
        append(kHeader);
        // On failure the half-built buffer is dropped and an empty array returned; since a
        // successful result always begins with kHeader, callers can treat empty as failure.
        if (!value(root, 0)) {
            if (error)
                *error = m_error;
            return {};
        }
        append(kFooter);
        if (error)
            error->clear();
        return std::move(m_out);
    }

private:
    // ----- output

    void append(const char *s) { m_out.append(s, qsizetype(std::strlen(s))); }
    void append(const char *s, qsizetype n) { m_out.append(s, n); }

    void indent(int depth)
    {
        // Sixteen tabs per append, so a depth of 20 is written as 16 tabs and then 4.
        static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        while (depth > 0) {
            const int n = std::min(depth, 16);
            m_out.append(kTabs, n);
            depth -= n;
        }
    }

    template <typename T> void number(T v)
    {
        // 32 bytes hold any 64-bit integer (at most 20 digits and a sign) and the shortest
        // round-trip form of any double, such as "-2.2250738585072014e-308", so to_chars cannot
        // run out of room here.
        char buf[32];
        // Without a format argument, std::to_chars on a double gives the shortest text that parses
        // back to the same value, choosing fixed or scientific notation, e.g. 0.1 gives "0.1" and
        // 1e300 gives "1e+300".
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_out.append(buf, r.ptr - buf);
    }

    // Appends a string as escaped UTF-8, or fails on a character XML cannot
    // carry. Works through the string in chunks, each written into room
    // made for its worst case: 5 bytes ("&amp;", "&#13;") per UTF-16 unit.
    bool text(const QString &s, const char *what)
    {
        const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
        const qsizetype n = s.size();
        constexpr qsizetype kChunk = 16384;
        for (qsizetype begin = 0; begin < n;) {
            qsizetype end = std::min(n, begin + kChunk);
            // If a chunk would end on a high surrogate, it takes one more unit; the extra unit
            // still fits, as a pair needs 4 bytes from the 10 reserved for its two units.
            if (end < n && QChar::isHighSurrogate(p[end - 1]))
                ++end;  // keep a surrogate pair in one chunk
            const qsizetype start = m_out.size();
            m_out.resize(start + (end - begin) * 5);
            char *o = m_out.data() + start;
            for (qsizetype i = begin; i < end; ++i) {
                const char16_t c = p[i];
                if (c < 0x80) {
                    // Printable ASCII other than the three markup characters is copied as is;
                    // quotes and apostrophes stay raw, which is valid inside element text.
                    if (c >= 0x20 && c != '&' && c != '<' && c != '>') {
                        *o++ = char(c);
                        continue;
                    }
                    const char *esc = nullptr;
                    switch (c) {
                    case '&':
                        esc = "&amp;";
                        break;
                    case '<':
                        esc = "&lt;";
                        break;
                    case '>':
                        esc = "&gt;";
                        break;
                    // A raw CR would be read back as LF by any XML reader, so it goes out as a
                    // character reference; tab and LF pass through unchanged.
                    case '\r':
                        esc = "&#13;";
                        break;
                    case '\t':
                    case '\n':
                        *o++ = char(c);
                        continue;
                    default:
                        // Remaining ASCII controls (below U+0020 except tab, LF and CR) cannot
                        // appear in XML 1.0 at all, even escaped.
                        return badCharacter(i, c, what);
                    }
                    const size_t len = std::strlen(esc);
                    std::memcpy(o, esc, len);
                    o += len;
                } else if (c < 0x800) {
                    *o++ = char(0xC0 | (c >> 6));
                    *o++ = char(0x80 | (c & 0x3F));
                } else if (QChar::isSurrogate(c)) {
                    // Only a high surrogate directly followed by a low one is valid; a lone low
                    // surrogate, or a high one at the string's end, fails here.
                    if (!QChar::isHighSurrogate(c) || i + 1 >= end || !QChar::isLowSurrogate(p[i + 1]))
                        return badCharacter(i, c, what);
                    // Example: U+1F600 arrives as D83D DE00 and is written as F0 9F 98 80; i skips
                    // the low half.
                    const char32_t u = QChar::surrogateToUcs4(c, p[i + 1]);
                    ++i;
                    *o++ = char(0xF0 | (u >> 18));
                    *o++ = char(0x80 | ((u >> 12) & 0x3F));
                    *o++ = char(0x80 | ((u >> 6) & 0x3F));
                    *o++ = char(0x80 | (u & 0x3F));
                } else {
                    if (isForbidden(c))
                        return badCharacter(i, c, what);
                    *o++ = char(0xE0 | (c >> 12));
                    *o++ = char(0x80 | ((c >> 6) & 0x3F));
                    *o++ = char(0x80 | (c & 0x3F));
                }
            }
            m_out.resize(o - m_out.constData());
            begin = end;
        }
        return true;
    }

    // ----- errors

    QString where() const
    {
        // Builds a readable path from m_path: keys join with dots and indices appear in brackets,
        // so key "items", index 2, key "name" reads "at items[2].name".
        if (m_path.empty())
            return QStringLiteral("at the top level");
        QString path;
        for (const auto &segment : m_path) {
            if (const auto *key = std::get_if<const QString *>(&segment))
                path += (path.isEmpty() ? QString() : QStringLiteral(".")) + **key;
            else
                path += QStringLiteral("[%1]").arg(std::get<qsizetype>(segment));
        }
        return QStringLiteral("at %1").arg(path);
    }

    bool fail(const QString &what)
    {
        m_error = what;
        return false;
    }

    bool badCharacter(qsizetype index, char16_t c, const char *what)
    {
        // The unit is shown as four upper-case hex digits, e.g. 0x1 becomes "U+0001"; the position
        // is 1-based and counts UTF-16 units, so it does not count a character outside the BMP as
        // one.
        const QString code = QString::number(c, 16).toUpper().rightJustified(4, u'0');
        return fail(QStringLiteral("the %1 %2 holds U+%3 at character %4, which XML cannot carry")
                        .arg(QLatin1String(what), where(), code)
                        .arg(index + 1));
    }

    // ----- values

    bool value(const QVariant &v, int depth)
    {
        switch (v.typeId()) {
        case QMetaType::QString:
            // constData() is read directly after checking typeId, so strings, maps and lists are
            // used in place without a converting copy.
            return string(*static_cast<const QString *>(v.constData()), depth);
        case QMetaType::QVariantMap:
            return dict(*static_cast<const QVariantMap *>(v.constData()), depth);
        case QMetaType::QVariantHash: {
            const QVariantHash &hash = *static_cast<const QVariantHash *>(v.constData());
            // A QVariantHash is iterated in no set order; copying it into a QVariantMap gives the
            // keys sorted by QString ordering, as for maps.
            QVariantMap sorted;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                sorted.insert(it.key(), it.value());
            return dict(sorted, depth);
        }
        case QMetaType::QVariantList:
            return array(*static_cast<const QVariantList *>(v.constData()), depth);
        case QMetaType::QStringList:
            // A QStringList goes through array() too, whose QStringList branch writes each element
            // with string() without wrapping it in a QVariant.
            return array(*static_cast<const QStringList *>(v.constData()), depth);
        case QMetaType::Bool:
            indent(depth);
            append(v.toBool() ? "<true/>\n" : "<false/>\n");
            return true;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::SChar:
        case QMetaType::Char:
            // Signed types are widened to long long and unsigned ones to unsigned long long, so a
            // ULongLong above LLONG_MAX is still written as its positive value.
            integer(v.toLongLong(), depth);
            return true;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UChar:
            integer(v.toULongLong(), depth);
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            real(v.toDouble(), depth);
            return true;
        case QMetaType::QDateTime:
            return date(v.toDateTime(), depth);
        case QMetaType::QByteArray:
            data(*static_cast<const QByteArray *>(v.constData()), depth);
            return true;
        case QMetaType::UnknownType:
            // A default-constructed QVariant, e.g. a map entry never given a value, lands here
            // rather than being written as an empty element.
            return fail(QStringLiteral("the value %1 is missing (an invalid QVariant)").arg(where()));
        default:
            return fail(QStringLiteral("the value %1 is of type %2, which a property list cannot hold")
                            .arg(where(), QString::fromLatin1(v.typeName())));
        }
    }

    bool string(const QString &s, int depth)
    {
        indent(depth);
        append("<string>");
        if (!text(s, "string"))
            return false;
        append("</string>\n");
        return true;
    }

    // A container at indentation depth d is the (d + 1)th level of nesting.
    bool tooDeep(int depth)
    {
        if (depth < kMaxDepth)
            return false;
        // Returns true after recording the error: with depth 0 as the first level, a container at
        // depth kMaxDepth would be level kMaxDepth + 1.
        return !fail(QStringLiteral("arrays and dictionaries nest deeper than %1 levels %2, more than a reader takes")
                         .arg(kMaxDepth)
                         .arg(where()));
    }

    bool dict(const QVariantMap &map, int depth)
    {
        if (tooDeep(depth))
            return false;
        indent(depth);
        // Empty containers are written in the self-closing form.
        if (map.isEmpty()) {
            append("<dict/>\n");
            return true;
        }
        append("<dict>\n");
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // The pointer to the key stays valid while the map is iterated; the segment is popped
            // only after the value is written, and on failure it stays so the error message still
            // names the key.
            m_path.emplace_back(&it.key());
            indent(depth + 1);
            append("<key>");
            if (!text(it.key(), "key"))
                return false;
            append("</key>\n");
            if (!value(it.value(), depth + 1))
                return false;
            m_path.pop_back();
        }
        indent(depth);
        append("</dict>\n");
        return true;
    }

    template <typename List> bool array(const List &list, int depth)
    {
        if (tooDeep(depth))
            return false;
        indent(depth);
        if (list.isEmpty()) {
            append("<array/>\n");
            return true;
        }
        append("<array>\n");
        for (qsizetype i = 0; i < list.size(); ++i) {
            // On an early return the index remains in m_path, which where() has already used for
            // the message.
            m_path.emplace_back(i);
            if constexpr (std::is_same_v<List, QStringList>) {
                if (!string(list.at(i), depth + 1))
                    return false;
            } else if (!value(list.at(i), depth + 1)) {
                return false;
            }
            m_path.pop_back();
        }
        indent(depth);
        append("</array>\n");
        return true;
    }

    template <typename T> void integer(T v, int depth)
    {
        indent(depth);
        append("<integer>");
        number(v);
        append("</integer>\n");
    }

    // The shortest text that reads back as the same double.
    void real(double v, int depth)
    {
        indent(depth);
        append("<real>");
        if (std::isnan(v))
            append("nan");
        else if (std::isinf(v))
            append(v > 0 ? "+infinity" : "-infinity");
        else
            number(v);
        append("</real>\n");
    }

    // In UTC, to the second, as the format holds nothing finer.
    bool date(const QDateTime &dt, int depth)
    {
        // An invalid QDateTime and years outside 1 to 9999, checked after conversion to UTC, fail,
        // since the format prints a four-digit year.
        if (!dt.isValid())
            return fail(QStringLiteral("the date %1 is not valid").arg(where()));
        const QDateTime utc = dt.toUTC();
        const QDate d = utc.date();
        const QTime t = utc.time();
        if (d.year() < 1 || d.year() > 9999)
            return fail(QStringLiteral("the date %1 is outside the years 1 to 9999").arg(where()));
        char buf[32];
        // Milliseconds are dropped, not rounded: 12:00:00.999 is written as 12:00:00Z.
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(),
                      t.minute(), t.second());
        indent(depth);
        append("<date>");
        append(buf);
        append("</date>\n");
        return true;
    }

    // Base64 in lines at the element's own indentation. As in Apple's
    // output, a tab counts as eight columns of a 76-column line, and at most
    // eight tabs are counted.
    void data(const QByteArray &bytes, int depth)
    {
        indent(depth);
        append("<data>\n");
        const QByteArray encoded = bytes.toBase64();
        // Line width shrinks by 8 per level down to a floor of 12 characters: depth 0 gives 76,
        // depth 2 gives 60, depth 10 still gives 12. Each width is a multiple of 4, so lines break
        // between base64 groups.
        const qsizetype width = 76 - 8 * std::min(depth, 8);
        // Empty bytes produce no lines, only the opening and closing tags.
        for (qsizetype at = 0; at < encoded.size(); at += width) {
            indent(depth);
            append(encoded.constData() + at, std::min(width, encoded.size() - at));
            append("\n");
        }
        indent(depth);
        append("</data>\n");
    }

    QByteArray m_out;
    QString m_error;
    // The open path from the root to the value being written, with a key pointer per dict level
    // and an index per array level; where() reads it for error messages.
    std::vector<std::variant<const QString *, qsizetype>> m_path;
};

}  // namespace

QByteArray write(const QVariant &value, QString *error)
{
    return Writer().run(value, error);
}

bool writeFile(const QString &path, const QVariant &value, QString *error, QByteArray *writtenBytes)
{
    // Every error is prefixed with the target path, e.g. "/x/menu.plist: is a folder, not a file".
    auto fail = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, what);
        return false;
    };
    // Refuse before touching the disk, so a bad value creates nothing.
    QString why;
    const QByteArray bytes = write(value, &why);
    if (bytes.isEmpty())
        return fail(why);
    // Example: 3,145,728 bytes is reported as "3.0 MiB (3145728 bytes)".
    if (bytes.size() > kMaxFileSize)
        return fail(QStringLiteral(
                        "it would be %1 MiB (%2 bytes), more than the %3 MiB a menu file may hold; nothing was written")
                        .arg(QString::number(double(bytes.size()) / (1 << 20), 'f', 1))
                        .arg(bytes.size())
                        .arg(kMaxFileSize >> 20));

    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return fail(QStringLiteral("the folder %1 does not exist").arg(info.absolutePath()));
    if (info.isDir())
        return fail(QStringLiteral("is a folder, not a file"));

    // Unbuffered, so that a full disk fails the write itself rather than a
    // flush inside commit(), whose failure would not stop the rename.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file next to the target and renames it over the target only
    // on commit(), so the existing file stays intact until then.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("cannot write: %1").arg(file.errorString()));
    auto cancel = [&](const QString &reason) {
        // Cancelling makes QSaveFile discard the temporary file, so a failed write leaves the old
        // file as it was.
        file.cancelWriting();
        return fail(QStringLiteral("cannot write: %1").arg(reason));
    };
    for (qsizetype at = 0; at < bytes.size();) {
        // write() may accept fewer bytes than asked, so the loop continues from the new offset;
        // zero or a negative result is treated as an error.
        const qint64 n = file.write(bytes.constData() + at, bytes.size() - at);
        if (n <= 0)
            return cancel(file.errorString());
        at += n;
    }
    // The new contents reach the disk before the name moves to them, so a
    // power cut leaves either the old file or the new one, never an empty one.
    if (::fsync(file.handle()) != 0)
        return cancel(qt_error_string(errno));
    if (!file.commit())
        return fail(QStringLiteral("cannot save: %1").arg(file.errorString()));
    // The rename itself is made durable through the folder. The new file is
    // in place by now, so a failure here is only logged.
    int syncError = 0;
    // The folder is opened read-only only to fsync it, which persists the directory entry changed
    // by the rename.
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0)
        syncError = errno;
    if (folder >= 0)
        ::close(folder);
    if (syncError != 0)
        qCWarning(lcPlistWriter).noquote()
            << path << "is written, but its folder could not be synced:" << qt_error_string(syncError);
    if (error)
        error->clear();
    if (writtenBytes)
        *writtenBytes = bytes;
    return true;
}

}  // namespace vorozo::plist
