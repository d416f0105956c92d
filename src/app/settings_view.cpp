/*
 * Builds the settings widget's four tabs (triggers, switches, excluded applications, information)
 * and ties each control to the shared Settings object. Controls are found again by object name,
 * the outlet strings, through findChild, and every check box or radio button carries its switch
 * bit as decimal text in a property, so the caption, section and trigger tables must use the same
 * names and bits as kSwitches and Settings. Every user change is written into Settings and passed
 * to save(), which emits saveFailed when the write fails. settingLoad, showSettings and
 * settingInterfaceUpdate go the other way and push stored values into the controls.
 */
#include "app/settings_view.h"

#include "core/excluded_apps.h"
#include "core/setting_tables.h"
#include "core/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

namespace vorozo {

namespace {

// Property name under which each check box and radio button keeps its switch bit as decimal text;
// makeCheckBox and makeRadioButton write it, and switchIdentifier reads it back.
const char *const kIdentifier = "identifier";

// switchCaption searches this table linearly with strcmp, so an outlet with no entry falls back to
// showing its own name as the caption.
struct Caption {
    const char *outlet;
    const char *text;
};
// What each switch does, in the user's words.
constexpr Caption kCaptions[] = {
    {"settingLaunchCloseWindow", "起動時にウィンドウを閉じる"},
    {"settingPopPopstPHPExec", "PHPのタイトルはポップアップを表示してから実行する"},
    {"settingPopupPos", "ポップアップをポインタの左側に表示する"},
    {"settingPopCancel", "表示中のダブルタップで閉じる（別のキーなら切り替える）"},
    {"settingTextService", "テキストサービス（保存のみで動作は変わりません）"},
    {"settingMultiplePaste", "複数の項目に印を付けてまとめて貼り付ける"},
    {"settingDeleteUndo", "エディタでの削除を取り消せるようにする"},
    {"settingPlistDragDrop", "項目をエクスポートファイルとしてドラッグ＆ドロップする"},
    {"settingDeleteAlert", "サブメニューのある項目を削除する前に確認する"},
    {"settingDDAcceptText", "他のアプリからのドロップを受け付ける"},
    {"settingDDAcceptPath", "ドロップでファイルも受け付ける"},
    {"settingTextAutoCR", "まとめて貼り付けるとき項目の間に改行を入れる"},
    {"settingAddAndEdit", "新しい項目を項目エディタで開く"},
    {"settingTextMultiLine", "複数行のタイトルを行数に合わせた高さで表示する"},
    {"settingPlistAutoDelete", "項目のないアプリのメニューファイルを削除する"},
    {"settingModClickEdit", "修飾キーを押しながら選ぶとエディタで開く"},
    {"settingRDblClickEdit", "項目の右ダブルクリックでエディタを開く"},
    {"settingShowMenuFooter", "メニューのブロックごとにフッター行を表示する"},
    {"settingSelectItemDefMenu", "右クリックで行を選択してからメニューを表示する"},
    {"settingPopoverCloseLimit", "変更中は外側のクリックで閉じない"},
    {"settingPopoverSaveDefault", "閉じるときに保存"},
    {"settingBackPasteBoard", "貼り付けた後でクリップボードを元に戻す"},
    {"settingCharColor", "「#」で始まる7文字のカラーコードを色で表示する"},
    {"settingCharComment", "「//」で始まるセルをコメントとして表示する"},
    {"settingMenuTextBkgndColor", "選択中の項目にテキスト選択の背景色を使う"},
    {"settingCorrectReplaceCRLF", "項目エディタで「¥」のエスケープを「\\」に直す"},
    {"settingEmojiFolder", "絵文字で始まるフォルダはその絵文字をアイコンにする"},
    {"settingDirectMenuEdit", "ポップアップの中でCtrlキーを使ってメニューを編集する"},
};

// The switch tab's sections, in two columns; the item editor's radio pair
// closes the right one.
struct Section {
    const char *title;
    // The switches in display order; makeCheckBox dereferences switchInfo's result, so each bit
    // listed here needs an entry in kSwitches.
    std::vector<SettingSwitch> switches;
};
// buildSwitchTab inserts the login autostart box at the top of the first section here, so this
// list must not be empty.
const std::vector<Section> kLeftSections = {
    {"全般", {settingLaunchCloseWindow, settingTextService}},
    {"ポップアップ",
     {settingPopupPos, settingPopCancel, settingDirectMenuEdit, settingRDblClickEdit, settingModClickEdit,
      settingPopPopstPHPExec}},
    {"項目の表示",
     {settingShowMenuFooter, settingTextMultiLine, settingEmojiFolder, settingCharColor, settingCharComment,
      settingMenuTextBkgndColor}},
};
// The editor's radio pair is appended to the last section here, and the paste key group follows
// below it.
const std::vector<Section> kRightSections = {
    {"貼り付け", {settingMultiplePaste, settingTextAutoCR, settingBackPasteBoard}},
    {"エディタ",
     {settingAddAndEdit, settingDeleteUndo, settingDeleteAlert, settingSelectItemDefMenu, settingPlistAutoDelete,
      settingCorrectReplaceCRLF, settingPlistDragDrop, settingDDAcceptText, settingDDAcceptPath}},
};

// Linear search of kSwitches by bit value, giving nullptr when no entry has that bit; the callers
// in this file dereference the result without a check.
const SwitchInfo *switchInfo(std::uint64_t bit)
{
    for (const SwitchInfo &info : kSwitches) {
        if (info.bit == bit)
            return &info;
    }
    return nullptr;
}

// The rows of the trigger grid: the key's name, then its left and right
// buttons.
struct KeyRow {
    const char *name;
    const char *left;
    const char *right;
};
// Display order, top to bottom, which differs from the build order in kTriggerOutlets; the outlet
// names must match those, because triggerButton finds the combo boxes by name.
constexpr KeyRow kKeyRows[] = {
    {"Ctrl", "settingPopupLCtrl", "settingPopupRCtrl"},
    {"Shift", "settingPopupLShift", "settingPopupRShift"},
    {"Alt", "settingPopupLOpt", "settingPopupROpt"},
    {"Super", "settingPopupLCmd", "settingPopupRCmd"},
};

// The buttons are built in this order at launch.
constexpr const char *kTriggerOutlets[] = {
    "settingPopupLCmd",   "settingPopupRCmd",  "settingPopupLOpt",  "settingPopupROpt",      "settingPopupLShift",
    "settingPopupRShift", "settingPopupLCtrl", "settingPopupRCtrl", kRightDoubleClickOutlet,
};

// Wrapped explanatory text using the placeholder colour role, so it reads dimmer than the controls
// around it.
QLabel *hintLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Selectable by mouse so that the version or a path can be copied; aligned to the top left so
// multi-line text lines up with its form label.
QLabel *infoField(const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

// For example, "settingDeleteUndo" yields its caption from kCaptions, while an outlet that is not
// listed, such as "settingFoo", comes back unchanged as "settingFoo".
QString switchCaption(const char *outlet)
{
    for (const Caption &caption : kCaptions) {
        if (std::strcmp(caption.outlet, outlet) == 0)
            return QString::fromUtf8(caption.text);
    }
    return QString::fromLatin1(outlet);
}

// A null button, a missing property or non-numeric text all give 0, because toULongLong returns 0
// on failure.
std::uint64_t switchIdentifier(const QAbstractButton *button)
{
    return button ? button->property(kIdentifier).toString().toULongLong() : 0;
}

// The tabs are built first because showLoginAutostart reads m_loginAutostartBox, created in
// buildSwitchTab; the stored settings are shown only later, by settingLoad or showSettings.
SettingsView::SettingsView(Settings &settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("settingView"));
    m_tabView = new QTabWidget(this);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    m_tabView->addTab(buildTriggerTab(), QStringLiteral("メニューの呼び出し"));
    m_tabView->addTab(buildSwitchTab(), QStringLiteral("動作"));
    m_tabView->addTab(buildExcludedTab(), QStringLiteral("除外するアプリ"));
    m_tabView->addTab(buildInfoTab(), QStringLiteral("情報"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 6);
    layout->addWidget(m_tabView);
    showLoginAutostart();
}

// The combo box is parented to the view so it can exist before the grid places it; adding it to
// the layout later reparents it into the group box.
QComboBox *SettingsView::makeTriggerButton(const char *outlet)
{
    auto *button = new QComboBox(this);
    button->setObjectName(QString::fromLatin1(outlet));
    // buildPopMethodMenuItem: the titles in table order, "--" as a line
    // that cannot be chosen.
    for (const TriggerChoice &choice : kTriggerChoices) {
        // A separator takes up an index of its own, so combo index and table row stay equal: if
        // row 3 is "--", index 3 is the line and the next title sits at index 4.
        if (choice.code == kSeparatorCode)
            button->insertSeparator(button->count());
        else
            button->addItem(QString::fromUtf8(choice.title), choice.code);
    }
    button->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    button->setMinimumWidth(150);
    // activated fires only on a user choice, not on setCurrentIndex, so settingInterfaceUpdate can
    // select titles without anything being saved.
    connect(button, &QComboBox::activated, this, [this, button] { popupMenuSelect(button); });
    return button;
}

QWidget *SettingsView::buildTriggerTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(12);

    // Built in launch order, laid out by key.
    for (const char *outlet : kTriggerOutlets)
        makeTriggerButton(outlet);

    auto *keys = new QGroupBox(QStringLiteral("ダブルタップで開くメニュー"), tab);
    auto *grid = new QGridLayout(keys);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(8);
    grid->addWidget(new QLabel(QStringLiteral("左"), keys), 0, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("右"), keys), 0, 2, Qt::AlignHCenter);
    // Row 0 holds the left and right headings, so the four keys take rows 1 to 4, the mouse row is
    // 5 and the hint is 6.
    int row = 1;
    for (const KeyRow &key : kKeyRows) {
        grid->addWidget(new QLabel(QString::fromLatin1(key.name), keys), row, 0);
        grid->addWidget(triggerButton(QString::fromLatin1(key.left)), row, 1);
        grid->addWidget(triggerButton(QString::fromLatin1(key.right)), row, 2);
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("マウス右ダブルクリック"), keys), row, 0);
    grid->addWidget(triggerButton(QString::fromLatin1(kRightDoubleClickOutlet)), row, 1);
    ++row;
    grid->addWidget(
        hintLabel(
            QStringLiteral("キーを素早く2回押して離すと、選んだメニューがポインタの位置に開きます。\n"
                           "アプリ：前面のアプリのメニュー　　共通：どのアプリでも使うメニュー　　"
                           "最近：最近貼り付けた項目\n"
                           "履歴：コピーした項目（クリップボード履歴）　　エディタ：このウィンドウを開く／閉じる"),
            keys),
        row, 0, 1, 4);
    // The empty fourth column takes all extra width, keeping the three button columns packed to
    // the left; the hint spans all four columns.
    grid->setColumnStretch(3, 1);
    layout->addWidget(keys);

