// `vorozo list [NAME]`: a menu file as an indented tree, one line per record
// with its position (the path the other verbs take), its kind and its title.
//
// The file is read value by value: each record is made of its own keys
// alone and turned into its line at once, so that listing a large file
// holds its text and its lines rather than every record at a time.
#include "app/command_line.h"
#include "library/plist.h"

#include <QStringEncoder>

#include <algorithm>
#include <vector>

namespace vorozo {

namespace {

QString kindWord(const Record &record)
{
    switch (record.type()) {
    case kTypeNone:
        return QStringLiteral("none");
    case kTypeText:
        return QStringLiteral("text");
    case kTypeSeparator:
        return QStringLiteral("separator");
    case kTypeFolder:
        return QStringLiteral("folder");
    case kTypeFile:
        return QStringLiteral("file");
    case kTypeUrl:
        return QStringLiteral("url");
    case kTypeScript:
        return scriptFlagsOf(record.data(), ScriptRole::Body) & kFlagShell ? QStringLiteral("sh")
                                                                           : QStringLiteral("php");
    case kTypeShell:
        return QStringLiteral("shell");
    case kTypeMultipleDocuments:
        return QStringLiteral("documents");
    case kTypeRoot:
        return QStringLiteral("app");
    default:
        return QStringLiteral("type%1").arg(record.type());
    }
}

// One line of terminal text: control characters shown as escapes.
QString oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString itemPath(const QString &prefix, qsizetype index)
{
    return prefix.isEmpty() ? QString::number(index) : prefix + QLatin1Char('/') + QString::number(index);
}

// The line of a record at a path, nested depth levels deep.
QString itemLine(const Record &item, const QString &path, int depth)
{
    QString title = item.type() == kTypeSeparator ? QStringLiteral("────") : oneLine(item.title());
    if (title.isEmpty() && !item.data().isEmpty())
        title = QLatin1Char('"') + oneLine(item.data().left(60)) + QLatin1Char('"');
    return (QString(depth * 2, QLatin1Char(' ')) + path).leftJustified(12) + QStringLiteral("  ")
           + kindWord(item).leftJustified(9) + QLatin1Char(' ') + title + QLatin1Char('\n');
}

// A line in UTF-8 as the output stream encodes it: a surrogate cut from its
// pair becomes U+FFFD, where QString::toUtf8() would give '?'.
QByteArray utf8Line(const QString &line)
{
    return QStringEncoder(QStringConverter::Utf8).encode(line);
}

// The lines of a record's items, as held in the record itself, in UTF-8.
void appendItemLines(const Record &parent, const QString &prefix, int depth, QByteArray *lines)
{
    const QList<Record> items = parent.items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString path = itemPath(prefix, i);
        *lines += utf8Line(itemLine(items[i], path, depth));
        appendItemLines(items[i], path, depth + 1, lines);
    }
}

// Makes the listing's lines as the file is read. Each record (a dictionary
// among `MenuItems`) and each `MenuItems` list is taken piece by piece;
// every other value comes whole. Keys come sorted, so a folder's items are
// read before its title: their lines wait in the folder's frame until its
// own line is known. Lines wait as UTF-8, half the size of a QString.
class ListingReader : public plist::ReadVisitor {
public:
    // The root's keys but its items, the count of its items and their lines.
    Record root;
    qsizetype rootItemCount = 0;
    QByteArray rootLines;

    bool begin(Container kind, const QString &key) override
    {
        if (m_frames.empty()) {
            if (kind != Container::Dict)
                return false;
            m_frames.push_back(Frame{});
            m_frames.back().depth = -1;
            return true;
        }
        Frame &top = m_frames.back();
        if (top.isList) {
            // A record among the items; any other list comes whole.
            if (kind != Container::Dict)
                return false;
            Frame record;
            record.path = itemPath(top.path, top.records++);
            record.depth = top.depth;
            ++top.entries;
            m_frames.push_back(std::move(record));
            return true;
        }
        if (kind != Container::Array || key != kKeyMenuItems)
            return false;
        Frame list;
        list.isList = true;
        list.path = top.path;
        list.depth = top.depth + 1;
        m_frames.push_back(std::move(list));
        return true;
    }

