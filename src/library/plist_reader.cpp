// Reading Apple XML property lists.
//
// The bytes go through three steps:
//   1. decoding: whatever the encoding (BOM, UTF-16 without BOM, the XML
//      declaration), the text becomes UTF-8 held in `Source::text`; invalid
//      input is refused here with its position;
//   2. carriage returns: Apple's parser keeps a raw CR inside <string> and
//      <key> text, an XML parser turns it into LF. When the text holds a CR,
//      each one in element content is rewritten as "&#13;" (inside CDATA as
//      "]]>&#13;<![CDATA[") so that it reaches us unchanged;
//   3. parsing with QXmlStreamReader into QVariants, refusing anything that
//      is not a property list.
// Error positions always refer to the text as decoded in step 1, so the
// rewriting of step 2 never shows in a message.
//
// Duplicate keys in a <dict> are accepted and the last one wins: refusing
// would make a whole menu unreadable over a harmless slip of a hand edit.
#include "library/plist.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <vector>

namespace vorozo::plist {

namespace {

// ---------------------------------------------------------------------------
// Positions

// Line and column (both 1-based, the column in characters) of a byte offset
// in UTF-8 text. CR, LF and CR/LF each end a line.
std::pair<qint64, qint64> lineColumn(const QByteArray &utf8, qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, utf8.size());
    const char *p = utf8.constData();
    qint64 line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        if (p[i] == '\n') {
            ++line;
            lineStart = i + 1;
        } else if (p[i] == '\r') {
            if (i + 1 < offset && p[i + 1] == '\n')
                ++i;
            ++line;
            lineStart = i + 1;
        }
    }
    qint64 column = 1;
    for (qsizetype i = lineStart; i < offset; ++i)
        if ((uchar(p[i]) & 0xC0) != 0x80)
            ++column;
    return {line, column};
}

ReadResult failure(const QString &what, qint64 line, qint64 column)
{
    ReadResult r;
    r.error = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(what);
    r.line = line;
    r.column = column;
    return r;
}

ReadResult failureAt(const QByteArray &utf8, qsizetype offset, const QString &what)
{
    const auto [line, column] = lineColumn(utf8, offset);
    return failure(what, line, column);
}

QString codePointName(char32_t c)
{
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// ---------------------------------------------------------------------------
// Step 1: decoding

struct Source {
    QByteArray text;           // UTF-8, no BOM
    bool declaredUtf8 = true;  // the XML declaration, if any, names UTF-8
};

// Offset of the first byte that does not start a well-formed UTF-8 sequence
// (no overlong forms, no surrogates, nothing above U+10FFFF).
qsizetype firstInvalidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uchar lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (int k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        i += len;
    }
    return -1;
}

// The value of the encoding pseudo-attribute of an XML declaration at the
// start of ASCII-compatible text, or an empty string.
QByteArray declaredEncoding(const QByteArray &text)
{
    if (!text.startsWith("<?xml"))
        return {};
    const qsizetype end = text.indexOf("?>");
    if (end < 0 || end > 1024)
        return {};
    const QByteArray decl = text.left(end);
    qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    at += 8;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\n' || decl[at] == '\r'))
        ++at;
    if (at >= decl.size() || decl[at] != '=')
        return {};
    ++at;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\n' || decl[at] == '\r'))
        ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\''))
        return {};
    const qsizetype close = decl.indexOf(decl[at], at + 1);
    return close < 0 ? QByteArray() : decl.mid(at + 1, close - at - 1).toLower();
}

