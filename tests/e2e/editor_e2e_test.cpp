// The editor in the running program: an item added with Ctrl+T and written
// in the item popover is saved at once, and the next popup pastes it into
// another application; from the popup, a right double click on an entry, a
// double click on a header and the editor gesture open the editor.
#include "app/log_lines.h"
#include "library/menu_file_store.h"
#include "library/plist.h"
#include "library/record.h"
#include "platform/x11/x11_test_target.h"
#include "support/temp_home.h"
#include "support/x_session.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

QList<Record> commonItems(const QString &home)
{
    const plist::ReadResult r = plist::readFile(home + QStringLiteral("/ZedovaDaze/common.plist"));
    return Record(r.value.toMap()).items();
}

// Starts Vorozo on a fresh home whose `common` holds one item. Left Control
// pops up `common` alone, left Shift opens the editor; the defaults add and
// edit new items, save the item editor on every close, and edit entries on
// a right double click.
QProcessEnvironment vorozoEnvironment(XSession &x, const QString &h)
{
    QProcessEnvironment env = x.env();
    env.insert(QStringLiteral("HOME"), h);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vorozo.*=true"));
    return env;
}

void startVorozo(XSession &x, const QString &h, QProcess &vorozo,
                 const QList<Record> &items = {
                     *makeRecord(kTypeText, QStringLiteral("first"), QStringLiteral("first text"))})
{
    writeFile(h + QStringLiteral("/.config/Vorozo/Vorozo.conf"), "[General]\nVersion=0\nModPopUp=4097\nOtherPopUp=2\n");
    Record common = makeRootRecord(QStringLiteral("共通"), kCommonName);
    common.setItems(items);
    QDir(h).mkpath(kDataFolderName);
    ASSERT_TRUE(plist::writeFile(h + QStringLiteral("/ZedovaDaze/common.plist"), common.toVariant()));

    vorozo.setProcessEnvironment(vorozoEnvironment(x, h));
    vorozo.setProcessChannelMode(QProcess::MergedChannels);
    vorozo.start(QStringLiteral(VOROZO_BINARY), {});
}

// Runs a `vorozo` verb beside the running copy, in its home; its exit status.
int runVerb(XSession &x, const QString &h, const QStringList &args)
{
    QProcess verb;
    verb.setProcessEnvironment(vorozoEnvironment(x, h));
    verb.start(QStringLiteral(VOROZO_BINARY), args);
    if (!verb.waitForFinished(20000))
        return -1;
    return verb.exitCode();
}

QStringList titles(const QList<Record> &items)
{
    QStringList out;
    for (const Record &r : items)
        out << r.title();
    return out;
}