    auto *folder = new QGroupBox(QStringLiteral("データフォルダ"), tab);
    auto *folderLayout = new QVBoxLayout(folder);
    m_dataFolderBtn = new QPushButton(folder);
    m_dataFolderBtn->setObjectName(QStringLiteral("settingDataFolderBtn"));
    m_dataFolderBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_dataFolderBtn->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    m_dataFolderBtn->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
    // The view only emits the signal; choosing or moving the folder is left to whoever connects to
    // it.
    connect(m_dataFolderBtn, &QPushButton::clicked, this, &SettingsView::dataFolderButtonClicked);
    folderLayout->addWidget(m_dataFolderBtn);
    folderLayout->addWidget(
        hintLabel(QStringLiteral("メニューファイルを入れるZedovaDazeフォルダの場所です。"
                                 "クリックすると別の場所へ移動するか、移動させたフォルダを選び直せます。"),
                  folder));
    layout->addWidget(folder);
    layout->addStretch(1);
    return tab;
}

QCheckBox *SettingsView::makeCheckBox(std::uint64_t bit)
{
    const SwitchInfo *info = switchInfo(bit);
    auto *box = new QCheckBox(switchCaption(info->outlet), this);
    box->setObjectName(QString::fromLatin1(info->outlet));
    // Stored as decimal text and read back by switchIdentifier; for example the bit 1<<40 becomes
    // "1099511627776".
    box->setProperty(kIdentifier, QString::number(bit));
    connect(box, &QCheckBox::clicked, this, [this, box] { settingCheckBox(box); });
    return box;
}