// Decodes UTF-16 or UTF-32 into UTF-8. Refuses odd lengths, unpaired
// surrogates and code points above U+10FFFF, giving their position.
std::optional<ReadResult> decodeWide(const QByteArray &bytes, qsizetype start, int unit, bool bigEndian,
                                     QByteArray *out)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString text;
    text.reserve((n - start) / unit);
    auto unitAt = [&](qsizetype i) -> char32_t {
        if (unit == 2)
            return bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
        return bigEndian ? (char32_t(p[i]) << 24 | p[i + 1] << 16 | p[i + 2] << 8 | p[i + 3])
                         : (char32_t(p[i + 3]) << 24 | p[i + 2] << 16 | p[i + 1] << 8 | p[i]);
    };
    const QString name = unit == 2 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-32");
    auto fail = [&](const QString &what) {
        const QByteArray decoded = text.toUtf8();
        return failureAt(decoded, decoded.size(), what);
    };
    qsizetype i = start;
    for (; i + unit <= n; i += unit) {
        const char32_t c = unitAt(i);
        if (unit == 2 && QChar::isHighSurrogate(c)) {
            if (i + 4 > n || !QChar::isLowSurrogate(unitAt(i + 2)))
                return fail(QStringLiteral("invalid %1: unpaired surrogate %2").arg(name, codePointName(c)));
            text.append(QChar(char16_t(c)));
            text.append(QChar(char16_t(unitAt(i + 2))));
            i += 2;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            return fail(QStringLiteral("invalid %1: %2 is not a character").arg(name, codePointName(c)));
        } else if (c > 0xFFFF) {
            text.append(QChar(QChar::highSurrogate(c)));
            text.append(QChar(QChar::lowSurrogate(c)));
        } else {
            text.append(QChar(char16_t(c)));
        }
    }
    if (i != n)
        return fail(QStringLiteral("invalid %1: the text ends in the middle of a character").arg(name));
    *out = text.toUtf8();
    return std::nullopt;
}

