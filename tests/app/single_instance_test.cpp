// One Vorozo per user: the lock and the socket in process, then the real
// program started twice, and `vorozo popup` talking to the running one.
#include "app/cli_popup.h"
#include "app/instance_protocol.h"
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

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

using namespace vorozo;

namespace {

// Sends a request from another thread while this one serves it.
std::optional<InstanceReply> ask(const QString &socketPath, const QString &line, QString *error = nullptr)
{
    // The client thread writes reply and why, and this thread reads them only after join(), so
    // join() is what makes those writes visible here.
    std::optional<InstanceReply> reply;
    QString why;
    bool done = false;
    // The request goes out from a second thread so that this thread stays free to serve it while
    // it waits in test::waitUntil; sending from here would leave the server's side idle until the
    // 5000 ms client timeout ran out.
    std::thread client([&] {
        reply = sendInstanceRequest(socketPath, line, 5000, &why);
        done = true;
    });
    // The 10000 ms cap is twice the client's own 5000 ms timeout, so the client normally gives up
    // first; join() waits for it in any case.
    test::waitUntil([&] { return done; }, 10000);
    client.join();
    // error is optional; when it is null, the reason for a failure is dropped.
    if (error)
        *error = why;
    return reply;
}

// Builds the address for a Unix socket path, starting from a zeroed struct.
sockaddr_un unixAddress(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray local = QFile::encodeName(path);
    // The copy stops one byte short of sun_path so that the zeroed last byte stays as the
    // terminator. On Linux, where sun_path holds 108 bytes, at most 107 bytes of the path are
    // copied.
    std::memcpy(address.sun_path, local.constData(), std::min(size_t(local.size()), sizeof address.sun_path - 1));
    return address;
}

// A socket file whose server is gone, as a killed copy leaves it.
void makeStaleSocket(const QString &path)
{
    // bind creates the socket file on disk, and closing without listen leaves that file with no
    // server behind it. A connect to it is then refused instead of failing with "no such file".
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = unixAddress(path);
    ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::close(fd);
}

// A client connection that says nothing; -1 when the server cannot be
// reached (no socket, or its queue stays full for the whole time).
int connectIdle(const QString &path, int timeoutMs = 5000)
{
    // Retries only while connect reports EAGAIN, which a non-blocking Unix stream connect returns
    // when the server's backlog is full. Any other error, or going past timeoutMs, gives -1.
    const sockaddr_un address = unixAddress(path);
    QElapsedTimer clock;
    clock.start();
    while (true) {
        // SOCK_NONBLOCK makes a full queue fail at once with EAGAIN instead of blocking, so this
        // loop controls the wait. SOCK_CLOEXEC keeps the descriptor out of the programs this test
        // starts.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return fd;
        // errno is saved before close(), which may overwrite it.
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN || clock.elapsed() > timeoutMs)
            return -1;
        ::usleep(1000);
    }
}