QRadioButton *SettingsView::makeRadioButton(std::uint64_t bit)
{
    const SwitchInfo *info = switchInfo(bit);
    auto *button = new QRadioButton(switchCaption(info->outlet), this);
    button->setObjectName(QString::fromLatin1(info->outlet));
    button->setProperty(kIdentifier, QString::number(bit));
    // The pair is kept exclusive by settingRadioBtnClick, from the stored word.
    button->setAutoExclusive(false);
    connect(button, &QRadioButton::clicked, this, [this, button] { settingRadioBtnClick(button); });
    return button;
}

QWidget *SettingsView::buildSwitchTab()
{
    auto *page = new QWidget;
    auto *columns = new QHBoxLayout(page);
    columns->setContentsMargins(4, 4, 4, 4);
    columns->setSpacing(12);
    // Both pointers span the two calls to addSections: firstSection is set once, in the left
    // column, while lastSection keeps being overwritten and ends as the right column's last
    // section.
    QVBoxLayout *firstSection = nullptr;
    QVBoxLayout *lastSection = nullptr;
    auto addSections = [&](QVBoxLayout *column, const std::vector<Section> &sections) {
        for (const Section &section : sections) {
            auto *group = new QGroupBox(QString::fromUtf8(section.title), page);
            auto *layout = new QVBoxLayout(group);
            layout->setContentsMargins(10, 4, 10, 6);
            layout->setSpacing(0);
            for (SettingSwitch bit : section.switches)
                layout->addWidget(makeCheckBox(bit));
            column->addWidget(group);
            if (!firstSection)
                firstSection = layout;
            lastSection = layout;
        }
    };
    auto *left = new QVBoxLayout;
    addSections(left, kLeftSections);
    left->addStretch(1);
    // Kept in the session's autostart folder, not in the settings word.
    m_loginAutostartBox = new QCheckBox(QStringLiteral("ログイン時に起動"), page);
    m_loginAutostartBox->setObjectName(QStringLiteral("settingLoginAutostart"));
    m_loginAutostartBox->setToolTip(LoginAutostart::entryPath());
    connect(m_loginAutostartBox, &QCheckBox::clicked, this, &SettingsView::loginAutostartClicked);
    // Index 0 places the autostart box above the first section's switches, even though it is not
    // part of the settings word.
    firstSection->insertWidget(0, m_loginAutostartBox);
    auto *right = new QVBoxLayout;
    addSections(right, kRightSections);

    // The item editor's pair, in the editor's section.
    auto *popover = new QHBoxLayout;
    popover->setContentsMargins(0, 4, 0, 0);
    popover->addWidget(new QLabel(QStringLiteral("項目エディタ："), page));
    popover->addWidget(makeRadioButton(settingPopoverSaveDefault));
    popover->addWidget(makeRadioButton(settingPopoverCloseLimit));
    popover->addStretch(1);
    // Appended after that section's check boxes, so the pair sits at the end of the editor group.
    lastSection->addLayout(popover);
    right->addWidget(buildPasteKeysGroup(page));
    right->addStretch(1);

    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // Fits the window as it is; larger fonts scroll rather than stretch it.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    // Both backgrounds are left unfilled so the tab's own background shows through the scroll
    // area.
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget *SettingsView::buildExcludedTab()
{
    auto *tab = new QWidget(this);
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(hintLabel(
        QStringLiteral("次のアプリが前面にあるときは、ポップアップを開きません（リモートデスクトップや仮想マシンなど、"
                       "キー操作を別のマシンへ送るアプリ）。アプリケーションID（デスクトップエントリ名）か"
                       "ウィンドウクラスで指定し、その名前で始まるアプリがすべて対象になります。"),
        tab));

    m_excludedList = new QListWidget(tab);
    m_excludedList->setObjectName(QStringLiteral("settingExcludedList"));
    m_excludedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_excludedList, &QListWidget::itemSelectionChanged, this, &SettingsView::updateExcludedButtons);
    layout->addWidget(m_excludedList, 1);

    auto *row = new QHBoxLayout;
    m_excludedField = new QLineEdit(tab);
    m_excludedField->setObjectName(QStringLiteral("settingExcludedField"));
    m_excludedField->setPlaceholderText(
        QStringLiteral("アプリケーションID またはウィンドウクラス（例: org.remmina.Remmina）"));
    m_excludedField->setClearButtonEnabled(true);
    connect(m_excludedField, &QLineEdit::textChanged, this, &SettingsView::updateExcludedButtons);
    // Enter adds just like the button does; returnPressed is not gated by the button's enabled
    // state, so addExcludedApp checks for blank text itself.
    connect(m_excludedField, &QLineEdit::returnPressed, this, &SettingsView::addExcludedApp);
    row->addWidget(m_excludedField, 1);
    m_excludedAddBtn = new QPushButton(QStringLiteral("追加"), tab);
    m_excludedAddBtn->setObjectName(QStringLiteral("settingExcludedAddBtn"));
    connect(m_excludedAddBtn, &QPushButton::clicked, this, &SettingsView::addExcludedApp);
    row->addWidget(m_excludedAddBtn);
    m_excludedRemoveBtn = new QPushButton(QStringLiteral("削除"), tab);
    m_excludedRemoveBtn->setObjectName(QStringLiteral("settingExcludedRemoveBtn"));
    connect(m_excludedRemoveBtn, &QPushButton::clicked, this, &SettingsView::removeExcludedApps);
    row->addWidget(m_excludedRemoveBtn);
    auto *defaults = new QPushButton(QStringLiteral("既定に戻す"), tab);
    defaults->setObjectName(QStringLiteral("settingExcludedDefaultsBtn"));
    connect(defaults, &QPushButton::clicked, this, &SettingsView::restoreDefaultExcludedApps);
    row->addWidget(defaults);
    layout->addLayout(row);
    // Called once here so both buttons start disabled: the field is empty and nothing is selected.
    updateExcludedButtons();
    return tab;
}

