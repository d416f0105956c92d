// `vorozo doctor` on a real X display: the command line runs without a
// graphical application object, yet opens the display itself and reports
// what the resident program would see.
#include "support/vorozo_cli.h"
#include "support/x_session.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo::test;

namespace {

TEST(CliDoctorOnX, SeesTheKeyboardTheKeysAndTheFrontApplication)
{
    // A null session means Xvfb is missing, so the test is skipped.
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "Xvfb is not installed";
    QTemporaryDir home, runtime;
    QProcessEnvironment env = homeEnvironment(home.path());
    env.insert(QStringLiteral("DISPLAY"), session->display());
    // The session type set here is what the "session:" line below expects to report as x11.
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    QProcess doctor;
    doctor.setProcessEnvironment(env);
    doctor.start(QStringLiteral(VOROZO_BINARY), {QStringLiteral("doctor")});
    // Output is read only after the process has ended, so a run past 20000 ms fails here.
    ASSERT_TRUE(XSession::waitFor([&] { return doctor.state() == QProcess::NotRunning; }, 20000));
    const QString out = QString::fromUtf8(doctor.readAllStandardOutput());
    const QString err = QString::fromUtf8(doctor.readAllStandardError());
    EXPECT_EQ(doctor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(doctor.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("session:        x11 (X display %1)\n").arg(session->display())))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("input monitor:  yes, "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("key injection:  yes, XTEST\n"))) << out.toStdString();
    // The front app line must be present and must name something other than unknown.
    EXPECT_TRUE(out.contains(QStringLiteral("front app:      "))
                && !out.contains(QStringLiteral("front app:      unknown")))
        << out.toStdString();
}

}  // namespace
