// The encoder's parallel work in SSE2 lanes: the twenty filter sections as
// three groups of four, the three all-pass chains side by side, the four
// dither draws of a sample. Each lane runs exactly the single-precision
// operations of its scalar counterpart, in the same order, so the results are
// bit for bit those of a plain loop.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "encoder/dither.h"
#include "encoder/filters.h"

#if !defined(__SSE2__)
#error "the encoder needs SSE2 (use -msse2 -mfpmath=sse on i686)"
#endif

#define VANTREL_ALWAYS_INLINE inline __attribute__((always_inline))

namespace dsp::lanes {

// Section coefficients of four lanes. Direct form II: a1, a2 of the
// denominator, k the numerator's middle term, 2 for a low-pass, -2 for a
// high-pass, 0 in an unused lane; flip +0 and mask 0. Increment form (see
// Section): a1 = 1 + a1 + a2, a2 = -a2, k 4 for a low-pass and 0 for a
// high-pass, flip -0 and mask all ones.
struct alignas(16) SectionCoeffs {
    float a1[4], a2[4], k[4], flip[4];
    std::uint32_t mask[4];
};

// Group 0: bandHighPass L, R and lowSplit L, R, all fed by the front sums.
// Group 1: bandHighPass S, unused, highSplit L, R.
// Group 2: bandLowPass L, R, S, unused, fed by group 0/1's band lanes.
// allpass: the network's coefficients by section, lanes left chain, right
// chain, surround chain, unused.
struct alignas(16) FilterLaneSet {
    SectionCoeffs first[3];
    SectionCoeffs second[3];
    float gain[3][4];
    float allpass[6][4];
};

// 1 + a1 + a2 of stored coefficients: exact in double, then rounded once.
constexpr float incrementCoefficient(float a1, float a2) {
    return static_cast<float>(1.0 + static_cast<double>(a1) + static_cast<double>(a2));
}

constexpr void setSection(SectionCoeffs& s, int lane, float a1, float a2, float k, bool increment) {
    s.a1[lane] = increment ? incrementCoefficient(a1, a2) : a1;
    s.a2[lane] = increment ? -a2 : a2;
    s.k[lane] = increment ? (k > 0.0f ? 4.0f : 0.0f) : k;
    s.flip[lane] = increment ? -0.0f : 0.0f;
    s.mask[lane] = increment ? 0xffffffffu : 0u;
}

constexpr void setLane(SectionCoeffs& first, SectionCoeffs& second, float (&gain)[4], int lane,
                       const FilterCoeffs& c, float k, bool increment) {
    setSection(first, lane, c.a1, c.a2, k, increment);
    setSection(second, lane, c.a1b, c.a2b, k, increment);
    gain[lane] = c.gain;
}

constexpr FilterLaneSet makeFilterLaneSet(const FilterSet& s) {
    FilterLaneSet l{};
    constexpr float lowPass = 2.0f, highPass = -2.0f;
    setLane(l.first[0], l.second[0], l.gain[0], 0, s.bandHighPass, highPass, s.incrementForm != 0);
    setLane(l.first[0], l.second[0], l.gain[0], 1, s.bandHighPass, highPass, s.incrementForm != 0);
    setLane(l.first[0], l.second[0], l.gain[0], 2, s.lowSplit, lowPass, s.incrementForm != 0);
    setLane(l.first[0], l.second[0], l.gain[0], 3, s.lowSplit, lowPass, s.incrementForm != 0);
    setLane(l.first[1], l.second[1], l.gain[1], 0, s.bandHighPass, highPass, s.incrementForm != 0);
    setLane(l.first[1], l.second[1], l.gain[1], 2, s.highSplit, highPass, s.incrementForm != 0);
    setLane(l.first[1], l.second[1], l.gain[1], 3, s.highSplit, highPass, s.incrementForm != 0);
    for (int lane = 0; lane < 3; ++lane)
        setLane(l.first[2], l.second[2], l.gain[2], lane, s.bandLowPass, lowPass, s.incrementForm != 0);
    for (int i = 0; i < 6; ++i) {
        l.allpass[i][0] = s.frontAllpass[i];
        l.allpass[i][1] = s.frontAllpass[i];
        l.allpass[i][2] = s.surroundAllpass[i];
        l.allpass[i][3] = 0.0f;
    }
    return l;
}

inline constexpr FilterLaneSet kFilterLaneSets[4] = {makeFilterLaneSet(kFilterSets[0]), makeFilterLaneSet(kFilterSets[1]),
                                                     makeFilterLaneSet(kFilterSets[2]),
                                                     makeFilterLaneSet(kFilterSets[3])};

// biquadState rows of each lane's first section (the second is the next row);
// -1 for an unused lane.
inline constexpr int kGroupRows[3][4] = {
    {2, 10, 0, 8},    // L bandHighPass, R bandHighPass, L lowSplit, R lowSplit
    {16, -1, 6, 14},  // S bandHighPass, -, L highSplit, R highSplit
    {4, 12, 18, -1},  // L bandLowPass, R bandLowPass, S bandLowPass, -
};

struct SectionVec {
    __m128 a1, a2, k, flip, mask;
    VANTREL_ALWAYS_INLINE explicit SectionVec(const SectionCoeffs& c)
        : a1(_mm_load_ps(c.a1)),
          a2(_mm_load_ps(c.a2)),
          k(_mm_load_ps(c.k)),
          flip(_mm_load_ps(c.flip)),
          mask(_mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(c.mask)))) {}
};

