// Choosing from the popup of the running program with the keyboard, into
// the test target: one cell of a grid, and entries marked with Space, which
// are pasted together in the order they were marked.
#include "app/log_lines.h"
#include "e2e/running_vorozo.h"
#include "library/record.h"
#include "platform/x11/x11_test_target.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

Record textEntry(const QString &title, const QString &data)
{
    return *makeRecord(kTypeText, title, data);
}

TEST(PopupKeyboardE2E, AGridCellAloneAndMarkedEntriesInMarkingOrderArePasted)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    RunningVorozo vorozo(x, {textEntry(QStringLiteral("first"), QStringLiteral("the first text")),
                             textEntry(QStringLiteral("second"), QStringLiteral("the second text")),
                             textEntry(QStringLiteral("α\tβ\tγ"), QString()),
                             textEntry(QStringLiteral("third"), QStringLiteral("the third text"))});
    ASSERT_NE(vorozo.waitUntilReadyInFront(), 0u) << vorozo.log().toStdString();
    QTemporaryDir dir;
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);

    const auto popUpAndType = [&](const QStringList &keys) {
        const qsizetype before = vorozo.log().count(QLatin1String(logline::kPopupRequested));
        ASSERT_TRUE(x.xdotool({"key", "--delay", "100", "Control_L", "Control_L"}));
        ASSERT_TRUE(XSession::waitFor(
            [&] { return vorozo.log().count(QLatin1String(logline::kPopupRequested)) > before; }, 5000))
            << vorozo.log().toStdString();
        XSession::waitFor([] { return false; }, 500);
        for (const QString &key : keys)
            x.xdotool({QStringLiteral("key"), key});
    };

    // Down onto the grid (its first cell takes the focus), Right to β.
    popUpAndType({"Down", "Down", "Down", "Right", "Return"});
    EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("β"); }, 8000))
        << target.text().toStdString() << vorozo.log().toStdString();
    XSession::waitFor([] { return false; }, 1000);

    // Marked: third, then first, then second, which is chosen.
    popUpAndType({"Down", "Down", "Down", "Down", "space", "Up", "Up", "Up", "space", "Down", "space", "Return"});
    EXPECT_TRUE(XSession::waitFor(
        [&] { return target.text() == QStringLiteral("βthe third text\n\n\nthe first text\n\n\nthe second text"); },
        8000))
        << target.text().toStdString() << vorozo.log().toStdString();
    XSession::waitFor([] { return false; }, 1000);

    // Escape closes the popup and the keyboard is the target's again.
    const QString pasted = target.text();
    popUpAndType({"Down", "Escape"});
    XSession::waitFor([] { return false; }, 300);
    x.xdotool({"type", "ok"});
    EXPECT_TRUE(XSession::waitFor([&] { return target.text() == pasted + QStringLiteral("ok"); }, 5000))
        << target.text().toStdString();
    x.stopProgram(target.process);
}

}  // namespace
