// The popover item editor on screen (offscreen platform): what each mode
// saves on which close, the close limit, a row that went away, and the
// script check with its result alert.
#include "core/settings.h"
#include "editor/popover_editor.h"
#include "paste/script_runner.h"
#include "popup/popup_context.h"
#include "support/event_loop.h"
#include "support/records.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace vorozo;
using vorozo::test::text;

namespace {

// A column's rows, as the popover's target sees them.
class PopoverEditorTest : public ::testing::Test {
protected:
    // Resets the switches and the two rows. RowThatWentAwayIsNotWritten also calls this between
    // its cases, so each case starts from the same pair of rows.
    void SetUp() override
    {
        // Puts back every switch, so a setSwitch from an earlier case or call does not carry into
        // this one.
        settings.settings = kDefaultSettingsWord;
        rows = {text(QStringLiteral("一つ目"), QStringLiteral("first")),
                text(QStringLiteral("二つ目"), QStringLiteral("second"))};
    }
    // Cancel comes before delete, so a popover that a test leaves open (locked, edited or refused)
    // is shut without writing to rows.
    void TearDown() override
    {
        // Null when make() was never called, or when a test has already deleted the editor and
        // cleared the pointer.
        if (popover) {
            popover->popoverCancelBtnAct();
            delete popover;
        }
    }

    // The editor reaches this same Settings object through host.settings, so a switch flipped
    // after make() is still seen when the popover next opens or closes.
    void setSwitch(std::uint64_t bit, bool on) { settings.setSwitch(bit, on); }

    // Each host hook reads a fixture field either by pointer or through a lambda that captures
    // this. A test can therefore change clipboard, pasteBusy or context after the editor exists,
    // and the editor sees the value at the moment it asks.
    PopoverEditor &make()
    {
        PopoverHost host;
        host.settings = &settings;
        host.scripts = &runner;
        // std::nullopt means there is no clipboard text. The script check then falls back to its
        // sample text.
        host.clipboardText = [this] { return clipboard; };
        host.context = &context;
        // Read at the moment the popover tries to close. PasteUnderWayKeepsItOpen toggles it
        // between two close() calls.
        host.pasteBusy = [this] { return pasteBusy; };
        // The pointer is kept so TearDown can cancel and delete the editor.
        popover = new PopoverEditor(host);
        // The three counters and the message list let tests check whether a close began, finished
        // or reported something.
        QObject::connect(popover, &PopoverEditor::popoverWillClose, [this] { ++willClose; });
        QObject::connect(popover, &PopoverEditor::popoverDidClose, [this] { ++didClose; });
        QObject::connect(popover, &PopoverEditor::popoverMessage, [this](const QString &m) { messages << m; });
        return *popover;
    }

    // Both closures index rows each time they are called, not when the target is built. A row that
    // is removed or replaced after opening is therefore what the editor sees when it closes.
    PopoverTarget target(int row)
    {
        PopoverTarget t;
        t.record = [this, row]() -> std::optional<Record> {
            // An index outside rows gives no record. With two rows, target(5) lands here and
            // openPopover refuses it.
            if (row < 0 || row >= rows.size())
                return std::nullopt;
            return rows[row];
        };
        t.store = [this, row](const Record &r) {
            // A store to a missing row returns false and leaves stores unchanged, so stores counts
            // only writes that landed.
            if (row < 0 || row >= rows.size())
                return false;
            rows[row] = r;
            ++stores;
            return true;
        };
        // Global coordinates: the right edge is 10 + 100 = 110, and the rows run 200 to 219. The
        // expected position in OpensWithTheRowsTextsAtItsMinimumSize follows from these.
        t.anchorGlobal = QRect(10, 200, 100, 20);
        return t;
    }

    // Opens on a row and types into the text area.
    PopoverEditor &openAndEdit(int row, const QString &data)
    {
        PopoverEditor &p = make();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot return from a function
        // that returns a reference.
        EXPECT_TRUE(p.openPopover(target(row)));
        EXPECT_TRUE(p.isVisible());
        // Text that differs from what the popover opened with makes popoverIsEditing() true. This
        // is what the close rules act on.
        p.dataTextView->setPlainText(data);
        return p;
    }

    Settings settings;
    ScriptRunner runner;
    PopupContext context;
    std::optional<QString> clipboard;
    bool pasteBusy = false;
    QList<Record> rows;
    // Owned by the fixture. It is deleted in TearDown, or by a test that then sets it to nullptr.
    PopoverEditor *popover = nullptr;
    int stores = 0, willClose = 0, didClose = 0;
    QStringList messages;
};

TEST_F(PopoverEditorTest, OpensWithTheRowsTextsAtItsMinimumSize)
{
    PopoverEditor &p = make();
    // Only two rows exist, so row 5 has no record: the popover stays hidden and reports itself as
    // not shown.
    EXPECT_FALSE(p.openPopover(target(5)));
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.popoverIsShown());

