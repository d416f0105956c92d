// `vorozo list [NAME]`: a menu file as an indented tree, one line per record
// with its position (the path the other verbs take), its kind and its title.
#include "app/command_line.h"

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

void printItems(const Record &parent, const QString &prefix, int depth, QTextStream &out)
{
    const QList<Record> items = parent.items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Record &item = items[i];
        const QString path = prefix.isEmpty() ? QString::number(i) : prefix + QLatin1Char('/') + QString::number(i);
        QString title = item.type() == kTypeSeparator ? QStringLiteral("────") : oneLine(item.title());
        if (title.isEmpty() && !item.data().isEmpty())
            title = QLatin1Char('"') + oneLine(item.data().left(60)) + QLatin1Char('"');
        out << (QString(depth * 2, QLatin1Char(' ')) + path).leftJustified(12) << "  "
            << kindWord(item).leftJustified(9) << " " << title << "\n";
        printItems(item, path, depth + 1, out);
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
    const std::optional<Record> root = library.loadMenu(name, err);
    if (!root)
        return 1;
    out << oneLine(root->title()) << "  [" << (root->bundleId().isEmpty() ? name : root->bundleId()) << "]  "
        << root->itemCount() << (root->itemCount() == 1 ? " item" : " items") << "\n";
    printItems(*root, QString(), 0, out);
    return 0;
}

}  // namespace vorozo
