// The XML property-list reader and writer on menu files of N records, each
// shaped like a snippet: Type, a short Title and a multi-line Data mixing
// Japanese and English. 10,000 records make a file of about 3.5 MB.
#include "library/plist.h"

#include <QVariantMap>
#include <benchmark/benchmark.h>

using namespace vorozo;

namespace {

QVariant menu(int records)
{
    QVariantList items;
    items.reserve(records);
    for (int i = 0; i < records; ++i) {
        const QString n = QString::number(i);
        items.append(QVariantMap{
            {QStringLiteral("Type"), 1},
            {QStringLiteral("Title"), QStringLiteral("定型文 %1 reply").arg(n, 5, QLatin1Char('0'))},
            {QStringLiteral("Data"),
             QStringLiteral("お世話になっております。\nThank you for order #%1; it ships today.\n"
                            "ご確認をお願いします。何卒よろしくお願いします。\nBest regards, Taro Yamada")
                 .arg(n)},
        });
    }
    return QVariantMap{
        {QStringLiteral("BandleID"), QStringLiteral("com.example.bench")},
        {QStringLiteral("Data"), QStringLiteral("/")},
        {QStringLiteral("Title"), QStringLiteral("ベンチマーク")},
        {QStringLiteral("Type"), 100},
        {QStringLiteral("MenuItems"), items},
    };
}

void BM_PlistRead(benchmark::State &state)
{
    const QByteArray bytes = plist::write(menu(int(state.range(0))));
    for (auto _ : state) {
        plist::ReadResult r = plist::read(bytes);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.error));
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["file_bytes"] = double(bytes.size());
}
BENCHMARK(BM_PlistRead)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PlistWrite(benchmark::State &state)
{
    const QVariant value = menu(int(state.range(0)));
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray bytes = plist::write(value);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_bytes"] = double(size);
}
BENCHMARK(BM_PlistWrite)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