// Turns the bytes into UTF-8 text, or says why they cannot be read.
std::optional<ReadResult> decode(const QByteArray &bytes, Source *src)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    auto starts = [&](std::initializer_list<uchar> prefix) {
        if (n < qsizetype(prefix.size()))
            return false;
        qsizetype i = 0;
        for (uchar b : prefix)
            if (p[i++] != b)
                return false;
        return true;
    };

    // Byte order marks, then UTF-16/32 recognised by the zero bytes around
    // the first '<' (or other ASCII character). The declaration of such text
    // names UTF-16 or UTF-32, which the text no longer is once decoded.
    src->declaredUtf8 = false;
    if (starts({0x00, 0x00, 0xFE, 0xFF}))
        return decodeWide(bytes, 4, 4, true, &src->text);
    if (starts({0xFF, 0xFE, 0x00, 0x00}))
        return decodeWide(bytes, 4, 4, false, &src->text);
    if (starts({0xFE, 0xFF}))
        return decodeWide(bytes, 2, 2, true, &src->text);
    if (starts({0xFF, 0xFE}))
        return decodeWide(bytes, 2, 2, false, &src->text);
    if (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] != 0 && p[3] < 0x80)
        return decodeWide(bytes, 0, 4, true, &src->text);
    if (n >= 4 && p[0] != 0 && p[0] < 0x80 && p[1] == 0 && p[2] == 0 && p[3] == 0)
        return decodeWide(bytes, 0, 4, false, &src->text);
    if (n >= 2 && p[0] == 0 && p[1] != 0 && p[1] < 0x80)
        return decodeWide(bytes, 0, 2, true, &src->text);
    if (n >= 2 && p[0] != 0 && p[0] < 0x80 && p[1] == 0)
        return decodeWide(bytes, 0, 2, false, &src->text);

    src->text = starts({0xEF, 0xBB, 0xBF}) ? bytes.mid(3) : bytes;
    const QByteArray encoding = declaredEncoding(src->text);
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "latin-1" || encoding == "iso_8859-1"
        || encoding == "iso8859-1") {
        src->text = QString::fromLatin1(src->text).toUtf8();
        src->declaredUtf8 = false;
        return std::nullopt;
    }
    // UTF-16 declared over single-byte text is a mislabelled UTF-8 file: no
    // UTF-16 text can start with a one-byte '<'.
    if (!encoding.isEmpty() && encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii"
        && encoding != "ascii" && !encoding.startsWith("utf-16") && !encoding.startsWith("utf16")) {
        return failure(QStringLiteral("the encoding \"%1\" is not supported; save the file as UTF-8")
                           .arg(QString::fromLatin1(encoding)),
                       1, 1);
    }
    src->declaredUtf8 = encoding.isEmpty() || encoding == "utf-8";
    if (!QByteArrayView(src->text).isValidUtf8()) {
        const qsizetype bad = std::max<qsizetype>(firstInvalidUtf8(src->text), 0);
        const QString byte = QString::number(uchar(src->text.at(bad)), 16).toUpper();
        return failureAt(src->text, bad, QStringLiteral("invalid UTF-8 (byte 0x%1)").arg(byte));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Step 2: carriage returns

// One place where the rewritten text is longer than the decoded one.
struct Insertion {
    qsizetype at;           // offset of the replacement in the rewritten text
    qsizetype length;       // its length there (it stands for one byte, the CR)
    qsizetype shiftBefore;  // growth caused by the insertions before it
};

class CrRewriter {
public:
    explicit CrRewriter(const QByteArray &in) : m_in(in), m_n(in.size()) {}

    QByteArray run(std::vector<Insertion> *insertions)
    {
        m_ins = insertions;
        m_out.reserve(m_n + m_n / 8);
        const char *s = m_in.constData();
        qsizetype i = 0;
        int depth = 0;
        while (i < m_n) {
            const char c = s[i];
            if (c == '<') {
                if (startsWith(i, "<!--")) {
                    i = copyUntil(i, i + 4, "-->");
                } else if (startsWith(i, "<![CDATA[")) {
                    i = copyCdata(i, depth > 0);
                } else if (startsWith(i, "<!")) {
                    i = copyDeclaration(i);
                } else if (startsWith(i, "<?")) {
                    i = copyUntil(i, i + 2, "?>");
                } else {
                    const qsizetype end = tagEnd(i);
                    const bool closing = i + 1 < m_n && s[i + 1] == '/';
                    const bool empty = end <= m_n && s[end - 2] == '/';
                    m_out.append(s + i, std::min(end, m_n) - i);
                    if (closing)
                        depth = std::max(0, depth - 1);
                    else if (!empty)
                        ++depth;
                    i = end;
                }
            } else if (c == '\r' && depth > 0) {
                insert("&#13;");
                ++i;
            } else {
                // A run of plain text up to the next '<' or CR.
                qsizetype j = i + 1;
                while (j < m_n && s[j] != '<' && s[j] != '\r')
                    ++j;
                m_out.append(s + i, j - i);
                i = j;
            }
        }
        return m_out;
    }

private:
    bool startsWith(qsizetype i, const char *what) const
    {
        const qsizetype len = qsizetype(std::strlen(what));
        return i + len <= m_n && std::memcmp(m_in.constData() + i, what, len) == 0;
    }

    void insert(const char *replacement)
    {
        const qsizetype len = qsizetype(std::strlen(replacement));
        m_ins->push_back({m_out.size(), len, m_shift});
        m_out.append(replacement, len);
        m_shift += len - 1;
    }

    // Copies from `from` to just past `terminator` (searched from `searchFrom`).
    qsizetype copyUntil(qsizetype from, qsizetype searchFrom, const char *terminator)
    {
        const qsizetype at = m_in.indexOf(terminator, searchFrom);
        const qsizetype end = at < 0 ? m_n : at + qsizetype(std::strlen(terminator));
        m_out.append(m_in.constData() + from, end - from);
        return end;
    }

    // A CDATA section; inside element content each CR closes the section,
    // goes in as a character reference and opens a new section.
    qsizetype copyCdata(qsizetype from, bool inContent)
    {
        const qsizetype at = m_in.indexOf("]]>", from + 9);
        const qsizetype end = at < 0 ? m_n : at + 3;
        const char *s = m_in.constData();
        for (qsizetype i = from; i < end; ++i) {
            if (s[i] == '\r' && inContent)
                insert("]]>&#13;<![CDATA[");
            else
                m_out.append(s[i]);
        }
        return end;
    }

    // <!DOCTYPE ...> and other declarations: up to the '>' outside quotes and
    // outside the [...] internal subset, skipping comments in it.
    qsizetype copyDeclaration(qsizetype from)
    {
        const char *s = m_in.constData();
        qsizetype i = from + 2;
        int brackets = 0;
        char quote = 0;
        while (i < m_n) {
            const char c = s[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                brackets = std::max(0, brackets - 1);
            } else if (c == '<' && startsWith(i, "<!--")) {
                const qsizetype at = m_in.indexOf("-->", i + 4);
                i = at < 0 ? m_n : at + 3;
                continue;
            } else if (c == '>' && brackets == 0) {
                ++i;
                break;
            }
            ++i;
        }
        m_out.append(s + from, i - from);
        return i;
    }

    // Just past the '>' that ends the tag starting at `from`.
    qsizetype tagEnd(qsizetype from) const
    {
        const char *s = m_in.constData();
        char quote = 0;
        for (qsizetype i = from + 1; i < m_n; ++i) {
            const char c = s[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i + 1;
            }
        }
        return m_n;
    }

    const QByteArray &m_in;
    const qsizetype m_n;
    QByteArray m_out;
    std::vector<Insertion> *m_ins = nullptr;
    qsizetype m_shift = 0;
};

// ---------------------------------------------------------------------------
// A guard before parsing

// QXmlStreamReader checks each attribute of an element against all earlier
// ones, so one element with tens of thousands of attributes takes seconds.
// Property lists use one at most (<plist version>), so a start tag with more
// than this is refused before parsing.
constexpr int kMaxAttributes = 64;

// Offset of the first start tag with more than kMaxAttributes attributes,
// or -1. Skips text, comments, CDATA, processing instructions, declarations.
qsizetype firstCrowdedTag(const QByteArray &text)
{
    const char *s = text.constData();
    const qsizetype n = text.size();
    auto skipPast = [&](qsizetype from, const char *terminator) {
        const qsizetype at = text.indexOf(terminator, from);
        return at < 0 ? n : at + qsizetype(std::strlen(terminator));
    };
    qsizetype i = 0;
    while (i < n) {
        const void *lt = std::memchr(s + i, '<', size_t(n - i));
        if (!lt)
            break;
        i = static_cast<const char *>(lt) - s;
        const char next = i + 1 < n ? s[i + 1] : 0;
        if (next == '!') {
            if (QByteArrayView(text).sliced(i).startsWith("<!--"))
                i = skipPast(i + 4, "-->");
            else if (QByteArrayView(text).sliced(i).startsWith("<![CDATA["))
                i = skipPast(i + 9, "]]>");
            else
                i += 2;
            continue;
        }
        if (next == '?') {
            i = skipPast(i + 2, "?>");
            continue;
        }
        // A start or end tag: count the '=' outside quoted values.
        const qsizetype start = i;
        int attributes = 0;
        char quote = 0;
        for (++i; i < n; ++i) {
            const char c = s[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                if (++attributes > kMaxAttributes)
                    return start;
            } else if (c == '>' || c == '<') {
                break;
            }
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Step 3: parsing

bool isXmlSpace(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
}

QStringView trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isXmlSpace(s[b]))
        ++b;
    while (e > b && isXmlSpace(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

bool isBlank(QStringView s)
{
    return std::all_of(s.begin(), s.end(), isXmlSpace);
}

// Short quotation of offending text for a message.
QString quoted(QStringView s)
{
    QString q = s.size() > 40 ? s.first(40).toString() + QStringLiteral("…") : s.toString();
    q.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return u'"' + q + u'"';
}

std::optional<QVariant> parseInteger(QStringView text)
{
    QStringView s = trimmed(text);
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        s = s.sliced(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s = s.sliced(2);
    }
    if (s.isEmpty())
        return std::nullopt;
    quint64 magnitude = 0;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / base)
            return std::nullopt;
        magnitude = magnitude * base + digit;
    }
    constexpr quint64 kMaxSigned = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > kMaxSigned + 1)
            return std::nullopt;
        return QVariant(qlonglong(0 - magnitude));
    }
    if (magnitude > kMaxSigned)
        return QVariant(qulonglong(magnitude));
    return QVariant(qlonglong(magnitude));
}

std::optional<double> parseReal(QStringView text)
{
    const QStringView s = trimmed(text);
    if (s.isEmpty() || s.size() > 512)
        return std::nullopt;
    char buf[520];
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x80)
            return std::nullopt;
        buf[i] = char(c);
    }
    buf[s.size()] = 0;
    const char *begin = buf;
    const char *end = buf + s.size();
    // from_chars takes no '+', and takes "nan", "inf" and "infinity" in any
    // case, as Apple's reader does.
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '+' || *begin == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto r = std::from_chars(begin, end, value);
    if (r.ptr != end)
        return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: like strtod, give the
        // infinity or zero, parsed in the C locale whatever the user's is.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        value = strtod_l(begin, nullptr, c);
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    if (std::isnan(value))
        value = std::numeric_limits<double>::quiet_NaN();
    return value;
}

