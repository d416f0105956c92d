#include "platform/x11/x11_pasteboard.h"

#include "platform/utf8_prefix.h"
#include "platform/x11/x11_selection_reader.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>

namespace vorozo {

namespace {

// Set while Vorozo reads its own clipboard data through Qt, which is no
// fetch by another application.
int g_ownReads = 0;

struct OwnRead {
    OwnRead() { ++g_ownReads; }
    ~OwnRead() { --g_ownReads; }
};

// Every format as bytes: data held as bytes is shared, not copied, and a
// text becomes UTF-8, half the memory of a QString.
void copyFormats(const QMimeData &source, QMimeData &copy)
{
    const OwnRead own;
    for (const QString &format : source.formats())
        copy.setData(format, source.data(format));
}

std::shared_ptr<const QMimeData> copyOf(const QMimeData *source)
{
    auto copy = std::make_shared<QMimeData>();
    if (source)
        copyFormats(*source, *copy);
    return copy;
}

bool sameContents(const QMimeData &a, const QMimeData &b)
{
    QStringList formats = a.formats(), others = b.formats();
    formats.sort();
    others.sort();
    if (formats != others)
        return false;
    return std::all_of(formats.begin(), formats.end(),
                       [&](const QString &format) { return a.data(format) == b.data(format); });
}

// The text, up to kClipboardPrefixBytes of it.
std::optional<QString> textOf(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(QStringLiteral("text/plain")))
        return std::nullopt;
    const OwnRead own;
    const QByteArray bytes = mime->data(QStringLiteral("text/plain"));
    return QString::fromUtf8(bytes.first(utf8PrefixLength(bytes, kClipboardPrefixBytes)));
}

}  // namespace

// The text we put on the clipboard. Qt asks it for its data only to answer
// another application's request for it (the list of targets comes from
// formats()), which tells us when a paste has fetched it.
class X11Pasteboard::OwnWrite final : public QMimeData {
public:
    explicit OwnWrite(std::function<void()> fetched) : m_fetched(std::move(fetched)) {}

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (!g_ownReads && !m_told && m_fetched) {
            m_told = true;
            m_fetched();
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::function<void()> m_fetched;
    mutable bool m_told = false;
};

// A caller of readContents() waiting for a read, with its own deadline.
struct X11Pasteboard::Waiter {
    std::function<void(Contents)> done;
    QDeadlineTimer deadline;
    std::unique_ptr<QTimer> timer;
};

// One read of the clipboard as it was at change number `change`, owned by
// `owner`.
struct X11Pasteboard::PendingRead {
    qint64 change = 0;
    unsigned long owner = 0;
    std::vector<std::unique_ptr<Waiter>> waiters;
};

X11Pasteboard::X11Pasteboard(const QString &displayName)
    : m_context(std::make_unique<QObject>()), m_displayName(displayName)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_reader = std::make_unique<x11::SelectionReader>(displayName);
        if (!m_reader->isOpen())
            m_reader.reset();
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, m_context.get(), [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            changed();
    });
    if (m_reader && !clipboard->ownsClipboard())
        startRead(kChangeReadTimeoutMs, m_reader->owner());
    else
        m_text = textOf(clipboard->mimeData());
}

X11Pasteboard::~X11Pasteboard()
{
    m_closing = true;
    m_reader.reset();  // pending reads end now, their waiters hear "no answer"
    m_primaryReader.reset();
    m_context.reset();
}

qint64 X11Pasteboard::changeCount() const
{
    return m_count;
}

std::optional<QString> X11Pasteboard::text() const
{
    return m_text;
}

void X11Pasteboard::changed()
{
    ++m_count;
    m_contents.reset();
    if (!holdsOwnWrite())
        m_ownSnapshot.reset();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_reader || clipboard->ownsClipboard()) {
        m_text = textOf(clipboard->mimeData());  // our own: Qt has it in memory
        if (!clipboard->ownsClipboard() && onChange)
            onChange();
        return;
    }
    m_text.reset();
    // Reads of earlier contents are of no use now; their callers move on to
    // this one.
    if (!m_reads.empty())
        m_reader->abandonAll();
    readOfCurrentChange(kChangeReadTimeoutMs, m_reader->owner());
    if (onChange)
        onChange();
}

