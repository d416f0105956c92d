/*
 * Works out the text an editor row shows and the height it needs, both from the record's title. A
 * separator gets fixed text and a fixed height, and a script title is cut to its first line. The
 * height is measured on the same text the cell shows.
 */
#include "editor/editor_row_content.h"

namespace vorozo {

namespace {

QString firstLine(const QString &text)
{
    // Example: "a\nb" finds the line feed at 1 and gives "a"; a title with no line feed comes back
    // whole.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

// A script title shows and measures its first line only: the rest is code.
bool isScriptTitle(const Record &record)
{
    const qint64 flag = scriptFlagsOf(record.title(), ScriptRole::Title);
    switch (record.type()) {
    case kTypeScript:
        return flag & kFlagPrints;
    case kTypeShell:
        return flag & kFlagShell;
    default:
        return false;
    }
}

QString trimmedAfterLineFeed(const QString &text)
{
    // Only a text that ends in a line feed is trimmed, and then at both ends: "x \n" gives "x",
    // while "  x" stays as it is.
    return text.endsWith(QLatin1Char('\n')) ? text.trimmed() : text;
}

}  // namespace

QString tableRowText(const Record &record)
{
    if (record.type() == kTypeSeparator)
        return kSeparatorRowText;
    const QString title = record.title();
    return trimmedAfterLineFeed(isScriptTitle(record) ? firstLine(title) : title);
}

double tableRowHeight(const std::optional<Record> &record, const TextMeasurer &measurer)
{
    if (!record)
        return kEmptyColumnRowHeight;
    if (record->type() == kTypeSeparator)
        return kSeparatorRowHeight;
    // A record with no title key is measured as kMissingTitleMeasure, so its row is still one text
    // line tall.
    QString text = record->has(kKeyTitle) ? record->title() : kMissingTitleMeasure;
    if (isScriptTitle(*record))
        text = firstLine(text);
    // The height is the measured text plus kRowHeightPadding; the row view rounds it up to whole
    // pixels.
    return measurer.measure(trimmedAfterLineFeed(text)).height() + kRowHeightPadding;
}

}  // namespace vorozo
