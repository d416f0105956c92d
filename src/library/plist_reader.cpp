// Reading Apple XML property lists.
//
// The bytes go through three steps:
//   1. decoding: whatever the encoding (BOM, UTF-16 without BOM, the XML
//      declaration), the text becomes UTF-8 held in `Source::text`; invalid
//      input is refused here with its position;
//   2. feeding: the text goes to QXmlStreamReader in pieces of 64 KiB, long
//      strings cut into tokens of 64 KiB, so that reading takes memory for
//      the file and the values read and little more. Apple's parser keeps a
//      raw CR inside <string> and <key> text, an XML parser turns it into
//      LF: each CR in element content goes over as a character the text
//      does not hold otherwise, turned back into CR in step 3 (as "&#13;"
//      when the text holds every candidate), so that it reaches us unchanged;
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
#include <cctype>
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

// ISO-8859-1 text as UTF-8, without a UTF-16 copy in between.
QByteArray latin1ToUtf8(const QByteArray &latin1)
{
    qsizetype high = 0;
    for (const char c : latin1)
        high += uchar(c) >= 0x80;
    QByteArray utf8(latin1.size() + high, Qt::Uninitialized);
    char *out = utf8.data();
    for (const char c : latin1) {
        const uchar b = uchar(c);
        if (b < 0x80) {
            *out++ = c;
        } else {
            *out++ = char(0xC0 | b >> 6);
            *out++ = char(0x80 | (b & 0x3F));
        }
    }
    return utf8;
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

    // Past a BOM, the text is the rest of the bytes, shared rather than
    // copied: `bytes` outlives the parse.
    src->text = starts({0xEF, 0xBB, 0xBF}) ? QByteArray::fromRawData(bytes.constData() + 3, n - 3) : bytes;
    const QByteArray encoding = declaredEncoding(src->text);
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "latin-1" || encoding == "iso_8859-1"
        || encoding == "iso8859-1") {
        src->text = latin1ToUtf8(src->text);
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
// Step 2: the text the XML reader sees, piece by piece

// The fuzz build (fuzz/) makes both sizes below a few bytes, so that short
// inputs meet many pieces and cuts.
#ifndef VOROZO_PLIST_PIECE_BYTES
#define VOROZO_PLIST_PIECE_BYTES (64 * 1024)
#endif
#ifndef VOROZO_PLIST_TOKEN_BYTES
#define VOROZO_PLIST_TOKEN_BYTES (64 * 1024)
#endif

// The XML reader is handed the text in pieces of about this many bytes, so
// that it never holds more than a piece of it decoded at a time.
constexpr qsizetype kPieceBytes = VOROZO_PLIST_PIECE_BYTES;

// Text in element content is cut into XML tokens of about this many bytes:
// the XML reader buffers a whole token before handing it over, and a long
// string would otherwise be held twice over while it is read.
constexpr qsizetype kTokenBytes = VOROZO_PLIST_TOKEN_BYTES;

// A character of the Private Use Area that the text does not hold, to
// stand for CRs in element content; 0 when it holds them all.
char16_t unusedPrivateUseCharacter(const QByteArray &text)
{
    constexpr char16_t kFirst = 0xE000, kLast = 0xF8FF;
    std::vector<bool> used(kLast - kFirst + 1);
    const auto *p = reinterpret_cast<const uchar *>(text.constData());
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (p[i] != 0xEE && p[i] != 0xEF)
            continue;
        const char16_t c = char16_t((p[i] & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F));
        if (c >= kFirst && c <= kLast)
            used[c - kFirst] = true;
    }
    for (char16_t c = kFirst; c <= kLast; ++c)
        if (!used[c - kFirst])
            return c;
    return 0;
}

