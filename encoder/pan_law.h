// Pan-law tables: 4096 gains scaled by 4096 (4096 is unity).
#pragma once

#include <array>
#include <cstdint>

namespace dsp {

using PanTable = std::array<std::int16_t, 4096>;

namespace detail {

constexpr std::int64_t isqrt(std::int64_t n) {
    std::int64_t r = 0;
    std::int64_t bit = std::int64_t{1} << 40;
    while (bit > n) bit >>= 2;
    while (bit != 0) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

// Constant power: round(64 * sqrt(i)) = round(4096 * sqrt(i / 4096)), exact in
// integers (no i falls on a half). The first five entries and the last are set
// by hand: the low end so an "off" feed keeps 1/4096, the top at unity.
constexpr PanTable makeConstantPower() {
    PanTable t{};
    constexpr std::int16_t head[5] = {1, 8, 32, 72, 125};
    for (int i = 0; i < 5; ++i) t[i] = head[i];
    for (int i = 5; i < 4095; ++i) {
        const std::int64_t n = isqrt(4096 * static_cast<std::int64_t>(i));
        const bool roundUp = (2 * n + 1) * (2 * n + 1) < 4 * 4096 * static_cast<std::int64_t>(i);
        t[i] = static_cast<std::int16_t>(roundUp ? n + 1 : n);
    }
    t[4095] = 4096;
    return t;
}

constexpr PanTable makeLinear() {
    PanTable t{};
    for (int i = 0; i < 4096; ++i) t[i] = static_cast<std::int16_t>(i);
    return t;
}

}  // namespace detail

inline constexpr PanTable constantPowerTable = detail::makeConstantPower();
// Linear law: entry i is i, topping out at 4095.
inline constexpr PanTable linearPanTable = detail::makeLinear();

static_assert(constantPowerTable[5] == 143 && constantPowerTable[16] == 256 && constantPowerTable[1024] == 2048 &&
              constantPowerTable[2047] == 2896 && constantPowerTable[2048] == 2896 &&
              constantPowerTable[4094] == 4095);

}  // namespace dsp