TEST(EditorE2E, AnItemWrittenInTheEditorIsPastedFromTheNextPopup)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    QTemporaryDir home;
    const QString h = home.path();
    QProcess vorozo;
    startVorozo(x, h, vorozo);
    QString log;
    const auto logged = [&](const QString &text) {
        log += QString::fromUtf8(vorozo.readAll());
        return log.contains(text);
    };
    ASSERT_TRUE(XSession::waitFor([&] { return logged(QLatin1String(logline::kWatchingInput)); }, 20000))
        << log.toStdString();
    const unsigned long window = x.waitForWindowOf(vorozo.processId());
    ASSERT_NE(window, 0u);
    x.activate(window);
    XSession::waitFor([] { return false; }, 500);

    // A click below the rows of the first column gives it the keyboard and
    // selects nothing, so the new item goes to the end.
    ASSERT_TRUE(x.xdotool({"mousemove", "--window", QString::number(window), "120", "400", "click", "1"}));
    XSession::waitFor([] { return false; }, 300);
    ASSERT_TRUE(x.xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(XSession::waitFor([&] { return commonItems(h).size() == 2; }, 5000));
    EXPECT_EQ(commonItems(h).last().title(), QStringLiteral("新規テキスト"));
    XSession::waitFor([] { return false; }, 500);
    // The item popover opens on it with the text area ready for typing;
    // Escape closes it, which saves.
    ASSERT_TRUE(x.xdotool({"type", "--delay", "30", "e2e snippet"}));
    ASSERT_TRUE(x.xdotool({"key", "Escape"}));
    ASSERT_TRUE(
        XSession::waitFor([&] { return commonItems(h).value(1).data() == QStringLiteral("e2e snippet"); }, 5000))
        << log.toStdString();

    QTemporaryDir dir;
    TestTarget target = startTestTarget(x, dir.filePath(QStringLiteral("out.txt")));
    ASSERT_NE(target.window, 0u);
    ASSERT_TRUE(x.xdotool({"key", "--delay", "100", "Control_L", "Control_L"}));
    ASSERT_TRUE(XSession::waitFor([&] { return logged(QLatin1String(logline::kPopupRequested)); }, 5000))
        << log.toStdString();
    XSession::waitFor([] { return false; }, 500);
    // The header row, the first entry, then the new one.
    for (int i = 0; i < 3; ++i)
        x.xdotool({"key", "Down"});
    x.xdotool({"key", "Return"});
    EXPECT_TRUE(XSession::waitFor([&] { return target.text() == QStringLiteral("e2e snippet"); }, 8000))
        << target.text().toStdString() << log.toStdString();

    XSession::waitFor([] { return false; }, 500);

    // The popup opens with its header row under the pointer.
    const auto popUpAt = [&](int px, int py) {
        x.xdotool({"mousemove", QString::number(px), QString::number(py)});
        const qsizetype before = log.size();
        x.xdotool({"key", "--delay", "100", "Control_L", "Control_L"});
        XSession::waitFor(
            [&] { return logged(QString()) && log.indexOf(QLatin1String(logline::kPopupRequested), before) >= 0; },
            5000);
        XSession::waitFor([] { return false; }, 500);
    };
    // A right double click on the first entry: the editor opens on it.
    popUpAt(400, 300);
    x.xdotool({"mousemove", "400", "332", "click", "--repeat", "2", "--delay", "80", "3"});
    EXPECT_TRUE(XSession::waitFor([&] { return logged(logline::itemEditorOpened(0, 0)); }, 5000)) << log.toStdString();
    x.xdotool({"key", "Escape"});
    XSession::waitFor([] { return false; }, 300);

    // A double click on the header row shows its file.
    x.activate(target.window);
    popUpAt(400, 300);
    const qsizetype before = log.size();
    x.xdotool({"mousemove", "400", "308", "click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(XSession::waitFor(
        [&] { return logged(QString()) && log.indexOf(logline::editorShows(kCommonName), before) >= 0; }, 5000))
        << log.toStdString();

    // The editor gesture over another application shows that application's file.
    x.activate(target.window);
    XSession::waitFor([] { return false; }, 300);
    x.xdotool({"key", "--delay", "100", "Shift_L", "Shift_L"});
    EXPECT_TRUE(
        XSession::waitFor([&] { return logged(logline::editorShows(QStringLiteral("org.vorozo.TestTarget"))); }, 5000))
        << log.toStdString();

    x.stopProgram(target.process);
    vorozo.terminate();
    vorozo.waitForFinished(5000);
}

TEST(EditorE2E, QuittingBySignalKeepsTheOpenItemEditorsText)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    QTemporaryDir home;
    const QString h = home.path();
    QProcess vorozo;
    startVorozo(x, h, vorozo);
    QString log;
    const auto logged = [&](const QString &text) {
        log += QString::fromUtf8(vorozo.readAll());
        return log.contains(text);
    };
    ASSERT_TRUE(XSession::waitFor([&] { return logged(QLatin1String(logline::kWatchingInput)); }, 20000))
        << log.toStdString();
    const unsigned long window = x.waitForWindowOf(vorozo.processId());
    ASSERT_NE(window, 0u);
    x.activate(window);
    XSession::waitFor([] { return false; }, 500);

    // A new item, its item editor open and typed into, then a logout's SIGTERM.
    ASSERT_TRUE(x.xdotool({"mousemove", "--window", QString::number(window), "120", "400", "click", "1"}));
    XSession::waitFor([] { return false; }, 300);
    ASSERT_TRUE(x.xdotool({"key", "ctrl+t"}));
    ASSERT_TRUE(XSession::waitFor([&] { return commonItems(h).size() == 2; }, 5000));
    XSession::waitFor([] { return false; }, 500);
    ASSERT_TRUE(x.xdotool({"type", "--delay", "30", "typed before the logout"}));
    XSession::waitFor([] { return false; }, 300);
    ASSERT_NE(commonItems(h).last().data(), QStringLiteral("typed before the logout"));  // not saved yet

    vorozo.terminate();
    ASSERT_TRUE(vorozo.waitForFinished(10000));
    EXPECT_EQ(vorozo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vorozo.exitCode(), 0);
    EXPECT_EQ(commonItems(h).last().data(), QStringLiteral("typed before the logout")) << log.toStdString();
}

// Where a click in the editor window lands on row n of the first or the
// second column (one-line rows, as the editor shows them under Xvfb).
constexpr int kColumn0X = 120;
constexpr int kColumn1X = 420;
int rowY(int n)
{
    return 47 + n * 16;
}

