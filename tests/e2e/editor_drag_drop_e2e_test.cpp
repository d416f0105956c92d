// Drag and drop in the running editor with the real X server: rows moved
// with the mouse, text, links and files dropped from another program, and a
// row dragged out to another program as text and as an export file.
#include "e2e/editor_window_points.h"
#include "e2e/running_vorozo.h"
#include "library/export_file.h"
#include "library/plist.h"
#include "library/record.h"
#include "support/records.h"

#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vorozo;
using namespace vorozo::test;

namespace {

// The other program's window, beside the editor's.
const QString kToolGeometry = QStringLiteral("1030,120,230,200");

// A press, a movement in small steps with pauses (so that the drag starts
// and XDND follows it from window to window), and a release. Shift is held
// for the release when asked.
bool drag(XSession &x, unsigned long from, QPoint start, unsigned long to, QPoint end, bool shift = false)
{
    QStringList args;
    args << "mousemove"
         << "--window" << QString::number(from) << QString::number(start.x()) << QString::number(start.y()) << "sleep"
         << "0.2"
         << "mousedown"
         << "1"
         << "sleep"
         << "0.2";
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        // The first steps stay in the source window, past the drag distance.
        const bool inSource = i <= 3;
        const QPoint p =
            inSource ? start + QPoint(0, 6 * i) : end + QPoint(0, (steps - i) * 2);  // closing in on the end from below
        args << "mousemove"
             << "--window" << QString::number(inSource ? from : to) << QString::number(p.x()) << QString::number(p.y())
             << "sleep"
             << "0.08";
    }
    if (shift)
        args << "keydown"
             << "shift"
             << "sleep"
             << "0.2";
    args << "mousemove"
         << "--window" << QString::number(to) << QString::number(end.x()) << QString::number(end.y()) << "sleep"
         << "0.3"
         << "mouseup"
         << "1"
         << "sleep"
         << "0.3";
    if (shift)
        args << "keyup"
             << "shift";
    return x.xdotool(args);
}

// Starts the drag-and-drop tool; its window, or 0.
unsigned long startTool(XSession &x, const QStringList &args)
{
    QProcess *tool = x.start(QStringLiteral(VOROZO_TEST_DND), args + QStringList{"--geometry", kToolGeometry});
    const unsigned long window = x.waitForWindowOf(tool->processId());
    XSession::waitFor([] { return false; }, 500);
    return window;
}

class EditorDragDropE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_x = XSession::shared();
        if (!m_x)
            GTEST_SKIP() << "no X session (Xvfb and openbox are not installed)";
    }
    void TearDown() override
    {
        if (m_x)
            m_x->stopPrograms();
    }
    XSession *m_x = nullptr;
};

TEST_F(EditorDragDropE2E, RowsMoveOnePlaceDownAndIntoAFolder)
{
    XSession &x = *m_x;
    RunningVorozo vorozo(x, {*makeRecord(kTypeText, QStringLiteral("a"), QStringLiteral("a")),
                             *makeRecord(kTypeText, QStringLiteral("b"), QStringLiteral("b")),
                             *makeRecord(kTypeText, QStringLiteral("c"), QStringLiteral("c")),
                             makeFolderRecord(QStringLiteral("F"), {*makeRecord(kTypeText, QStringLiteral("f1"))})});
    const unsigned long window = vorozo.waitUntilReadyInFront();
    ASSERT_NE(window, 0u) << vorozo.log().toStdString();

    // "a" dropped in the upper half of row 2: above "c".
    ASSERT_TRUE(drag(x, window, {kEditorColumn0X, editorRowY(0)}, window, {kEditorColumn0X, editorRowY(2) - 4}));
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            return recordTitles(vorozo.commonItems()) == QStringList{"b", "a", "c", "F"};
        },
        5000))
        << recordTitles(vorozo.commonItems()).join(u'|').toStdString() << vorozo.log().toStdString();

    // "c" dropped on the middle of the folder's row: into the folder, last.
    ASSERT_TRUE(drag(x, window, {kEditorColumn0X, editorRowY(2)}, window, {kEditorColumn0X, editorRowY(3)}));
    ASSERT_TRUE(XSession::waitFor(
        [&] {
            return recordTitles(vorozo.commonItems()) == QStringList{"b", "a", "F"};
        },
        5000))
        << recordTitles(vorozo.commonItems()).join(u'|').toStdString();
    EXPECT_EQ(recordTitles(vorozo.commonItems().last().items()), (QStringList{"f1", "c"}));
}

