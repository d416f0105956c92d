#pragma once
// An in-memory clipboard for tests.
#include "platform/pasteboard.h"

#include <QObject>

namespace vorozo {

class FakePasteboard final : public Pasteboard {
public:
    FakePasteboard();
    ~FakePasteboard() override;

    qint64 changeCount() const override { return m_count; }
    std::optional<QString> text() const override;
    bool writeText(const QString &text) override;
    bool writeContents(const QMimeData &contents) override;
    std::shared_ptr<const QMimeData> lastContents() const override;
    // Delivers a copy of the contents from the event loop; when hung, nullptr
    // after timeoutMs, like an owner that never answers.
    void readContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done) override;

    bool writePrimaryText(const QString &text) override
    {
        primary = text;
        return true;
    }
    // Answers from the event loop, as the real selection does.
    void readPrimaryText(int timeoutMs, std::function<void(std::optional<QString>)> done) override;

    // Since the last writeText(), nobody else has set the contents.
    bool holdsOwnWrite() const override { return m_holdsOwnWrite; }

    // Another application's copy: replaces the contents, bumps the count and
    // tells onChange. Takes ownership; nullptr empties the clipboard.
    void setContents(QMimeData *contents);
    // Another application pastes our write: tells onOwnWriteFetched, once
    // per write, as the real clipboard does.
    void fetchOwnWrite();
    const QMimeData *contents() const { return m_contents.get(); }

    bool hung = false;
    std::optional<QString> primary;  // the PRIMARY selection's text; none: nothing selected

private:
    bool writeOwn(QMimeData *mime);

    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QMimeData> m_contents;
    qint64 m_count = 0;
    bool m_holdsOwnWrite = false;
    bool m_fetchTold = false;
};

}  // namespace vorozo