TEST(EditorE2E, WhatOtherProgramsWriteIsShownAndKeptByTheNextEdit)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    QTemporaryDir home;
    const QString h = home.path();
    QProcess vorozo;
    startVorozo(x, h, vorozo);
    QString log;
    const auto logged = [&](const QString &text) {
        log += QString::fromUtf8(vorozo.readAll());
        return log.contains(text);
    };
    ASSERT_TRUE(XSession::waitFor([&] { return logged(QLatin1String(logline::kWatchingInput)); }, 20000))
        << log.toStdString();
    const unsigned long window = x.waitForWindowOf(vorozo.processId());
    ASSERT_NE(window, 0u);
    x.activate(window);
    XSession::waitFor([] { return false; }, 500);
    const auto click = [&](int px, int py) {
        x.xdotool(
            {"mousemove", "--window", QString::number(window), QString::number(px), QString::number(py), "click", "1"});
        XSession::waitFor([] { return false; }, 300);
    };

    // `vorozo import` writes the file itself; the editor shows the record,
    // so that the user can duplicate it.
    ASSERT_EQ(runVerb(x, h, {QStringLiteral("import"), QStringLiteral(VOROZO_FIXTURES "/import/export_text.plist")}),
              0);
    const QStringList imported = titles(commonItems(h));
    ASSERT_EQ(imported.size(), 2);
    XSession::waitFor([] { return false; }, 1000);
    click(kColumn0X, rowY(1));
    ASSERT_TRUE(x.xdotool({"key", "ctrl+d"}));
    EXPECT_TRUE(XSession::waitFor([&] { return titles(commonItems(h)).count(imported[1]) == 2; }, 5000))
        << titles(commonItems(h)).join(QLatin1Char('|')).toStdString();

    // `vorozo add`, then at once an edit in the editor: both are kept.
    ASSERT_EQ(
        runVerb(x, h,
                {QStringLiteral("add"), QStringLiteral("--to"), QStringLiteral("common"), QStringLiteral("via add")}),
        0);
    click(kColumn0X, rowY(0));
    ASSERT_TRUE(x.xdotool({"key", "ctrl+d"}));
    EXPECT_TRUE(XSession::waitFor(
        [&] {
            const QStringList now = titles(commonItems(h));
            return now.count(QStringLiteral("first")) == 2 && now.contains(QStringLiteral("via add"))
                   && now.count(imported[1]) == 2;
        },
        5000))
        << titles(commonItems(h)).join(QLatin1Char('|')).toStdString() << log.toStdString();

    vorozo.terminate();
    vorozo.waitForFinished(5000);
}

TEST(EditorE2E, ATitleFieldNeverOpensOnAColumnTheUserLeft)
{
    XSession *session = XSession::shared();
    if (!session)
        GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    XSession &x = *session;
    QTemporaryDir home;
    const QString h = home.path();
    QProcess vorozo;
    startVorozo(
        x, h, vorozo,
        {makeFolderRecord(QStringLiteral("F"), {*makeRecord(kTypeText, QStringLiteral("a"), QStringLiteral("a")),
                                                *makeRecord(kTypeText, QStringLiteral("b"), QStringLiteral("b"))})});
    QString log;
    const auto logged = [&](const QString &text) {
        log += QString::fromUtf8(vorozo.readAll());
        return log.contains(text);
    };
    ASSERT_TRUE(XSession::waitFor([&] { return logged(QLatin1String(logline::kWatchingInput)); }, 20000))
        << log.toStdString();
    const unsigned long window = x.waitForWindowOf(vorozo.processId());
    ASSERT_NE(window, 0u);
    x.activate(window);
    XSession::waitFor([] { return false; }, 500);
    const QString w = QString::number(window);

    // The folder is selected; a second click on it, then at once a click on
    // a row of the next column, where the user goes on with Ctrl+BackSpace.
    x.xdotool({"mousemove", "--window", w, QString::number(kColumn0X), QString::number(rowY(0)), "click", "1"});
    XSession::waitFor([] { return false; }, 1000);
    x.xdotool({"mousemove", "--window", w, QString::number(kColumn0X), QString::number(rowY(0)), "click", "1", "sleep",
               "0.15", "mousemove", "--window", w, QString::number(kColumn1X), QString::number(rowY(0)), "click", "1"});
    XSession::waitFor([] { return false; }, 1500);
    ASSERT_TRUE(x.xdotool({"key", "ctrl+BackSpace"}));
    XSession::waitFor([] { return false; }, 1000);
    ASSERT_TRUE(x.xdotool({"key", "Escape"}));
    XSession::waitFor([] { return false; }, 500);

    const QList<Record> items = commonItems(h);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].title(), QStringLiteral("F"));
    EXPECT_EQ(titles(items[0].items()), QStringList{QStringLiteral("b")}) << log.toStdString();

    vorozo.terminate();
    vorozo.waitForFinished(5000);
}

}  // namespace
