/*
 * Drives PasteDispatcher through a fake pasteboard and key injector, a real MenuFileStore in a
 * temporary folder, a real ScriptRunner, and a SelectionFetch whose hooks the fixture controls.
 * Each test builds a PopupChoice the way the popup would and calls pasteChoice. It then checks
 * what reached the pasteboard, which keystrokes were sent, and what was opened, told or passed to
 * the editor. It also checks what the recently menu file holds. The dispatcher takes one paste per
 * popup, so popupWillShow must come before each further choice. Restore, script and launch tests
 * wait on the event loop because those steps finish later.
 */
#include "core/settings.h"
#include "fakes/fake_key_injector.h"
#include "fakes/fake_pasteboard.h"
#include "library/menu_file_store.h"
#include "paste/paste_dispatcher.h"
#include "paste/paste_sender.h"
#include "paste/script_runner.h"
#include "paste/selection_fetch.h"
#include "platform/input_event.h"
#include "popup/popup_context.h"
#include "support/event_loop.h"
#include "support/records.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

using test::text;

// Members are built in declaration order, and several take earlier ones: the store reads m_dir,
// the sender wraps the fake pasteboard and keys, and the fetch uses the context and script runner.
// The dispatcher is declared last and gets pointers to all of them through host.
class PasteDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder must exist for the store to write menu files. loadedMenuFiles lists the
        // files that tags are resolved among, as the tag test shows when it changes them.
        // popupClipboardText is the text a restore writes back.
        QDir(m_dir.path()).mkpath(kDataFolderName);
        m_context.loadedMenuFiles = {kRecentlyName, QStringLiteral("org.example.App"), kCommonName};
        m_context.popupClipboardText = QStringLiteral("before the popup");
    }

    // A choice as the popup makes it: the entry's tag and its flagged record.
    static PopupChoice entry(qint64 tag, Record record, std::uint64_t modifiers = 0)
    {
        // Folder records give no flag and so keep no flag key; other records get the flag computed
        // from their type and texts.
        if (const auto flag = recordScriptFlag(record))
            record.set(kKeyFlag, *flag);
        PopupChoice choice;
        choice.tag = tag;
        choice.record = record;
        choice.modifiers = modifiers;
        return choice;
    }
    // The callbacks record what the dispatcher asked for instead of acting on it. openUrl logs the
    // address and returns m_openerWorks as its success, tell collects messages, and showInEditor
    // logs the menu id and position path.
    static PasteHost host(PasteDispatcherTest *t)
    {
        PasteHost h;
        h.settings = &t->m_settings;
        h.store = &t->m_store;
        h.context = &t->m_context;
        h.sender = &t->m_sender;
        h.scripts = &t->m_scripts;
        h.selectionFetch = &t->m_fetch;
        h.activateApp = [] {};
        h.openUrl = [t](const QString &url) {
            t->m_opened.push_back(url);
            return t->m_openerWorks;
        };
        h.tell = [t](const QString &message) { t->m_told << message; };
        h.cancelPopup = [] {};
        h.showInEditor = [t](const QString &id, const std::vector<int> &path, bool) {
            t->m_editor.emplace_back(id, path);
        };
        h.popoverIsEditing = [] { return false; };
        return h;
    }
    QString pasted() const { return m_pasteboard.text().value_or(QString()); }
    bool ctrlVSent() const
    {
        // True only when the last keystroke sent is the shortcut flag with V.
        return !m_keys.keystrokes.empty()
               && m_keys.keystrokes.back() == FakeKeyInjector::Keystroke{kShortcutFlag, kKeyV, 0};
    }

    QTemporaryDir m_dir;
    Settings m_settings;
    MenuFileStore m_store{[this] { return m_dir.path(); }};
    PopupContext m_context;
    FakePasteboard m_pasteboard;
    FakeKeyInjector m_keys;
    PasteSender m_sender{m_pasteboard, m_keys, [] { return true; }};
    ScriptRunner m_scripts;
    int m_copies = 0;
    qint64 m_changeCount = 100;  // falls: the copy was overtaken, so the fetch runs nothing
    // The first hook returns a falling change count, the second never yields text, and the third
    // counts each copy chord in m_copies. The fourth reports failure to the dispatcher, which has
    // been constructed by the time any hook runs.
    SelectionFetch m_fetch{
        SelectionFetch::Hooks{[this] { return --m_changeCount; }, [] { return std::optional<QString>(); },
                              [this](const KeyChord &) { ++m_copies; }, [this] { m_dispatcher.scriptFailed(); }},
        m_context.popupClipboardText, m_scripts};
    std::vector<QString> m_opened;
    bool m_openerWorks = true;
    QStringList m_told;
    std::vector<std::pair<QString, std::vector<int>>> m_editor;
    PasteDispatcher m_dispatcher{host(this)};
};

