// The XML property-list reader and writer on menu files of N records, each
// shaped like a snippet: Type, a short Title and a multi-line Data mixing
// Japanese and English. 10,000 records make a file of about 3.5 MB.
// Then the reader on 16 MiB files that are one long string, of raw CRs or
// of plain text, with the rise of resident memory while it reads.
#include "library/plist.h"
#include "resident_peak.h"

#include <QVariantMap>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

using namespace vorozo;

namespace {

// Builds the value of a menu file holding `records` snippet items. Each title pads its index to
// five digits, so 42 gives 定型文 00042 reply.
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
    // The root dictionary that plist::write turns into bytes. MenuItems carries the list built
    // above, and BandleID is used as spelled.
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
    // The bytes are written once, outside the loop, so only plist::read is timed.
    const QByteArray bytes = plist::write(menu(int(state.range(0))));
    for (auto _ : state) {
        plist::ReadResult r = plist::read(bytes);
        // A failed parse skips the benchmark and reports the reader's own error text.
        if (!r.ok())
            state.SkipWithError(qPrintable(r.error));
        benchmark::DoNotOptimize(r);
    }
    // Throughput is counted against the file's size, and file_bytes records that size for each N.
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
        // Every iteration writes the same value, so the length of the last output stands for all
        // of them.
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["file_bytes"] = double(size);
}
BENCHMARK(BM_PlistWrite)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A 16 MiB menu file whose title is one string of `unit` repeated.
QByteArray longTitleFile(const QByteArray &open, const QByteArray &unit, const QByteArray &close)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>Title</key>\n\t"
                            + open;
    const QByteArray tail = close + "\n\t<key>Type</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n";
    // Room is what 16 MiB leaves after the fixed head and tail.
    const qsizetype room = (16 << 20) - head.size() - tail.size();
    // Integer division drops any remainder, so the file can fall short of 16 MiB by less than one
    // unit. With "\r\n" (2 bytes) and an odd room, the file is one byte short.
    return head + unit.repeated(room / unit.size()) + tail;
}

// The four shapes of title text: raw carriage returns, the same inside CDATA, CRLF pairs, and
// plain letters.
enum LongTitle { RawCrs, CdataCrs, CrLf, PlainText };

void BM_PlistReadLongTitle(benchmark::State &state, LongTitle title)
{
    // The file is built once, before any timing, from the case that the capture passed.
    const QByteArray bytes = [&] {
        switch (title) {
        case RawCrs:
            return longTitleFile("<string>", "\r", "</string>");
        case CdataCrs:
            return longTitleFile("<string><![CDATA[", "\r", "]]></string>");
        case CrLf:
            return longTitleFile("<string>", "\r\n", "</string>");
        case PlainText:
            break;
        }
        // PlainText breaks out of the switch to reach this return.
        return longTitleFile("<string>", "a", "</string>");
    }();
    std::int64_t peak = 0;
    for (auto _ : state) {
        // A new ResidentPeak in each iteration resets the high-water mark, so each read's rise is
        // measured from its own start.
        const bench::ResidentPeak resident;
        plist::ReadResult r = plist::read(bytes);
        if (!r.ok())
            state.SkipWithError(qPrintable(r.error));
        benchmark::DoNotOptimize(r);
        // Peak keeps the largest rise over all iterations. A rise of -1, when the kernel cannot
        // tell, leaves it at 0.
        peak = std::max(peak, resident.rise());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["file_MiB"] = double(bytes.size()) / (1 << 20);
    state.counters["peak_MiB"] = double(peak) / (1 << 20);
    // The rise as a multiple of the input: 2.0 would mean memory rose by twice the file's size at
    // most.
    state.counters["peak_per_file_byte"] = double(peak) / double(bytes.size());
}
// BENCHMARK_CAPTURE registers one benchmark per shape and passes the enum as the extra argument.
BENCHMARK_CAPTURE(BM_PlistReadLongTitle, raw_crs, RawCrs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlistReadLongTitle, cdata_crs, CdataCrs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlistReadLongTitle, crlf, CrLf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlistReadLongTitle, plain_text, PlainText)->Unit(benchmark::kMillisecond);

}  // namespace
