#include "fakes/fake_pasteboard.h"
#include "library/plist.h"
#include "trigger/copy_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

QMimeData *textContents(const QString &text)
{
    auto *m = new QMimeData;
    m->setText(text);
    return m;
}

class CopyCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(m_dir.path()).mkpath(kDataFolderName);
        QObject::connect(&m_capture, &CopyCapture::captured, [this](const QList<Record> &) { ++m_captures; });
    }

    // Runs one capture to its end and returns the titles now in history.
    QStringList capture()
    {
        const int before = m_captures;
        m_capture.captureCopy();
        QElapsedTimer clock;
        clock.start();
        while (m_captures == before && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(m_captures, before + 1);
        QStringList titles;
        if (const auto root = m_store.loadMenuFile(kHistoryName))
            for (const Record &r : root->items())
                titles << r.title();
        return titles;
    }

    QTemporaryDir m_dir;
    FakePasteboard m_pasteboard;
    MenuFileStore m_store{[this] { return m_dir.path(); }};
    CopyCapture m_capture{m_pasteboard, m_store, [] { return ImportOptions{}; }};
    int m_captures = 0;
};

TEST_F(CopyCaptureTest, TextUpToTheLimitGoesToHistory)
{
    const QString at = QString(kHistoryTextLimit, QLatin1Char('a'));
    const QString over = QString(kHistoryTextLimit + 1, QLatin1Char('b'));
    m_pasteboard.setContents(textContents(at));
    EXPECT_EQ(capture(), QStringList{at});
    m_pasteboard.setContents(textContents(over));
    EXPECT_EQ(capture(), QStringList{at});                        // unchanged
    m_pasteboard.setContents(textContents(QStringLiteral("x")));  // one character: no record
    EXPECT_EQ(capture(), QStringList{at});
}

TEST_F(CopyCaptureTest, WhatIsNeverCaptured)
{
    auto *row = textContents(QStringLiteral("a row of the editor"));
    row->setData(QStringLiteral("vorozo.editor.row"), plist::write(QVariantMap{{"Type", 1}, {"Title", "t"}}));
    m_pasteboard.setContents(row);
    EXPECT_TRUE(capture().isEmpty());

    auto *secret = textContents(QStringLiteral("hunter2-password"));
    secret->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    m_pasteboard.setContents(secret);
    EXPECT_TRUE(capture().isEmpty());

    // An owner that never answers: nothing captured, and the capture still ends.
    m_pasteboard.setContents(textContents(QStringLiteral("from a hung owner")));
    m_pasteboard.hung = true;
    EXPECT_TRUE(capture().isEmpty());
}

TEST_F(CopyCaptureTest, VorozosOwnWriteIsNoCopyOfTheUsers)
{
    // A pasted snippet (or a restored clipboard) still there when the user's
    // Ctrl+C copied nothing.
    m_pasteboard.writeText(QStringLiteral("a pasted snippet"));
    EXPECT_TRUE(capture().isEmpty());
    m_pasteboard.setContents(textContents(QStringLiteral("the user's copy")));
    EXPECT_EQ(capture(), QStringList{QStringLiteral("the user's copy")});
}

TEST_F(CopyCaptureTest, FilesAreCapturedWhateverTheirLength)
{
    const QString path = m_dir.filePath(QString(200, QLatin1Char('f')) + QStringLiteral(".txt"));
    QFile(path).open(QIODevice::WriteOnly);
    auto *file = new QMimeData;
    file->setUrls({QUrl::fromLocalFile(path)});
    file->setText(path + QString(300, QLatin1Char(' ')));
    m_pasteboard.setContents(file);
    EXPECT_EQ(capture(), QStringList{QFileInfo(path).fileName()});
}

TEST_F(CopyCaptureTest, AWebAddressGivesAUrlAndATextRecord)
{
    m_pasteboard.setContents(textContents(QStringLiteral("https://www.debian.org/")));
    EXPECT_EQ(capture(), (QStringList{"https://www.debian.org/", "https://www.debian.org/"}));
    const auto root = m_store.loadMenuFile(kHistoryName);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->items()[0].type(), kTypeText);  // added last, so first
    EXPECT_EQ(root->items()[1].type(), kTypeUrl);
}

}  // namespace