// Sets an environment variable (unsets it for a null value) while it lives.
class ScopedEnv {
public:
    // Records whether the variable was set, and its old bytes, before changing it. This lets the
    // destructor tell an unset variable apart from one that was set to an empty value.
    ScopedEnv(const char *name, const QString &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        // A null QString unsets the variable; an empty but non-null one would set it to the empty
        // string.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    // Puts back the exact earlier state, either the old bytes or unset.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the caller's pointer is kept, so the name must outlive the object; every use here
    // passes a string literal.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Ways another user (or a mistake) can take the temporary folder's
// fallback before Vorozo makes it; each returns false when this machine
// cannot set it up.
struct Squat {
    const char *name;
    // Receives the fallback path and a private folder of this user. Only the symbolic-link case
    // uses that folder, as the link's target.
    std::function<bool(const QString &path, const QString &ownPrivateFolder)> make;
};
// Each entry leaves the fallback path in a state that neither test may accept as the runtime
// folder.
const Squat kSquats[] = {
    {"a file", [](const QString &path, const QString &) { return !test::writeFile(path, "x").isEmpty(); }},
    {"a folder open to all",
     [](const QString &path, const QString &) {
         // mkdir's mode is masked by the umask and so cannot grant 0777; the chmod afterwards sets
         // the mode exactly.
         const QByteArray local = QFile::encodeName(path);
         return ::mkdir(local.constData(), 0700) == 0 && ::chmod(local.constData(), 0777) == 0;
     }},
    {"a symbolic link to a private folder",
     [](const QString &path, const QString &target) { return QFile::link(target, path); }},
    {"a folder of another user",
     [](const QString &path, const QString &) {
         // Only root can give a folder away.
         const QByteArray local = QFile::encodeName(path);
         // For an ordinary user chown fails, so this case returns false and the tests skip it.
         return ::mkdir(local.constData(), 0700) == 0 && ::chown(local.constData(), 65534, 65534) == 0;
     }},
};

// Gives the pid of a process that has already exited, for a lock file that names a holder no
// longer alive. "true" exits at once.
qint64 deadPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForStarted();
    // The pid is read between start and finish, because QProcess reports 0 once no process is
    // running.
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

// Each reply is written as a single line, and reading that line back keeps its ok flag.
TEST(InstanceReply, Lines)
{
    struct Case {
        InstanceReply reply;
        const char *line;
    };
    // A newline inside failure text becomes a space, so the reply stays one line: "bad\nthing" is
    // sent as "error bad thing".
    const Case cases[] = {
        {InstanceReply::success(), "ok"},
        {InstanceReply::success(QStringLiteral("0x03")), "ok 0x03"},
        {InstanceReply::failure(QStringLiteral("bad\nthing")), "error bad thing"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.reply.toLine(), QString::fromLatin1(c.line));
        const InstanceReply back = InstanceReply::fromLine(c.reply.toLine());
        // After the round trip only ok is compared here, not the text.
        EXPECT_EQ(back.ok, c.reply.ok);
    }
    // A line that starts with neither "ok" nor "error" reads back as a failure.
    EXPECT_FALSE(InstanceReply::fromLine(QStringLiteral("hello")).ok);
}

TEST(SingleInstance, FirstClaimsLaterOnesFindIt)
{
    QTemporaryDir runtime;
    // The QTemporaryDir gives each test its own folder, so the socket and the lock never clash
    // between tests.
    SingleInstance first(runtime.path());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::Primary) << first.error().toStdString();
    EXPECT_TRUE(first.socketPath().startsWith(runtime.path()));
    EXPECT_TRUE(QFileInfo(first.socketPath()).fileName().startsWith(QStringLiteral("vorozo-")));
    // Only its user may connect.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The socket file must grant no read, write or execute bit to the group or to others.
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() & others, QFile::Permissions());
    // The lock records the pid of this test process as the holder.
    EXPECT_EQ(first.lockHolderPid(), QCoreApplication::applicationPid());

    SingleInstance second(runtime.path());
    // A second instance in the same process and folder finds the lock held and does not listen.
    EXPECT_EQ(second.claim(), SingleInstance::Claim::Secondary);
    EXPECT_FALSE(second.isListening());

    QStringList received;
    // Handlers are keyed by the first word of the line. args is the rest of the line and is empty
    // when only the word was sent, as "show[]" below shows.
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
    // An empty request and an unregistered word both fail with a reason, and neither reaches a
    // handler.
    const Case cases[] = {
        {"show", true, ""},
        {"popup 3", true, "3"},
        {"popup", true, ""},
        {"", false, "empty request"},
        {"quit", false, "unknown request 'quit'"},
    };
    for (const Case &c : cases) {
        QString error;
        // second.socketPath() is the same path as first's, since both instances use one folder, so
        // the request lands on first's server.
        const std::optional<InstanceReply> reply = ask(second.socketPath(), QString::fromLatin1(c.request), &error);
        ASSERT_TRUE(reply) << c.request << ": " << error.toStdString();
        EXPECT_EQ(reply->ok, c.ok) << c.request;
        EXPECT_EQ(reply->text, QString::fromLatin1(c.reply)) << c.request;
    }
    // Only the three accepted requests reached handlers, in the order sent and with their
    // arguments.
    EXPECT_EQ(received, (QStringList{"show[]", "popup[3]", "popup[]"}));
}

