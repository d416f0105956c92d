// The input monitor's per-event work: turning an X key or button event into
// an InputEvent. It runs for every key and click of the session.
#include "platform/x11/x11_input_decoder.h"

#include <benchmark/benchmark.h>

#include <X11/keysym.h>

#include <vector>

using namespace vorozo;

namespace {

struct RawKey {
    std::uint8_t keycode;
    bool press;
};

void BM_InputDecoderTyping(benchmark::State &state)
{
    x11::InputDecoder decoder;
    // The usual evdev keymap's letters and modifiers.
    for (int code = 8; code < 256; ++code)
        decoder.setKeysym(std::uint8_t(code), 0, XK_a + (code % 26));
    decoder.setKeysym(37, 0, XK_Control_L);
    decoder.setKeysym(50, 0, XK_Shift_L);
    decoder.setKeysym(54, 0, XK_c);
    // Ctrl+C, a shifted letter and plain letters, as typing goes.
    const std::vector<RawKey> stream = {
        {37, true},  {54, true}, {54, false}, {37, false}, {50, true},  {38, true}, {38, false},
        {50, false}, {39, true}, {39, false}, {40, true},  {40, false}, {41, true}, {41, false},
    };
    std::uint32_t time = 0xfffff000u;  // across the 32-bit wrap on the way
    std::size_t i = 0;
    InputEvent event;
    for (auto _ : state) {
        const RawKey &key = stream[i];
        i = i + 1 == stream.size() ? 0 : i + 1;
        benchmark::DoNotOptimize(decoder.key(key.keycode, key.press, false, time += 7, event));
        benchmark::DoNotOptimize(event);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InputDecoderTyping);

}  // namespace