TEST_F(EditorDragDropE2E, TextAndFilesDroppedFromAnotherProgram)
{
    XSession &x = *m_x;
    RunningVorozo vorozo(x, {*makeRecord(kTypeText, QStringLiteral("first"), QStringLiteral("first"))});
    const unsigned long window = vorozo.waitUntilReadyInFront();
    ASSERT_NE(window, 0u) << vorozo.log().toStdString();
    const QPoint belowTheRows{kEditorColumn0X, 400};

    const unsigned long text = startTool(x, {"source", "--text", "dropped words"});
    ASSERT_NE(text, 0u);
    ASSERT_TRUE(drag(x, text, {100, 60}, window, belowTheRows));
    ASSERT_TRUE(XSession::waitFor([&] { return vorozo.commonItems().size() == 2; }, 5000))
        << vorozo.log().toStdString();
    EXPECT_EQ(vorozo.commonItems().last().title(), QStringLiteral("dropped words"));
    x.stopPrograms();

    // With Shift held at the drop, one record per line.
    const unsigned long lines = startTool(x, {"source", "--text", "l1\nl2\nl3"});
    ASSERT_NE(lines, 0u);
    ASSERT_TRUE(drag(x, lines, {100, 60}, window, belowTheRows, true));
    ASSERT_TRUE(XSession::waitFor([&] { return vorozo.commonItems().size() == 5; }, 5000))
        << recordTitles(vorozo.commonItems()).join(u'|').toStdString() << vorozo.log().toStdString();
    EXPECT_EQ(recordTitles(vorozo.commonItems()).mid(2), (QStringList{"l1", "l2", "l3"}));
    x.stopPrograms();

    // A browser's link, with its title.
    const unsigned long link =
        startTool(x, {"source", "--link", "https://example.com/page", "--link-title", "Example ページ"});
    ASSERT_NE(link, 0u);
    ASSERT_TRUE(drag(x, link, {100, 60}, window, belowTheRows));
    ASSERT_TRUE(XSession::waitFor([&] { return vorozo.commonItems().size() == 6; }, 5000))
        << vorozo.log().toStdString();
    EXPECT_EQ(vorozo.commonItems().last().type(), kTypeUrl);
    EXPECT_EQ(vorozo.commonItems().last().title(), QStringLiteral("Example ページ")) << vorozo.log().toStdString();
    EXPECT_EQ(vorozo.commonItems().last().data(), QStringLiteral("https://example.com/page"));
    x.stopPrograms();

    // An export file becomes the record it holds.
    const QString exportFile = QStringLiteral(VOROZO_FIXTURES "/import/export_text.plist");
    const QString exportedTitle = plist::readFile(exportFile).value.toMap().value(kKeyTitle).toString();
    const unsigned long file = startTool(x, {"source", "--file", exportFile});
    ASSERT_NE(file, 0u);
    ASSERT_TRUE(drag(x, file, {100, 60}, window, belowTheRows));
    ASSERT_TRUE(XSession::waitFor([&] { return vorozo.commonItems().size() == 7; }, 5000))
        << vorozo.log().toStdString();
    EXPECT_EQ(vorozo.commonItems().last().title(), exportedTitle);
}

TEST_F(EditorDragDropE2E, ARowDraggedOutGivesItsTextAndAnExportFile)
{
    XSession &x = *m_x;
    RunningVorozo vorozo(x, {*makeRecord(kTypeText, QStringLiteral("Greeting"), QStringLiteral("Dear team,"))});
    const unsigned long window = vorozo.waitUntilReadyInFront();
    ASSERT_NE(window, 0u) << vorozo.log().toStdString();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("received.txt"));
    const unsigned long target = startTool(x, {"target", "--out", out});
    ASSERT_NE(target, 0u);

    ASSERT_TRUE(drag(x, window, {kEditorColumn0X, editorRowY(0)}, target, {100, 60}));
    ASSERT_TRUE(XSession::waitFor([&] { return QFileInfo::exists(out); }, 5000)) << vorozo.log().toStdString();
    const QStringList received = QString::fromUtf8(readFile(out)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(received.size(), 2) << received.join(u'|').toStdString();
    EXPECT_EQ(received[0], QStringLiteral("text=Dear team,"));
    ASSERT_TRUE(received[1].startsWith(QStringLiteral("url=")));
    const QString path = QUrl::fromEncoded(received[1].mid(4).toUtf8()).toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Greeting.plist"));
    EXPECT_TRUE(path.startsWith(vorozo.home() + QStringLiteral("/.cache/vorozo/"))) << path.toStdString();
    QVariantMap exported = plist::readFile(path).value.toMap();
    EXPECT_EQ(exported.take(kKeyExport), kExportMark);
    EXPECT_TRUE(exported.take(kKeyExportGMT).isValid());
    EXPECT_EQ(Record(exported), vorozo.commonItems().value(0));
    // The row itself stays where it was.
    EXPECT_EQ(recordTitles(vorozo.commonItems()), QStringList{"Greeting"});
}

}  // namespace
