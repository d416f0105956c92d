#include "trigger/copy_capture.h"

#include <QLoggingCategory>
#include <QUrl>

namespace vorozo {

Q_LOGGING_CATEGORY(lcCapture, "vorozo.capture")

namespace {
const QString kPasswordHintFormat = QStringLiteral("x-kde-passwordManagerHint");

bool holdsFiles(const QMimeData &contents)
{
    const QList<QUrl> urls = contents.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}
}  // namespace

QList<Record> recordsToCapture(const QMimeData &contents, const ImportOptions &options)
{
    if (contents.hasFormat(kMimeEditorRow))
        return {};
    // Read only in part: a text far over the limit, or a list of files cut
    // short, of which nothing true can be kept.
    if (isPartial(contents))
        return {};
    // Password managers mark what they copy; a clipboard manager keeps none of it.
    if (contents.data(kPasswordHintFormat).trimmed() == "secret")
        return {};
    if (contents.hasText() && !holdsFiles(contents) && contents.text().size() > kHistoryTextLimit)
        return {};
    return recordsFromMimeData(contents, options);
}

CopyCapture::CopyCapture(Pasteboard &pasteboard, MenuFileStore &store, std::function<ImportOptions()> options,
                         int latestDelayMs)
    : m_pasteboard(pasteboard), m_store(store), m_options(std::move(options)), m_latestDelayMs(latestDelayMs)
{
    m_pasteboard.onChange = [this] { clipboardChanged(); };
}

CopyCapture::~CopyCapture()
{
    m_pasteboard.onChange = nullptr;
}

void CopyCapture::copyTyped()
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QTimer *raw = timer.get();
    connect(raw, &QTimer::timeout, this, [this, raw] {
        const auto it =
            std::find_if(m_waiting.begin(), m_waiting.end(), [raw](const auto &t) { return t.get() == raw; });
        if (it == m_waiting.end())
            return;
        // Deleted later: this runs inside the timer's own signal.
        it->release()->deleteLater();
        m_waiting.erase(it);
        capture(Moment::AtLatest);
    });
    timer->start(m_latestDelayMs);
    m_waiting.push_back(std::move(timer));
}

void CopyCapture::clipboardChanged()
{
    // A change with no copy typed before it (another program's own, a
    // clipboard manager's) is not the user's to keep.
    if (m_waiting.empty())
        return;
    m_waiting.pop_front();
    capture(Moment::OnChange);
}

void CopyCapture::captureCopy()
{
    capture(Moment::AtLatest);
}

void CopyCapture::capture(Moment moment)
{
    // Still Vorozo's own write (a paste's text, a restored clipboard): the
    // keystroke copied nothing, and what is there is no copy of the user's.
    if (m_pasteboard.holdsOwnWrite()) {
        qCInfo(lcCapture) << "the clipboard still holds Vorozo's own write; nothing captured";
        QMetaObject::invokeMethod(
            this, [this, moment] { Q_EMIT captured({}, moment); }, Qt::QueuedConnection);
        return;
    }
    const ImportOptions options = m_options();
    m_pasteboard.readContents(kCaptureReadTimeoutMs,
                              [this, options, moment](std::shared_ptr<const QMimeData> contents) {
                                  QList<Record> records;
                                  if (contents)
                                      records = recordsToCapture(*contents, options);
                                  else
                                      qCInfo(lcCapture) << "the clipboard's owner did not answer; nothing captured";
                                  for (const Record &record : records)
                                      m_store.addToListFile(kHistoryName, record);
                                  Q_EMIT captured(records, moment);
                              });
}

}  // namespace vorozo
