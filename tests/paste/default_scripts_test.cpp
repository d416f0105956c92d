// Every script entry of the menus Vorozo installs does its job on a sample
// selection: it prints a result without an interpreter error, and none
// waits for a selection that its kind of script is never given.
#include "library/bundled_resources.h"
#include "library/menu_file_store.h"
#include "paste/script_runner.h"
#include "support/event_loop.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace vorozo;

namespace {

struct ScriptEntry {
    QString menu;
    Record record;
};

void collectScripts(const QString &menu, const QList<Record> &items, QList<ScriptEntry> &out)
{
    for (const Record &item : items) {
        collectScripts(menu, item.items(), out);
        if (item.type() == kTypeScript || item.type() == kTypeShell)
            out.append({menu, item});
    }
}

QList<ScriptEntry> defaultScriptEntries()
{
    QList<ScriptEntry> entries;
    for (const QString &name : QStringList{kCommonName} + seedBundleIds()) {
        if (const std::optional<Record> root = defaultMenuResource(name))
            collectScripts(name, root->items(), entries);
    }
    return entries;
}

TEST(DefaultScripts, EachReadsWhatItNeedsAndPrintsItsResult)
{
    const QString selection = QStringLiteral("b line\na line\nc line");
    const QString clipboard = QStringLiteral("https://example.com/page");
    // What some entries must give for the sample.
    const QHash<QString, QString> expected = {
        {QStringLiteral("行を並べ替え（sort）"), QStringLiteral("a line\nb line\nc line")},
        {QStringLiteral("行を並べ替え"), QStringLiteral("a line\nb line\nc line")},
        {QStringLiteral("大文字に"), QStringLiteral("B LINE\nA LINE\nC LINE")},
        {QStringLiteral("「」で囲む"), QStringLiteral("「b line\na line\nc line」")},
    };

    const QList<ScriptEntry> entries = defaultScriptEntries();
    ASSERT_GT(entries.size(), 20);
    int checked = 0;
    for (const ScriptEntry &entry : entries) {
        Record record = entry.record;
        SCOPED_TRACE((entry.menu + QStringLiteral(": ") + record.title()).toStdString());
        const qint64 flags = recordScriptFlag(record).value_or(0);
        record.set(kKeyFlag, flags);
        // A shell entry is given neither the selection nor the clipboard.
        if (flags & kFlagShell) {
            EXPECT_FALSE(record.data().contains(QLatin1String("$1")) || record.data().contains(QLatin1String("$2")))
                << "a shell entry that waits for the selection gets nothing";
        }

        ScriptRunner runner;
        QStringList pasted, failed;
        QObject::connect(&runner, &ScriptRunner::pasteOutput, [&](const QString &text) { pasted << text; });
        QObject::connect(&runner, &ScriptRunner::pasteFailed, [&](const QString &text) { failed << text; });
        EXPECT_EQ(runner.runPhpScript(record, selection, clipboard, true), QString());
        ASSERT_TRUE(test::waitUntil([&] { return !pasted.isEmpty() || !failed.isEmpty(); }, 20000));
        ASSERT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
        const QString output = pasted.value(0);
        EXPECT_FALSE(output.trimmed().isEmpty());
        EXPECT_FALSE(output.contains(QLatin1String("on line"))) << output.toStdString();
        if (expected.contains(record.title())) {
            EXPECT_EQ(output, expected.value(record.title()));
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4);  // every sample above was met
}

}  // namespace
