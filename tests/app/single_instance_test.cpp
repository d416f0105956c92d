// One Vorozo per user: the lock and the socket in process, then the real
// program started twice, and `vorozo popup` talking to the running one.
#include "app/cli_popup.h"
#include "app/log_lines.h"
#include "app/single_instance.h"
#include "support/event_loop.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

using namespace vorozo;

namespace {

// Sends a request from another thread while this one serves it.
std::optional<InstanceReply> ask(const QString &socketPath, const QString &line, QString *error = nullptr)
{
    std::optional<InstanceReply> reply;
    QString why;
    bool done = false;
    std::thread client([&] {
        reply = sendInstanceRequest(socketPath, line, 5000, &why);
        done = true;
    });
    test::waitUntil([&] { return done; }, 10000);
    client.join();
    if (error)
        *error = why;
    return reply;
}

// A socket file whose server is gone, as a killed copy leaves it.
void makeStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray local = QFile::encodeName(path);
    std::memcpy(address.sun_path, local.constData(), size_t(local.size()));
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::close(fd);
}

qint64 deadPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

TEST(InstanceReply, Lines)
{
    struct Case {
        InstanceReply reply;
        const char *line;
    };
    const Case cases[] = {
        {InstanceReply::success(), "ok"},
        {InstanceReply::success(QStringLiteral("0x03")), "ok 0x03"},
        {InstanceReply::failure(QStringLiteral("bad\nthing")), "error bad thing"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.reply.toLine(), QString::fromLatin1(c.line));
        const InstanceReply back = InstanceReply::fromLine(c.reply.toLine());
        EXPECT_EQ(back.ok, c.reply.ok);
    }
    EXPECT_FALSE(InstanceReply::fromLine(QStringLiteral("hello")).ok);
}

TEST(SingleInstance, FirstClaimsLaterOnesFindIt)
{
    QTemporaryDir runtime;
    SingleInstance first(runtime.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Primary) << first.error().toStdString();
    EXPECT_TRUE(first.socketPath().startsWith(runtime.path()));
    EXPECT_TRUE(QFileInfo(first.socketPath()).fileName().startsWith(QStringLiteral("vorozo-")));
    // Only its user may connect.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() & others, QFile::Permissions());
    EXPECT_EQ(first.lockHolderPid(), QCoreApplication::applicationPid());

    SingleInstance second(runtime.path());
    EXPECT_EQ(second.claim(), SingleInstance::Claim::Secondary);
    EXPECT_FALSE(second.isListening());

    QStringList received;
    first.setHandler(QStringLiteral("show"), [&](const QString &args) {
        received << QStringLiteral("show[%1]").arg(args);
        return InstanceReply::success();
    });
    first.setHandler(QStringLiteral("popup"), [&](const QString &args) {
        received << QStringLiteral("popup[%1]").arg(args);
        return InstanceReply::success(args);
    });

    struct Case {
        const char *request;
        bool ok;
        const char *reply;
    };
    const Case cases[] = {
        {"show", true, ""},
        {"popup 3", true, "3"},
        {"popup", true, ""},
        {"", false, "empty request"},
        {"quit", false, "unknown request 'quit'"},
    };
    for (const Case &c : cases) {
        QString error;
        const std::optional<InstanceReply> reply = ask(second.socketPath(), QString::fromLatin1(c.request), &error);
        ASSERT_TRUE(reply) << c.request << ": " << error.toStdString();
        EXPECT_EQ(reply->ok, c.ok) << c.request;
        EXPECT_EQ(reply->text, QString::fromLatin1(c.reply)) << c.request;
    }
    EXPECT_EQ(received, (QStringList{"show[]", "popup[3]", "popup[]"}));
}