// The user's paste keystroke rules in one line, "; " between them (an
// application id or window class may hold a comma, hardly a semicolon).
QWidget *SettingsView::buildPasteKeysGroup(QWidget *parent)
{
    auto *group = new QGroupBox(QStringLiteral("貼り付けのキー"), parent);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(10, 4, 10, 6);
    m_pasteKeysField = new QLineEdit(group);
    m_pasteKeysField->setObjectName(QStringLiteral("settingPasteKeys"));
    m_pasteKeysField->setPlaceholderText(QStringLiteral("URxvt=shift+insert; org.example.Term=ctrl+shift+v"));
    m_pasteKeysField->setClearButtonEnabled(true);
    connect(m_pasteKeysField, &QLineEdit::editingFinished, this, &SettingsView::pasteKeysEdited);
    layout->addWidget(m_pasteKeysField);
    layout->addWidget(
        hintLabel(QStringLiteral("アプリID または ウインドウクラス=キー（ctrl+v、ctrl+shift+v、shift+insert）を"
                                 "「;」で区切って並べます。端末は自動で ctrl+shift+v（xterm などは shift+insert）"
                                 "になります。"),
                  group));
    return group;
}

void SettingsView::pasteKeysEdited()
{
    QStringList rules;
    // For example, "URxvt=shift+insert; ;foo=ctrl+v " gives two rules; SkipEmptyParts drops only
    // truly empty parts, and the trimmed test drops the part made only of spaces.
    for (const QString &rule : m_pasteKeysField->text().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!rule.trimmed().isEmpty())
            rules << rule.trimmed();
    // editingFinished also fires when focus leaves without any edit, and this comparison then
    // skips both the save and the signal.
    if (rules == m_settings.pasteKeys)
        return;
    m_settings.pasteKeys = rules;
    save();
    Q_EMIT pasteKeysChanged();
}