// mask ? a : b, bit for bit.
VANTREL_ALWAYS_INLINE __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// One section in each lane, t = x - a1*w1 - a2*w2 and y = t + k*w1 +- w2.
// Direct form II: the histories are w[n-1] and w[n-2], and t is w. Its w
// grows as 1 / (1 + a1 + a2) where the poles crowd z = 1 (a 64 Hz corner at
// 384 kHz: 2e5 times the input), and its rounding with it. Increment form:
// the histories are w[n-1] and u[n-1] = w[n-1] - w[n-2], t is u, and w[n] =
// w[n-1] + u; the large w enters only times the small 1 + a1 + a2, and the
// numerator's (1 +- z^-1)^2 of w is 4 w[n-1] + u - u[n-1] (low-pass) or
// u - u[n-1] (high-pass). Same filter, rounding near the signal's level.
struct Section {
    __m128 w1 = _mm_setzero_ps();
    __m128 w2 = _mm_setzero_ps();

    VANTREL_ALWAYS_INLINE __m128 step(const SectionVec& c, __m128 x) {
        const __m128 t = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(c.a1, w1)), _mm_mul_ps(c.a2, w2));
        const __m128 y = _mm_add_ps(_mm_add_ps(t, _mm_mul_ps(c.k, w1)), _mm_xor_ps(w2, c.flip));
        const __m128 sum = _mm_add_ps(t, w1);
        w2 = select(c.mask, t, w1);
        w1 = select(c.mask, sum, t);
        return y;
    }
};

// Both sections and the gain of one lane group.
struct FourthOrder {
    SectionVec c1, c2;
    __m128 gain;
    VANTREL_ALWAYS_INLINE FourthOrder(const FilterLaneSet& s, int group)
        : c1(s.first[group]), c2(s.second[group]), gain(_mm_load_ps(s.gain[group])) {}
};

// The first sections' inputs from the dithered feeds [L, C, R, S]: the front
// sums L + C and R + C for group 0, and S, S, L + C, R + C for group 1.
VANTREL_ALWAYS_INLINE void splitInputs(__m128 feeds, __m128& x0, __m128& x1) {
    const __m128 sums = _mm_add_ps(feeds, _mm_shuffle_ps(feeds, feeds, _MM_SHUFFLE(1, 1, 1, 1)));  // L+C at 0, R+C at 2
    x0 = _mm_shuffle_ps(sums, sums, _MM_SHUFFLE(2, 0, 2, 0));
    x1 = _mm_shuffle_ps(feeds, sums, _MM_SHUFFLE(2, 0, 3, 3));
}