// Produces, front to back, what the XML reader parses: the decoded text,
// except that
//   - each CR in element content, which the XML reader would turn into LF,
//     becomes a character the text does not hold otherwise (the parser
//     turns it back into CR), or, when there is none, "&#13;", around which
//     a CDATA section is closed ("]]>&#13;&#13;<![CDATA[");
//   - long text in element content is cut into tokens by an empty comment
//     "<!---->" (in CDATA by "]]><![CDATA["), which changes nothing read.
// Run again over the text, it maps a position in what it produced back to
// the decoded text; only a failure needs that, so nothing is kept for it.
class Feeder {
public:
    // `crStandIn`: what CRs in content become; 0 for "&#13;".
    Feeder(const QByteArray &text, char16_t crStandIn) : m_s(text.constData()), m_n(text.size())
    {
        if (crStandIn) {
            m_cr = QString(QChar(crStandIn)).toUtf8();
            m_crUnits = 1;
        }
    }

    bool atEnd() const { return m_i >= m_n; }

    // The next piece; once the root element has closed, all the rest, so
    // that the XML reader sees the end of the document with what follows it.
    QByteArray next()
    {
        QByteArray piece;
        piece.reserve(kPieceBytes + 64);
        m_out = &piece;
        run();
        m_out = nullptr;
        return piece;
    }

    // Byte offset in `text` of what stands `units` UTF-16 units into the
    // produced text; inside a replacement, the CR it stands for.
    static qsizetype sourceOffset(const QByteArray &text, char16_t crStandIn, qint64 units)
    {
        Feeder feeder(text, crStandIn);
        feeder.m_mapping = true;
        feeder.m_target = units;
        feeder.run();
        return feeder.m_found >= 0 ? feeder.m_found : feeder.m_n;
    }

private:
    bool done() const
    {
        if (m_mapping)
            return m_found >= 0;
        return !m_restAtOnce && m_out->size() >= kPieceBytes;
    }

    void run()
    {
        while (m_i < m_n && !done()) {
            if (m_verbatimEnd > m_i)
                copyVerbatim();
            else if (m_cdataEnd >= 0)
                cdataContent();
            else if (m_s[m_i] == '<')
                markup();
            else
                text();
        }
    }

    // Output -----------------------------------------------------------

    // Source bytes as they are.
    void copy(qsizetype from, qsizetype to)
    {
        if (!m_mapping) {
            m_out->append(m_s + from, to - from);
            return;
        }
        if (m_found >= 0)
            return;
        for (qsizetype p = from; p < to; ++p) {
            const uchar c = uchar(m_s[p]);
            if ((c & 0xC0) == 0x80)
                continue;
            if (m_units >= m_target) {
                m_found = p;
                return;
            }
            m_units += c >= 0xF0 ? 2 : 1;
        }
    }

    // Text of `units` UTF-16 units that stands for the source byte at `at`
    // (a CR), or for nothing just before it (a cut).
    void put(QByteArrayView replacement, qint64 units, qsizetype at)
    {
        if (!m_mapping) {
            m_out->append(replacement.data(), replacement.size());
            return;
        }
        if (m_found >= 0)
            return;
        if (m_target < m_units + units)
            m_found = at;
        else
            m_units += units;
    }
    void put(QLatin1StringView ascii, qsizetype at)
    {
        put(QByteArrayView(ascii.data(), ascii.size()), ascii.size(), at);
    }
    void putCr(qsizetype at) { put(m_cr, m_crUnits, at); }

    // The CRs from m_i on, as far as a step may go (see stepEnd()), each
    // as its stand-in.
    void putCrRun(qsizetype limit)
    {
        qsizetype end = stepEnd(limit), j = m_i;
        while (j < end && m_s[j] == '\r')
            ++j;
        if (m_mapping) {
            for (qsizetype k = m_i; k < j; ++k)
                putCr(k);
        } else {
            const qsizetype at = m_out->size(), width = m_cr.size();
            m_out->resize(at + (j - m_i) * width);
            for (char *o = m_out->data() + at; o != m_out->data() + m_out->size(); o += width)
                std::memcpy(o, m_cr.constData(), size_t(width));
        }
        m_sinceCut += j - m_i;
        m_i = j;
    }

    // Scanning ---------------------------------------------------------

    bool startsWith(qsizetype i, const char *what) const
    {
        const qsizetype len = qsizetype(std::strlen(what));
        return i + len <= m_n && std::memcmp(m_s + i, what, size_t(len)) == 0;
    }

