// The editor in the running program: an item added with Ctrl+T and written
// in the item popover is saved at once, and the next popup pastes it into
// another application; from the popup, a right double click on an entry, a
// double click on a header and the editor gesture open the editor.
#include "app/log_lines.h"
#include "e2e/editor_window_points.h"
#include "e2e/running_vorozo.h"
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "library/record.h"
#include "platform/x11/x11_test_target.h"
#include "support/records.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

const QList<Record> kOneItem = {*makeRecord(kTypeText, QStringLiteral("first"), QStringLiteral("first text"))};

TEST(EditorE2E, AnItemWrittenInTheEditorIsPastedFromTheNextPopup)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    RunningVorozo vorozo(x, kOneItem);
    const unsigned long window = vorozo.waitUntilReadyInFront();
    ASSERT_NE(window, 0u) << vorozo.log().toStdString();

    // A click below the rows of the first column gives it the keyboard and
    // selects nothing, so the new item goes to the end.
    ASSERT_TRUE(x.xdotool({"mousemove", "--window", QString::number(window), "120", "400", "click", "1"}));
    XSession::waitFor([] { return false; }, 300);
    ASSERT_TRUE(x.xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(XSession::waitFor([&] { return vorozo.commonItems().size() == 2; }, 5000));
    EXPECT_EQ(vorozo.commonItems().last().title(), QStringLiteral("新規テキスト"));
    XSession::waitFor([] { return false; }, 500);
    // The item popover opens on it with the text area ready for typing;
    // Escape closes it, which saves.
    ASSERT_TRUE(x.xdotool({"type", "--delay", "30", "e2e snippet"}));
    ASSERT_TRUE(x.xdotool({"key", "Escape"}));
    ASSERT_TRUE(
        XSession::waitFor([&] { return vorozo.commonItems().value(1).data() == QStringLiteral("e2e snippet"); }, 5000))
        << vorozo.log().toStdString();

    QTemporaryDir dir;
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);
    ASSERT_TRUE(x.xdotool({"key", "--delay", "100", "Control_L", "Control_L"}));
    ASSERT_TRUE(XSession::waitFor([&] { return vorozo.logged(QLatin1String(logline::kPopupRequested)); }, 5000))
        << vorozo.log().toStdString();
    XSession::waitFor([] { return false; }, 500);
    // The first entry, then the new one (the header row is passed over).
    for (int i = 0; i < 2; ++i)
        x.xdotool({"key", "Down"});
    x.xdotool({"key", "Return"});
    EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("e2e snippet"); }, 8000))
        << target.text().toStdString() << vorozo.log().toStdString();

    XSession::waitFor([] { return false; }, 500);

    // The popup opens with its header row under the pointer.
    const auto popUpAt = [&](int px, int py) {
        x.xdotool({"mousemove", QString::number(px), QString::number(py)});
        const qsizetype before = vorozo.log().size();
        x.xdotool({"key", "--delay", "100", "Control_L", "Control_L"});
        XSession::waitFor([&] { return vorozo.log().indexOf(QLatin1String(logline::kPopupRequested), before) >= 0; },
                          5000);
        XSession::waitFor([] { return false; }, 500);
    };
    // A right double click on the first entry: the editor opens on it.
    popUpAt(400, 300);
    x.xdotool({"mousemove", "400", "332", "click", "--repeat", "2", "--delay", "80", "3"});
    EXPECT_TRUE(XSession::waitFor([&] { return vorozo.logged(logline::itemEditorOpened(0, 0)); }, 5000))
        << vorozo.log().toStdString();
    x.xdotool({"key", "Escape"});
    XSession::waitFor([] { return false; }, 300);

    // A double click on the header row shows its file.
    x.activate(target.window);
    popUpAt(400, 300);
    const qsizetype before = vorozo.log().size();
    x.xdotool({"mousemove", "400", "308", "click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(
        XSession::waitFor([&] { return vorozo.log().indexOf(logline::editorShows(kCommonName), before) >= 0; }, 5000))
        << vorozo.log().toStdString();

    // The editor gesture over another application shows that application's file.
    x.activate(target.window);
    XSession::waitFor([] { return false; }, 300);
    x.xdotool({"key", "--delay", "100", "Shift_L", "Shift_L"});
    EXPECT_TRUE(XSession::waitFor(
        [&] { return vorozo.logged(logline::editorShows(QStringLiteral("org.vorozo.TestTarget"))); }, 5000))
        << vorozo.log().toStdString();

    x.stopProgram(target.process);
}