X11Pasteboard::PendingRead *X11Pasteboard::startRead(int timeoutMs, unsigned long owner)
{
    auto read = std::make_unique<PendingRead>();
    read->change = m_count;
    read->owner = owner;
    PendingRead *raw = read.get();
    m_reads.push_back(std::move(read));
    m_reader->read(
        timeoutMs, [this, raw](Contents contents) { readDone(raw, std::move(contents)); }, kClipboardPrefixBytes);
    return raw;
}

void X11Pasteboard::readDone(PendingRead *read, Contents contents)
{
    const auto it = std::find_if(m_reads.begin(), m_reads.end(), [read](const auto &r) { return r.get() == read; });
    if (it == m_reads.end())
        return;
    std::unique_ptr<PendingRead> owned = std::move(*it);
    m_reads.erase(it);
    const bool current = owned->change == m_count;
    if (contents && current) {
        // Other contents from the same owner without an announced change:
        // the owner replaced what it holds and kept the clipboard (Tk does
        // so on each copy). That is a change all the same.
        if (m_contents && m_contentsChange == m_count && m_contentsOwner == owned->owner
            && !sameContents(*m_contents, *contents))
            ++m_count;
        m_contents = contents;
        m_contentsChange = m_count;
        m_contentsOwner = owned->owner;
        m_text = textOf(contents.get());
    }
    // Without an answer in the read's time (or with the clipboard changed
    // meanwhile), callers that may still wait try again on their own time:
    // the owner may just be slow, or gone.
    for (auto &waiter : owned->waiters) {
        waiter->timer->stop();
        if (!contents && !m_closing && !waiter->deadline.hasExpired()) {
            const int remaining = int(waiter->deadline.remainingTime());
            addWaiter(readOfCurrentChange(remaining, m_reader->owner()), remaining, std::move(waiter->done));
            continue;
        }
        waiter->done(contents);
    }
}

X11Pasteboard::PendingRead *X11Pasteboard::readOfCurrentChange(int timeoutMs, unsigned long owner)
{
    for (const auto &r : m_reads)
        if (r->change == m_count && r->owner == owner)
            return r.get();
    return startRead(timeoutMs, owner);
}

void X11Pasteboard::addWaiter(PendingRead *read, int timeoutMs, std::function<void(Contents)> done)
{
    auto waiter = std::make_unique<Waiter>();
    waiter->done = std::move(done);
    waiter->deadline = QDeadlineTimer(timeoutMs);
    waiter->timer = std::make_unique<QTimer>();
    waiter->timer->setSingleShot(true);
    Waiter *raw = waiter.get();
    QObject::connect(waiter->timer.get(), &QTimer::timeout, m_context.get(), [this, read, raw] {
        // Only if the read is still running: otherwise it has answered.
        for (const auto &r : m_reads) {
            if (r.get() != read)
                continue;
            const auto it = std::find_if(read->waiters.begin(), read->waiters.end(),
                                         [raw](const auto &w) { return w.get() == raw; });
            if (it == read->waiters.end())
                return;
            std::unique_ptr<Waiter> owned = std::move(*it);
            read->waiters.erase(it);
            owned->timer.release()->deleteLater();  // it is the sender
            owned->done(nullptr);
            return;
        }
    });
    waiter->timer->start(std::max(timeoutMs, 0));
    read->waiters.push_back(std::move(waiter));
}

bool X11Pasteboard::writeText(const QString &text)
{
    auto *mime = new OwnWrite([this] {
        if (onOwnWriteFetched)
            onOwnWriteFetched();
    });
    mime->setText(text);  // text/plain and nothing else
    return writeOwn(mime);
}

bool X11Pasteboard::writeContents(const QMimeData &contents)
{
    auto *mime = new OwnWrite([this] {
        if (onOwnWriteFetched)
            onOwnWriteFetched();
    });
    copyFormats(contents, *mime);  // the source may be a write of ours
    return writeOwn(mime);
}