TEST_F(PasteDispatcherTest, TextEntriesPasteTheirTextAndGoToRecently)
{
    // ${TITLE_SEL_ITEMS} in the data is filled with the title, so title "World" with data "Hello
    // ${TITLE_SEL_ITEMS}" pastes "Hello World". Recently keeps the record unexpanded.
    m_dispatcher.pasteChoice(entry(0x0101, text(QStringLiteral("World"), QStringLiteral("Hello ${TITLE_SEL_ITEMS}"))));
    EXPECT_EQ(pasted(), QStringLiteral("Hello World"));
    EXPECT_TRUE(ctrlVSent());

    const auto recently = m_store.loadMenuFile(kRecentlyName);
    ASSERT_TRUE(recently);
    ASSERT_EQ(recently->items().size(), 1);
    EXPECT_EQ(recently->items()[0], text(QStringLiteral("World"), QStringLiteral("Hello ${TITLE_SEL_ITEMS}")));

    // One paste per popup.
    m_dispatcher.pasteChoice(entry(0x0102, text(QStringLiteral("second"))));
    // Still the first text, because without popupWillShow the second choice is ignored.
    EXPECT_EQ(pasted(), QStringLiteral("Hello World"));

    m_dispatcher.popupWillShow();
    // With empty data, the title is what gets pasted.
    m_dispatcher.pasteChoice(entry(0x0102, text(QStringLiteral("only a title"), QStringLiteral(""))));
    EXPECT_EQ(pasted(), QStringLiteral("only a title"));

    // One cell of a grid: that cell is pasted, the whole entry goes to recently.
    const Record colours = text(QStringLiteral("//色\t#FF0000\t#00FF00"), QStringLiteral(""));
    PopupChoice cell = entry(0x0103, colours);
    cell.cellTitle = QStringLiteral("#00FF00");
    m_dispatcher.popupWillShow();
    m_dispatcher.pasteChoice(cell);
    EXPECT_EQ(pasted(), QStringLiteral("#00FF00"));
    // value(0) is the newest entry of recently, and it is the whole grid record, not the chosen
    // cell.
    EXPECT_EQ(m_store.loadMenuFile(kRecentlyName)->items().value(0), colours);
}

TEST_F(PasteDispatcherTest, FilesAndAddressesAreOpenedNotPasted)
{
    // URL and file records go to openUrl in the order chosen, with no message and no keystroke, so
    // nothing is pasted.
    m_dispatcher.pasteChoice(
        entry(0x0103, *makeRecord(kTypeUrl, QStringLiteral("Debian"), QStringLiteral("https://www.debian.org/"))));
    m_dispatcher.popupWillShow();
    const QString notes = test::writeFile(m_dir.filePath(QStringLiteral("notes.txt")), "notes");
    m_dispatcher.pasteChoice(entry(0x0104, *makeRecord(kTypeFile, QStringLiteral("notes"), notes)));
    EXPECT_EQ(m_opened, (std::vector<QString>{"https://www.debian.org/", notes}));
    EXPECT_TRUE(m_told.isEmpty());
    EXPECT_TRUE(m_keys.keystrokes.empty());
}