// Group 2's input [L, R, S, S] from the outputs of groups 0 and 1.
VANTREL_ALWAYS_INLINE __m128 bandInputs(__m128 y0, __m128 y1) { return _mm_shuffle_ps(y0, y1, _MM_SHUFFLE(0, 0, 1, 0)); }

// The low and high bands [L low, R low, L high, R high].
VANTREL_ALWAYS_INLINE __m128 lowAndHigh(__m128 y0, __m128 y1) { return _mm_movehl_ps(y1, y0); }

// Each front path's (high + mid) + low, and the band-limited surround:
// [L path, R path, S band, -].
VANTREL_ALWAYS_INLINE __m128 combineBands(__m128 mid, __m128 lowHigh) {
    const __m128 fronts = _mm_add_ps(_mm_add_ps(_mm_movehl_ps(lowHigh, lowHigh), mid), lowHigh);
    return _mm_shuffle_ps(fronts, mid, _MM_SHUFFLE(3, 2, 1, 0));
}

// One first-order all-pass section per lane: y = s - a*x, s = x + a*y.
VANTREL_ALWAYS_INLINE __m128 allpass(__m128 a, __m128& s, __m128 x) {
    const __m128 y = _mm_sub_ps(s, _mm_mul_ps(a, x));
    s = _mm_add_ps(x, _mm_mul_ps(a, y));
    return y;
}

// [Lt, Rt, -, -] from the chain outputs [F_L, F_R, S_q, -]:
// Lt = (F_L - 0.71*S_q) * gainLt, Rt = (F_R + 0.71*S_q) * gainRt.
VANTREL_ALWAYS_INLINE __m128 fold(__m128 chains, __m128 outGains) {
    // a - b is a + (-b), and (-0.71) * s is -(0.71 * s): rounding is symmetric.
    const __m128 signedSm =
        _mm_mul_ps(_mm_shuffle_ps(chains, chains, _MM_SHUFFLE(2, 2, 2, 2)), _mm_setr_ps(-0.71f, 0.71f, 0.71f, 0.71f));
    return _mm_mul_ps(_mm_add_ps(chains, signedSm), outGains);
}

// Lanes (mask bits) among the first three holding NaN or an infinity.
VANTREL_ALWAYS_INLINE int nonFiniteLanes3(__m128 v) {
    const __m128i bits = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7fffffff));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(bits, _mm_set1_epi32(0x7f7fffff)))) & 7;
}

// |v| with NaN as +inf, for a running maximum that keeps a NaN as the loudest.
VANTREL_ALWAYS_INLINE __m128 magnitude(__m128 v) {
    return _mm_min_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_set1_ps(__builtin_huge_valf()));
}

// Lane-wise 32-bit product modulo 2^32.
VANTREL_ALWAYS_INLINE __m128i mulLow32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Multiplier and increment of k steps of the generator.
constexpr std::uint32_t ditherJumpMul(int k) {
    std::uint32_t m = 1;
    for (int i = 0; i < k; ++i) m *= kDitherMultiplier;
    return m;
}
constexpr std::uint32_t ditherJumpAdd(int k) {
    std::uint32_t c = 0;
    for (int i = 0; i < k; ++i) c = c * kDitherMultiplier + kDitherIncrement;
    return c;
}

// The state after `steps` more draws.
constexpr std::uint32_t ditherJump(std::uint32_t state, std::uint32_t steps) {
    std::uint32_t mul = kDitherMultiplier, add = kDitherIncrement;  // one step, then doubled
    for (; steps != 0; steps >>= 1) {
        if (steps & 1u) state = state * mul + add;
        add = mul * add + add;
        mul *= mul;
    }
    return state;
}