// "YYYY-MM-DDTHH:MM:SSZ", any year from 1 to 9999, in UTC.
std::optional<QDateTime> parseDate(QStringView text)
{
    const QStringView s = trimmed(text);
    static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:ddZ";
    if (s.size() != qsizetype(sizeof kPattern) - 1)
        return std::nullopt;
    int digits[14];
    int n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (kPattern[i] == 'd') {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            digits[n++] = c - u'0';
        } else if (c != char16_t(kPattern[i])) {
            return std::nullopt;
        }
    }
    auto number = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i)
            v = v * 10 + digits[i];
        return v;
    };
    const QDate date(number(0, 4), number(4, 2), number(6, 2));
    const int hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
    if (number(0, 4) < 1 || !date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

// Base64 with any XML whitespace between the characters.
std::optional<QByteArray> parseData(QStringView text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (isXmlSpace(ch))
            continue;
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                              || c == u'+' || c == u'/' || c == u'=';
        if (!alphabet)
            return std::nullopt;
        compact.append(char(c));
    }
    qsizetype padding = 0;
    while (padding < compact.size() && compact[compact.size() - 1 - padding] == '=')
        ++padding;
    const qsizetype digits = compact.size() - padding;
    if (padding > 2 || compact.left(digits).contains('=') || digits % 4 == 1
        || (padding > 0 && compact.size() % 4 != 0))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

class Parser {
public:
    Parser(const Source &src, const QByteArray &rewritten, const std::vector<Insertion> &insertions)
        : m_src(src), m_rewritten(rewritten), m_insertions(insertions)
    {
        // A declaration naming anything but UTF-8 must not make the reader
        // decode our UTF-8 text again; QString input keeps it from doing so.
        if (src.declaredUtf8)
            m_xml.addData(rewritten);
        else
            m_xml.addData(QString::fromUtf8(rewritten));
        m_xml.setNamespaceProcessing(false);
    }

    ReadResult run()
    {
        ReadResult result;
        if (!document(&result.value)) {
            result = m_failure;
            result.value = QVariant();
        }
        return result;
    }

private:
    enum class At { Here, TagStart, EntityStart, NextNonSpace };

    // Records the first failure at the reader's position.
    bool fail(const QString &what, At at = At::Here, qint64 offset = -1)
    {
        if (offset < 0)
            offset = m_xml.characterOffset();
        qsizetype byte = utf8Offset(offset);
        if (at == At::NextNonSpace) {
            while (byte < m_rewritten.size()) {
                const char c = m_rewritten[byte];
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                    ++byte;
                else if (QByteArrayView(m_rewritten).sliced(byte).startsWith("&#13;"))
                    byte += 5;
                else
                    break;
            }
        } else if (at != At::Here) {
            const char wanted = at == At::TagStart ? '<' : '&';
            const qsizetype found = m_rewritten.lastIndexOf(wanted, std::max<qsizetype>(byte - 1, 0));
            if (found >= 0)
                byte = found;
        }
        const auto [line, column] = lineColumn(m_src.text, originalOffset(byte));
        m_failure = failure(what, line, column);
        return false;
    }

    // Failure of the XML reader itself; characters XML forbids get a message
    // that names them rather than the reader's "Unexpected ''".
    bool failXml()
    {
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return fail(QStringLiteral("the document ends too early (is the file truncated?)"));
        const qsizetype byte = utf8Offset(m_xml.characterOffset());
        for (qsizetype i = std::max<qsizetype>(byte - 2, 0); i < std::min(byte + 1, m_rewritten.size()); ++i) {
            const uchar c = uchar(m_rewritten[i]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                const auto [line, column] = lineColumn(m_src.text, originalOffset(i));
                m_failure =
                    failure(QStringLiteral("the control character %1 is not allowed in XML").arg(codePointName(c)),
                            line, column);
                return false;
            }
        }
        return fail(QStringLiteral("malformed XML: %1").arg(m_xml.errorString()));
    }

    // Offset in UTF-16 units of the parsed text -> byte offset in m_rewritten.
    qsizetype utf8Offset(qint64 units) const
    {
        const auto *p = reinterpret_cast<const uchar *>(m_rewritten.constData());
        const qsizetype n = m_rewritten.size();
        qsizetype i = 0;
        for (qint64 u = 0; i < n && u < units;) {
            const uchar c = p[i];
            const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            u += len == 4 ? 2 : 1;
            i += len;
        }
        return std::min(i, n);
    }

    // Byte offset in m_rewritten -> byte offset in the decoded text.
    qsizetype originalOffset(qsizetype byte) const
    {
        auto it = std::upper_bound(m_insertions.begin(), m_insertions.end(), byte,
                                   [](qsizetype b, const Insertion &ins) { return b < ins.at; });
        if (it == m_insertions.begin())
            return byte;
        --it;
        if (byte < it->at + it->length)
            return it->at - it->shiftBefore;  // inside a replacement: its CR
        return byte - it->shiftBefore - (it->length - 1);
    }

    // Next token that matters: comments and processing instructions are
    // skipped, and so is whitespace between elements.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const auto t = m_xml.readNext();
            switch (t) {
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                continue;
            case QXmlStreamReader::Characters:
                if (m_xml.isWhitespace() || isBlank(m_xml.text()))
                    continue;
                return t;
            default:
                return t;
            }
        }
    }

    bool unexpected(QXmlStreamReader::TokenType t, const QString &where)
    {
        switch (t) {
        case QXmlStreamReader::Invalid:
            return failXml();
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("undefined entity &%1;").arg(m_xml.name()), At::EntityStart);
        case QXmlStreamReader::Characters:
            return fail(
                QStringLiteral("text %1 %2, where a value was expected").arg(quoted(trimmed(m_xml.text())), where),
                At::NextNonSpace, m_textStart);
        case QXmlStreamReader::StartElement:
            return fail(QStringLiteral("unexpected element <%1> %2").arg(m_xml.name(), where), At::TagStart);
        case QXmlStreamReader::EndElement:
            return fail(QStringLiteral("unexpected </%1> %2").arg(m_xml.name(), where), At::TagStart);
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("a DOCTYPE is only allowed before the root element"));
        default:
            return fail(QStringLiteral("unexpected %1 %2").arg(m_xml.tokenString(), where));
        }
    }

    bool document(QVariant *out)
    {
        // Prolog: declaration, DOCTYPE, comments; then <plist>.
        QXmlStreamReader::TokenType t;
        for (;;) {
            t = next();
            if (t == QXmlStreamReader::StartDocument)
                continue;
            if (t == QXmlStreamReader::DTD) {
                if (m_xml.text().contains(u"<!ENTITY") || !m_xml.entityDeclarations().isEmpty()) {
                    const qsizetype at = m_rewritten.indexOf("<!ENTITY");
                    const auto [line, column] = lineColumn(m_src.text, originalOffset(std::max<qsizetype>(at, 0)));
                    m_failure = failure(QStringLiteral("the DOCTYPE declares entities, which a property list "
                                                       "never needs; refused as a safety measure"),
                                        line, column);
                    return false;
                }
                continue;
            }
            break;
        }
        if (t == QXmlStreamReader::Invalid && m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
            && m_src.text.trimmed().isEmpty())
            return fail(QStringLiteral("no content: the input is empty"));
        if (t != QXmlStreamReader::StartElement)
            return unexpected(t, QStringLiteral("before the <plist> element"));
        if (m_xml.name() != u"plist")
            return fail(QStringLiteral("not a property list: the root element is <%1>, not <plist>").arg(m_xml.name()),
                        At::TagStart);

        m_textStart = m_xml.characterOffset();
        t = next();
        if (t == QXmlStreamReader::EndElement)
            return fail(QStringLiteral("the <plist> element holds no value"), At::TagStart);
        if (t != QXmlStreamReader::StartElement)
            return unexpected(t, QStringLiteral("in <plist>"));
        if (!value(out, 0))
            return false;
        t = next();
        if (t != QXmlStreamReader::EndElement)
            return t == QXmlStreamReader::StartElement
                       ? fail(QStringLiteral("<plist> holds more than one value"), At::TagStart)
                       : unexpected(t, QStringLiteral("after the value in <plist>"));

        // Nothing but comments may follow.
        t = next();
        if (t != QXmlStreamReader::EndDocument)
            return unexpected(t, QStringLiteral("after </plist>"));
        return true;
    }

    // Reads the text of the current element up to its end tag.
    // A fresh string is allocated at its size; the scratch buffer (reused
    // for numbers, dates, data and keys) keeps its capacity.
    bool text(QString *out, QStringView element)
    {
        const bool reuse = out == &m_scratch;
        out->resize(0);
        m_textStart = m_xml.characterOffset();
        for (;;) {
            const auto t = m_xml.readNext();
            switch (t) {
            case QXmlStreamReader::Characters:
                if (out->isEmpty() && !reuse)
                    *out = m_xml.text().toString();
                else
                    out->append(m_xml.text());
                break;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::StartElement:
                return fail(
                    QStringLiteral("element <%1> inside <%2>, which holds only text").arg(m_xml.name(), element),
                    At::TagStart);
            default:
                return unexpected(t, QStringLiteral("inside <%1>").arg(element));
            }
        }
    }

    // Menu files repeat a handful of keys thousands of times; sharing one
    // copy of each saves an allocation per key and the memory of them all.
    QString internedKey(const QString &key)
    {
        for (const QString &known : m_keys)
            if (known == key)
                return known;
        if (m_keys.size() < 32)
            m_keys.append(key);
        return key;
    }

    bool badText(const QString &what)
    {
        // Point at the offending text, or where it should have been.
        return fail(what, isBlank(m_scratch) ? At::Here : At::NextNonSpace, m_textStart);
    }

    // The current token is the start tag of a value; reads through its end.
    bool value(QVariant *out, int depth)
    {
        const QStringView name = m_xml.name();
        if (name == u"string") {
            QString s;
            if (!text(&s, u"string"))
                return false;
            *out = std::move(s);
            return true;
        }
        if (name == u"dict")
            return dict(out, depth + 1);
        if (name == u"integer") {
            if (!text(&m_scratch, u"integer"))
                return false;
            auto v = parseInteger(m_scratch);
            if (!v)
                return badText(
                    QStringLiteral("%1 is not an integer (or out of the 64-bit range)").arg(quoted(m_scratch)));
            *out = std::move(*v);
            return true;
        }
        if (name == u"array")
            return array(out, depth + 1);
        if (name == u"true" || name == u"false") {
            const bool b = name == u"true";
            if (!text(&m_scratch, b ? u"true" : u"false"))
                return false;
            if (!isBlank(m_scratch))
                return badText(QStringLiteral("<%1/> holds text %2").arg(b ? u"true" : u"false", quoted(m_scratch)));
            *out = b;
            return true;
        }
        if (name == u"real") {
            if (!text(&m_scratch, u"real"))
                return false;
            auto v = parseReal(m_scratch);
            if (!v)
                return badText(QStringLiteral("%1 is not a real number").arg(quoted(m_scratch)));
            *out = *v;
            return true;
        }
        if (name == u"date") {
            if (!text(&m_scratch, u"date"))
                return false;
            auto v = parseDate(m_scratch);
            if (!v)
                return badText(
                    QStringLiteral("%1 is not a date of the form YYYY-MM-DDTHH:MM:SSZ").arg(quoted(m_scratch)));
            *out = *v;
            return true;
        }
        if (name == u"data") {
            if (!text(&m_scratch, u"data"))
                return false;
            auto v = parseData(m_scratch);
            if (!v)
                return badText(QStringLiteral("the <data> element does not hold valid base64"));
            *out = std::move(*v);
            return true;
        }
        if (name == u"key")
            return fail(QStringLiteral("<key> outside a <dict>"), At::TagStart);
        return fail(QStringLiteral("unknown element <%1>").arg(name), At::TagStart);
    }

    bool tooDeep()
    {
        return fail(QStringLiteral("arrays and dictionaries nested deeper than %1 levels").arg(kMaxDepth),
                    At::TagStart);
    }

    bool array(QVariant *out, int depth)
    {
        if (depth > kMaxDepth)
            return tooDeep();
        QVariantList list;
        m_lastTagEnd = m_xml.characterOffset();
        for (;;) {
            const auto t = next();
            if (t == QXmlStreamReader::EndElement)
                break;
            if (t != QXmlStreamReader::StartElement) {
                m_textStart = m_lastTagEnd;
                return unexpected(t, QStringLiteral("in <array>"));
            }
            list.append(QVariant());
            if (!value(&list.last(), depth))
                return false;
            m_lastTagEnd = m_xml.characterOffset();
        }
        *out = std::move(list);
        return true;
    }

    bool dict(QVariant *out, int depth)
    {
        if (depth > kMaxDepth)
            return tooDeep();
        QVariantMap map;
        QString key;
        m_lastTagEnd = m_xml.characterOffset();
        for (;;) {
            auto t = next();
            if (t == QXmlStreamReader::EndElement)
                break;
            if (t != QXmlStreamReader::StartElement) {
                m_textStart = m_lastTagEnd;
                return unexpected(t, QStringLiteral("in <dict>"));
            }
            if (m_xml.name() != u"key")
                return fail(QStringLiteral("<%1> in <dict> without a <key> before it").arg(m_xml.name()), At::TagStart);
            if (!text(&m_scratch, u"key"))
                return false;
            key = internedKey(m_scratch);
            m_lastTagEnd = m_xml.characterOffset();
            t = next();
            if (t == QXmlStreamReader::EndElement || (t == QXmlStreamReader::StartElement && m_xml.name() == u"key"))
                return fail(QStringLiteral("the key %1 has no value").arg(quoted(key)), At::TagStart);
            if (t != QXmlStreamReader::StartElement) {
                m_textStart = m_lastTagEnd;
                return unexpected(t, QStringLiteral("after the key %1").arg(quoted(key)));
            }
            // Keys usually come sorted, so the hint makes this an append; a
            // key seen before is overwritten: the last one wins.
            QVariant v;
            if (!value(&v, depth))
                return false;
            m_lastTagEnd = m_xml.characterOffset();
            map.insert(map.cend(), key, std::move(v));
        }
        *out = std::move(map);
        return true;
    }

    const Source &m_src;
    const QByteArray &m_rewritten;
    const std::vector<Insertion> &m_insertions;
    QXmlStreamReader m_xml;
    ReadResult m_failure;
    QString m_scratch;
    QList<QString> m_keys;
    qint64 m_textStart = 0;
    qint64 m_lastTagEnd = 0;
};

}  // namespace

