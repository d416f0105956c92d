// The popup for menu files of N records: assembling the entries (plain
// logic), and making the QMenu with one laid-out view per entry, then
// dropping it.
#include "core/setting_tables.h"
#include "library/bundled_resources.h"
#include "library/menu_file_store.h"
#include "popup/popup_assembly.h"
#include "popup/popup_menu.h"
#include "popup/popup_tags.h"

#include <QCoreApplication>
#include <QMenu>
#include <benchmark/benchmark.h>

#include <memory>

using namespace vorozo;

namespace {

Record menuFile(int count)
{
    Record root = makeRootRecord(QStringLiteral("共通"), QStringLiteral("common"));
    QList<Record> items;
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 9)
            items << makeFolderRecord(QStringLiteral("📁 フォルダ %1").arg(i),
                                      {*makeRecord(kTypeText, QStringLiteral("中身"))});
        else
            items << *makeRecord(kTypeText, QStringLiteral("定型文 %1 のタイトル").arg(i),
                                 QStringLiteral("本文 %1").arg(i));
    }
    root.setItems(items);
    return root;
}

PopupLevel assemble(const Record &root)
{
    PopupBuildEnv env;
    env.switches = kDefaultSettingsWord;
    int depth = 0;
    return *appendMenuFileEntries(root, std::nullopt, kSourceCommon, &depth, env);
}

void BM_PopupAssemble(benchmark::State &state)
{
    const Record root = menuFile(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(assemble(root));
}
BENCHMARK(BM_PopupAssemble)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PopupQMenuBuild(benchmark::State &state)
{
    const PopupLevel level = assemble(menuFile(int(state.range(0))));
    const PopupMenuOptions options = defaultPopupMenuOptions(kDefaultSettingsWord);
    for (auto _ : state) {
        std::unique_ptr<QMenu> menu(buildPopupQMenu(level, options, {}));
        benchmark::DoNotOptimize(menu->sizeHint());  // lays the rows out
        // What the event loop does with the requests the new widgets posted.
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_PopupQMenuBuild)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The default `common` as a new user's popup shows it, its title scripts
// left for later as the program leaves them.
void BM_PopupDefaultCommonBuild(benchmark::State &state)
{
    PopupBuildEnv env;
    env.switches = kDefaultSettingsWord;
    env.titlesLater = true;
    int depth = 0;
    const PopupLevel level =
        *appendMenuFileEntries(*defaultMenuResource(kCommonName), std::nullopt, kSourceCommon, &depth, env);
    const PopupMenuOptions options = defaultPopupMenuOptions(kDefaultSettingsWord);
    for (auto _ : state) {
        std::unique_ptr<QMenu> menu(buildPopupQMenu(level, options, {}));
        benchmark::DoNotOptimize(menu->sizeHint());
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_PopupDefaultCommonBuild)->Unit(benchmark::kMillisecond);

}  // namespace