// The states `Samples` samples later, lane by lane.
template <int Samples>
VANTREL_ALWAYS_INLINE __m128i jumped(__m128i states) {
    constexpr auto mul = static_cast<int>(ditherJumpMul(4 * Samples));
    constexpr auto add = static_cast<int>(ditherJumpAdd(4 * Samples));
    return _mm_add_epi32(mulLow32(states, _mm_set1_epi32(mul)), _mm_set1_epi32(add));
}

// + or - amplitude per lane: the value (state >> 16) & 32767 above 16384 is plus.
VANTREL_ALWAYS_INLINE __m128 ditherSigns(__m128i states, __m128 amplitude) {
    const __m128i plus = _mm_cmpgt_epi32(_mm_and_si128(states, _mm_set1_epi32(0x7fff0000)), _mm_set1_epi32(0x40000000));
    return _mm_xor_ps(amplitude, _mm_andnot_ps(_mm_castsi128_ps(plus), _mm_set1_ps(-0.0f)));
}

// The draws of n samples from `seed`, four per sample in the lanes L, C, R, S.
// Every sample's states come from a common base by a jump of fixed length, so
// four samples cost one step of the recursion instead of sixteen.
inline void ditherDraws(std::uint32_t seed, float amplitudeValue, __m128* draws, int n) {
    const __m128 amplitude = _mm_set1_ps(amplitudeValue);
    const __m128i first = _mm_setr_epi32(static_cast<int>(ditherJump(seed, 1)), static_cast<int>(ditherJump(seed, 2)),
                                         static_cast<int>(ditherJump(seed, 3)), static_cast<int>(ditherJump(seed, 4)));
    __m128i base = first;  // states of sample i
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        draws[i] = ditherSigns(base, amplitude);
        draws[i + 1] = ditherSigns(jumped<1>(base), amplitude);
        draws[i + 2] = ditherSigns(jumped<2>(base), amplitude);
        draws[i + 3] = ditherSigns(jumped<3>(base), amplitude);
        base = jumped<4>(base);
    }
    for (; i < n; ++i) {
        draws[i] = ditherSigns(base, amplitude);
        base = jumped<1>(base);
    }
}

// Pan-table indices of four pad positions x (0..8191) and y (0..4095), as
// whole floats, with the surround limit (0..4095): index[feed][sample], the
// feeds L, C, R, S. Every weight and the front share are 0..4095, so each
// product is exact in single precision and its truncated quotient by 4096
// is that of the integer one.
VANTREL_ALWAYS_INLINE void padIndices(__m128 x, __m128 y, __m128 limit, std::int32_t (&index)[4][4]) {
    const __m128 right = _mm_cmpge_ps(x, _mm_set1_ps(4096.0f));
    const __m128 shift = _mm_and_ps(right, _mm_set1_ps(4096.0f));
    const __m128 a = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(4095.0f), shift), x);  // wC on the right, wL on the left
    const __m128 b = _mm_sub_ps(x, shift);                                     // wR on the right, wC on the left
    const __m128 depth = _mm_min_ps(y, limit);
    const __m128 front = _mm_sub_ps(_mm_set1_ps(4095.0f), depth);
    const __m128 scale = _mm_set1_ps(1.0f / 4096.0f);
    const __m128i ia = _mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(front, a), scale));
    const __m128i ib = _mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(front, b), scale));
    const __m128i onRight = _mm_castps_si128(right);
    _mm_store_si128(reinterpret_cast<__m128i*>(index[0]), _mm_andnot_si128(onRight, ia));
    _mm_store_si128(reinterpret_cast<__m128i*>(index[1]),
                    _mm_or_si128(_mm_and_si128(onRight, ia), _mm_andnot_si128(onRight, ib)));
    _mm_store_si128(reinterpret_cast<__m128i*>(index[2]), _mm_and_si128(onRight, ib));
    _mm_store_si128(reinterpret_cast<__m128i*>(index[3]), _mm_cvttps_epi32(depth));
}

}  // namespace dsp::lanes