TEST(EditorE2E, QuittingBySignalKeepsTheOpenItemEditorsText)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    RunningVorozo vorozo(x, kOneItem);
    const unsigned long window = vorozo.waitUntilReadyInFront();
    ASSERT_NE(window, 0u) << vorozo.log().toStdString();

    // A new item, its item editor open and typed into, then a logout's SIGTERM.
    ASSERT_TRUE(x.xdotool({"mousemove", "--window", QString::number(window), "120", "400", "click", "1"}));
    XSession::waitFor([] { return false; }, 300);
    ASSERT_TRUE(x.xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(XSession::waitFor([&] { return vorozo.commonItems().size() == 2; }, 5000));
    XSession::waitFor([] { return false; }, 500);
    ASSERT_TRUE(x.xdotool({"type", "--delay", "30", "typed before the logout"}));
    XSession::waitFor([] { return false; }, 300);
    ASSERT_NE(vorozo.commonItems().last().data(), QStringLiteral("typed before the logout"));  // not saved yet

    vorozo.process().terminate();
    ASSERT_TRUE(vorozo.process().waitForFinished(10000));
    EXPECT_EQ(vorozo.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vorozo.process().exitCode(), 0);
    EXPECT_EQ(vorozo.commonItems().last().data(), QStringLiteral("typed before the logout"))
        << vorozo.log().toStdString();
}

TEST(EditorE2E, WhatOtherProgramsWriteIsShownAndKeptByTheNextEdit)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    RunningVorozo vorozo(x, kOneItem);
    const unsigned long window = vorozo.waitUntilReadyInFront();
    ASSERT_NE(window, 0u) << vorozo.log().toStdString();
    const auto click = [&](int px, int py) {
        x.xdotool(
            {"mousemove", "--window", QString::number(window), QString::number(px), QString::number(py), "click", "1"});
        XSession::waitFor([] { return false; }, 300);
    };

    // `vorozo import` writes the file itself; the editor shows the record,
    // so that the user can duplicate it.
    ASSERT_TRUE(
        vorozo.runVerb({QStringLiteral("import"), QStringLiteral(VOROZO_FIXTURES "/import/export_text.plist")}).ok());
    const QStringList imported = recordTitles(vorozo.commonItems());
    ASSERT_EQ(imported.size(), 2);
    XSession::waitFor([] { return false; }, 1000);
    click(kEditorColumn0X, editorRowY(1));
    ASSERT_TRUE(x.xdotool({"key", "ctrl+d"}));
    EXPECT_TRUE(XSession::waitFor([&] { return recordTitles(vorozo.commonItems()).count(imported[1]) == 2; }, 5000))
        << recordTitles(vorozo.commonItems()).join(QLatin1Char('|')).toStdString();

    // `vorozo add`, then at once an edit in the editor: both are kept.
    ASSERT_TRUE(vorozo
                    .runVerb({QStringLiteral("add"), QStringLiteral("--to"), QStringLiteral("common"),
                              QStringLiteral("via add")})
                    .ok());
    click(kEditorColumn0X, editorRowY(0));
    ASSERT_TRUE(x.xdotool({"key", "ctrl+d"}));
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            const QStringList now = recordTitles(vorozo.commonItems());
            return now.count(QStringLiteral("first")) == 2 && now.contains(QStringLiteral("via add"))
                   && now.count(imported[1]) == 2;
        },
        5000))
        << recordTitles(vorozo.commonItems()).join(QLatin1Char('|')).toStdString() << vorozo.log().toStdString();
}

TEST(EditorE2E, ATitleFieldNeverOpensOnAColumnTheUserLeft)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    RunningVorozo vorozo(
        x, {makeFolderRecord(QStringLiteral("F"), {*makeRecord(kTypeText, QStringLiteral("a"), QStringLiteral("a")),
                                                   *makeRecord(kTypeText, QStringLiteral("b"), QStringLiteral("b"))})});
    const unsigned long window = vorozo.waitUntilReadyInFront();
    ASSERT_NE(window, 0u) << vorozo.log().toStdString();
    const QString w = QString::number(window);

    // The folder is selected; a second click on it, then at once a click on
    // a row of the next column, where the user goes on with Ctrl+BackSpace.
    x.xdotool(
        {"mousemove", "--window", w, QString::number(kEditorColumn0X), QString::number(editorRowY(0)), "click", "1"});
    XSession::waitFor([] { return false; }, 1000);
    x.xdotool({"mousemove", "--window", w, QString::number(kEditorColumn0X), QString::number(editorRowY(0)), "click",
               "1", "sleep", "0.15", "mousemove", "--window", w, QString::number(kEditorColumn1X),
               QString::number(editorRowY(0)), "click", "1"});
    XSession::waitFor([] { return false; }, 1500);
    ASSERT_TRUE(x.xdotool({"key", "ctrl+BackSpace"}));
    XSession::waitFor([] { return false; }, 1000);
    ASSERT_TRUE(x.xdotool({"key", "Escape"}));
    XSession::waitFor([] { return false; }, 500);

    const QList<Record> items = vorozo.commonItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title(), QStringLiteral("F"));
    EXPECT_EQ(recordTitles(items[0].items()), QStringList{QStringLiteral("b")}) << vorozo.log().toStdString();
}

}  // namespace