TEST(SingleInstance, ReleasedOnExitAndTakenOverByTheNext)
{
    QTemporaryDir runtime;
    auto first = std::make_unique<SingleInstance>(runtime.path());
    ASSERT_EQ(first->claim(), SingleInstance::Claim::Primary);
    const QString socketPath = first->socketPath();
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    QString error;
    EXPECT_FALSE(sendInstanceRequest(socketPath, QStringLiteral("show"), 1000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not running"))) << error.toStdString();

    SingleInstance next(runtime.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::Primary);
}

TEST(SingleInstance, LeftoversOfAKilledCopyAreCleared)
{
    QTemporaryDir runtime;
    SingleInstance probe(runtime.path());
    makeStaleSocket(probe.socketPath());
    ASSERT_TRUE(QFileInfo::exists(probe.socketPath()));
    QFile lock(probe.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid()) + "\nvorozo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    // A client finds nobody behind the stale socket.
    QString error;
    EXPECT_FALSE(sendInstanceRequest(probe.socketPath(), QStringLiteral("show"), 1000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not running"))) << error.toStdString();

    SingleInstance instance(runtime.path());
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::Primary) << instance.error().toStdString();
    instance.setHandler(QStringLiteral("show"), [](const QString &) { return InstanceReply::success(); });
    const std::optional<InstanceReply> reply = ask(instance.socketPath(), QStringLiteral("show"));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok);
}

TEST(SingleInstance, OversizedRequestIsRefused)
{
    QTemporaryDir runtime;
    SingleInstance instance(runtime.path());
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::Primary);
    QByteArray answer;
    bool done = false;
    std::thread client([&] {
        QLocalSocket socket;
        socket.connectToServer(instance.socketPath());
        if (socket.waitForConnected(5000)) {
            socket.write(QByteArray(kMaxRequestBytes + 10, 'x'));
            socket.waitForBytesWritten(5000);
            while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
            }
            answer = socket.readLine();
        }
        done = true;
    });
    test::waitUntil([&] { return done; }, 15000);
    client.join();
    EXPECT_TRUE(answer.startsWith("error request longer than")) << answer.toStdString();
}

TEST(PopupRequest, ActionBits)
{
    struct Case {
        const char *text;
        std::optional<std::uint64_t> bits;
    };
    const Case cases[] = {
        {"3", 3},
        {"0x03", 3},
        {"0X1f", 31},
        {"16", 16},
        {"24", 24},
        {"0", std::nullopt},
        {"32", std::nullopt},
        {"0x20", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"3x", std::nullopt},
        {"abc", std::nullopt},
        {" 3", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseActionBits(QString::fromLatin1(c.text)), c.bits) << '"' << c.text << '"';

    std::vector<std::uint64_t> requested;
    auto request = [&](std::uint64_t action) { requested.push_back(action); };
    EXPECT_EQ(popupRequest(QString(), 0x0201000c, request).text, QStringLiteral("0x0c"));
    EXPECT_EQ(popupRequest(QStringLiteral("18"), 0x0201000c, request).text, QStringLiteral("0x12"));
    const InstanceReply noLeftCtrl = popupRequest(QString(), 0x02010000, request);
    EXPECT_FALSE(noLeftCtrl.ok);
    EXPECT_TRUE(noLeftCtrl.text.contains(QStringLiteral("--action")));
    EXPECT_FALSE(popupRequest(QStringLiteral("99"), 0, request).ok);
    EXPECT_EQ(requested, (std::vector<std::uint64_t>{0x0c, 0x12}));
}

// The real program in a fresh home, on the offscreen platform, with its own
// runtime folder.
class RunningCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(m_home.filePath(QStringLiteral(".config/Vorozo/Vorozo.conf")),
                        "[General]\nVersion=0\nModPopUp=33619980\n");  // 0x0201000c: left Ctrl opens 0x0c
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), m_home.path());
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        m_env.insert(QStringLiteral("XDG_DATA_DIRS"), m_home.filePath(QStringLiteral("system")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorozo.*=true"));
    }
    void TearDown() override
    {
        if (m_resident.state() != QProcess::NotRunning) {
            m_resident.kill();
            m_resident.waitForFinished(5000);
        }
    }

    struct Result {
        int status = -1;
        QString err;
    };
    Result vorozo(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral(VOROZO_BINARY), args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QStringLiteral("did not finish")};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }
    bool startResident()
    {
        m_resident.setProcessEnvironment(m_env);
        m_resident.start(QStringLiteral(VOROZO_BINARY), {});
        return test::waitUntil([this] { return log().contains(QStringLiteral("listening on")); }, 30000);
    }
    QString log()
    {
        m_log += QString::fromUtf8(m_resident.readAllStandardError());
        return m_log;
    }
    bool logGets(const QString &text)
    {
        return test::waitUntil([&] { return log().contains(text); }, 10000);
    }

    QTemporaryDir m_home, m_runtime;
    QProcessEnvironment m_env;
    QProcess m_resident;
    QString m_log;
};