    qsizetype find(qsizetype from, const char *what) const
    {
        const qsizetype at = QByteArrayView(m_s, m_n).indexOf(QByteArrayView(what), from);
        return at < 0 ? m_n : at;
    }

    bool isContinuation(qsizetype p) const { return p < m_n && (uchar(m_s[p]) & 0xC0) == 0x80; }

    // How far a step from m_i may go: to fill the piece, to reach the next
    // cut; at least one character, never into one.
    qsizetype stepEnd(qsizetype limit) const
    {
        qsizetype room = kTokenBytes - m_sinceCut;
        if (!m_mapping)
            room = std::min(room, kPieceBytes - m_out->size());
        qsizetype end = m_i + std::max<qsizetype>(room, 1);
        if (end >= limit)
            return limit;
        while (end > m_i && isContinuation(end))
            --end;
        if (end == m_i)
            for (++end; end < limit && isContinuation(end);)
                ++end;
        return end;
    }

    // Whether an empty comment may go just before `p` in element text: not
    // inside an entity reference, nor inside "]]>" (which text must not
    // hold, and would then no longer be seen).
    bool mayCutTextAt(qsizetype p) const
    {
        if (p >= m_n || m_s[p] == '<')
            return false;  // the token ends here anyway
        if (p >= 1 && m_s[p - 1] == ']' && m_s[p] == ']' && p + 1 < m_n && m_s[p + 1] == '>')
            return false;
        if (p >= 2 && m_s[p - 2] == ']' && m_s[p - 1] == ']' && m_s[p] == '>')
            return false;
        for (qsizetype q = p - 1; q >= 0 && q >= p - 64; --q) {
            const uchar c = uchar(m_s[q]);
            if (c == '&')
                return false;
            const bool nameChar =
                c >= 0x80 || std::isalnum(c) || c == '#' || c == '.' || c == '-' || c == '_' || c == ':';
            if (!nameChar)
                break;
        }
        return true;
    }

    // Constructs -------------------------------------------------------

    void copyVerbatim()
    {
        qsizetype end = m_verbatimEnd;
        if (!m_mapping && !m_restAtOnce && end - m_i > kPieceBytes - m_out->size()) {
            end = m_i + std::max<qsizetype>(kPieceBytes - m_out->size(), 1);
            while (end > m_i && isContinuation(end))
                --end;
            if (end == m_i)
                for (++end; isContinuation(end);)
                    ++end;
        }
        copy(m_i, end);
        m_i = end;
    }

    void markup()
    {
        const qsizetype i = m_i;
        m_sinceCut = 0;  // markup ends the reader's text token
        if (startsWith(i, "<!--")) {
            m_verbatimEnd = std::min(find(i + 4, "-->") + 3, m_n);
        } else if (startsWith(i, "<![CDATA[")) {
            const qsizetype close = find(i + 9, "]]>");
            if (m_depth == 0) {
                m_verbatimEnd = std::min(close + 3, m_n);
            } else {
                copy(i, i + 9);
                m_i = i + 9;
                m_cdataEnd = close;
            }
        } else if (startsWith(i, "<!")) {
            m_verbatimEnd = declarationEnd(i);
        } else if (startsWith(i, "<?")) {
            m_verbatimEnd = std::min(find(i + 2, "?>") + 2, m_n);
        } else {
            const qsizetype end = tagEnd(i);
            const bool closing = i + 1 < m_n && m_s[i + 1] == '/';
            const bool empty = end - 2 > i && m_s[end - 2] == '/';
            if (closing)
                m_depth = std::max(0, m_depth - 1);
            else if (!empty)
                ++m_depth;
            m_verbatimEnd = end;
            if (m_depth == 0) {  // the root element has closed
                m_restAtOnce = true;
                m_verbatimEnd = m_n;
            }
        }
    }