TEST_F(PasteDispatcherTest, AModifierHeldOpensTheEditorAtTheEntry)
{
    // With Alt held the entry is not pasted. Its tag 0x020301 resolves to the application menu and
    // path {2, 0}, which go to showInEditor.
    m_dispatcher.pasteChoice(entry(0x020301, text(QStringLiteral("x")), kModAltL));
    ASSERT_EQ(m_editor.size(), 1u);
    EXPECT_EQ(m_editor[0].first, QStringLiteral("org.example.App"));
    EXPECT_EQ(m_editor[0].second, (std::vector<int>{2, 0}));
    EXPECT_TRUE(m_keys.keystrokes.empty());
}

TEST_F(PasteDispatcherTest, TagsResolveToMenuFilesAndPositions)
{
    // By these expectations, tagBytes counts the bytes of the tag, and each byte after the
    // highest, less one, is a position. So 0x0102030405 gives 1, 2, 3, 4, 0x0401 gives 0, and a
    // zero tag resolves to nothing.
    const std::optional<TagTarget> recently = m_dispatcher.resolveTag(0x0401);
    ASSERT_TRUE(recently);
    EXPECT_EQ(recently->tagBytes, 2);
    EXPECT_EQ(recently->menuFile, kRecentlyName);
    EXPECT_EQ(recently->positions, std::vector<int>{0});

    // Five bytes: an entry on the fourth level.
    const std::optional<TagTarget> deep = m_dispatcher.resolveTag(0x0102030405);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->tagBytes, 5);
    EXPECT_EQ(deep->menuFile, kCommonName);
    EXPECT_EQ(deep->positions, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(m_dispatcher.resolveTag(0));

    // No application menu among the loaded files: nothing to open.
    m_context.loadedMenuFiles = {kHistoryName, kCommonName};
    m_dispatcher.openEditorAtTag(0x0201, true);
    EXPECT_TRUE(m_editor.empty());
}

TEST_F(PasteDispatcherTest, MarkedEntriesArePastedTogether)
{
    struct Case {
        std::vector<const char *> marked;
        bool autoLineBreak;
        const char *expected;
    };
    // joinMarkedTexts places three line breaks between neighbours, counting a break the earlier
    // text already ends with: "x\ny" then "z\n" keeps three, and "second line\n" gets two more.
    // Empty texts are dropped, and no texts give an empty string. With autoLineBreak, a final "b。"
    // comes out as "b。\n", while an "a。" in front is still followed by exactly three breaks.
    const Case cases[] = {
        {{"a", "b。"}, true, "a\n\n\nb。\n"},
        {{"a。", "b"}, true, "a。\n\n\nb"},
        {{"x\ny", "z\n"}, false, "x\ny\n\n\nz\n"},
        {{"", "only"}, false, "only"},
        {{}, false, ""},
    };
    for (const Case &c : cases) {
        QStringList marked;
        for (const char *text : c.marked)
            marked << QString::fromUtf8(text);
        EXPECT_EQ(PasteDispatcher::joinMarkedTexts(marked, c.autoLineBreak), QString::fromUtf8(c.expected))
            << c.expected;
    }

    // The choice's marked texts, in marking order, are pasted instead of the entry.
    m_settings.setSwitch(settingMultiplePaste, true);
    PopupChoice choice = entry(0x0101, text(QStringLiteral("chosen")));
    choice.markedTexts = {QStringLiteral("second line\n"), QStringLiteral("first")};
    m_dispatcher.pasteChoice(choice);
    EXPECT_EQ(pasted(), QStringLiteral("second line\n\n\nfirst"));
    EXPECT_FALSE(m_dispatcher.isBusy());
}

