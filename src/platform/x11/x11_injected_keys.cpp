#include "platform/x11/x11_injected_keys.h"

#include <chrono>

namespace vorozo::x11 {

std::int64_t InjectedKeys::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void InjectedKeys::posted(std::uint8_t keycode, bool press, std::int64_t atMs)
{
    if (m_count == kCapacity) {  // the oldest gives way
        m_first = (m_first + 1) % kCapacity;
        --m_count;
    }
    m_ring[(m_first + m_count) % kCapacity] = {keycode, press, atMs};
    ++m_count;
}

bool InjectedKeys::claim(std::uint8_t keycode, bool press, std::int64_t atMs)
{
    while (m_count > 0 && atMs - m_ring[m_first].atMs > kClaimWindowMs) {
        m_first = (m_first + 1) % kCapacity;
        --m_count;
    }
    for (std::size_t i = 0; i < m_count; ++i) {
        const Posted &p = m_ring[(m_first + i) % kCapacity];
        if (p.keycode != keycode || p.press != press)
            continue;
        m_first = (m_first + i + 1) % kCapacity;
        m_count -= i + 1;
        return true;
    }
    return false;
}

}  // namespace vorozo::x11