    ASSERT_TRUE(p.openPopover(target(1)));
    EXPECT_TRUE(p.popoverIsShown());
    EXPECT_EQ(p.titleTextView->toPlainText(), QStringLiteral("二つ目"));
    EXPECT_EQ(p.dataTextView->toPlainText(), QStringLiteral("second"));
    EXPECT_FALSE(p.popoverIsEditing());
    EXPECT_EQ(p.titleTextView->font().pixelSize(), 14);
    const QFontMetricsF metrics(p.titleTextView->font());
    // Equal advances for narrow and wide letters show the text views use a fixed-pitch font.
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("MMMM")));
    // 540 by 320 is the minimum size, which applies when both texts are short.
    EXPECT_EQ(p.size(), QSize(540, 320));
    // 49 is the anchor's middle row, 209, less half the height (160); 110 is its right edge.
    EXPECT_EQ(p.pos(), QPoint(110, 49));  // right of the cell, centred on it
    // Two short texts: the divider half way.
    const QList<int> sizes = p.popoverSplitView->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // The two panes may differ by one pixel, since an odd height cannot be split evenly.
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1);
    // Save on close by default: OK and Cancel hidden, the lock open.
    EXPECT_EQ(p.closeState().m_popoverOKCancelState(), kPopoverSaveOnClose);
    // isVisible() here is false for the hidden OK button, not merely for a window that was never
    // shown.
    EXPECT_FALSE(p.popoverOKBtn->isVisible());
    EXPECT_FALSE(p.popoverCloseLockBtn->isChecked());
}

TEST_F(PopoverEditorTest, SaveOnCloseSavesNormalisedTextsOnAnOutsideClose)
{
    // Mixes a yen-sign escape pair, a CRLF and a lone CR. The write below turns the pair into a
    // backslash-n escape and both line breaks into LF.
    PopoverEditor &p = openAndEdit(0, QStringLiteral("a¥r¥nb\r\nc\rd"));
    EXPECT_TRUE(p.popoverIsEditing());
    p.close();
    EXPECT_FALSE(p.isVisible());
    EXPECT_FALSE(p.popoverIsShown());
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(rows[0].data(), QStringLiteral("a\\nb\nc\nd"));
    EXPECT_EQ(rows[0].title(), QStringLiteral("一つ目"));
    EXPECT_EQ(rows[0].type(), int(kTypeText));
    // Only the row that was open is written. The other keeps its text.
    EXPECT_EQ(rows[1].data(), QStringLiteral("second"));
    EXPECT_EQ(willClose, 1);
    EXPECT_EQ(didClose, 1);

    // With the yen fix off the escape stays as typed; an empty title is still written.
    setSwitch(settingCorrectReplaceCRLF, false);
    // The same editor is reopened on another row after the switch is turned off, so the new
    // setting applies to this second close.
    ASSERT_TRUE(p.openPopover(target(1)));
    p.titleTextView->setPlainText(QString());
    p.dataTextView->setPlainText(QStringLiteral("x¥r¥n"));
    p.close();
    EXPECT_EQ(rows[1].data(), QStringLiteral("x¥r¥n"));
    // The title key is written even when the title is empty; it is not dropped from the record.
    ASSERT_TRUE(rows[1].has(kKeyTitle));
    EXPECT_EQ(rows[1].title(), QString());
}

TEST_F(PopoverEditorTest, UntouchedPopoverClosesWithoutWriting)
{
    // The data keeps its CRLF: nothing was edited, so no write happens and no line ending is
    // normalised.
    rows[0].set(kKeyData, QStringLiteral("line1\r\nline2"));
    PopoverEditor &p = make();
    ASSERT_TRUE(p.openPopover(target(0)));
    EXPECT_FALSE(p.popoverIsEditing());
    p.close();
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(rows[0].data(), QStringLiteral("line1\r\nline2"));
}

TEST_F(PopoverEditorTest, SaveOnlyOnOK)
{
    // With this switch off the popover saves only on OK, and OK and Cancel are shown from the
    // start.
    setSwitch(settingPopoverSaveDefault, false);
    PopoverEditor &p = openAndEdit(0, QStringLiteral("dropped"));
    EXPECT_TRUE(p.popoverOKBtn->isVisible());
    // close() stands for a click outside, which in this mode drops the edit.
    p.close();
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(rows[0].data(), QStringLiteral("first"));

    ASSERT_TRUE(p.openPopover(target(0)));
    p.dataTextView->setPlainText(QStringLiteral("kept"));
    p.popoverCancelBtnAct();
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(stores, 0);

    ASSERT_TRUE(p.openPopover(target(0)));
    p.dataTextView->setPlainText(QStringLiteral("kept"));
    // click() sends the press through the real button, so the button's own connection does the
    // saving.
    p.popoverOKBtn->click();
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(rows[0].data(), QStringLiteral("kept"));
}