TEST_F(PasteDispatcherTest, APasteIsBusyUntilItEndsWhicheverWayItGoes)
{
    const auto php = [](const QString &body) { return *makeRecord(kTypeScript, QStringLiteral("php"), body); };
    struct Case {
        const char *name;
        PopupChoice choice;
    };
    // Pasting, opening, editing, a script that cannot start, and a script whose fetch is overtaken
    // must each clear the busy state within three seconds. popupWillShow before each choice lets
    // every case run.
    const Case cases[] = {
        {"a text", entry(0x0101, text(QStringLiteral("pasted")))},
        {"an address opened",
         entry(0x0101, *makeRecord(kTypeUrl, QStringLiteral("Debian"), QStringLiteral("https://www.debian.org/")))},
        {"a modifier opens the editor", entry(0x0101, text(QStringLiteral("x")), kModAltL)},
        {"a script that never starts", entry(0x0101, php(QStringLiteral("")))},
        {"a script whose selection fetch runs nothing", entry(0x0101, php(QStringLiteral("echo $argv[1];")))},
    };
    for (const Case &c : cases) {
        m_dispatcher.popupWillShow();
        m_dispatcher.pasteChoice(c.choice);
        EXPECT_TRUE(test::waitUntil([this] { return !m_dispatcher.isBusy(); }, 3000)) << c.name;
    }
    EXPECT_EQ(m_copies, 1);  // the script that reads the selection asked for it

    // A second choice in one popup neither pastes nor stays busy.
    m_dispatcher.pasteChoice(entry(0x0102, text(QStringLiteral("again"))));
    EXPECT_FALSE(m_dispatcher.isBusy());
}

TEST_F(PasteDispatcherTest, RestoreWaitsForTheTargetAndSparesANewerCopy)
{
    // With restore on, the clipboard goes back to what it held when the popup opened once the
    // target has taken the pasted text, and onRestoreDone reports true.
    m_settings.setSwitch(settingBackPasteBoard, true);
    std::optional<bool> restored;
    m_sender.onRestoreDone = [&](bool done) { restored = done; };

    m_dispatcher.pasteChoice(entry(0x0101, text(QStringLiteral("pasted"))));
    EXPECT_EQ(pasted(), QStringLiteral("pasted"));
    m_pasteboard.fetchOwnWrite();  // the target takes the text
    ASSERT_TRUE(test::waitUntil([&] { return restored.has_value(); }));
    EXPECT_TRUE(*restored);
    EXPECT_EQ(pasted(), QStringLiteral("before the popup"));

    // The user copies something between the paste and the restore.
    restored.reset();
    m_dispatcher.popupWillShow();
    m_dispatcher.pasteChoice(entry(0x0102, text(QStringLiteral("pasted again"))));
    auto *copy = new QMimeData;
    copy->setText(QStringLiteral("the user's own copy"));
    m_pasteboard.setContents(copy);
    ASSERT_TRUE(test::waitUntil([&] { return restored.has_value(); }));
    // A copy made after the paste is kept: the restore reports false and leaves it in place.
    EXPECT_FALSE(*restored);
    EXPECT_EQ(pasted(), QStringLiteral("the user's own copy"));
}