ReadResult read(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return failure(QStringLiteral("no content: the input is empty"), 1, 1);
    if (bytes.startsWith("bplist"))
        return failure(QStringLiteral("this is a binary property list, which is not supported; convert it to XML "
                                      "with `plutil -convert xml1 FILE` first"),
                       1, 1);

    Source src;
    if (auto error = decode(bytes, &src))
        return *error;
    if (src.text.startsWith("bplist"))
        return failure(QStringLiteral("this is a binary property list, which is not supported; convert it to XML "
                                      "with `plutil -convert xml1 FILE` first"),
                       1, 1);

    if (const qsizetype crowded = firstCrowdedTag(src.text); crowded >= 0)
        return failureAt(
            src.text, crowded,
            QStringLiteral("an element with more than %1 attributes, which no property list has").arg(kMaxAttributes));

    std::vector<Insertion> insertions;
    QByteArray rewritten = src.text;
    if (std::memchr(src.text.constData(), '\r', src.text.size()))
        rewritten = CrRewriter(src.text).run(&insertions);

    return Parser(src, rewritten, insertions).run();
}

ReadResult readFile(const QString &path)
{
    auto fail = [&](const QString &what) {
        ReadResult r;
        r.error = QStringLiteral("%1: %2").arg(path, what);
        return r;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("no such file"));
    if (info.isDir())
        return fail(QStringLiteral("is a folder, not a file"));
    if (!info.isFile())
        return fail(QStringLiteral("is not a regular file"));
    if (info.size() > kMaxFileSize)
        return fail(QStringLiteral("larger than %1 MiB, too large for a menu file").arg(kMaxFileSize >> 20));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open: %1").arg(file.errorString()));
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read: %1").arg(file.errorString()));
    if (bytes.size() > kMaxFileSize)  // grew while we read it
        return fail(QStringLiteral("larger than %1 MiB, too large for a menu file").arg(kMaxFileSize >> 20));
    ReadResult r = read(bytes);
    if (!r.ok())
        r.error = QStringLiteral("%1: %2").arg(path, r.error);
    return r;
}

}  // namespace vorozo::plist