bool X11Pasteboard::writeOwn(OwnWrite *mime)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(mime, QClipboard::Clipboard);  // tells changed() at once
    m_ownWrite = mime;
    // What lastContents() gives while the write is ours: the same data,
    // shared, so that each popup takes no copy of a long text.
    auto snapshot = std::make_shared<QMimeData>();
    copyFormats(*mime, *snapshot);
    m_ownSnapshot = snapshot;
    m_text = textOf(mime);
    return !m_reader || clipboard->ownsClipboard();
}

bool X11Pasteboard::holdsOwnWrite() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return m_ownWrite && (!m_reader || clipboard->ownsClipboard())
           && clipboard->mimeData(QClipboard::Clipboard) == m_ownWrite.data();
}

std::shared_ptr<const QMimeData> X11Pasteboard::lastContents() const
{
    if (m_ownSnapshot && holdsOwnWrite())
        return m_ownSnapshot;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_reader || clipboard->ownsClipboard())
        return copyOf(clipboard->mimeData());  // our own (or no reader): Qt answers from memory
    return m_contents && m_contentsChange == m_count ? m_contents : nullptr;
}

void X11Pasteboard::readContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (m_ownSnapshot && holdsOwnWrite()) {
        QTimer::singleShot(0, m_context.get(), [done = std::move(done), ready = m_ownSnapshot] { done(ready); });
        return;
    }
    if (!m_reader || clipboard->ownsClipboard()) {
        // Our own (or no reader): Qt answers from memory.
        QTimer::singleShot(0, m_context.get(),
                           [done = std::move(done), ready = copyOf(clipboard->mimeData())] { done(ready); });
        return;
    }
    // The owner is asked again even when this change has been read: it may
    // have replaced its contents without announcing a change. A read of the
    // change that is still running began after the last announced change
    // and answers too.
    addWaiter(readOfCurrentChange(timeoutMs, m_reader->owner()), timeoutMs, std::move(done));
}

void X11Pasteboard::readWholeContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    Contents ready;
    if (m_ownSnapshot && holdsOwnWrite())
        ready = m_ownSnapshot;
    else if (!m_reader || clipboard->ownsClipboard())
        ready = copyOf(clipboard->mimeData());  // our own (or no reader): Qt has all of it
    else if (m_contents && !isPartial(*m_contents) && m_contentsChange == m_count
             && m_contentsOwner == m_reader->owner())
        ready = m_contents;  // the read after the change got everything
    if (ready) {
        QTimer::singleShot(0, m_context.get(), [done = std::move(done), ready] { done(ready); });
        return;
    }
    m_reader->read(timeoutMs, std::move(done));
}

bool X11Pasteboard::writePrimaryText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return false;
    clipboard->setText(text, QClipboard::Selection);
    return clipboard->ownsSelection();
}

void X11Pasteboard::readPrimaryText(int timeoutMs, std::function<void(std::optional<QString>)> done)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const auto answer = [](const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    if (!m_reader || clipboard->ownsSelection()) {
        // Ours (or no X): Qt answers from memory without waiting.
        const std::optional<QString> text =
            clipboard->supportsSelection() ? answer(clipboard->text(QClipboard::Selection)) : std::nullopt;
        QTimer::singleShot(0, m_context.get(), [done = std::move(done), text] { done(text); });
        return;
    }
    if (!m_primaryReader) {
        m_primaryReader = std::make_unique<x11::SelectionReader>(m_displayName, "PRIMARY");
        if (!m_primaryReader->isOpen()) {
            m_primaryReader.reset();
            QTimer::singleShot(0, m_context.get(), [done = std::move(done)] { done(std::nullopt); });
            return;
        }
    }
    m_primaryReader->read(timeoutMs, [done = std::move(done), answer](std::shared_ptr<const QMimeData> mime) {
        done(mime && mime->hasText() ? answer(mime->text()) : std::nullopt);
    });
}

}  // namespace vorozo