QWidget *SettingsView::buildInfoTab()
{
    auto *tab = new QWidget(this);
    auto *form = new QFormLayout(tab);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setVerticalSpacing(14);
    m_versionTextField = infoField("versionTextField", tab);
    m_envInfoTextField = infoField("envInfoTextField", tab);
    m_accessibilityTextField = infoField("accessibilityTextField", tab);
    form->addRow(QStringLiteral("バージョン"), m_versionTextField);
    form->addRow(QStringLiteral("PHP"), m_envInfoTextField);
    form->addRow(QStringLiteral("入力の監視"), m_accessibilityTextField);
    QLabel *config = infoField("settingsFileTextField", tab);
    // A default-constructed QSettings uses the application's organization and name, so this shows
    // the path of the file the settings are stored in.
    config->setText(QSettings().fileName());
    form->addRow(QStringLiteral("設定ファイル"), config);
    // Shown until setPhpVersionText fills in the real command output.
    m_envInfoTextField->setText(QStringLiteral("/usr/bin/php --version\n…"));
    return tab;
}

QComboBox *SettingsView::triggerButton(const QString &outlet) const
{
    // findChild searches all descendants, so it still finds the buttons after layouts reparent
    // them; it gives nullptr when no child has that name.
    return findChild<QComboBox *>(outlet);
}

