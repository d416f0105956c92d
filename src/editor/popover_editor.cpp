#include "editor/popover_editor.h"

#include "core/settings.h"
#include "editor/popover_layout.h"
#include "editor/popover_text.h"
#include "popup/popup_context.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorozo {

namespace {

// The divider's position is set as a ratio of the two areas' sizes; this
// scale keeps the ratio's precision in QSplitter's integer sizes.
constexpr double kSplitScale = 10000;

QPlainTextEdit *makeTextView(const QString &name, const QFont &font, QWidget *parent)
{
    auto *view = new QPlainTextEdit(parent);
    view->setObjectName(name);
    view->setFont(font);
    view->setTabChangesFocus(false);
    return view;
}

QPushButton *makeCheckButton(const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("PHP実行"), parent);
    button->setObjectName(name);
    button->setToolTip(QStringLiteral("PHPスクリプトとしてサンプル入力で実行し、結果を表示します"));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// One area of the split view: the text with its check button beside it.
QWidget *makeArea(QPlainTextEdit *view, QPushButton *check, QWidget *parent)
{
    auto *area = new QWidget(parent);
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(view, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(check);
    side->addStretch(1);
    row->addLayout(side);
    return area;
}

void keepSpaceWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

}  // namespace

PopoverEditor::PopoverEditor(PopoverHost host, QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_host(std::move(host)), m_measurer(popoverFont())
{
    setObjectName(QStringLiteral("popover"));
    setFrameShape(QFrame::StyledPanel);

    const QFont font = popoverFont();
    titleTextView = makeTextView(QStringLiteral("TitleTextView"), font, this);
    dataTextView = makeTextView(QStringLiteral("dataTextView"), font, this);
    popoverTitleBtn = makeCheckButton(QStringLiteral("popoverTitleBtn"), this);
    popoverDataBtn = makeCheckButton(QStringLiteral("popoverDataBtn"), this);

    popoverSplitView = new QSplitter(Qt::Vertical, this);
    popoverSplitView->setObjectName(QStringLiteral("popoverSplitView"));
    popoverSplitView->setChildrenCollapsible(false);
    popoverSplitView->addWidget(makeArea(titleTextView, popoverTitleBtn, popoverSplitView));
    popoverSplitView->addWidget(makeArea(dataTextView, popoverDataBtn, popoverSplitView));

    popoverCloseLockBtn = new QToolButton(this);
    popoverCloseLockBtn->setObjectName(QStringLiteral("popoverCloseLockBtn"));
    popoverCloseLockBtn->setCheckable(true);
    popoverCloseLockBtn->setToolTip(QStringLiteral("ロックすると、OKかキャンセルを押すまで閉じません"));
    popoverOKBtn = new QPushButton(QStringLiteral("OK"), this);
    popoverOKBtn->setObjectName(QStringLiteral("popoverOKBtn"));
    popoverOKBtn->setDefault(false);
    popoverOKBtn->setAutoDefault(false);
    popoverCancelBtn = new QPushButton(QStringLiteral("キャンセル"), this);
    popoverCancelBtn->setObjectName(QStringLiteral("popoverCancelBtn"));
    popoverCancelBtn->setAutoDefault(false);
    keepSpaceWhenHidden(popoverOKBtn);
    keepSpaceWhenHidden(popoverCancelBtn);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(popoverCloseLockBtn);
    buttons->addStretch(1);
    buttons->addWidget(popoverCancelBtn);
    buttons->addWidget(popoverOKBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(popoverSplitView, 1);
    layout->addLayout(buttons);

    connect(popoverTitleBtn, &QPushButton::clicked, this, [this] { popoverTitleDataBtn(PopoverCheckSource::Title); });
    connect(popoverDataBtn, &QPushButton::clicked, this, [this] { popoverTitleDataBtn(PopoverCheckSource::Data); });
    connect(popoverCloseLockBtn, &QToolButton::toggled, this, &PopoverEditor::popoverCloseLockAct);
    connect(popoverOKBtn, &QPushButton::clicked, this, &PopoverEditor::popoverOKBtnAct);
    connect(popoverCancelBtn, &QPushButton::clicked, this, &PopoverEditor::popoverCancelBtnAct);
    popoverCloseLockAct(false);
}

bool PopoverEditor::switchOn(std::uint64_t bit) const
{
    return m_host.settings && (m_host.settings->settings & bit) != 0;
}

QString PopoverEditor::titleText() const
{
    return titleTextView->toPlainText();
}

QString PopoverEditor::dataText() const
{
    return dataTextView->toPlainText();
}

bool PopoverEditor::openPopover(PopoverTarget target)
{
    // One row at a time: the row open now is finished by the usual rules.
    if (m_shown && !close())
        return false;
    const std::optional<Record> record = target.record ? target.record() : std::nullopt;
    if (!record)
        return false;
    m_target = std::move(target);
    m_openedRecord = *record;
    m_saveFailed = false;
    m_closeFinished = false;
    Q_EMIT popoverWillOpen();

    titleTextView->setPlainText(record->title());
    dataTextView->setPlainText(record->data());
    // The initial values are read back from the views: a text view keeps
    // line breaks its own way, and that alone is not an edit.
    m_InitAtTitleString = titleText();
    m_InitPasteString = dataText();

    m_close.popoverOpen({switchOn(settingPopoverSaveDefault), switchOn(settingPopoverCloseLimit)});
    {
        const QSignalBlocker block(popoverCloseLockBtn);
        popoverCloseLockBtn->setChecked(false);
    }
    popoverCloseLockAct(false);

    applyLayout();
    m_shown = true;
    show();
    dataTextView->setFocus(Qt::PopupFocusReason);
    return true;
}

void PopoverEditor::applyLayout()
{
    const PopoverLayout layout = vorozo::popoverWillShow(titleText(), dataText(), m_measurer);
    const QSize size = layout.size.toSize();
    QScreen *screen = QGuiApplication::screenAt(m_target.anchorGlobal.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    resize(size.boundedTo(available.size()));
    move(popoverPlacement(m_target.anchorGlobal, this->size(), available));
    const int first = int(layout.dividerFraction * kSplitScale + 0.5);
    popoverSplitView->setSizes({first, int(kSplitScale) - first});
}

bool PopoverEditor::popoverIsEditing() const
{
    return vorozo::popoverIsEditing(m_shown, titleText(), dataText(), m_InitAtTitleString, m_InitPasteString);
}

void PopoverEditor::normaliseViews()
{
    const bool fixYen = switchOn(settingCorrectReplaceCRLF);
    for (QPlainTextEdit *view : {titleTextView, dataTextView}) {
        const QString text = view->toPlainText();
        const QString normal = strEscapeCRLFJPYEN(text, fixYen);
        if (normal != text)
            view->setPlainText(normal);
    }
}

bool PopoverEditor::popoverSaveText()
{
    normaliseViews();
    // The row must still hold the record the popover opened on: anything
    // else means the column changed under it, and writing there would
    // overwrite another item.
    const std::optional<Record> current = m_target.record ? m_target.record() : std::nullopt;
    if (!current || !(*current == m_openedRecord)) {
        Q_EMIT popoverMessage(kPopoverRowGoneMessage);
        return false;
    }
    Record changed = *current;
    changed.set(kKeyTitle, titleText());
    changed.set(kKeyData, dataText());
    if (!m_target.store || !m_target.store(changed)) {
        Q_EMIT popoverMessage(kPopoverStoreFailedMessage);
        return false;
    }
    m_openedRecord = changed;
    return true;
}

std::optional<QString> PopoverEditor::popoverCheckAnswer(PopoverCheckSource source)
{
    normaliseViews();
    std::optional<QString> clipboard = m_host.clipboardText ? m_host.clipboardText() : std::nullopt;
    if (m_host.context) {
        if (clipboard)
            m_host.context->popupClipboardText = clipboard;
        else
            clipboard = m_host.context->popupClipboardText;
    }
    const std::optional<PopoverCheck> check = popoverCheckScript(source, titleText(), dataText());
    if (!check || !m_host.scripts)
        return std::nullopt;
    const std::optional<QString> selection = m_host.context ? m_host.context->popupSelectedText : std::nullopt;
    return checkScript(*m_host.scripts, check->script, check->flags, clipboard, selection);
}

void PopoverEditor::popoverTitleDataBtn(PopoverCheckSource source)
{
    const std::optional<QString> answer = popoverCheckAnswer(source);
    if (!answer)
        return;
    // Over the window the popover belongs to: the popover itself steps aside below.
    QMessageBox box(parentWidget());
    box.setObjectName(QStringLiteral("popoverCheckAlert"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(kPopoverCheckTitle);
    box.setInformativeText(*answer);
    // Script output is shown as it is, never read as markup.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // A window shown over a popup first asks the popup to close, and a popup
    // that stays open keeps every click and key to itself, so the alert could
    // never be answered. The popover steps aside while the alert is up (still
    // open, refusing to close) and comes back with its texts when it is done.
    QWidget *focus = focusWidget();
    m_alertUp = true;
    hide();
    box.exec();
    m_alertUp = false;
    if (m_shown) {
        show();
        if (focus)
            focus->setFocus(Qt::PopupFocusReason);
    }
}

void PopoverEditor::updateButtons()
{
    const bool shown = m_saveFailed || m_close.okCancelShown();
    for (QPushButton *button : {popoverOKBtn, popoverCancelBtn}) {
        button->setVisible(shown);
        button->setEnabled(shown);
    }
}

void PopoverEditor::popoverCloseLockAct(bool locked)
{
    m_close.popoverCloseLockAct(locked);
    const QIcon icon = QIcon::fromTheme(locked ? QStringLiteral("changes-prevent") : QStringLiteral("changes-allow"));
    popoverCloseLockBtn->setIcon(icon);
    popoverCloseLockBtn->setText(locked ? QStringLiteral("🔒") : QStringLiteral("🔓"));
    popoverCloseLockBtn->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    updateButtons();
}

void PopoverEditor::popoverOKBtnAct()
{
    m_close.popoverOKBtn();
    close();
}

void PopoverEditor::popoverCancelBtnAct()
{
    m_close.popoverCancelBtn();
    close();
}

bool PopoverEditor::saveBeforeQuit()
{
    if (!m_shown || !m_close.popoverWillClose(popoverIsEditing()))
        return true;
    return popoverSaveText();
}

bool PopoverEditor::finishClose()
{
    if (m_closeFinished)
        return true;
    if (m_close.popoverWillClose(popoverIsEditing()) && !popoverSaveText())
        return false;
    m_closeFinished = true;
    Q_EMIT popoverWillClose();
    return true;
}

void PopoverEditor::closeEvent(QCloseEvent *event)
{
    if (!m_shown) {
        event->accept();
        return;
    }
    // OK and Cancel close directly; any other close (a click outside,
    // Escape, a close asked for by the program) is a request.
    const bool byButton = (m_close.m_popoverOKCancelState() & kPopoverClosedMask) != kPopoverClosedByNone;
    const PopoverCloseQuery query{m_host.pasteBusy && m_host.pasteBusy(), m_alertUp, popoverIsEditing()};
    if (!byButton && !m_close.popoverShouldClose(query)) {
        event->ignore();
        return;
    }
    if (!finishClose()) {
        // The texts stay on screen, with OK to try again and Cancel to drop them.
        m_close.popoverCloseAborted();
        m_saveFailed = true;
        updateButtons();
        event->ignore();
        return;
    }
    event->accept();
}

void PopoverEditor::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (!m_shown || m_alertUp || event->spontaneous())
        return;
    // Hidden without a close (the program hid it): the save decision still holds.
    finishClose();
    m_shown = false;
    Q_EMIT popoverDidClose();
}

}  // namespace vorozo
