#pragma once
// The clipboard (the X CLIPBOARD selection), read without ever blocking,
// and the PRIMARY selection (the selected text) that some terminals paste.
#include <QMimeData>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorozo {

// After each change only this much of each format is read: more than any
// use of the text needs (the history keeps short texts, a script's
// argument is bounded), so that a copy of many megabytes costs no more
// memory than this while it sits on the clipboard. What needs all of it
// reads it whole when it needs it (readWholeContents()).
inline constexpr qsizetype kClipboardPrefixBytes = 1024 * 1024;

// Contents of which some format holds only its first part carry a mark (a
// property of the object, never a format offered to other programs).
inline void markPartial(QMimeData &contents)
{
    contents.setProperty("vorozo.partial", true);
}
inline bool isPartial(const QMimeData &contents)
{
    return contents.property("vorozo.partial").toBool();
}

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Raised on every change of the clipboard, Vorozo's own writes included;
    // a change that the owner did not announce counts once readContents()
    // finds it.
    virtual qint64 changeCount() const = 0;
    // The text as last read after a change (its first kClipboardPrefixBytes
    // at most); none when the clipboard holds no text. Never waits for the
    // clipboard's owner.
    virtual std::optional<QString> text() const = 0;
    // Replaces the whole clipboard with a plain text.
    virtual bool writeText(const QString &text) = 0;
    // Replaces the whole clipboard with every format of `contents` (a
    // snapshot from lastContents(), say), marks such as a password manager's
    // included.
    virtual bool writeContents(const QMimeData &contents) = 0;
    // What the clipboard held as last read after a change (Vorozo's own
    // writes at once), partial (see isPartial()) when a format was longer
    // than kClipboardPrefixBytes; none while that read is under way or when
    // the owner did not answer. Never waits for the clipboard's owner.
    virtual std::shared_ptr<const QMimeData> lastContents() const = 0;
    // Reads every format the clipboard offers now (partial beyond
    // kClipboardPrefixBytes), asynchronously, from its owner (an earlier
    // read is not reused); done gets none when the owner does not answer
    // within timeoutMs.
    virtual void readContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done) = 0;
    // The same, every format whole, however long: for writing the contents
    // back. Not kept: each call reads again.
    virtual void readWholeContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done)
    {
        readContents(timeoutMs, std::move(done));
    }

    // Makes a plain text the PRIMARY selection; the clipboard stays as it is.
    virtual bool writePrimaryText(const QString &text) = 0;
    // Reads the PRIMARY selection's text, asynchronously; done gets none
    // when nothing is selected, the owner offers no text or does not answer
    // within timeoutMs.
    virtual void readPrimaryText(int timeoutMs, std::function<void(std::optional<QString>)> done) = 0;

    // True while the clipboard still holds the text Vorozo wrote last: no
    // other application has copied anything since.
    virtual bool holdsOwnWrite() const { return false; }
    // Called when another application has fetched the text Vorozo wrote
    // (asking only which formats there are does not count).
    std::function<void()> onOwnWriteFetched;
    // Called on each change of the clipboard that another application made
    // (a new owner), never for Vorozo's own writes; a readContents() from
    // within reads the new contents.
    std::function<void()> onChange;
};

}  // namespace vorozo
