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
    // Delivers a copy of the contents from the event loop; when hung, nullptr
    // after timeoutMs, like an owner that never answers.
    void readContents(int timeoutMs, std::function<void(std::shared_ptr<const QMimeData>)> done) override;

    // Another application's copy: replaces the contents and bumps the count.
    // Takes ownership; nullptr empties the clipboard.
    void setContents(QMimeData *contents);
    const QMimeData *contents() const { return m_contents.get(); }

    bool hung = false;

private:
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QMimeData> m_contents;
    qint64 m_count = 0;
};

} // namespace vorozo