QAbstractButton *SettingsView::switchButton(const QString &outlet) const
{
    return findChild<QAbstractButton *>(outlet);
}

void SettingsView::setDataFolderButtonTitle(const QString &title)
{
    // The full path is kept apart from the button text, because the text may be elided.
    m_dataFolderTitle = title;
    m_dataFolderBtn->setToolTip(title);
    // A long path is shortened in the middle, so that the window keeps its size.
    m_dataFolderBtn->setText(m_dataFolderBtn->fontMetrics().elidedText(title, Qt::ElideMiddle, 760));
}

QString SettingsView::dataFolderButtonTitle() const
{
    return m_dataFolderTitle;
}

void SettingsView::setVersionText(const QString &version)
{
    m_versionTextField->setText(QStringLiteral("v%1").arg(version));
}

void SettingsView::setPhpVersionText(const QString &phpVersionOutput)
{
    m_envInfoTextField->setText(QStringLiteral("/usr/bin/php --version\n%1").arg(phpVersionOutput));
}

void SettingsView::setAccessibilityText(const QString &text)
{
    m_accessibilityTextField->setText(text);
}

void SettingsView::settingLoad()
{
    m_settings.settingLoad();
    showSettings();
}

void SettingsView::showSettings()
{
    // Goes through setDataFolderButtonTitle so that dataFolderButtonTitle later returns the full,
    // unshortened path.
    setDataFolderButtonTitle(m_settings.dataDir);
    // The launch order of the switches. A word with bits 0 to 11 all clear
    // is shown as it is and not changed here.
    for (const SwitchInfo &info : kSwitches)
        settingSetCBState(switchButton(QString::fromLatin1(info.outlet)), info.bit);
    // Joined with "; " so that pasteKeysEdited splits it back into the same list, and leaving the
    // field untouched saves nothing.
    m_pasteKeysField->setText(m_settings.pasteKeys.join(QStringLiteral("; ")));
    showExcludedApps();
    showLoginAutostart();
}

void SettingsView::showLoginAutostart()
{
    // The state is read from m_loginAutostart on each call rather than cached, which is why
    // showEvent can refresh it.
    m_loginAutostartBox->setChecked(m_loginAutostart.isEnabled());
}

void SettingsView::loginAutostartClicked()
{
    // On failure the box would still show the clicked state; the showLoginAutostart call below
    // resets it to what was actually stored.
    if (!m_loginAutostart.setEnabled(m_loginAutostartBox->isChecked()))
        Q_EMIT loginAutostartFailed(m_loginAutostart.error());
    // What the session will do, whether the change was made or not.
    showLoginAutostart();
}

void SettingsView::showEvent(QShowEvent *event)
{
    // The entry may have been added or removed outside Vorozo meanwhile.
    showLoginAutostart();
    QWidget::showEvent(event);
}

void SettingsView::showExcludedApps()
{
    m_excludedList->clear();
    // Rebuilt from scratch, so the order follows m_settings.disable and any earlier selection is
    // lost.
    m_excludedList->addItems(m_settings.disable);
    updateExcludedButtons();
}

void SettingsView::updateExcludedButtons()
{
    m_excludedAddBtn->setEnabled(!m_excludedField->text().trimmed().isEmpty());
    m_excludedRemoveBtn->setEnabled(!m_excludedList->selectedItems().isEmpty());
}

