#pragma once
// Reading and writing Apple XML property lists.
//
// Menu files travel between this program and macOS users, so the reader takes
// what Apple's tools write (UTF-8 or UTF-16, a BOM, raw CR and CR/LF inside
// strings) and the writer produces what they read back (same header and
// DOCTYPE, tab indentation, CR as "&#13;"). Anything else is refused with a
// message that says what is wrong and where; nothing is ever half read or
// half written.
//
// Values map onto QVariant as follows:
//   <dict>    QVariantMap          <array>  QVariantList
//   <string>  QString              <integer> qlonglong (quint64 above INT64_MAX)
//   <real>    double               <true/>/<false/> bool
//   <date>    QDateTime (UTC)      <data>   QByteArray
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace vorozo::plist {

// Deeper nesting than this is refused: no menu needs it, and an unbounded
// depth lets a small hostile file exhaust the stack.
inline constexpr int kMaxDepth = 256;

// Larger files are refused: a menu file is a few megabytes, and reading
// anything this big whole would only waste memory.
inline constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

struct ReadResult {
    QVariant value;   // invalid when reading failed
    QString error;    // empty on success; otherwise "line L, column C: what"
    qint64 line = 0;  // where reading stopped, 1-based; 0 when not known
    qint64 column = 0;
    bool ok() const { return error.isEmpty(); }
};

// Parses a whole property list held in memory.
ReadResult read(const QByteArray &bytes);

// Reads a file; a failure's message starts with the file's path.
ReadResult readFile(const QString &path);

// Takes a property list's values as they are read, so that a large file
// need not be held as one tree of values. Each dictionary and array is
// offered to begin(): taken piece by piece (its values, then end()), or
// else read whole and handed to value() with everything in it.
class ReadVisitor {
public:
    enum class Container { Dict, Array };
    virtual ~ReadVisitor() = default;
    // key: what the container stands under in the dictionary taken piece
    // by piece around it; null in an array and at the top. True takes it
    // piece by piece.
    virtual bool begin(Container kind, const QString &key) = 0;
    virtual void end(Container kind) = 0;
    // A value of the innermost container taken piece by piece, under key as
    // for begin(). A key met twice in a dictionary comes twice: the last wins.
    virtual void value(const QString &key, QVariant &&value) = 0;
};

// Reads a file like readFile(), handing its values to the visitor; the
// result holds no value. After a failure the visitor has had part of the
// file and should drop what it made of it.
ReadResult readFile(const QString &path, ReadVisitor &visitor);

// Serialises a value. Returns an empty array and sets *error when the value
// holds something a property list cannot carry (an unsupported type, a
// string with a control character XML 1.0 forbids, such as U+0000) or
// nests deeper than kMaxDepth, which read() would refuse.
QByteArray write(const QVariant &value, QString *error = nullptr);

// Writes atomically: the old file stays whole until the new one is complete
// on disk, whatever happens in between (crash, full disk, power cut). A
// value that readFile() would refuse (over kMaxFileSize) is not written.
// writtenBytes, when given, gets what was written.
bool writeFile(const QString &path, const QVariant &value, QString *error = nullptr,
               QByteArray *writtenBytes = nullptr);

}  // namespace vorozo::plist
