// One PHP run, started afresh (0) or forked from the warm PHP process (1):
// a title script waited for, and a chosen snippet to its output for pasting.
#include "paste/script_runner.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace vorozo;

namespace {

// The script prints the date and time as Y/m/d H:i:s, for example 2024/01/31 09:05:07, which is 19
// characters long, the length BM_PhpTitleRun checks.
const QString kDateScript = QStringLiteral("echo date('Y/m/d H:i:s', time());");

void keepWarmOrNot(benchmark::State &state, ScriptRunner &scripts)
{
    // Range 0 leaves the runner cold, so each run starts PHP afresh. Any other value asks for the
    // warm process and waits on it with a limit of 10000, skipping the benchmark if it never
    // becomes ready.
    if (state.range(0) == 0)
        return;
    scripts.keepPhpWarm();
    if (!scripts.warmPhp().waitUntilReady(10000))
        state.SkipWithError("PHP was not kept warm");
}

void BM_PhpTitleRun(benchmark::State &state)
{
    ScriptRunner scripts;
    keepWarmOrNot(state, scripts);
    Record title;
    title.set(kKeyFlag, kFlagPrints | kFlagTitleScript);
    title.set(kKeyTitle, kDateScript);
    for (auto _ : state) {
        // The text this call returns is the script's output, so a length other than 19 means no
        // date came back.
        if (scripts.runPhpScript(title, std::nullopt, std::nullopt, false).size() != 19)
            state.SkipWithError("no date");
    }
}
BENCHMARK(BM_PhpTitleRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PhpSnippetPasted(benchmark::State &state)
{
    ScriptRunner scripts;
    keepWarmOrNot(state, scripts);
    QString pasted;
    QObject::connect(&scripts, &ScriptRunner::pasteOutput, [&pasted](const QString &text) { pasted = text; });
    Record snippet;
    snippet.set(kKeyData, QStringLiteral("echo strtoupper($argv[2]), ' ', date('Y/m/d');"));
    for (auto _ : state) {
        pasted.clear();
        scripts.runPhpScript(snippet, QStringLiteral("selection"), QStringLiteral("clipboard"), true);
        // The loop runs the event loop in slices of 5 until the slot has stored non-empty text, so
        // the timed part covers the run and the delivery of pasteOutput.
        while (pasted.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}
BENCHMARK(BM_PhpSnippetPasted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