    // Text between markup. Before the root element it is left alone.
    void text()
    {
        if (m_depth == 0) {
            const void *lt = std::memchr(m_s + m_i, '<', size_t(m_n - m_i));
            m_verbatimEnd = lt ? static_cast<const char *>(lt) - m_s : m_n;
            return;
        }
        if (m_s[m_i] == '\r') {
            putCrRun(m_n);
        } else {
            const qsizetype limit = stepEnd(m_n);
            qsizetype j = m_i;
            while (j < limit && m_s[j] != '<' && m_s[j] != '\r')
                ++j;
            copy(m_i, j);
            m_sinceCut += j - m_i;
            m_i = j;
        }
        if (m_sinceCut >= kTokenBytes && mayCutTextAt(m_i)) {
            put(QLatin1StringView("<!---->"), m_i);
            m_sinceCut = 0;
        }
    }

    // The content of a CDATA section in element content, up to m_cdataEnd
    // (its "]]>", or the end of the text when it has none).
    void cdataContent()
    {
        const qsizetype end = m_cdataEnd;
        if (m_i >= end) {
            if (m_inCrRun)
                put(QLatin1StringView("<![CDATA["), m_i);
            m_inCrRun = false;
            m_cdataEnd = -1;
            m_verbatimEnd = std::min(end + 3, m_n);
            m_sinceCut = 0;
            return;
        }
        if (m_s[m_i] == '\r' && m_crUnits == 1) {
            putCrRun(end);
            if (m_sinceCut >= kTokenBytes && m_i < end) {
                put(QLatin1StringView("]]><![CDATA["), m_i);
                m_sinceCut = 0;
            }
            return;
        }
        if (m_s[m_i] == '\r') {
            if (!std::exchange(m_inCrRun, true))
                put(QLatin1StringView("]]>"), m_i);
            putCr(m_i);
            ++m_i;
            ++m_sinceCut;
            if (m_sinceCut >= kTokenBytes) {
                put(QLatin1StringView("<!---->"), m_i);
                m_sinceCut = 0;
            }
            return;
        }
        if (std::exchange(m_inCrRun, false))
            put(QLatin1StringView("<![CDATA["), m_i);
        const qsizetype limit = stepEnd(end);
        qsizetype j = m_i;
        while (j < limit && m_s[j] != '\r')
            ++j;
        copy(m_i, j);
        m_sinceCut += j - m_i;
        m_i = j;
        if (m_sinceCut >= kTokenBytes && m_i < end) {
            put(QLatin1StringView("]]><![CDATA["), m_i);
            m_sinceCut = 0;
        }
    }