void SettingsView::addExcludedApp()
{
    const QString id = m_excludedField->text().trimmed();
    if (id.isEmpty())
        return;
    // Saves and redraws only when the call reports a change; an id already listed skips both but
    // is still cleared and selected below.
    if (vorozo::addExcludedApp(m_settings.disable, id)) {
        save();
        showExcludedApps();
    }
    // Listed now, whether just added or already there: shown selected.
    m_excludedField->clear();
    const QList<QListWidgetItem *> found = m_excludedList->findItems(id, Qt::MatchExactly);
    if (!found.isEmpty()) {
        m_excludedList->setCurrentItem(found.first());
        m_excludedList->scrollToItem(found.first());
    }
}

void SettingsView::removeExcludedApps()
{
    bool removed = false;
    // The call comes before "|| removed" so every selected item is removed; written the other way
    // round, evaluation would stop after the first success.
    for (const QListWidgetItem *item : m_excludedList->selectedItems())
        removed = removeExcludedApp(m_settings.disable, item->text()) || removed;
    if (!removed)
        return;
    save();
    showExcludedApps();
}

void SettingsView::restoreDefaultExcludedApps()
{
    // Comparing first avoids a save and a redraw when the list already holds the defaults.
    if (m_settings.disable == Settings::defaultDisable())
        return;
    m_settings.disable = Settings::defaultDisable();
    save();
    showExcludedApps();
}

void SettingsView::settingSetCBState(QAbstractButton *box, std::uint64_t bit)
{
    // A null box, meaning no widget was built with that outlet name, is skipped.
    if (box)
        box->setChecked(m_settings.isOn(SettingSwitch(bit)));
}

void SettingsView::settingInterfaceUpdate()
{
    for (const char *outlet : kTriggerOutlets) {
        QComboBox *button = triggerButton(QString::fromLatin1(outlet));
        // The row serves as both the table index and the combo index, because separators take
        // indices of their own.
        const int row = triggerChoiceRow(m_settings.triggerCode(outlet));
        // An unknown code, or the separator's, leaves the selection alone.
        if (row >= 0 && kTriggerChoices[std::size_t(row)].code != kSeparatorCode)
            button->setCurrentIndex(row);
    }
}

void SettingsView::popupMenuSelect(QComboBox *sender)
{
    // The code is looked up from the shown title, not from the item data; the separator check
    // keeps its code from ever being stored.
    const int code = triggerCodeOf(sender->currentText());
    if (code == kSeparatorCode)
        return;
    // The object name is the outlet, so the key passed here is the same one settingInterfaceUpdate
    // reads with triggerCode.
    m_settings.setTriggerCode(sender->objectName().toLatin1().constData(), code);
    save();
    // A bit test, so a combined code that includes the history also emits the signal.
    if (code & kActionHistory)
        Q_EMIT historyChosen();
}

void SettingsView::settingCheckBox(QAbstractButton *sender)
{
    // The bit comes back from the identifier property, so it matches whatever makeCheckBox stored
    // for this box.
    m_settings.setSwitch(switchIdentifier(sender), sender->isChecked());
    save();
}

void SettingsView::settingRadioBtnClick(QAbstractButton *sender)
{
    const std::uint64_t bit = switchIdentifier(sender);
    // Settings updates the stored word for the pair; the widgets are then brought in line with it.
    m_settings.settingRadioBtnClick(bit);
    const std::uint64_t other = bit == settingPopoverCloseLimit ? settingPopoverSaveDefault : settingPopoverCloseLimit;
    // Since auto-exclusion is off, clicking an already checked radio button would uncheck it;
    // forcing it checked keeps one of the pair always on.
    sender->setChecked(true);
    // The other button of the pair is refreshed from the stored word rather than simply cleared.
    settingSetCBState(switchButton(QString::fromLatin1(switchInfo(other)->outlet)), other);
    save();
}

void SettingsView::save()
{
    // Every change in the view passes through here; on failure the value stays changed in memory,
    // and only the signal reports the failed write.
    if (!m_settings.settingSave())
        Q_EMIT saveFailed();
}

}  // namespace vorozo