TEST_F(PopoverEditorTest, LockKeepsItOpenAndSavesOnlyOnOK)
{
    PopoverEditor &p = openAndEdit(0, QStringLiteral("locked edit"));
    // Checking the lock shows OK and Cancel and turns a plain close into a refusal, even though
    // the text was edited.
    p.popoverCloseLockBtn->click();
    EXPECT_TRUE(p.popoverCloseLockBtn->isChecked());
    EXPECT_TRUE(p.popoverOKBtn->isVisible());
    EXPECT_TRUE(p.popoverCancelBtn->isEnabled());
    p.close();
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(stores, 0);

    // Opened again, the lock goes back to saving on close.
    p.popoverCloseLockBtn->click();
    // Unchecking the lock hides OK again, and the same edit is now saved by an ordinary close.
    EXPECT_FALSE(p.popoverOKBtn->isVisible());
    p.close();
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(rows[0].data(), QStringLiteral("locked edit"));
}

TEST_F(PopoverEditorTest, CloseLimitRefusesAnOutsideClickWhileEdited)
{
    // The close limit is turned on before the popover opens. OK is then visible as soon as it is
    // edited.
    setSwitch(settingPopoverCloseLimit, true);
    PopoverEditor &p = openAndEdit(0, QStringLiteral("changed"));
    EXPECT_TRUE(p.popoverOKBtn->isVisible());

    // A press outside the frame goes through Qt's own popup handling.
    const QPoint outside(-20, -20);
    // A point outside the frame, given in global coordinates too, so Qt's popup handling treats
    // the press as a click outside.
    QMouseEvent press(QEvent::MouseButtonPress, outside, p.mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&p, &press);
    EXPECT_TRUE(p.isVisible());
    p.close();
    // A direct close() is refused as well, and willClose stays 0 because no close began.
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(willClose, 0);

    // Back to the text it opened with, typed by hand: the click closes it.
    p.dataTextView->setPlainText(QStringLiteral("first"));
    QMouseEvent again(QEvent::MouseButtonPress, outside, p.mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The text now equals what the popover opened with, so it no longer counts as edited. The
    // click then closes it without a write.
    QApplication::sendEvent(&p, &again);
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(didClose, 1);
}

TEST_F(PopoverEditorTest, PasteUnderWayKeepsItOpen)
{
    PopoverEditor &p = openAndEdit(0, QStringLiteral("edit"));
    // A paste under way makes close() refuse, whatever the mode.
    pasteBusy = true;
    p.close();
    EXPECT_TRUE(p.isVisible());
    pasteBusy = false;
    p.close();
    EXPECT_FALSE(p.isVisible());
}

// Both cases run in one test. SetUp is called by hand and the counters are cleared, so each case
// starts with the two original rows.
TEST_F(PopoverEditorTest, RowThatWentAwayIsNotWritten)
{
    struct Case {
        const char *name;
        std::function<void(QList<Record> &)> change;
    };
    const Case cases[] = {
        {"row removed", [](QList<Record> &r) { r.removeLast(); }},
        {"another item in its place",
         [](QList<Record> &r) {
             r.removeFirst();
             // After removeFirst, index 1 holds the new record rather than the one the popover
             // opened on.
             r.append(text(QStringLiteral("新"), QStringLiteral("new")));
         }},
    };
    for (const Case &c : cases) {
        SetUp();
        stores = 0;
        messages.clear();
        PopoverEditor &p = openAndEdit(1, QStringLiteral("my edit"));
        // The rows change after the popover opened and before it tries to close.
        c.change(rows);
        // A copy taken now lets the next checks show that the close wrote nothing at all.
        const QList<Record> before = rows;
        p.close();
        // Nothing written anywhere; the edit stays on screen with OK and Cancel.
        EXPECT_EQ(stores, 0) << c.name;
        EXPECT_EQ(rows, before) << c.name;
        ASSERT_EQ(messages.size(), 1) << c.name;
        EXPECT_EQ(messages[0], kPopoverRowGoneMessage);
        EXPECT_TRUE(p.isVisible()) << c.name;
        EXPECT_EQ(p.dataTextView->toPlainText(), QStringLiteral("my edit"));
        EXPECT_TRUE(p.popoverCancelBtn->isVisible()) << c.name;
        // Cancel is the way out once a save has failed. It closes without a second attempt to
        // write.
        p.popoverCancelBtnAct();
        EXPECT_FALSE(p.isVisible()) << c.name;
        EXPECT_EQ(stores, 0) << c.name;
        // Deleted and cleared here so that the next case's make() and the final TearDown do not
        // act on a freed editor.
        delete popover;
        popover = nullptr;
    }
}

TEST_F(PopoverEditorTest, ScriptCheckShowsTheListingAndHoldsThePopoverOpen)
{
    // Skipped where the PHP interpreter is not executable.
    if (!QFileInfo(kPhpPath).isExecutable())
        GTEST_SKIP() << "no php";
    // A wide bound, so the check's PHP run is not cut short.
    runner.titleTimeoutMs = 20000;
    // Line 1 lacks its semicolon: PHP reports line 2.
    const QString script = QStringLiteral("echo 1\necho '<b>2</b>';\necho 3;");
    PopoverEditor &p = openAndEdit(0, script);

    QString shownText, shownAnswer;
    Qt::TextFormat answerFormat = Qt::AutoText;
    bool stayedOpen = false, flagged = false;
    // Should the alert not be found, it is closed all the same, so the test ends.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            modal->done(0);
    });
    guard.start(30000);
    // Runs once an event loop turns, which is inside the alert's modal loop started by the click
    // below. The alert is therefore up when this body runs.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownAnswer = box->informativeText();
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            answerFormat = label->textFormat();
        // alertUp() is read while the alert is still showing, so it should be true at this point.
        flagged = p.alertUp();
        // A close attempted while the alert is up must leave the popover shown.
        p.close();
        stayedOpen = p.popoverIsShown();
        // An ASSERT failing here returns only from the lambda. The alert is then left for the
        // guard timer to close.
        ASSERT_EQ(box->buttons().size(), 1);
        QAbstractButton *ok = box->buttons()[0];
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        // The click goes in through the alert's window, as the user's would,
        // so that it passes Qt's popup routing: it must reach the button.
        const QPoint at = ok->mapTo(box, ok->rect().center());
        QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        // Sent to the alert's QWindow rather than straight to the button, so the press passes Qt's
        // popup routing, as a real click would.
        QApplication::sendEvent(box->windowHandle(), &press);
        QApplication::sendEvent(box->windowHandle(), &release);
    });
    // Blocks until the alert is dismissed, so the checks below see the values the lambda stored.
    p.popoverDataBtn->click();

    EXPECT_EQ(shownText, QStringLiteral("PHPスクリプト実行結果"));
    EXPECT_TRUE(shownAnswer.contains(QStringLiteral("on line 2"))) << shownAnswer.toStdString();
    EXPECT_TRUE(shownAnswer.contains(QStringLiteral(" 1:\techo 1\n 2:\techo '<b>2</b>';\n 3:\techo 3;\n")))
        << shownAnswer.toStdString();
    EXPECT_EQ(answerFormat, Qt::PlainText);
    EXPECT_TRUE(flagged);
    EXPECT_TRUE(stayedOpen);
    // A guard still running means the OK click, and not the timeout, closed the alert.
    EXPECT_TRUE(guard.isActive()) << "the alert did not take the click";
    EXPECT_FALSE(p.alertUp());
    EXPECT_EQ(willClose, 0);
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(stores, 0);
}

