/*
 * Keeps the clipboard in memory and answers reads asynchronously through zero- or timeout-delay
 * timers tied to a private context object. Writes from the program mark the contents as its own,
 * while setContents stands for another application's copy. fetchOwnWrite reports a paste of an own
 * write once, until the next write.
 */
#include "fakes/fake_pasteboard.h"

#include <QTimer>

namespace vorozo {

// Timers use this object as context, so callbacks still pending when the fake is destroyed are
// dropped.
FakePasteboard::FakePasteboard() : m_context(std::make_unique<QObject>()) {}

FakePasteboard::~FakePasteboard() = default;

std::optional<QString> FakePasteboard::text() const
{
    if (!m_contents || !m_contents->hasFormat(QStringLiteral("text/plain")))
        return std::nullopt;
    return m_contents->text();
}

bool FakePasteboard::writeText(const QString &text)
{
    auto *mime = new QMimeData;
    mime->setText(text);
    return writeOwn(mime);
}

bool FakePasteboard::writeContents(const QMimeData &contents)
{
    auto *mime = new QMimeData;
    for (const QString &format : contents.formats())
        mime->setData(format, contents.data(format));
    return writeOwn(mime);
}

bool FakePasteboard::writeOwn(QMimeData *mime)
{
    m_contents.reset(mime);
    ++m_count;
    m_holdsOwnWrite = true;
    // Re-arms fetchOwnWrite for this write.
    m_fetchTold = false;
    return true;
}

void FakePasteboard::setContents(QMimeData *contents)
{
    m_contents.reset(contents);
    ++m_count;
    m_holdsOwnWrite = false;
    if (onChange)
        onChange();
}

void FakePasteboard::fetchOwnWrite()
{
    if (!m_holdsOwnWrite || m_fetchTold)
        return;
    m_fetchTold = true;
    if (onOwnWriteFetched)
        onOwnWriteFetched();
}

std::shared_ptr<const QMimeData> FakePasteboard::lastContents() const
{
    if (hung)
        return nullptr;
    auto copy = std::make_shared<QMimeData>();
    if (m_contents) {
        for (const QString &format : m_contents->formats())
            copy->setData(format, m_contents->data(format));
        // The partial mark is kept; an empty clipboard yields an empty copy, not nullptr.
        if (isPartial(*m_contents))
            markPartial(*copy);
    }
    return copy;
}

void FakePasteboard::readContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done)
{
    if (hung) {
        QTimer::singleShot(timeoutMs, m_context.get(), [done = std::move(done)] { done(nullptr); });
        return;
    }
    // The copy is taken now, so a later setContents does not change what is delivered.
    QTimer::singleShot(0, m_context.get(), [done = std::move(done), copy = lastContents()] { done(copy); });
}

void FakePasteboard::readPrimaryText(int, std::function<void(std::optional<QString>)> done)
{
    // Unlike readContents, primary is read at delivery time.
    QTimer::singleShot(0, m_context.get(), [this, done = std::move(done)] { done(primary); });
}

}  // namespace vorozo
