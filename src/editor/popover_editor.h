#pragma once
// The popover item editor: a popup frame beside an editor row with the
// row's title and text, a script check for each, a lock that keeps it open,
// and OK and Cancel. What a close saves is decided by PopoverCloseState.
#include "core/text_measurer.h"
#include "editor/popover_close_state.h"
#include "editor/popover_script_check.h"
#include "editor/popover_target.h"

#include <QFrame>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;

namespace vorozo {

class ScriptRunner;
class Settings;
struct PopupContext;

// Shown when the edited row cannot be written back.
inline const QString kPopoverRowGoneMessage = QStringLiteral(
    "編集中の項目が見つからないため保存できませんでした。OKを押すと再度保存を試み、キャンセルで破棄します。");
inline const QString kPopoverStoreFailedMessage =
    QStringLiteral("項目を保存できませんでした。OKを押すと再度保存を試み、キャンセルで破棄します。");
inline const QString kPopoverCheckTitle = QStringLiteral("PHPスクリプト実行結果");

struct PopoverHost {
    const Settings *settings = nullptr;  // the switches, read at opening and saving
    ScriptRunner *scripts = nullptr;     // runs the checks
    // The clipboard's text as last cached; must never wait for the owner.
    std::function<std::optional<QString>()> clipboardText;
    // Gets the clipboard text of a check, and gives the selection; optional.
    PopupContext *context = nullptr;
    // True while a paste from the popup is under way.
    std::function<bool()> pasteBusy;
};

class PopoverEditor : public QFrame {
    Q_OBJECT
public:
    explicit PopoverEditor(PopoverHost host, QWidget *parent = nullptr);

    // Opens on the row; false when the row no longer exists, or when an
    // open popover refuses to close first.
    bool openPopover(PopoverTarget target);
    bool popoverIsShown() const { return m_shown; }
    bool popoverIsEditing() const;
    // Normalises both texts and writes them into the row; false, with
    // popoverMessage, when the row is gone, holds another record, or could
    // not be stored.
    bool popoverSaveText();
    // Vorozo is quitting: the open popover keeps its texts as a close would
    // in save-on-close mode (in save-only-on-OK mode nothing is saved).
    // False when a save was due and failed.
    bool saveBeforeQuit();
    // Runs the check of the title or the text and returns what the result
    // alert shows; none when there is nothing to run.
    std::optional<QString> popoverCheckAnswer(PopoverCheckSource source);
    // The check buttons' action: popoverCheckAnswer in an application-modal
    // alert, during which the popover refuses to close.
    void popoverTitleDataBtn(PopoverCheckSource source);
    bool alertUp() const { return m_alertUp; }
    const PopoverCloseState &closeState() const { return m_close; }

    QString titleText() const;
    QString dataText() const;

    // The controls, named as their object names.
    QSplitter *popoverSplitView = nullptr;
    QPlainTextEdit *titleTextView = nullptr;
    QPlainTextEdit *dataTextView = nullptr;
    QPushButton *popoverTitleBtn = nullptr;
    QPushButton *popoverDataBtn = nullptr;
    QToolButton *popoverCloseLockBtn = nullptr;
    QPushButton *popoverOKBtn = nullptr;
    QPushButton *popoverCancelBtn = nullptr;

public Q_SLOTS:
    void popoverCloseLockAct(bool locked);
    void popoverOKBtnAct();
    void popoverCancelBtnAct();

Q_SIGNALS:
    // Before it shows: the window should show the editor, with the toolbar's
    // editor item and view switching disabled.
    void popoverWillOpen();
    // Closing, after the save decision was carried out.
    void popoverWillClose();
    // Closed: the toolbar may switch views again.
    void popoverDidClose();
    // A one-line message for the footer.
    void popoverMessage(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool switchOn(std::uint64_t bit) const;
    void normaliseViews();
    void updateButtons();
    // Saves when the close calls for it; false when that save failed.
    bool finishClose();
    void applyLayout();

    PopoverHost m_host;
    FontTextMeasurer m_measurer;
    PopoverCloseState m_close;
    PopoverTarget m_target;
    Record m_openedRecord;
    QString m_InitAtTitleString;
    QString m_InitPasteString;
    bool m_shown = false;
    bool m_closeFinished = false;
    bool m_alertUp = false;
    bool m_saveFailed = false;
};

}  // namespace vorozo
