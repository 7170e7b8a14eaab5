// Pan position: pad coordinates (0..8191 across, 0..4095 front to rear) and
// the four pan-law gains they select, in integer arithmetic.
#pragma once

#include <cstdint>

#include "dsp/pan_law.h"

namespace dsp {

constexpr int kPanRampSamples = 1000;

// Coordinates beyond this are as far off the pad as the clamps can tell, and
// keep every product below in range. Host values are not clamped on the way in.
constexpr int kPadCoordLimit = 1 << 26;

// trunc(value * scale), the product exact in double; NaN gives 0.
inline int padCoordinate(float value, double scale) {
    const double p = static_cast<double>(value) * scale;
    if (!(p == p)) return 0;
    if (p >= kPadCoordLimit) return kPadCoordLimit;
    if (p <= -kPadCoordLimit) return -kPadCoordLimit;
    return static_cast<int>(p);
}

inline int clampIndex(std::int64_t i) { return i < 0 ? 0 : i > 4095 ? 4095 : static_cast<int>(i); }

// Gains L, C, R, S of pad position (x, y). The front share and the horizontal
// weights are multiplied and divided by 4096 with truncation toward zero.
inline void panGains(int x, int y, int surroundLimit, const PanTable& table, float gain[4]) {
    std::int64_t wL, wC, wR;
    if (x >= 4096) {
        wL = 0;
        wC = 8191 - static_cast<std::int64_t>(x);
        wR = static_cast<std::int64_t>(x) - 4096;
    } else {
        wL = 4095 - static_cast<std::int64_t>(x);
        wC = x;
        wR = 0;
    }
    const std::int64_t depth = y > surroundLimit ? surroundLimit : y;
    const std::int64_t front = 4095 - depth;
    const int index[4] = {clampIndex(front * wL / 4096), clampIndex(front * wC / 4096),
                          clampIndex(front * wR / 4096), clampIndex(depth)};
    for (int i = 0; i < 4; ++i) gain[i] = static_cast<float>(table[index[i]]) / 4096.0f;
}

}  // namespace dsp
