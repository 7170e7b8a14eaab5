// Pan position: pad coordinates (0..8191 across, 0..4095 front to rear) and
// the four pan-law gains they select, in integer arithmetic.
#pragma once

#include <cstdint>

#include "encoder/pan_law.h"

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

// Table indices L, C, R, S of pad position (x, y). The front share and the
// horizontal weights are multiplied and divided by 4096 with truncation
// toward zero. Of the three weights one is 0 (its index too), so two products
// do; no branch, as the glide computes this every sample.
struct PanIndices {
    int l, c, r, s;
};

inline PanIndices panIndices(int x, int y, int surroundLimit) {
    const bool right = x >= 4096;
    const std::int64_t wide = x;
    const std::int64_t a = right ? 8191 - wide : 4095 - wide;  // wC on the right, wL on the left
    const std::int64_t b = right ? wide - 4096 : wide;         // wR on the right, wC on the left
    const std::int64_t depth = y > surroundLimit ? surroundLimit : y;
    const std::int64_t front = 4095 - depth;
    const int ia = clampIndex(front * a / 4096), ib = clampIndex(front * b / 4096);
    return {right ? 0 : ia, right ? ia : ib, right ? ib : 0, clampIndex(depth)};
}

}  // namespace dsp