TEST_F(PopoverEditorTest, ScriptCheckTakesTheCachedClipboard)
{
    if (!QFileInfo(kPhpPath).isExecutable())
        GTEST_SKIP() << "no php";
    runner.titleTimeoutMs = 20000;
    PopoverEditor &p = make();
    rows[0].set(kKeyTitle, QStringLiteral("echo $argv[1], '/', $argv[2];"));
    ASSERT_TRUE(p.openPopover(target(0)));
    // The selection comes from the shared popup context and is passed as the first script
    // argument.
    context.popupSelectedText = QStringLiteral("選択");

    // With no clipboard text, the second argument is the sample text.
    EXPECT_EQ(p.popoverCheckAnswer(PopoverCheckSource::Title), QStringLiteral("選択/ClipBoard Text Sample"));
    clipboard = QStringLiteral("クリップ");
    EXPECT_EQ(p.popoverCheckAnswer(PopoverCheckSource::Title), QStringLiteral("選択/クリップ"));
    // The clipboard text that was read is stored back into the context.
    EXPECT_EQ(context.popupClipboardText, QStringLiteral("クリップ"));
    // The text is no script: nothing to run, no alert.
    EXPECT_EQ(p.popoverCheckAnswer(PopoverCheckSource::Data), std::nullopt);
}

}  // namespace
