#pragma once
// The clipboard (the X CLIPBOARD selection), read without ever blocking,
// and the PRIMARY selection (the selected text) that some terminals paste.
#include <QMimeData>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorozo {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Raised on every change of the clipboard, Vorozo's own writes included.
    virtual qint64 changeCount() const = 0;
    // The text as last read after a change; none when the clipboard holds no
    // text. Never waits for the clipboard's owner.
    virtual std::optional<QString> text() const = 0;
    // Replaces the whole clipboard with a plain text.
    virtual bool writeText(const QString &text) = 0;
    // Replaces the whole clipboard with every format of `contents` (a
    // snapshot from lastContents(), say), marks such as a password manager's
    // included.
    virtual bool writeContents(const QMimeData &contents) = 0;
    // What the clipboard held as last read after a change (Vorozo's own
    // writes at once); none while that read is under way or when the owner
    // did not answer. Never waits for the clipboard's owner.
    virtual std::shared_ptr<const QMimeData> lastContents() const = 0;
    // Reads everything the clipboard offers, asynchronously; done gets none
    // when the owner does not answer within timeoutMs.
    virtual void readContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done) = 0;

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
};

}  // namespace vorozo