TEST(SingleInstance, ReleasedOnExitAndTakenOverByTheNext)
{
    QTemporaryDir runtime;
    auto first = std::make_unique<SingleInstance>(runtime.path());
    ASSERT_EQ(first->claim(), SingleInstance::Claim::Primary);
    const QString socketPath = first->socketPath();
    // Destroying the primary removes its socket file and releases the lock.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(socketPath));
    QString error;
    // With the socket file gone, the client's error reads "not running".
    EXPECT_FALSE(sendInstanceRequest(socketPath, QStringLiteral("show"), 1000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not running"))) << error.toStdString();

    SingleInstance next(runtime.path());
    // A new instance in the same folder becomes primary again.
    EXPECT_EQ(next.claim(), SingleInstance::Claim::Primary);
}

TEST(SingleInstance, LeftoversOfAKilledCopyAreCleared)
{
    QTemporaryDir runtime;
    // probe never claims; it is used only for the socket and lock paths.
    SingleInstance probe(runtime.path());
    makeStaleSocket(probe.socketPath());
    ASSERT_TRUE(QFileInfo::exists(probe.socketPath()));
    QFile lock(probe.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The lock is written as a killed copy would leave it: a pid that has exited, the name
    // "vorozo", and this host, each on its own line.
    lock.write(QByteArray::number(deadPid()) + "\nvorozo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    // A client finds nobody behind the stale socket.
    QString error;
    // Connecting to the stale file fails, and that failure is also reported as "not running".
    EXPECT_FALSE(sendInstanceRequest(probe.socketPath(), QStringLiteral("show"), 1000, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not running"))) << error.toStdString();

    SingleInstance instance(runtime.path());
    // The claim succeeds even though the socket file exists and the lock names a holder.
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::Primary) << instance.error().toStdString();
    instance.setHandler(QStringLiteral("show"), [](const QString &) { return InstanceReply::success(); });
    const std::optional<InstanceReply> reply = ask(instance.socketPath(), QStringLiteral("show"));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok);
}

// What the bytes received so far make of a request: it is acted on only
// when whole, as it was sent, and refused when too long or not text.
TEST(InstanceRequest, FromTheBytesReceived)
{
    using Status = InstanceRequest::Status;
    struct Case {
        const char *name;
        QByteArray received;
        Status status;
        QString line;  // Complete: the request; Refused: in the reason
    };
    // "add common " is 11 bytes, so longest is kMaxRequestBytes - 1 bytes. Adding the line feed
    // brings it to exactly kMaxRequestBytes.
    const QByteArray longest = "add common " + QByteArray(kMaxRequestBytes - 12, 'x');  // with "\n": the limit
    const Case cases[] = {
        {"nothing yet", "", Status::Incomplete, {}},
        {"no line feed yet", "popup 0x0", Status::Incomplete, {}},
        {"a line", "popup 0x03\n", Status::Complete, QStringLiteral("popup 0x03")},
        {"CR/LF and stray CRs", "show\r\r\n", Status::Complete, QStringLiteral("show")},
        {"what follows the line feed is not part of it", "show\nquit\n", Status::Complete, QStringLiteral("show")},
        {"an empty line", "\n", Status::Complete, QString()},
        {"UTF-8", "add common \xE6\x97\xA5\n", Status::Complete, QStringLiteral("add common \u65E5")},
        {"as long as may be", longest + "\n", Status::Complete, QString::fromLatin1(longest)},
        {"one byte too long", longest + "x\n", Status::Refused, QStringLiteral("longer than")},
        {"too long, with no line feed", longest + "xx", Status::Refused, QStringLiteral("longer than")},
        {"not UTF-8", "add common caf\xE9\n", Status::Refused, QStringLiteral("not UTF-8")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const InstanceRequest request = parseInstanceRequest(c.received);
        EXPECT_EQ(request.status, c.status);
        // The line is compared only for Complete cases. For Refused cases, the same field holds a
        // fragment that must appear in the error.
        if (c.status == Status::Complete) {
            EXPECT_TRUE(request.line == c.line);
        }
        if (c.status == Status::Refused) {
            EXPECT_TRUE(request.error.contains(c.line)) << qPrintable(request.error);
        }
    }
}

// A request too long for the limit is refused, whether its line feed
// comes or not, and never handed on cut short.
TEST(SingleInstance, OversizedRequestIsRefused)
{
    QTemporaryDir runtime;
    SingleInstance instance(runtime.path());
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::Primary);
    QStringList handled;
    instance.setHandler(QStringLiteral("add"), [&](const QString &args) {
        handled << args;
        return InstanceReply::success();
    });
    // This is "add common " plus kMaxRequestBytes x's, well past the limit whether or not a line
    // feed follows.
    const QByteArray oversized = "add common " + QByteArray(kMaxRequestBytes, 'x');
    // Without a line feed, the server must refuse once the bytes pass the limit instead of waiting
    // forever for the end of the line.
    for (const QByteArray &request : {oversized, oversized + "\n"}) {
        QByteArray answer;
        bool done = false;
        // A raw QLocalSocket is used so that the bytes go out exactly as given, including the
        // unterminated first form.
        std::thread client([&] {
            QLocalSocket socket;
            socket.connectToServer(instance.socketPath());
            if (socket.waitForConnected(5000)) {
                socket.write(request);
                socket.waitForBytesWritten(5000);
                // Keeps waiting until a whole reply line is there; it stops after 5 s with no new
                // data.
                while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
                }
                answer = socket.readLine();
            }
            done = true;
        });
        // 15000 ms covers the client's three successive 5000 ms waits.
        test::waitUntil([&] { return done; }, 15000);
        client.join();
        EXPECT_TRUE(answer.startsWith("error request longer than")) << answer.left(200).toStdString();
    }
    // Neither form reached the handler, so no cut-short line was acted on.
    EXPECT_TRUE(handled.isEmpty()) << handled.size() << " requests handed on";
}

TEST(SingleInstance, KeepsItsSocketWhenDescriptorsRunOut)
{
    QTemporaryDir runtime;
    SingleInstance instance(runtime.path());
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::Primary);
    instance.setHandler(QStringLiteral("show"), [](const QString &) { return InstanceReply::success(); });
    // The client connects but sends nothing, so it waits in the server's queue for an accept.
    const int client = connectIdle(instance.socketPath());
    ASSERT_GE(client, 0);

    // The lowest free descriptor taken and the limit just above it: the
    // server's accept of that client fails for want of a descriptor.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // open() takes the lowest free descriptor, so every lower number is already in use. Setting
    // the soft limit to filler + 1 then leaves no free number: with filler 9 the limit is 10,
    // descriptors 0 to 9 are all open, and the next accept has nothing to use.
    const int filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(filler) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // 500 ms of event loop gives the server the chance to try that accept and fail.
    test::spinEventLoop(500);
    // Both checks are read while the limit is still tight, before it is restored.
    const bool listening = instance.isListening();
    const bool socketThere = QFileInfo::exists(instance.socketPath());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ::close(filler);
    // The failed accept must not have closed the server or removed its file.
    EXPECT_TRUE(listening);
    EXPECT_TRUE(socketThere);

    // With descriptors free again, the waiting client is answered.
    ASSERT_EQ(::send(client, "show\n", 5, MSG_NOSIGNAL), 5);
    QByteArray answer;
    test::waitUntil(
        [&] {
            char buffer[64];
            // MSG_DONTWAIT keeps the predicate from blocking, so waitUntil keeps the server's
            // event loop turning. n == 0 stops the wait when the server closes.
            const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                answer.append(buffer, n);
            return answer.endsWith('\n') || n == 0;
        },
        10000);
    ::close(client);
    // The client that was queued during the shortage gets the whole reply "ok\n".
    EXPECT_EQ(answer, QByteArray("ok\n"));
    // value_or turns a missing reply into a failure, so it counts as not ok instead of throwing.
    EXPECT_EQ(ask(instance.socketPath(), QStringLiteral("show")).value_or(InstanceReply::failure({})).ok, true);
}

// Where the lock and the socket go, for the runtime folder and the fallbacks
// in each state another user or a mistake can leave them.
TEST(InstanceRuntimeDir, OnlyFoldersOfThisUserAlone)
{
    // The temporary fallback is named "vorozo-" followed by this uid.
    const QString uid = QString::number(::getuid());
    // With no XDG_RUNTIME_DIR and the fallback taken in each of these ways, the choice must fall
    // to home/.cache/vorozo-runtime.
    for (const Squat &squat : kSquats) {
        QTemporaryDir root;
        const QString own = root.filePath(QStringLiteral("own"));
        ASSERT_EQ(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        QDir(root.path()).mkpath(QStringLiteral("home"));
        const QString fallback = root.filePath(QStringLiteral("tmp/vorozo-") + uid);
        // Ways this machine cannot set up are reported and skipped.
        if (!squat.make(fallback, own)) {
            std::cout << "not tried here: the fallback as " << squat.name << "\n";
            continue;
        }
        // The ScopedEnv objects restore the environment at the end of each pass, in reverse order
        // of creation.
        const ScopedEnv xdg("XDG_RUNTIME_DIR", QString());
        const ScopedEnv tmp("TMPDIR", root.filePath(QStringLiteral("tmp")));
        const ScopedEnv home("HOME", root.filePath(QStringLiteral("home")));
        // With XDG_CACHE_HOME unset, the cache is looked for under HOME/.cache.
        const ScopedEnv cache("XDG_CACHE_HOME", QString());
        QStringList refused;
        EXPECT_EQ(instanceRuntimeDir(&refused), root.filePath(QStringLiteral("home/.cache/vorozo-runtime")))
            << squat.name;
        // Exactly one refusal is expected, for the fallback, with its reason following "path: ".
        ASSERT_EQ(refused.size(), 1) << squat.name;
        EXPECT_TRUE(refused[0].startsWith(fallback + QStringLiteral(": "))) << refused[0].toStdString();
        // The cache folder that was made must grant nothing to the group or to others.
        EXPECT_EQ(QFileInfo(root.filePath(QStringLiteral("home/.cache/vorozo-runtime"))).permissions()
                      & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                         | QFile::ExeOther),
                  QFile::Permissions())
            << squat.name;
    }

    struct Case {
        const char *name;
        std::function<QString(const QString &root)> xdg;  // the value of XDG_RUNTIME_DIR
        bool squatFallback;
        bool cacheIsAFile;
        const char *chosen;  // below the root; empty: none
        // The reasons are matched by substring, in order, against the refusals reported.
        std::vector<const char *> reasons;
    };
    // runtimeFolder(mode) returns a maker that creates root/run and sets its mode with chmod, so
    // the umask cannot mask it.
    const auto runtimeFolder = [](mode_t mode) {
        return [mode](const QString &root) {
            const QString dir = root + QStringLiteral("/run");
            ::mkdir(QFile::encodeName(dir).constData(), 0700);
            ::chmod(QFile::encodeName(dir).constData(), mode);
            return dir;
        };
    };
    const Case cases[] = {
        {"private runtime folder", runtimeFolder(0700), false, false, "run", {}},
        {"no runtime folder", [](const QString &) { return QString(); }, false, false, "tmp/vorozo-UID", {}},
        {"runtime folder open to others", runtimeFolder(0755), false, false, "tmp/vorozo-UID", {"its mode is 0755"}},
        {"runtime folder through a link",
         [&](const QString &root) {
             // The link points to a private 0700 folder, yet it is refused because it is a link.
             QFile::link(runtimeFolder(0700)(root), root + QStringLiteral("/link"));
             return root + QStringLiteral("/link");
         },
         false,
         false,
         "tmp/vorozo-UID",
         {"symbolic link"}},
        {"relative runtime folder",
         [](const QString &) { return QStringLiteral("run"); },
         false,
         false,
         "tmp/vorozo-UID",
         {"not an absolute path"}},
        {"missing runtime folder",
         [](const QString &root) { return root + QStringLiteral("/gone"); },
         false,
         false,
         "tmp/vorozo-UID",
         {"No such file"}},
        {"runtime folder and fallback unusable",
         runtimeFolder(0777),
         true,
         false,
         "home/.cache/vorozo-runtime",
         {"its mode is 0777", "not a folder"}},
        {"nowhere of this user's own",
         [](const QString &) { return QString(); },
         true,
         true,
         "",
         {"not a folder", ".cache is not a folder"}},
    };
    for (const Case &c : cases) {
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        QDir(root.path()).mkpath(QStringLiteral("home"));
        // A plain file at the fallback path is refused with "not a folder".
        if (c.squatFallback)
            test::writeFile(root.filePath(QStringLiteral("tmp/vorozo-") + uid), "x");
        // With home/.cache also a file, the last choice fails too and no folder is chosen.
        if (c.cacheIsAFile)
            test::writeFile(root.filePath(QStringLiteral("home/.cache")), "x");
        const ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg(root.path()));
        const ScopedEnv tmp("TMPDIR", root.filePath(QStringLiteral("tmp")));
        const ScopedEnv home("HOME", root.filePath(QStringLiteral("home")));
        const ScopedEnv cache("XDG_CACHE_HOME", QString());
        QStringList refused;
        const QString dir = instanceRuntimeDir(&refused);
        // The "UID" in a path is replaced by the real uid, so "tmp/vorozo-UID" becomes
        // "tmp/vorozo-1000" for uid 1000.
        const QString chosen = QString::fromLatin1(c.chosen).replace(QStringLiteral("UID"), uid);
        // An empty chosen path means no folder was found, so an empty QString is expected.
        EXPECT_EQ(dir, chosen.isEmpty() ? QString() : root.filePath(chosen)) << c.name;
        ASSERT_EQ(refused.size(), qsizetype(c.reasons.size())) << c.name << ": " << refused.join('|').toStdString();
        for (size_t i = 0; i < c.reasons.size(); ++i)
            EXPECT_TRUE(refused[qsizetype(i)].contains(QString::fromLatin1(c.reasons[i])))
                << c.name << ": " << refused[qsizetype(i)].toStdString();
        // lstat, not stat, is used, so the chosen path must itself be a folder of mode 0700 and
        // not a link to one.
        if (!dir.isEmpty()) {
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
        }
    }
}

TEST(PopupRequest, ActionBits)
{
    struct Case {
        const char *text;
        std::optional<std::uint64_t> bits;
    };
    // These cases put the accepted range at 1 to 31, in decimal or with a 0x or 0X prefix: 31
    // (0X1f) passes, while 32 and 0x20 do not. A sign, an empty string, a bare prefix, trailing
    // letters or a leading space all give nullopt.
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
    // Records each action that popupRequest hands on.
    auto request = [&](std::uint64_t action) { requested.push_back(action); };
    // With no argument, the action comes from the low byte of the setting: 0x0201000c gives 0x0c.
    // The reply carries it as two-digit hex.
    EXPECT_EQ(popupRequest(QString(), 0x0201000c, request).text, QStringLiteral("0x0c"));
    // The decimal argument "18" becomes 0x12.
    EXPECT_EQ(popupRequest(QStringLiteral("18"), 0x0201000c, request).text, QStringLiteral("0x12"));
    // A setting whose low byte is 0 gives no action, so the failure points to --action and nothing
    // is recorded.
    const InstanceReply noLeftCtrl = popupRequest(QString(), 0x02010000, request);
    EXPECT_FALSE(noLeftCtrl.ok);
    EXPECT_TRUE(noLeftCtrl.text.contains(QStringLiteral("--action")));
    EXPECT_FALSE(popupRequest(QStringLiteral("99"), 0, request).ok);
    // Only the two successful calls reached the callback.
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
        // The runtime folder is limited to its owner, since a folder open to others is refused as
        // a runtime folder.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Every folder the program reads or writes is sent into the temporary home and runtime
        // folder.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), m_home.path());
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        m_env.insert(QStringLiteral("XDG_DATA_DIRS"), m_home.filePath(QStringLiteral("system")));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // The offscreen platform needs no display. The logging rules turn on the vorozo.* lines on
        // stderr that the tests wait for.
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorozo.*=true"));
    }
    void TearDown() override { stopResident(); }
    void stopResident()
    {
        // kill() gives the program no chance to clean up, and waitForFinished makes sure it has
        // gone before the next start.
        if (m_resident.state() != QProcess::NotRunning) {
            m_resident.kill();
            m_resident.waitForFinished(5000);
        }
        // The log is cleared so that the next startResident matches only new output.
        m_log.clear();
    }

    struct Result {
        int status = -1;
        QString err;
    };
    // Runs the program once to completion. status is -1 for a crash or a timeout.
    Result vorozo(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral(VOROZO_BINARY), args);
        // A run that takes longer than 30 s is killed and reported as "did not finish".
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
        // The resident counts as up only once it logs "listening on", within 30 s.
        return test::waitUntil([this] { return log().contains(QStringLiteral("listening on")); }, 30000);
    }
    QString log()
    {
        // readAllStandardError drains QProcess's buffer, so everything read so far is kept in
        // m_log.
        m_log += QString::fromUtf8(m_resident.readAllStandardError());
        return m_log;
    }
    bool logGets(const QString &text)
    {
        return test::waitUntil([&] { return log().contains(text); }, 10000);
    }

    // Each test gets a fresh home and runtime folder, which are removed afterwards.
    QTemporaryDir m_home, m_runtime;
    QProcessEnvironment m_env;
    QProcess m_resident;
    QString m_log;
};

