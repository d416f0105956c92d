// The trigger detector's cost per event, and proof that it allocates nothing.
#include "alloc_counter.h"
#include "core/setting_tables.h"
#include "trigger/trigger_detector.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace vorozo;

namespace {

// Requests are counted, never acted on: only the detector is measured.
class CountingRequests : public TriggerRequests {
public:
    // Every override only adds one, so count ends as the total number of requests made over all
    // iterations; it is never reset.
    void schedulePopup() override { ++count; }
    void scheduleCopyCapture() override { ++count; }
    void scheduleEditorOpen() override { ++count; }
    void closePopup() override { ++count; }
    void activateApp() override { ++count; }
    void activateFrontApp() override { ++count; }
    void postKeystroke(std::uint64_t, std::uint16_t, std::uint64_t) override { ++count; }
    void postAppDefinedEvent(std::uint64_t) override { ++count; }
    long count = 0;
};

// A minute of ordinary work: typing with Shift, a copy, a double tap of
// Control, mouse clicks; times in seconds.
std::vector<InputEvent> sessionEvents()
{
    // The time t keeps rising across rounds, so timestamps stay in order. Each round adds 6 events
    // for the three typed keys and 10 more below, which makes 16 per round and 3,200 in all.
    std::vector<InputEvent> events;
    double t = 0;
    for (int round = 0; round < 200; ++round) {
        for (std::uint16_t key : {std::uint16_t(kKeyOther + 40), std::uint16_t(kKeyOther + 41), std::uint16_t(kKeyP)}) {
            events.push_back({InputKind::KeyDown, key, 0, t += 0.08});
            events.push_back({InputKind::KeyUp, key, 0, t += 0.05});
        }
        events.push_back({InputKind::FlagsChanged, 0, kModShiftL, t += 0.1});
        events.push_back({InputKind::KeyDown, std::uint16_t(kKeyOther + 42), kModShiftL, t += 0.05});
        events.push_back({InputKind::KeyUp, std::uint16_t(kKeyOther + 42), kModShiftL, t += 0.05});
        events.push_back({InputKind::FlagsChanged, 0, 0, t += 0.05});
        // Each Control press is held 0.05 s, and the second comes 0.1 s after the first release.
        events.push_back({InputKind::FlagsChanged, 0, kModControlL, t += 0.3});
        events.push_back({InputKind::FlagsChanged, 0, 0, t += 0.05});
        events.push_back({InputKind::FlagsChanged, 0, kModControlL, t += 0.1});
        events.push_back({InputKind::FlagsChanged, 0, 0, t += 0.05});
        // After the time come the pointer's x and y.
        events.push_back({InputKind::LeftMouseUp, 0, 0, t += 0.5, 100, 200});
        events.push_back({InputKind::RightMouseUp, 0, 0, t += 0.5, 100, 200});
    }
    return events;
}

void BM_TriggerDetectorPerEvent(benchmark::State &state)
{
    // The detector is handed pointers to these words, so they must outlive it; all of them live in
    // this scope.
    std::uint64_t modPopUp = kDefaultModPopUp, otherPopUp = kDefaultOtherPopUp, switches = kDefaultSettingsWord;
    CountingRequests requests;
    TriggerDetector detector({&modPopUp, &otherPopUp, &switches}, requests);
    // The events are built before the timing loop, so their own allocations are not counted.
    const std::vector<InputEvent> events = sessionEvents();
    std::size_t allocations = 0;
    std::size_t handled = 0;
    for (auto _ : state) {
        // Only the allocations made inside the onEvent loop are counted, not the framework's.
        const std::size_t before = bench::allocationCount.load();
        for (const InputEvent &e : events)
            detector.onEvent(e);
        allocations += bench::allocationCount.load() - before;
        handled += events.size();
        // Using the detector's state keeps the compiler from discarding the onEvent calls.
        benchmark::DoNotOptimize(detector.state());
    }
    state.SetItemsProcessed(std::int64_t(handled));
    // An inverted rate is elapsed time divided by the handled count. For example, 3,200 events in
    // 32 µs gives 10 ns each.
    state.counters["ns_per_event"] =
        benchmark::Counter(double(handled), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // This is summed over all iterations, so any value above zero means the detector allocated
    // while handling events.
    state.counters["allocations"] = double(allocations);
    state.counters["requests"] = double(requests.count);
}
BENCHMARK(BM_TriggerDetectorPerEvent);

}  // namespace