TEST_F(RunningCopyTest, PopupWithoutARunningCopyFails)
{
    const Result run = vorozo({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("3")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Vorozo is not running"))) << run.err.toStdString();
}

TEST_F(RunningCopyTest, BadPopupArgumentsShowTheUsage)
{
    const QList<QStringList> cases = {
        {"popup", "--action"},
        {"popup", "--action", "abc"},
        {"popup", "--action", "0"},
        {"popup", "--action", "64"},
        {"popup", "--action=0x"},
        {"popup", "now"},
        {"popup", "--action", "3", "extra"},
    };
    for (const QStringList &args : cases) {
        const Result run = vorozo(args);
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage: vorozo popup"))) << run.err.toStdString();
    }
}

TEST_F(RunningCopyTest, SecondStartShowsTheFirstAndPopupReachesIt)
{
    ASSERT_TRUE(startResident()) << log().toStdString();

    const Result second = vorozo({});
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_TRUE(logGets(logline::request(QStringLiteral("show")))) << log().toStdString();
    EXPECT_EQ(m_resident.state(), QProcess::Running);

    struct Case {
        QStringList args;
        std::uint64_t action;
    };
    const Case cases[] = {
        {{"popup", "--action", "3"}, 0x03},
        {{"popup", "--action=0x18"}, 0x18},
        {{"popup"}, 0x0c},  // the left Ctrl's byte
    };
    for (const Case &c : cases) {
        const Result run = vorozo(c.args);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(logGets(logline::popupRequestedAction(c.action))) << log().toStdString();
    }
}

TEST_F(RunningCopyTest, LaunchCheckRunsAfterStart)
{
    // Not the first run, the history in use, no data folder, and no X to watch.
    ASSERT_TRUE(startResident()) << log().toStdString();
    EXPECT_TRUE(logGets(
        logline::launchCheck(false, {QLatin1String(logline::kDataFolderAlert), QLatin1String(logline::kInputAlert),
                                     QLatin1String(logline::kInputFooter)})))
        << log().toStdString();
}

TEST_F(RunningCopyTest, FirstRunLaunchCheckTellsNothing)
{
    QFile::remove(m_home.filePath(QStringLiteral(".config/Vorozo/Vorozo.conf")));
    ASSERT_TRUE(startResident()) << log().toStdString();
    EXPECT_TRUE(logGets(logline::launchCheck(false, {}))) << log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_home.filePath(QStringLiteral("ZedovaDaze/common.plist"))));
}

TEST_F(RunningCopyTest, DevelopmentBuildTakesOverFromTheInstalledCopy)
{
    // The same program at a path without "build" counts as installed.
    QTemporaryDir installDir(QDir::tempPath() + QStringLiteral("/vorozo-installed-XXXXXX"));
    const QString installed = installDir.filePath(QStringLiteral("vorozo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VOROZO_BINARY), installed));
    ASSERT_FALSE(isDevelopmentExecutable(installed));
    ASSERT_TRUE(isDevelopmentExecutable(QStringLiteral(VOROZO_BINARY)));
    QProcess installedCopy;
    installedCopy.setProcessEnvironment(m_env);
    installedCopy.start(installed, {});
    QString installedLog;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            installedLog += QString::fromUtf8(installedCopy.readAllStandardError());
            return installedLog.contains(QStringLiteral("listening on"));
        },
        30000))
        << installedLog.toStdString();

    // An installed copy started again only shows the running one.
    QProcess again;
    again.setProcessEnvironment(m_env);
    again.start(installed, {});
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(again.exitCode(), 0);

    // The development build asks it to quit and runs in its place.
    ASSERT_TRUE(startResident()) << log().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return installedCopy.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(installedCopy.exitStatus(), QProcess::NormalExit);
    installedLog += QString::fromUtf8(installedCopy.readAllStandardError());
    EXPECT_TRUE(installedLog.contains(QStringLiteral("request: quit"))) << installedLog.toStdString();
    const Result popup = vorozo({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("1")});
    EXPECT_EQ(popup.status, 0) << popup.err.toStdString();
    EXPECT_TRUE(logGets(logline::popupRequestedAction(0x01))) << log().toStdString();
}

TEST_F(RunningCopyTest, KilledCopyLeavesNothingInTheWay)
{
    ASSERT_TRUE(startResident()) << log().toStdString();
    m_resident.kill();
    m_resident.waitForFinished(5000);
    m_log.clear();

    const Result popup = vorozo({QStringLiteral("popup")});
    EXPECT_EQ(popup.status, 1);
    EXPECT_TRUE(popup.err.contains(QStringLiteral("not running"))) << popup.err.toStdString();

    ASSERT_TRUE(startResident()) << log().toStdString();
    const Result run = vorozo({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("2")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(logGets(logline::popupRequestedAction(0x02))) << log().toStdString();
}

}  // namespace
