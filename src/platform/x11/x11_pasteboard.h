#pragma once
// The clipboard through Qt's QClipboard (which follows ownership changes
// with XFixes), with reads of other applications' contents done by our own
// non-blocking selection reader: QClipboard::mimeData() would wait up to
// five seconds for an owner that does not answer.
//
// Each change is read once right away, each format up to
// kClipboardPrefixBytes, and text() answers from that read. readContents()
// asks the owner again (or joins the read while it runs): an owner may
// replace its contents without giving the clipboard up, which announces
// nothing, and other contents found so count as a change.
// readWholeContents() reads all of it, and keeps nothing.
#include "platform/pasteboard.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace vorozo {

namespace x11 {
class SelectionReader;
}

class X11Pasteboard final : public Pasteboard {
public:
    // Reads through X when Qt runs on xcb (displayName "" is Qt's display);
    // on other platforms everything goes through Qt.
    explicit X11Pasteboard(const QString &displayName = QString());
    ~X11Pasteboard() override;

    qint64 changeCount() const override;
    // None from a change until its contents have been read.
    std::optional<QString> text() const override;
    bool writeText(const QString &text) override;
    bool writeContents(const QMimeData &contents) override;
    std::shared_ptr<const QMimeData> lastContents() const override;
    void readContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done) override;
    void readWholeContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done) override;
    // Through Qt, which owns PRIMARY from then on and serves the text.
    bool writePrimaryText(const QString &text) override;
    // Our own PRIMARY from memory, another owner's through a reader of its own.
    void readPrimaryText(int timeoutMs, std::function<void(std::optional<QString>)> done) override;
    // Our last write is still on the clipboard (Qt owns it with our data).
    bool holdsOwnWrite() const override;
    // onOwnWriteFetched: once per write, from within Qt's answer to the
    // first request for its data (a request for TARGETS only does not count).

    // How long the read after each change may take.
    static constexpr int kChangeReadTimeoutMs = 3000;

private:
    using Contents = std::shared_ptr<const QMimeData>;
    class OwnWrite;
    struct Waiter;
    struct PendingRead;

    void changed();
    bool writeOwn(OwnWrite *mime);
    PendingRead *startRead(int timeoutMs, unsigned long owner);
    PendingRead *readOfCurrentChange(int timeoutMs, unsigned long owner);
    void readDone(PendingRead *read, Contents contents);
    void addWaiter(PendingRead *read, int timeoutMs, std::function<void(Contents)> done);

    std::unique_ptr<QObject> m_context;
    std::unique_ptr<x11::SelectionReader> m_reader;
    std::unique_ptr<x11::SelectionReader> m_primaryReader;  // made on the first read of PRIMARY
    QString m_displayName;
    qint64 m_count = 0;
    std::optional<QString> m_text;
    Contents m_contents;  // what the read of change m_contentsChange gave
    qint64 m_contentsChange = -1;
    unsigned long m_contentsOwner = 0;
    std::vector<std::unique_ptr<PendingRead>> m_reads;
    QPointer<QMimeData> m_ownWrite;  // Qt deletes it when another owner comes
    Contents m_ownSnapshot;          // its formats, sharing its data
    bool m_closing = false;
};

}  // namespace vorozo
