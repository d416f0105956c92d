// The lock that keeps writers of the menu files from losing each other's
// changes. Another process's hold is an open file of the test's own: flock()
// tells holders apart by open file, not by process.
#include "library/menu_file_store.h"
#include "library/menu_folder_lock.h"
#include "support/records.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vorozo;
using namespace std::chrono_literals;

namespace {

class MenuFolderLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir(m_dir.path()).mkpath(kDataFolderName)); }
    void TearDown() override
    {
        if (m_other >= 0)
            ::close(m_other);
    }

    QString folder() const { return QDir(m_dir.path()).filePath(kDataFolderName); }
    // Takes the lock as another process would; false when it is held.
    bool otherTakes()
    {
        if (m_other < 0)
            m_other = ::open(QFile::encodeName(QDir(folder()).filePath(kMenuFolderLockName)).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        return m_other >= 0 && ::flock(m_other, LOCK_EX | LOCK_NB) == 0;
    }
    void otherLetsGo() { ::flock(m_other, LOCK_UN); }

    QTemporaryDir m_dir;
    int m_other = -1;
};

TEST_F(MenuFolderLockTest, OneHolderAtATimeAndTheSameThreadMayTakeItAgain)
{
    {
        const MenuFolderLock outer(folder());
        ASSERT_TRUE(outer.held()) << outer.error().toStdString();
        {
            const MenuFolderLock inner(folder(), 0ms);  // a save inside a read-modify-write
            EXPECT_TRUE(inner.held()) << inner.error().toStdString();
        }
        EXPECT_FALSE(otherTakes());  // the inner one let go of nothing

        // Another thread waits like another process.
        bool heldByThread = true;
        QString error;
        std::thread([&] {
            const MenuFolderLock other(folder(), 100ms);
            heldByThread = other.held();
            error = other.error();
        }).join();
        EXPECT_FALSE(heldByThread);
        EXPECT_TRUE(error.contains(QStringLiteral("another Vorozo has been writing the menu files in %1 for more "
                                                  "than 0.1 s")
                                       .arg(folder())))
            << error.toStdString();
    }
    EXPECT_TRUE(otherTakes());

    const MenuFolderLock refused(folder(), 50ms);
    EXPECT_FALSE(refused.held());
    otherLetsGo();
    const MenuFolderLock missing(m_dir.filePath(QStringLiteral("gone")), 0ms);
    EXPECT_FALSE(missing.held());
    EXPECT_TRUE(missing.error().contains(QStringLiteral("cannot open the lock file"))) << missing.error().toStdString();
}

// A save while another process writes waits for it, then saves.
TEST_F(MenuFolderLockTest, TheStoreWaitsForAnotherWriter)
{
    MenuFileStore store([this] { return m_dir.path(); });
    ASSERT_TRUE(otherTakes());
    std::atomic<bool> released = false;
    std::thread other([&] {
        std::this_thread::sleep_for(300ms);
        released = true;
        otherLetsGo();
    });
    const bool saved = store.plistSaveRootDic(makeRootRecord(QStringLiteral("共通"), kCommonName));
    const bool waited = released;
    other.join();
    EXPECT_TRUE(saved) << store.lastError().toStdString();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(store.loadMenuFile(kCommonName));
}

}  // namespace
