// Output dither: every sample each feed gets + or - the amplitude, the sign
// from the C library's classic rand sequence. One generator per audio thread,
// shared by every instance that thread runs.
#pragma once

#include <cstdint>

namespace dsp {

constexpr std::uint32_t kDitherMultiplier = 214013u;
constexpr std::uint32_t kDitherIncrement = 2531011u;
constexpr std::uint32_t kDitherSeed = 1u;

// The next value, 0..32767.
constexpr int ditherDraw(std::uint32_t& state) {
    state = state * kDitherMultiplier + kDitherIncrement;
    return static_cast<int>((state >> 16) & 32767u);
}

// 16385 of the 32768 values give the minus sign.
constexpr bool ditherIsNegative(int draw) { return draw <= 16384; }

// The calling thread's generator state, a fresh thread starting at the seed;
// tests use it to replay a sequence. Read once and written once per block.
std::uint32_t loadDitherState();
void storeDitherState(std::uint32_t state);

}  // namespace dsp
