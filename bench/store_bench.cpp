// The menu-file store: adding to a full `history` (read, change, atomic
// write), adding to a large `common`, and loading a menu file of N records
// through the store.
#include "library/menu_file_store.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace vorozo;

namespace {

Record historyText(int i)
{
    // About the size of a typical copied text.
    return *makeRecord(kTypeText, QStringLiteral("コピーしたテキスト %1").arg(i),
                       QStringLiteral("コピーしたテキスト %1 with some English words, ").arg(i).repeated(4));
}

void BM_StoreAddToFullHistory(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kDataFolderName);
    MenuFileStore store([&] { return dir.path(); });
    for (int i = 0; i < kListLimit; ++i)
        store.addToListFile(kHistoryName, historyText(i));
    int i = kListLimit;
    for (auto _ : state)
        store.addToListFile(kHistoryName, historyText(i++));
    state.counters["items"] = double(store.loadMenuFile(kHistoryName)->itemCount());
}
BENCHMARK(BM_StoreAddToFullHistory)->Unit(benchmark::kMillisecond);

// Saves a `common` of that many records through the store.
void saveCommonOf(MenuFileStore &store, qint64 count)
{
    Record root = makeRootRecord(QStringLiteral("共通"), kCommonName);
    QList<Record> items;
    for (int i = 0; i < count; ++i)
        items << historyText(i);
    root.setItems(items);
    store.plistSaveRootDic(root);
}

// Written by another program: parsed on each load.
void BM_StoreLoadMenuFile(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kDataFolderName);
    MenuFileStore writer([&] { return dir.path(); });
    saveCommonOf(writer, state.range(0));
    MenuFileStore store([&] { return dir.path(); });
    for (auto _ : state)
        benchmark::DoNotOptimize(store.loadMenuFile(kCommonName));
}
BENCHMARK(BM_StoreLoadMenuFile)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A record added at the end of `common`, as `vorozo add` does through the
// running program: read (the store's own last write), append, atomic write.
void BM_StoreAppendToMenuFile(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kDataFolderName);
    MenuFileStore store([&] { return dir.path(); });
    saveCommonOf(store, state.range(0));
    int i = 0;
    for (auto _ : state) {
        std::optional<Record> root = store.loadMenuFile(kCommonName);
        QVariantList items = root->value(kKeyMenuItems).toList();
        items.append(historyText(i++).toVariant());
        root->set(kKeyMenuItems, items);
        store.plistSaveRootDic(root);
    }
}
BENCHMARK(BM_StoreAppendToMenuFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same file again, unchanged on disk since it was read: what every
// popup after the first pays for `common`.
void BM_StoreLoadUnchangedMenuFile(benchmark::State &state)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(kDataFolderName);
    MenuFileStore store([&] { return dir.path(); });
    saveCommonOf(store, state.range(0));
    // A file changed moments ago is always read again.
    QThread::msleep(kRacyWindowNs / 1000000 + 100);
    store.loadMenuFile(kCommonName);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.loadMenuFile(kCommonName));
}
BENCHMARK(BM_StoreLoadUnchangedMenuFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