    void end(Container) override
    {
        Frame done = std::move(m_frames.back());
        m_frames.pop_back();
        if (done.isList) {
            // The last `MenuItems` of a record wins, whatever came before it.
            Frame &record = m_frames.back();
            record.keys.remove(kKeyMenuItems);
            record.itemLines = std::move(done.lines);
            record.itemCount = done.entries;
            record.itemsRead = true;
            return;
        }
        const Record item(std::move(done.keys));
        if (m_frames.empty()) {
            root = item;
            rootItemCount = done.itemsRead ? done.itemCount : item.itemCount();
            rootLines = done.itemsRead ? std::move(done.itemLines) : QByteArray();
            if (!done.itemsRead)
                appendItemLines(item, QString(), 0, &rootLines);
            return;
        }
        QByteArray &lines = m_frames.back().lines;
        lines += utf8Line(itemLine(item, done.path, done.depth));
        if (done.itemsRead)
            lines += done.itemLines;
        else
            appendItemLines(item, done.path, done.depth + 1, &lines);
    }

    void value(const QString &key, QVariant &&value) override
    {
        if (m_frames.empty())
            return;  // the top level: not a dictionary, refused by the store
        Frame &top = m_frames.back();
        if (top.isList) {
            ++top.entries;  // counted among the items, but not a record
            return;
        }
        if (key == kKeyMenuItems) {
            top.itemsRead = false;
            top.itemLines.clear();
        }
        top.keys.insert(key, std::move(value));
    }

private:
    struct Frame {
        bool isList = false;  // a `MenuItems` list; else a record
        QString path;         // a record's own; a list's record's
        int depth = 0;        // how deep the record, or the list's records, are nested
        // A record: its keys but a `MenuItems` read piece by piece, and the
        // lines and count of such items.
        QVariantMap keys;
        bool itemsRead = false;
        QByteArray itemLines;
        qsizetype itemCount = 0;
        // A list: the lines of its records, how many of those and of all its entries.
        QByteArray lines;
        qsizetype records = 0;
        qsizetype entries = 0;
    };
    std::vector<Frame> m_frames;
};

// Lines go out a part at a time, each part whole lines, so that the
// stream never holds a copy of them all.
void writeLines(QTextStream &out, const QByteArray &lines)
{
    constexpr qsizetype kPart = 64 * 1024;
    for (qsizetype at = 0; at < lines.size();) {
        qsizetype end = lines.indexOf('\n', std::min(at + kPart, lines.size()) - 1);
        end = end < 0 ? lines.size() : end + 1;
        out << QString::fromUtf8(QByteArrayView(lines).sliced(at, end - at));
        at = end;
    }
}

}  // namespace

int runListVerb(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList names = args;
    if (names.value(0) == QLatin1String("--"))
        names.removeFirst();
    else if (names.value(0).startsWith(QLatin1Char('-')))
        return usageError(err, "list", QStringLiteral("unknown option ") + names[0]);
    if (names.size() > 1)
        return usageError(err, "list", QStringLiteral("give at most one NAME, not %1 arguments").arg(names.size()));
    const QString name = names.value(0, kCommonName);

    CommandLineLibrary library;
    ListingReader listing;
    // Nothing is printed before the whole file has been read.
    if (!library.visitMenu(name, listing, err))
        return 1;
    const Record &root = listing.root;
    out << oneLine(root.title()) << "  [" << (root.bundleId().isEmpty() ? name : root.bundleId()) << "]  "
        << listing.rootItemCount << (listing.rootItemCount == 1 ? " item" : " items") << "\n";
    writeLines(out, listing.rootLines);
    return 0;
}

}  // namespace vorozo