TEST_F(RunningCopyTest, PopupWithoutARunningCopyFails)
{
    // With no resident, popup exits with status 1.
    const Result run = vorozo({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("3")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Vorozo is not running"))) << run.err.toStdString();
}

TEST_F(RunningCopyTest, BadPopupArgumentsAreOneLineUsageErrors)
{
    const struct {
        QStringList args;
        const char *mistake;
    } cases[] = {
        {{"popup", "--action"}, "--action needs BITS"},
        {{"popup", "--action", "abc"}, "bad action bits 'abc'"},
        {{"popup", "--action", "0"}, "bad action bits '0'"},
        {{"popup", "--action", "64"}, "bad action bits '64'"},
        {{"popup", "--action=0x"}, "bad action bits '0x'"},
        {{"popup", "now"}, "unknown argument now"},
        {{"popup", "--action", "3", "extra"}, "unknown argument extra"},
    };
    // A usage error exits with status 2 and prints a single line: "vorozo popup: ", the mistake,
    // then " (see vorozo popup --help)".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result run = vorozo(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("vorozo popup: ") + QString::fromUtf8(c.mistake)))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral(" (see vorozo popup --help)\n"))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1);
    }
}

TEST_F(RunningCopyTest, SecondStartShowsTheFirstAndPopupReachesIt)
{
    ASSERT_TRUE(startResident()) << log().toStdString();

    // A plain second start exits 0 after asking the resident to show itself.
    const Result second = vorozo({});
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_TRUE(logGets(logline::request(QStringLiteral("show")))) << log().toStdString();
    // The resident is still running after the second start.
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
    // The setting written in SetUp makes this a later run, so the check reports its alerts.
    EXPECT_TRUE(logGets(
        logline::launchCheck(false, {QLatin1String(logline::kDataFolderAlert), QLatin1String(logline::kInputAlert),
                                     QLatin1String(logline::kInputFooter)})))
        << log().toStdString();
}

TEST_F(RunningCopyTest, FirstRunLaunchCheckTellsNothing)
{
    // Without the settings file the start counts as a first run. The check then reports no alerts,
    // and the program creates ZedovaDaze/common.plist in the home folder.
    QFile::remove(m_home.filePath(QStringLiteral(".config/Vorozo/Vorozo.conf")));
    ASSERT_TRUE(startResident()) << log().toStdString();
    EXPECT_TRUE(logGets(logline::launchCheck(false, {}))) << log().toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_home.filePath(QStringLiteral("ZedovaDaze/common.plist"))));
}

