#include "support/event_loop.h"
#include "core/settings.h"
#include "library/menu_file_store.h"
#include "paste/paste_dispatcher.h"
#include "paste/paste_sender.h"
#include "paste/script_runner.h"
#include "paste/selection_fetch.h"
#include "fakes/fake_key_injector.h"
#include "fakes/fake_pasteboard.h"
#include "popup/popup_context.h"
#include "trigger/trigger_detector.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

class PasteDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(m_dir.path()).mkpath(kDataFolderName);
        m_context.loadedMenuFiles = {kRecentlyName, QStringLiteral("org.example.App"), kCommonName};
        m_context.popupClipboardText = QStringLiteral("before the popup");
    }

    // An entry as the popup makes it: its tag and its flagged record.
    QAction *entry(qint64 tag, Record record, QMenu *menu = nullptr)
    {
        if (const auto flag = recordScriptFlag(record))
            record.set(kKeyFlag, *flag);
        auto *action = new QAction(record.title(), menu ? static_cast<QObject *>(menu) : &m_owner);
        action->setProperty("tag", tag);
        action->setData(record.map());
        if (menu)
            menu->addAction(action);
        return action;
    }
    static Record text(const QString &title, const QString &data = QString())
    {
        return *makeRecord(kTypeText, title, data.isNull() ? std::nullopt : std::optional(data));
    }
    QString pasted() const { return m_pasteboard.text().value_or(QString()); }
    bool ctrlVSent() const
    {
        return !m_keys.keystrokes.empty() && m_keys.keystrokes.back() == FakeKeyInjector::Keystroke{kShortcutFlag, kKeyV, 0};
    }

    QTemporaryDir m_dir;
    QObject m_owner;
    Settings m_settings;
    MenuFileStore m_store{[this] { return m_dir.path(); }};
    TriggerState m_trigger;
    PopupContext m_context;
    FakePasteboard m_pasteboard;
    FakeKeyInjector m_keys;
    PasteSender m_sender{m_pasteboard, m_keys, [] { return true; }};
    ScriptRunner m_scripts;
    std::vector<QString> m_opened;
    std::vector<std::pair<QString, std::vector<int>>> m_editor;
    PasteDispatcher m_dispatcher{PasteHost{
        &m_settings, &m_store, &m_trigger, &m_context, &m_sender, &m_scripts, nullptr, [] {},
        [this](const QString &url) { m_opened.push_back(url); return true; }, [] {},
        [this](const QString &id, const std::vector<int> &path, bool) { m_editor.emplace_back(id, path); },
        [] { return false; }}};
};

TEST_F(PasteDispatcherTest, TextEntriesPasteTheirTextAndGoToRecently)
{
    m_dispatcher.maPaste(entry(0x0101, text(QStringLiteral("World"), QStringLiteral("Hello ${TITLE_SEL_ITEMS}"))));
    EXPECT_EQ(pasted(), QStringLiteral("Hello World"));
    EXPECT_TRUE(ctrlVSent());

    const auto recently = m_store.loadMenuFile(kRecentlyName);
    ASSERT_TRUE(recently);
    ASSERT_EQ(recently->items().size(), 1);
    EXPECT_EQ(recently->items()[0], text(QStringLiteral("World"), QStringLiteral("Hello ${TITLE_SEL_ITEMS}")));

    // One paste per popup.
    m_dispatcher.maPaste(entry(0x0102, text(QStringLiteral("second"))));
    EXPECT_EQ(pasted(), QStringLiteral("Hello World"));

    m_dispatcher.popupWillShow();
    m_dispatcher.maPaste(entry(0x0102, text(QStringLiteral("only a title"), QStringLiteral(""))));
    EXPECT_EQ(pasted(), QStringLiteral("only a title"));
}

TEST_F(PasteDispatcherTest, FilesAndAddressesAreOpenedNotPasted)
{
    m_dispatcher.maPaste(entry(0x0103, *makeRecord(kTypeUrl, QStringLiteral("Debian"),
                                                                       QStringLiteral("https://www.debian.org/"))));
    m_dispatcher.popupWillShow();
    m_dispatcher.maPaste(entry(0x0104, *makeRecord(kTypeFile, QStringLiteral("notes"),
                                                                       QStringLiteral("/tmp/notes.txt"))));
    EXPECT_EQ(m_opened, (std::vector<QString>{"https://www.debian.org/", "/tmp/notes.txt"}));
    EXPECT_TRUE(m_keys.keystrokes.empty());
}

