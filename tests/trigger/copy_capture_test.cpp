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

#include <vector>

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
        QObject::connect(&m_capture, &CopyCapture::captured, [this](const QList<Record> &, CopyCapture::Moment moment) {
            ++m_captures;
            m_moments.push_back(moment);
        });
    }

    // Runs the event loop until there have been so many captures (or 10 s).
    void waitForCaptures(int count)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_captures < count && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(m_captures, count);
    }
    // Runs the event loop for a while: what should not happen has the time to.
    static void idle(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QStringList historyTitles()
    {
        QStringList titles;
        if (const auto root = m_store.loadMenuFile(kHistoryName))
            for (const Record &r : root->items())
                titles << r.title();
        return titles;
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
        return historyTitles();
    }

    QTemporaryDir m_dir;
    FakePasteboard m_pasteboard;
    MenuFileStore m_store{[this] { return m_dir.path(); }};
    // The latest moment lies far beyond any test: a capture here comes from a
    // change of the clipboard or from captureCopy().
    CopyCapture m_capture{m_pasteboard, m_store, [] { return ImportOptions{}; }, 3600 * 1000};
    int m_captures = 0;
    std::vector<CopyCapture::Moment> m_moments;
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

TEST_F(CopyCaptureTest, ACopyTypedIsCapturedOnTheClipboardsNextChange)
{
    // A change with no copy typed before it is not the user's.
    m_pasteboard.setContents(textContents(QStringLiteral("a program's own change")));
    idle(50);
    EXPECT_EQ(m_captures, 0);

    m_capture.copyTyped();
    idle(50);
    EXPECT_EQ(m_captures, 0) << "nothing is read before the clipboard changes";
    // Vorozo's own write in the meantime (a paste) is no copy of the user's.
    m_pasteboard.writeText(QStringLiteral("a pasted snippet"));
    idle(50);
    EXPECT_EQ(m_captures, 0);
    m_pasteboard.setContents(textContents(QStringLiteral("the first copy")));
    waitForCaptures(1);

    // Two copies typed at once wait for a change each.
    m_capture.copyTyped();
    m_capture.copyTyped();
    m_pasteboard.setContents(textContents(QStringLiteral("the second copy")));
    waitForCaptures(2);
    m_pasteboard.setContents(textContents(QStringLiteral("the third copy")));
    waitForCaptures(3);
    idle(50);
    EXPECT_EQ(m_captures, 3);

    EXPECT_EQ(historyTitles(), (QStringList{"the third copy", "the second copy", "the first copy"}));
    EXPECT_EQ(m_moments, std::vector<CopyCapture::Moment>(3, CopyCapture::Moment::OnChange));
}

TEST_F(CopyCaptureTest, WithNoChangeTheCopyIsCapturedAtTheLatestMoment)
{
    // An owner that replaces its contents without giving up the clipboard
    // announces nothing: what it holds then is read at the latest moment,
    // under the same rules.
    FakePasteboard pasteboard;
    CopyCapture capture(
        pasteboard, m_store, [] { return ImportOptions{}; }, 30);
    std::vector<QList<Record>> captures;
    QObject::connect(&capture, &CopyCapture::captured, [&](const QList<Record> &records, CopyCapture::Moment moment) {
        EXPECT_EQ(moment, CopyCapture::Moment::AtLatest);
        captures.push_back(records);
    });
    pasteboard.setContents(textContents(QStringLiteral("kept by its owner")));
    capture.copyTyped();
    capture.copyTyped();  // each copy typed is captured once
    idle(300);
    ASSERT_EQ(captures.size(), 2u);
    EXPECT_EQ(historyTitles(), QStringList{QStringLiteral("kept by its owner")});

    pasteboard.writeText(QStringLiteral("a pasted snippet"));
    capture.copyTyped();
    idle(300);
    ASSERT_EQ(captures.size(), 3u);
    EXPECT_TRUE(captures.back().isEmpty());
}

}  // namespace