    // <!DOCTYPE ...> and other declarations: up to the '>' outside quotes and
    // outside the [...] internal subset, skipping comments in it.
    qsizetype declarationEnd(qsizetype from) const
    {
        qsizetype i = from + 2;
        int brackets = 0;
        char quote = 0;
        while (i < m_n) {
            const char c = m_s[i];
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
                i = std::min(find(i + 4, "-->") + 3, m_n);
                continue;
            } else if (c == '>' && brackets == 0) {
                return i + 1;
            }
            ++i;
        }
        return m_n;
    }

    // Just past the '>' that ends the tag starting at `from`.
    qsizetype tagEnd(qsizetype from) const
    {
        char quote = 0;
        for (qsizetype i = from + 1; i < m_n; ++i) {
            const char c = m_s[i];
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

    const char *m_s;
    const qsizetype m_n;
    QByteArray m_cr = "&#13;";  // what a CR in content becomes
    qint64 m_crUnits = 5;
    qsizetype m_i = 0;            // next source byte to handle
    int m_depth = 0;              // elements open
    qsizetype m_verbatimEnd = 0;  // source up to here goes as it is
    qsizetype m_cdataEnd = -1;    // in a CDATA section in content, ending here
    bool m_inCrRun = false;       // its section is closed around CRs
    qsizetype m_sinceCut = 0;     // bytes of the current text token
    bool m_restAtOnce = false;    // the root has closed: no more pieces
    QByteArray *m_out = nullptr;  // the piece being filled
    bool m_mapping = false;       // sourceOffset(): count, produce nothing
    qint64 m_target = 0;
    qint64 m_units = 0;
    qsizetype m_found = -1;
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

// Whether bytes hold nothing but ASCII whitespace.
bool isBlankBytes(QByteArrayView s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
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

// Appends the base64 characters of `text` to *compact, skipping the XML
// whitespace allowed between them (and `crStandIn`, a CR); false at any
// other character.
bool compactBase64(QStringView text, char16_t crStandIn, QByteArray *compact)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (isXmlSpace(ch) || (crStandIn && c == crStandIn))
            continue;
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                              || c == u'+' || c == u'/' || c == u'=';
        if (!alphabet)
            return false;
        compact->append(char(c));
    }
    return true;
}

// The bytes of base64 without whitespace, decoded in its own buffer; none
// when it is not valid.
std::optional<QByteArray> decodeBase64(QByteArray compact)
{
    qsizetype padding = 0;
    while (padding < compact.size() && compact[compact.size() - 1 - padding] == '=')
        ++padding;
    const qsizetype digits = compact.size() - padding;
    if (padding > 2 || std::find(compact.cbegin(), compact.cbegin() + digits, '=') != compact.cbegin() + digits
        || digits % 4 == 1 || (padding > 0 && compact.size() % 4 != 0))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(std::move(compact), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

class Parser {
public:
    // visitor: takes the values as they are read rather than in one tree.
    Parser(const Source &src, ReadVisitor *visitor)
        : m_src(src), m_crStandIn(std::memchr(src.text.constData(), '\r', size_t(src.text.size()))
                                      ? unusedPrivateUseCharacter(src.text)
                                      : 0),
          m_feeder(src.text, m_crStandIn), m_visitor(visitor), m_streaming(visitor != nullptr)
    {
        m_xml.setNamespaceProcessing(false);
    }

    ReadResult run()
    {
        ReadResult result;
        if (!document(&result.value)) {
            result = m_failure;
            result.value = QVariant();
        } else if (m_visitor && result.value.isValid()) {
            m_visitor->value(QString(), std::move(result.value));
        }
        return result;
    }

private:
    enum class At { Here, TagStart, EntityStart, NextNonSpace };

    // The XML reader's next token, handing it the next piece of the text
    // whenever it runs out.
    QXmlStreamReader::TokenType readNext()
    {
        for (;;) {
            const auto t = m_xml.readNext();
            if (t != QXmlStreamReader::Invalid || m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError
                || m_feeder.atEnd())
                return t;
            // A declaration naming anything but UTF-8 must not make the
            // reader decode our UTF-8 text again; QString input keeps it
            // from doing so.
            const QByteArray piece = m_feeder.next();
            if (m_src.declaredUtf8)
                m_xml.addData(piece);
            else
                m_xml.addData(QString::fromUtf8(piece));
        }
    }

    // Byte offset in the decoded text of a reader position (UTF-16 units).
    qsizetype sourceOffset(qint64 units) const { return Feeder::sourceOffset(m_src.text, m_crStandIn, units); }

    // The CRs of element content back in text the reader handed over.
    void restoreCrs(QString *text, qsizetype from) const
    {
        if (!m_crStandIn || from >= text->size())
            return;
        QChar *c = text->data();
        for (qsizetype i = from; i < text->size(); ++i)
            if (c[i] == m_crStandIn)
                c[i] = u'\r';
    }

    // Whitespace between elements (where CRs have their stand-in too).
    bool isLayout(QStringView s) const
    {
        return std::all_of(s.begin(), s.end(),
                           [this](QChar c) { return isXmlSpace(c) || (m_crStandIn && c == m_crStandIn); });
    }

    // Records the first failure at the reader's position.
    bool fail(const QString &what, At at = At::Here, qint64 offset = -1)
    {
        if (offset < 0)
            offset = m_xml.characterOffset();
        const QByteArray &text = m_src.text;
        qsizetype byte = sourceOffset(offset);
        if (at == At::NextNonSpace) {
            while (byte < text.size()) {
                const char c = text[byte];
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                    ++byte;
                else if (QByteArrayView(text).sliced(byte).startsWith("&#13;"))
                    byte += 5;
                else
                    break;
            }
        } else if (at != At::Here) {
            const char wanted = at == At::TagStart ? '<' : '&';
            const qsizetype found = text.lastIndexOf(wanted, std::max<qsizetype>(byte - 1, 0));
            if (found >= 0)
                byte = found;
        }
        const auto [line, column] = lineColumn(text, byte);
        m_failure = failure(what, line, column);
        return false;
    }

    // Failure of the XML reader itself; characters XML forbids get a message
    // that names them rather than the reader's "Unexpected ''".
    bool failXml()
    {
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return fail(QStringLiteral("the document ends too early (is the file truncated?)"));
        const QByteArray &text = m_src.text;
        const qsizetype byte = sourceOffset(m_xml.characterOffset());
        for (qsizetype i = std::max<qsizetype>(byte - 2, 0); i < std::min(byte + 1, text.size()); ++i) {
            const uchar c = uchar(text[i]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                const auto [line, column] = lineColumn(text, i);
                m_failure =
                    failure(QStringLiteral("the control character %1 is not allowed in XML").arg(codePointName(c)),
                            line, column);
                return false;
            }
        }
        return fail(QStringLiteral("malformed XML: %1").arg(m_xml.errorString()));
    }

    // Next token that matters: comments and processing instructions are
    // skipped, and so is whitespace between elements.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const auto t = readNext();
            switch (t) {
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                continue;
            case QXmlStreamReader::Characters:
                if (m_xml.isWhitespace() || isLayout(m_xml.text()))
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
        case QXmlStreamReader::EntityReference: {
            // A CR in the name came as its stand-in, a name character.
            QString name = m_xml.name().toString();
            restoreCrs(&name, 0);
            name.replace(u'\r', QStringLiteral("\\r"));
            return fail(QStringLiteral("undefined entity &%1;").arg(name), At::EntityStart);
        }
        case QXmlStreamReader::Characters: {
            QString text = m_xml.text().toString();
            restoreCrs(&text, 0);
            return fail(QStringLiteral("text %1 %2, where a value was expected").arg(quoted(trimmed(text)), where),
                        At::NextNonSpace, m_textStart);
        }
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
                    const qsizetype at = m_src.text.indexOf("<!ENTITY");
                    const auto [line, column] = lineColumn(m_src.text, std::max<qsizetype>(at, 0));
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
            && isBlankBytes(m_src.text))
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

    // Reads the text of the current element up to its end tag, handing each
    // token of it to `take` (long text comes in many).
    template <typename Take> bool readText(QStringView element, Take take)
    {
        m_textStart = m_xml.characterOffset();
        for (;;) {
            const auto t = readNext();
            switch (t) {
            case QXmlStreamReader::Characters:
                take(m_xml.text());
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

    // The text of the current element, its CRs restored. A fresh string
    // ends at its size; the scratch buffer (reused for numbers, dates and
    // keys) keeps its capacity.
    bool text(QString *out, QStringView element)
    {
        const bool reuse = out == &m_scratch;
        out->resize(0);
        bool grown = false;
        const bool read = readText(element, [&](QStringView piece) {
            const qsizetype from = out->size();
            if (out->isEmpty() && !reuse) {
                *out = piece.toString();
            } else {
                // Half as much again at a time: a string of many tokens
                // then holds little unused room, which squeeze() returns.
                if (out->size() + piece.size() > out->capacity()) {
                    out->reserve(out->size() + std::max(piece.size(), out->size() / 2));
                    grown = true;
                }
                out->append(piece);
            }
            restoreCrs(out, from);
        });
        if (read && grown && !reuse)
            out->squeeze();
        return read;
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
            // Gathered straight into bytes, not into a string twice their size.
            QByteArray compact;
            bool alphabet = true;
            if (!readText(u"data", [&](QStringView piece) {
                    alphabet = alphabet && compactBase64(piece, m_crStandIn, &compact);
                }))
                return false;
            std::optional<QByteArray> v;
            if (!alphabet || !(v = decodeBase64(std::move(compact))))
                return fail(QStringLiteral("the <data> element does not hold valid base64"), At::NextNonSpace,
                            m_textStart);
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

    // Whether the container just opened goes to the visitor piece by piece:
    // only inside one that does, and when the visitor takes it.
    bool streams(ReadVisitor::Container kind) const { return m_streaming && m_visitor->begin(kind, m_key); }

    // A value read inside a container the visitor takes piece by piece; one
    // it took piece by piece itself is left invalid.
    bool streamedValue(const QString &key, int depth)
    {
        QVariant v;
        m_key = key;
        if (!value(&v, depth))
            return false;
        m_streaming = true;
        if (v.isValid())
            m_visitor->value(key, std::move(v));
        return true;
    }

    bool array(QVariant *out, int depth)
    {
        if (depth > kMaxDepth)
            return tooDeep();
        const bool streamed = streams(ReadVisitor::Container::Array);
        m_streaming = streamed;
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
            if (streamed) {
                if (!streamedValue(QString(), depth))
                    return false;
            } else {
                list.append(QVariant());
                if (!value(&list.last(), depth))
                    return false;
            }
            m_lastTagEnd = m_xml.characterOffset();
        }
        if (streamed)
            m_visitor->end(ReadVisitor::Container::Array);
        else
            *out = std::move(list);
        return true;
    }

    bool dict(QVariant *out, int depth)
    {
        if (depth > kMaxDepth)
            return tooDeep();
        const bool streamed = streams(ReadVisitor::Container::Dict);
        m_streaming = streamed;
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
            if (streamed) {
                if (!streamedValue(key, depth))
                    return false;
                m_lastTagEnd = m_xml.characterOffset();
                continue;
            }
            // Keys usually come sorted, so the hint makes this an append; a
            // key seen before is overwritten: the last one wins.
            QVariant v;
            if (!value(&v, depth))
                return false;
            m_lastTagEnd = m_xml.characterOffset();
            map.insert(map.cend(), key, std::move(v));
        }
        if (streamed)
            m_visitor->end(ReadVisitor::Container::Dict);
        else
            *out = std::move(map);
        return true;
    }

    const Source &m_src;
    const char16_t m_crStandIn;  // what the feeder made of CRs in content; 0: "&#13;"
    Feeder m_feeder;
    QXmlStreamReader m_xml;
    ReadResult m_failure;
    QString m_scratch;
    QList<QString> m_keys;
    ReadVisitor *m_visitor;
    // The container being read goes to the visitor piece by piece.
    bool m_streaming;
    QString m_key;  // what the value being read stands under, for the visitor
    qint64 m_textStart = 0;
    qint64 m_lastTagEnd = 0;
};

// Parses bytes into one value, or hands the values to a visitor.
ReadResult parseBytes(const QByteArray &bytes, ReadVisitor *visitor)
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

    return Parser(src, visitor).run();
}

}  // namespace

ReadResult read(const QByteArray &bytes)
{
    return parseBytes(bytes, nullptr);
}

namespace {

// The whole of an open file, which was `expectedSize` bytes long: memory
// for that much alone, however large the limit; a file that grows while it
// is read is read on, up to kMaxFileSize (beyond: *tooLarge).
QByteArray readWhole(QFile &file, qint64 expectedSize, bool *tooLarge)
{
    QByteArray bytes(qsizetype(std::clamp<qint64>(expectedSize, 0, kMaxFileSize)), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += qsizetype(n);
    }
    bytes.truncate(got);
    char more[64 * 1024];
    for (qint64 n; got == bytes.size() && (n = file.read(more, sizeof more)) > 0;) {
        if (bytes.size() + n > kMaxFileSize) {
            *tooLarge = true;
            return {};
        }
        bytes.append(more, qsizetype(n));
        got = bytes.size();
    }
    return bytes;
}

ReadResult readFileWith(const QString &path, ReadVisitor *visitor)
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
    bool tooLarge = false;
    const QByteArray bytes = readWhole(file, info.size(), &tooLarge);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read: %1").arg(file.errorString()));
    if (tooLarge)  // grew while we read it
        return fail(QStringLiteral("larger than %1 MiB, too large for a menu file").arg(kMaxFileSize >> 20));
    ReadResult r = parseBytes(bytes, visitor);
    if (!r.ok())
        r.error = QStringLiteral("%1: %2").arg(path, r.error);
    return r;
}

}  // namespace

ReadResult readFile(const QString &path)
{
    return readFileWith(path, nullptr);
}

ReadResult readFile(const QString &path, ReadVisitor &visitor)
{
    return readFileWith(path, &visitor);
}

}  // namespace vorozo::plist