TEST_F(PasteDispatcherTest, AModifierHeldOpensTheEditorAtTheEntry)
{
    m_trigger.heldFlags = kModAltL;
    m_dispatcher.maPaste(entry(0x020301, text(QStringLiteral("x"))));
    ASSERT_EQ(m_editor.size(), 1u);
    EXPECT_EQ(m_editor[0].first, QStringLiteral("org.example.App"));
    EXPECT_EQ(m_editor[0].second, (std::vector<int>{2, 0}));
    EXPECT_TRUE(m_keys.keystrokes.empty());
}

TEST_F(PasteDispatcherTest, TagsResolveToMenuFilesAndPositions)
{
    std::vector<int> path;
    EXPECT_EQ(m_dispatcher.resolveTag(0x0401, &path), 2);
    EXPECT_EQ(m_dispatcher.parsedBundleId, kRecentlyName);
    EXPECT_EQ(path, std::vector<int>{0});

    // Five bytes: an entry on the fourth level.
    EXPECT_EQ(m_dispatcher.resolveTag(0x0102030405, &path), 5);
    EXPECT_EQ(m_dispatcher.parsedBundleId, kCommonName);
    EXPECT_EQ(path, (std::vector<int>{1, 2, 3, 4}));

    // No application menu among the loaded files: nothing to open.
    m_context.loadedMenuFiles = {kHistoryName, kCommonName};
    m_dispatcher.openEditorAtTag(0x0201, true);
    EXPECT_TRUE(m_editor.empty());
}

TEST_F(PasteDispatcherTest, MarkedEntriesArePastedTogether)
{
    struct Case { std::vector<const char *> marked; bool autoLineBreak; const char *expected; };
    const Case cases[] = {
        {{"a", "b。"}, true, "a\n\n\nb。\n"},
        {{"a。", "b"}, true, "a。\n\n\nb"},
        {{"x\ny", "z\n"}, false, "x\ny\n\n\nz\n"},
        {{}, false, ""},
    };
    for (const Case &c : cases) {
        QMenu top;
        QMenu *sub = top.addMenu(QStringLiteral("folder"));
        entry(0x0101, text(QStringLiteral("unmarked")), &top);
        for (std::size_t i = 0; i < c.marked.size(); ++i) {
            Record r = text(QString::fromUtf8(c.marked[i]));
            r.set(kKeyDataMultiSel, QString::fromUtf8(c.marked[i]));
            entry(0x0102 + qint64(i), r, sub);  // marked inside a submenu: found from the top
        }
        EXPECT_EQ(PasteDispatcher::joinMarkedTexts(&top, c.autoLineBreak), QString::fromUtf8(c.expected))
            << c.expected;
    }
}

TEST_F(PasteDispatcherTest, RestoreWaitsForTheTargetAndSparesANewerCopy)
{
    m_settings.setSwitch(settingBackPasteBoard, true);
    std::optional<bool> restored;
    m_sender.onRestoreDone = [&](bool done) { restored = done; };

    m_dispatcher.maPaste(entry(0x0101, text(QStringLiteral("pasted"))));
    EXPECT_EQ(pasted(), QStringLiteral("pasted"));
    m_pasteboard.fetchOwnWrite();  // the target takes the text
    ASSERT_TRUE(test::waitUntil([&] { return restored.has_value(); }));
    EXPECT_TRUE(*restored);
    EXPECT_EQ(pasted(), QStringLiteral("before the popup"));

    // The user copies something between the paste and the restore.
    restored.reset();
    m_dispatcher.popupWillShow();
    m_dispatcher.maPaste(entry(0x0102, text(QStringLiteral("pasted again"))));
    auto *copy = new QMimeData;
    copy->setText(QStringLiteral("the user's own copy"));
    m_pasteboard.setContents(copy);
    ASSERT_TRUE(test::waitUntil([&] { return restored.has_value(); }));
    EXPECT_FALSE(*restored);
    EXPECT_EQ(pasted(), QStringLiteral("the user's own copy"));
}

TEST_F(PasteDispatcherTest, ScriptEntriesPasteTheirOutput)
{
    m_scripts.onPasteOutput = [this](const QString &output) { m_dispatcher.pasteText(output); };
    Record php = *makeRecord(kTypeScript, QStringLiteral("date"),
                                                QStringLiteral("echo 'from php ' . (1 + 2);"));
    m_dispatcher.maPaste(entry(0x0101, php));
    EXPECT_TRUE(test::waitUntil([this] { return pasted() == QStringLiteral("from php 3"); })) << pasted().toStdString();
    EXPECT_TRUE(ctrlVSent());
}

} // namespace