TEST_F(RunningCopyTest, DevelopmentBuildTakesOverFromTheInstalledCopy)
{
    // The same program at a path without "build" counts as installed.
    QTemporaryDir installDir(QDir::tempPath() + QStringLiteral("/vorozo-installed-XXXXXX"));
    // The copy lives in a QTemporaryDir made from an XXXXXX template under the temporary folder.
    const QString installed = installDir.filePath(QStringLiteral("vorozo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VOROZO_BINARY), installed));
    // Both checks are asserted first, so the test's premise holds on this machine.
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
    // An installed copy started again exits 0 after handing off to the one already running.
    EXPECT_EQ(again.exitCode(), 0);

    // The development build asks it to quit and runs in its place.
    ASSERT_TRUE(startResident()) << log().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return installedCopy.state() == QProcess::NotRunning; }, 10000));
    // A normal exit shows the installed copy quit on the request and was not killed.
    EXPECT_EQ(installedCopy.exitStatus(), QProcess::NormalExit);
    installedLog += QString::fromUtf8(installedCopy.readAllStandardError());
    EXPECT_TRUE(installedLog.contains(QStringLiteral("request: quit"))) << installedLog.toStdString();
    // popup now reaches the development build in the installed copy's place.
    const Result popup = vorozo({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("1")});
    EXPECT_EQ(popup.status, 0) << popup.err.toStdString();
    EXPECT_TRUE(logGets(logline::popupRequestedAction(0x01))) << log().toStdString();
}