TEST_F(PasteDispatcherTest, RestoreWritesBackEveryFormatTheClipboardHeld)
{
    m_settings.setSwitch(settingBackPasteBoard, true);
    const QString kHint = QStringLiteral("x-kde-passwordManagerHint");
    auto secret = std::make_shared<QMimeData>();
    secret->setText(QStringLiteral("pa55 wörd"));
    secret->setData(kHint, "secret");
    auto empty = std::make_shared<QMimeData>();
    // A snapshot is written back whole, so an extra format such as the password-manager hint
    // survives. Without a snapshot the saved text is used. With neither a snapshot holding text
    // nor a saved text, no restore happens and the pasted text stays.
    const struct Case {
        const char *what;
        std::shared_ptr<const QMimeData> snapshot;
        std::optional<QString> text;
        std::optional<QString> restoredText;  // none: the pasted text stays
        QByteArray restoredHint;
    } cases[] = {
        {"a password with its mark", secret, QStringLiteral("pa55 wörd"), QStringLiteral("pa55 wörd"), "secret"},
        {"no snapshot: the text as read", nullptr, QStringLiteral("plain"), QStringLiteral("plain"), {}},
        {"an empty clipboard", empty, std::nullopt, std::nullopt, {}},
        {"nothing known", nullptr, std::nullopt, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_context.popupClipboardContents = c.snapshot;
        m_context.popupClipboardText = c.text;
        std::optional<bool> restored;
        m_sender.onRestoreDone = [&](bool done) { restored = done; };
        m_dispatcher.popupWillShow();
        m_dispatcher.pasteChoice(entry(0x0101, text(QStringLiteral("pasted"))));
        ASSERT_EQ(pasted(), QStringLiteral("pasted"));
        m_pasteboard.fetchOwnWrite();
        // Waits past both restore delays plus a margin, because a case with nothing to restore
        // gives no callback to wait for.
        test::spinEventLoop(kRestoreDelayMs + kRestoreAfterFetchMs + 100);
        EXPECT_EQ(restored.has_value(), c.restoredText.has_value());
        EXPECT_EQ(pasted(), c.restoredText.value_or(QStringLiteral("pasted")));
        // data() of an absent format is empty, which matches the empty restoredHint of the cases
        // without a hint.
        EXPECT_EQ(m_pasteboard.contents()->data(kHint), c.restoredHint);
    }
}

TEST_F(PasteDispatcherTest, ScriptEntriesPasteTheirOutput)
{
    // Routes the script's printed output into pasteText, so the PHP line's result "from php 3" is
    // what gets pasted.
    QObject::connect(&m_scripts, &ScriptRunner::pasteOutput,
                     [this](const QString &output) { m_dispatcher.pasteText(output); });
    Record php = *makeRecord(kTypeScript, QStringLiteral("date"), QStringLiteral("echo 'from php ' . (1 + 2);"));
    m_dispatcher.pasteChoice(entry(0x0101, php));
    EXPECT_TRUE(test::waitUntil([this] { return pasted() == QStringLiteral("from php 3"); })) << pasted().toStdString();
    EXPECT_TRUE(ctrlVSent());
}

TEST_F(PasteDispatcherTest, AClipboardTooLargeForAnArgumentKeepsScriptsRunning)
{
    // 200 KB on the clipboard when the popup opened: more than one program
    // argument holds.
    m_context.popupClipboardText = QString(200 * 1024, u'x');
    // 200 * 1024 gives 204800 characters. The run must still end with the output pasted and
    // pasteFailed never emitted.
    QObject::connect(&m_scripts, &ScriptRunner::pasteOutput,
                     [this](const QString &output) { m_dispatcher.pasteText(output); });
    QStringList failures;
    QObject::connect(&m_scripts, &ScriptRunner::pasteFailed, [&failures](const QString &why) { failures << why; });

    Record php = *makeRecord(kTypeScript, QStringLiteral("date"), QStringLiteral("echo 'from php ' . (1 + 2);"));
    m_dispatcher.pasteChoice(entry(0x0101, php));
    EXPECT_TRUE(test::waitUntil([this] { return pasted() == QStringLiteral("from php 3"); }))
        << pasted().toStdString() << failures.join(u'\n').toStdString();
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(PasteDispatcherTest, ApplicationEntriesStartTheirApplication)
{
    // Started from its Path, with its Name, its own path and a "%" in its
    // arguments; the files of %F are none.
    const QString work = m_dir.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    // The Exec line runs a shell that writes each of its arguments, then its working folder, each
    // followed by "|", into started.txt. So the file shows how the field codes expanded: %c as the
    // Name, %k as the entry's own path, %F as nothing, and %% as a single %.
    const QString entryPath = test::writeFile(
        m_dir.filePath(QStringLiteral("apps/marker.desktop")),
        "[Desktop Entry]\nType=Application\nName=Marker App\n"
        "Exec=sh -c \"printf '%%s|' \\\\\"\\\\$@\\\\\" \\\\\"\\\\$PWD\\\\\" > started.txt\" marker %c %k %F 100%%\n"
        "Path="
            + work.toUtf8() + "\n");
    // A file record and a root record whose data is a desktop entry path both launch it.
    // started.txt is removed first so each run is seen anew, and waiting for the trailing "|"
    // means the shell finished writing.
    for (const int type : {int(kTypeFile), int(kTypeRoot)}) {
        QFile::remove(work + QStringLiteral("/started.txt"));
        m_dispatcher.popupWillShow();
        m_dispatcher.pasteChoice(entry(0x0101, *makeRecord(type, QStringLiteral("marker"), entryPath)));
        EXPECT_TRUE(test::waitUntil([&] {
            return test::readFile(work + QStringLiteral("/started.txt")).endsWith('|');
        })) << m_told.join(u'\n').toStdString();
        EXPECT_EQ(QString::fromUtf8(test::readFile(work + QStringLiteral("/started.txt"))),
                  QStringLiteral("Marker App|%1|100%|%2|").arg(entryPath, work));
    }
    EXPECT_TRUE(m_opened.empty());  // the entry file is not opened as a document
    EXPECT_TRUE(m_told.isEmpty()) << m_told.join(u'\n').toStdString();
    EXPECT_TRUE(m_keys.keystrokes.empty());
}

TEST_F(PasteDispatcherTest, WhatCannotBeOpenedIsTold)
{
    // Writes a desktop entry with the shared header plus the given lines and returns its path.
    const auto app = [this](const char *name, const QByteArray &body) {
        return test::writeFile(m_dir.filePath(QString::fromLatin1(name)), "[Desktop Entry]\nName=App\n" + body);
    };
    const QString missing = m_dir.filePath(QStringLiteral("missing.desktop"));
    // Each failure must give exactly one message to tell. The causes are a missing entry or file,
    // an Exec with an open quote or none at all, a program not found, a non-application entry
    // type, and links, addresses or files for which openUrl reports failure.
    const struct {
        const char *what;
        int type;
        QString data;
        bool openerWorks;
        QString told;
    } cases[] = {
        {"a missing entry", kTypeFile, missing, true, QStringLiteral("%1 がありません。").arg(missing)},
        {"an open quote", kTypeFile, app("quote.desktop", "Type=Application\nExec=sh -c \"echo\n"), true,
         QStringLiteral("%1 の Exec を解釈できません: sh -c \"echo")
             .arg(m_dir.filePath(QStringLiteral("quote.desktop")))},
        {"no Exec", kTypeFile, app("noexec.desktop", "Type=Application\n"), true,
         QStringLiteral("%1 の Exec を解釈できません: ").arg(m_dir.filePath(QStringLiteral("noexec.desktop")))},
        {"a program not installed", kTypeRoot,
         app("gone.desktop", "Type=Application\nExec=vorozo-no-such-program %U\n"), true,
         QStringLiteral("App を起動できません（vorozo-no-such-program が見つかりません）。")},
        {"a folder entry", kTypeFile, app("dir.desktop", "Type=Directory\n"), true,
         QStringLiteral("%1 は起動できるデスクトップエントリではありません（Type=Directory）。")
             .arg(m_dir.filePath(QStringLiteral("dir.desktop")))},
        {"a link nothing opens", kTypeFile, app("link.desktop", "Type=Link\nURL=https://example.org/\n"), false,
         QStringLiteral("https://example.org/ を開けませんでした（開けるアプリケーションが見つかりません）。")},
        {"an address nothing opens", kTypeUrl, QStringLiteral("https://www.debian.org/"), false,
         QStringLiteral("https://www.debian.org/ を開けませんでした（開けるアプリケーションが見つかりません）。")},
        {"a file nothing opens", kTypeFile, m_dir.path(), false,
         QStringLiteral("%1 を開けませんでした（開けるアプリケーションが見つかりません）。").arg(m_dir.path())},
        {"a file that is gone", kTypeFile, m_dir.filePath(QStringLiteral("gone.txt")), true,
         QStringLiteral("%1 がありません。").arg(m_dir.filePath(QStringLiteral("gone.txt")))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_told.clear();
        // Sets what openUrl returns for this case.
        m_openerWorks = c.openerWorks;
        m_dispatcher.popupWillShow();
        m_dispatcher.pasteChoice(entry(0x0101, *makeRecord(c.type, QStringLiteral("t"), c.data)));
        EXPECT_EQ(m_told, QStringList{c.told});
    }
    EXPECT_TRUE(m_keys.keystrokes.empty());
}

}  // namespace
