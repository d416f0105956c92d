// The editor: opening a menu file of 1,000 top-level items in the editor
// view up to its first paint, an edit three levels deep written back to
// the root and saved in such a file, and a drop of 1,000 lines with Shift
// held up to the file written and the rows painted.
#include "editor/editor_columns.h"
#include "editor/editor_drag_drop.h"
#include "editor/editor_host.h"
#include "editor/editor_item_commands.h"
#include "editor/editor_view.h"
#include "editor/qt_editor_clipboard.h"
#include "editor/row_height_measurer.h"
#include "library/menu_file_store.h"

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUndoStack>
#include <benchmark/benchmark.h>

using namespace vorozo;

namespace {

const QString kBenchBundleId = QStringLiteral("org.example.Bench");

class QuietHost : public EditorHost {
public:
    bool popoverIsShown() const override { return false; }
    bool popupShowing() const override { return false; }
    bool isEditingTitle() const override { return false; }
    void openPopover(EditorColumn &, int) override {}
    QList<SelectorMenuItem> selectorEntries() const override { return {}; }
    void selectSelectorEntry(int) override {}
    void rebuildSelectorMenu() override {}
    void showEditorView() override {}
    void bringToFront() override {}
    void setRepresentedFile(const QString &) override {}
    void footer(const QString &, double) override {}
    void beep() override {}
    void askDeleteConfirmation(std::function<void(bool)>) override {}
    bool dataFolderExists() const override { return true; }
    std::uint64_t settingsWord() const override { return kDefaultSettingsWord; }
    Record frontAppRootRecord() const override { return {}; }
};

// 1,000 top-level items like a large real menu: texts of one or two lines,
// separators, and a folder three levels deep first.
void writeBenchMenu(MenuFileStore &store)
{
    QList<Record> items;
    items << makeFolderRecord(
        QStringLiteral("📂 フォルダ"),
        {makeFolderRecord(QStringLiteral("📂 中"), {*makeRecord(kTypeText, QStringLiteral("深い項目"))})});
    for (int i = 1; i < 1000; ++i) {
        if (i % 25 == 0)
            items << Record(QVariantMap{{kKeyType, qlonglong(kTypeSeparator)}});
        else if (i % 10 == 0)
            items << *makeRecord(kTypeText, QStringLiteral("二行の項目 %1\n二行目").arg(i));
        else
            items << *makeRecord(kTypeText, QStringLiteral("定型文 %1 🙂 Regards").arg(i),
                                 QStringLiteral("本文 %1").arg(i));
    }
    Record root = makeRootRecord(QStringLiteral("Bench"), kBenchBundleId);
    root.setItems(items);
    store.plistSaveRootDic(root);
}

// A fresh one each time, so that nothing measured before is remembered.
std::shared_ptr<const TextMeasurer> programMeasurer()
{
    return std::make_shared<RowHeightMeasurer>();
}

// The editor view pointed at the bench menu, as the window holds it.
struct OpenEditor {
    OpenEditor(MenuFileStore &store, EditorHost &host, EditorClipboard &clipboard)
        : chain(store, host, clipboard, undo, programMeasurer()), commands(chain), view(chain, commands)
    {
        view.resize(900, 600);
        chain.setMenuFile(kBenchBundleId, false);
    }
    QUndoStack undo;
    EditorColumns chain;
    EditorItemCommands commands;
    EditorView view;
};

void BM_EditorOpenToFirstPaint(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kDataFolderName);
    {
        MenuFileStore writer([&] { return dir.path(); });
        writeBenchMenu(writer);
    }
    QuietHost host;
    QtEditorClipboard clipboard;
    for (auto _ : state) {
        // A new store each time: the file is read and parsed, as on a first open.
        MenuFileStore store([&] { return dir.path(); });
        OpenEditor editor(store, host, clipboard);
        benchmark::DoNotOptimize(editor.view.grab());
    }
}
BENCHMARK(BM_EditorOpenToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_EditorDeepEditSaved(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kDataFolderName);
    MenuFileStore store([&] { return dir.path(); });
    writeBenchMenu(store);
    QuietHost host;
    QtEditorClipboard clipboard;
    OpenEditor editor(store, host, clipboard);
    EditorColumns &chain = editor.chain;
    chain.proposeSelection(chain.column(0), 0);
    chain.proposeSelection(chain.column(1), 0);
    int i = 0;
    for (auto _ : state)
        chain.commitTitleEdit(chain.column(2), 0, QStringLiteral("深い項目 %1").arg(i++));
    state.counters["rows"] = double(chain.column(0).rowCount());
}
BENCHMARK(BM_EditorDeepEditSaved)->Unit(benchmark::kMillisecond);

void BM_EditorDropThousandLinesWithShift(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kDataFolderName);
    MenuFileStore store([&] { return dir.path(); });
    QuietHost host;
    QtEditorClipboard clipboard;
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("行 %1 の定型文 Regards").arg(i);
    QMimeData dropped;
    dropped.setText(lines.join(QLatin1Char('\n')));
    for (auto _ : state) {
        state.PauseTiming();
        Record root = makeRootRecord(QStringLiteral("Bench"), kBenchBundleId);
        QList<Record> items;
        for (int i = 0; i < 10; ++i)
            items << *makeRecord(kTypeText, QStringLiteral("定型文 %1").arg(i));
        root.setItems(items);
        store.plistSaveRootDic(root);
        OpenEditor editor(store, host, clipboard);
        EditorDragDrop dragDrop(editor.chain);
        benchmark::DoNotOptimize(editor.view.grab());
        state.ResumeTiming();
        dragDrop.acceptDrop(editor.chain.column(0), dropped, nullptr, 5, DropOperation::Above, true, true);
        benchmark::DoNotOptimize(editor.view.grab());
        state.PauseTiming();
        if (editor.chain.column(0).rowCount() != 1010)
            state.SkipWithError("the drop did not give 1,000 rows");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorDropThousandLinesWithShift)->Unit(benchmark::kMillisecond);

}  // namespace