TEST_F(RunningCopyTest, KilledCopyLeavesNothingInTheWay)
{
    ASSERT_TRUE(startResident()) << log().toStdString();
    // kill() gives the program no chance to clean up, so its socket file and lock stay behind.
    m_resident.kill();
    m_resident.waitForFinished(5000);
    m_log.clear();

    // Nothing is listening, so popup exits with status 1.
    const Result popup = vorozo({QStringLiteral("popup")});
    EXPECT_EQ(popup.status, 1);
    EXPECT_TRUE(popup.err.contains(QStringLiteral("not running"))) << popup.err.toStdString();

    // A new start must claim the instance despite the leftovers.
    ASSERT_TRUE(startResident()) << log().toStdString();
    const Result run = vorozo({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("2")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(logGets(logline::popupRequestedAction(0x02))) << log().toStdString();
}

TEST_F(RunningCopyTest, OneCopyWhenTheTemporaryFallbackIsTaken)
{
    // No runtime folder, and the fallback in the temporary folder is not
    // this user's private folder: the lock goes to the user's cache.
    const QString uid = QString::number(::getuid());
    const QString cacheDir = m_home.filePath(QStringLiteral(".cache/vorozo-runtime"));
    // Without XDG_RUNTIME_DIR, the program tries the temporary fallback first.
    m_env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const Squat &squat : kSquats) {
        SCOPED_TRACE(squat.name);
        QTemporaryDir tmp;
        const QString fallback = QDir(tmp.path()).filePath(QStringLiteral("vorozo-") + uid);
        // m_runtime.path() is this user's private folder, used as the link target in the link
        // case.
        if (!squat.make(fallback, m_runtime.path())) {
            std::cout << "not tried here: the fallback as " << squat.name << "\n";
            continue;
        }
        // TMPDIR sends the program to the fallback that was just taken.
        m_env.insert(QStringLiteral("TMPDIR"), tmp.path());

        ASSERT_TRUE(startResident()) << log().toStdString();
        // The socket is named vorozo-<uid> inside the cache folder.
        EXPECT_TRUE(log().contains(QStringLiteral("listening on %1/vorozo-%2").arg(cacheDir, uid)))
            << log().toStdString();
        EXPECT_TRUE(log().contains(QStringLiteral("not keeping the lock and the socket in %1: ").arg(fallback)))
            << log().toStdString();

        const Result second = vorozo({});
        EXPECT_EQ(second.status, 0) << second.err.toStdString();
        EXPECT_TRUE(logGets(logline::request(QStringLiteral("show")))) << log().toStdString();
        const Result popup = vorozo({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("5")});
        EXPECT_EQ(popup.status, 0) << popup.err.toStdString();
        EXPECT_TRUE(logGets(logline::popupRequestedAction(0x05))) << log().toStdString();
        EXPECT_EQ(m_resident.state(), QProcess::Running);
        // Stopping the resident lets the next way start from nothing.
        stopResident();
    }
}

TEST_F(RunningCopyTest, IdleConnectionsDoNotTakeTheSocketAway)
{
    // The running copy with the usual limit of descriptors.
    m_resident.setChildProcessModifier([] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    ASSERT_TRUE(startResident()) << log().toStdString();
    // The path is built from the runtime folder and instanceSocketName(), the same way the
    // resident builds its own.
    const QString socketPath = QDir(m_runtime.path()).filePath(instanceSocketName());

    // This process needs room for all of them.
    constexpr int kIdle = 1100;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit wide = saved;
    // The soft limit is raised toward 4096, never above the hard limit and never below its current
    // value.
    wide.rlim_cur = std::max<rlim_t>(saved.rlim_cur, std::min<rlim_t>(4096, saved.rlim_max));
    ::setrlimit(RLIMIT_NOFILE, &wide);
    // The 200 spare leave room for descriptors already open here and for the pipes QProcess opens.
    if (wide.rlim_cur < kIdle + 200)
        GTEST_SKIP() << "this process may not open " << kIdle << " descriptors";

    std::vector<int> idle;
    // connectIdle gives -1 once it fails, ending the loop; opened counts how many connections got
    // through.
    for (int i = 0; i < kIdle; ++i) {
        const int fd = connectIdle(socketPath);
        if (fd < 0)
            break;
        idle.push_back(fd);
    }
    const size_t opened = idle.size();

    // The popup is sent while every idle connection is still open.
    const Result popup = vorozo({QStringLiteral("popup"), QStringLiteral("--action"), QStringLiteral("3")});
    // The socket file is checked before the idle connections are closed.
    const bool socketThere = QFileInfo::exists(socketPath);
    for (const int fd : idle)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    // All 1100 connected, so none was turned away for the whole 5 s that connectIdle allows.
    EXPECT_EQ(opened, size_t(kIdle));
    EXPECT_TRUE(socketThere);
    EXPECT_EQ(popup.status, 0) << popup.err.toStdString();
    EXPECT_TRUE(logGets(logline::popupRequestedAction(0x03))) << log().toStdString();
    EXPECT_EQ(m_resident.state(), QProcess::Running);

    // And a new start still finds it.
    const Result second = vorozo({});
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
}

}  // namespace
