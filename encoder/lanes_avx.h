// 256-bit forms of the encoder's lane operations. This code is compiled for
// AVX2 whatever the build's baseline, and runs only after the encoder has
// found that the processor and the system support it. Each lane runs exactly the
// single-precision operations of its 128-bit counterpart in lanes.h, in the
// same order, so the results are bit for bit the same.
//
// On 64-bit Windows GCC assumes 32-byte stack slots aligned that the ABI
// aligns to 16 only (it cannot realign there); the Windows builds therefore
// assemble the encoder with every aligned vector move made unaligned, see
// encoder/CMakeLists.txt. A build may set VANTREL_AVX_KERNEL to 0 to leave the
// kernel out.
#pragma once

#include "encoder/lanes.h"

#if !defined(VANTREL_AVX_KERNEL)
#if defined(__x86_64__) || defined(__i386__)
#define VANTREL_AVX_KERNEL 1
#else
#define VANTREL_AVX_KERNEL 0
#endif
#endif

#if VANTREL_AVX_KERNEL

#include <immintrin.h>

// Code between these is compiled for AVX2, or for AVX2 with AVX-512VL: the
// same instructions, EVEX-encoded where that reaches the 16 further registers.
#define VANTREL_AVX2_TARGET "avx2"
#define VANTREL_AVX512_TARGET "avx2,avx512f,avx512vl"
#if defined(__clang__)
#define VANTREL_TARGET_BEGIN(t) \
    _Pragma(VANTREL_STRINGIFY(clang attribute push(__attribute__((target(t))), apply_to = function)))
#define VANTREL_TARGET_END _Pragma("clang attribute pop")
#else
#define VANTREL_TARGET_BEGIN(t) _Pragma("GCC push_options") _Pragma(VANTREL_STRINGIFY(GCC target(t)))
#define VANTREL_TARGET_END _Pragma("GCC pop_options")
#endif
#define VANTREL_STRINGIFY(x) VANTREL_STRINGIFY_(x)
#define VANTREL_STRINGIFY_(x) #x
#define VANTREL_AVX2_BEGIN VANTREL_TARGET_BEGIN(VANTREL_AVX2_TARGET)
#define VANTREL_AVX2_END VANTREL_TARGET_END
#define VANTREL_AVX512_BEGIN VANTREL_TARGET_BEGIN(VANTREL_AVX512_TARGET)
#define VANTREL_AVX512_END VANTREL_TARGET_END

VANTREL_AVX2_BEGIN

namespace dsp::lanes::avx {

// [lo | hi]
VANTREL_ALWAYS_INLINE __m256 join(__m128 lo, __m128 hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}
VANTREL_ALWAYS_INLINE __m128 low(__m256 v) { return _mm256_castps256_ps128(v); }
VANTREL_ALWAYS_INLINE __m128 high(__m256 v) { return _mm256_extractf128_ps(v, 1); }

// [x | v's lower half]: the input of a pair of pipeline stages, one in each
// half, whose lower stage is fed x and whose upper stage takes what the lower
// stage of pair v gave an iteration earlier.
VANTREL_ALWAYS_INLINE __m256 feedIn(__m128 x, __m256 v) {
    return _mm256_permute2f128_ps(_mm256_castps128_ps256(x), v, 0x20);
}

// [lowFrom.lo | highFrom.hi]
VANTREL_ALWAYS_INLINE __m256 halves(__m256 lowFrom, __m256 highFrom) {
    return _mm256_blend_ps(lowFrom, highFrom, 0xf0);
}

struct SectionVec8 {
    __m256 a1, a2, k, flip, mask;
    VANTREL_ALWAYS_INLINE SectionVec8(const SectionCoeffs& lo, const SectionCoeffs& hi)
        : a1(join(_mm_load_ps(lo.a1), _mm_load_ps(hi.a1))),
          a2(join(_mm_load_ps(lo.a2), _mm_load_ps(hi.a2))),
          k(join(_mm_load_ps(lo.k), _mm_load_ps(hi.k))),
          flip(join(_mm_load_ps(lo.flip), _mm_load_ps(hi.flip))),
          mask(join(_mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(lo.mask))),
                    _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(hi.mask))))) {}
};

// Section::step in eight lanes.
struct Section8 {
    __m256 w1, w2;
    VANTREL_ALWAYS_INLINE Section8(const Section& lo, const Section& hi)
        : w1(join(lo.w1, hi.w1)), w2(join(lo.w2, hi.w2)) {}

    VANTREL_ALWAYS_INLINE __m256 step(const SectionVec8& c, __m256 x) {
        const __m256 t = _mm256_sub_ps(_mm256_sub_ps(x, _mm256_mul_ps(c.a1, w1)), _mm256_mul_ps(c.a2, w2));
        const __m256 y = _mm256_add_ps(_mm256_add_ps(t, _mm256_mul_ps(c.k, w1)), _mm256_xor_ps(w2, c.flip));
        const __m256 sum = _mm256_add_ps(t, w1);
        w2 = _mm256_blendv_ps(w1, t, c.mask);
        w1 = _mm256_blendv_ps(t, sum, c.mask);
        return y;
    }
    VANTREL_ALWAYS_INLINE Section lowHalf() const { return {low(w1), low(w2)}; }
    VANTREL_ALWAYS_INLINE Section highHalf() const { return {high(w1), high(w2)}; }
};

// lanes::allpass in eight lanes.
VANTREL_ALWAYS_INLINE __m256 allpass(__m256 a, __m256& s, __m256 x) {
    const __m256 y = _mm256_sub_ps(s, _mm256_mul_ps(a, x));
    s = _mm256_add_ps(x, _mm256_mul_ps(a, y));
    return y;
}

// magnitude() in eight lanes.
VANTREL_ALWAYS_INLINE __m256 magnitude(__m256 v) {
    return _mm256_min_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v), _mm256_set1_ps(__builtin_huge_valf()));
}

// The dither states of two samples (lower half the earlier) `Samples` samples on.
template <int Samples>
VANTREL_ALWAYS_INLINE __m256i jumped(__m256i states) {
    constexpr auto mul = static_cast<int>(ditherJumpMul(4 * Samples));
    constexpr auto add = static_cast<int>(ditherJumpAdd(4 * Samples));
    return _mm256_add_epi32(_mm256_mullo_epi32(states, _mm256_set1_epi32(mul)), _mm256_set1_epi32(add));
}

// ditherSigns() of two samples.
VANTREL_ALWAYS_INLINE __m256 ditherSigns(__m256i states, __m256 amplitude) {
    const __m256i plus = _mm256_cmpgt_epi32(_mm256_and_si256(states, _mm256_set1_epi32(0x7fff0000)),
                                            _mm256_set1_epi32(0x40000000));
    return _mm256_xor_ps(amplitude, _mm256_andnot_ps(_mm256_castsi256_ps(plus), _mm256_set1_ps(-0.0f)));
}

// ditherDraws() two samples a step.
inline void ditherDraws(std::uint32_t seed, float amplitudeValue, __m128* draws, int n) {
    const __m256 amplitude = _mm256_set1_ps(amplitudeValue);
    const __m256i first = _mm256_setr_epi32(
        static_cast<int>(ditherJump(seed, 1)), static_cast<int>(ditherJump(seed, 2)),
        static_cast<int>(ditherJump(seed, 3)), static_cast<int>(ditherJump(seed, 4)),
        static_cast<int>(ditherJump(seed, 5)), static_cast<int>(ditherJump(seed, 6)),
        static_cast<int>(ditherJump(seed, 7)), static_cast<int>(ditherJump(seed, 8)));
    float* out = reinterpret_cast<float*>(draws);
    __m256i base = first;  // states of samples i, i + 1
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm256_storeu_ps(out + 4 * i, ditherSigns(base, amplitude));
        _mm256_storeu_ps(out + 4 * i + 8, ditherSigns(jumped<2>(base), amplitude));
        base = jumped<4>(base);
    }
    if (i + 2 <= n) {
        _mm256_storeu_ps(out + 4 * i, ditherSigns(base, amplitude));
        base = jumped<2>(base);
        i += 2;
    }
    if (i < n) draws[i] = lanes::ditherSigns(_mm256_castsi256_si128(base), _mm256_castps256_ps128(amplitude));
}

// Constant-power entries (pan_law.h) at eight indices 0..4095, computed
// instead of looked up. The square root and the conversion to the nearest
// integer are correctly rounded, so round(64 sqrt(i)) comes out the same on
// every processor, and it is the table's from entry 5 to 4094
// (tests/encoder/pan_entries_test.cpp compares all of them). Runs in the default
// rounding mode.
VANTREL_ALWAYS_INLINE __m256i constantPowerEntries(__m256i i) {
    const __m256 root = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_cvtepi32_ps(i)), _mm256_set1_ps(64.0f));
    const __m256i n = _mm256_cvtps_epi32(root);
    // The first five entries and the last are set by hand.
    const __m256i head = _mm256_permutevar8x32_epi32(_mm256_setr_epi32(1, 8, 32, 72, 125, 0, 0, 0), i);
    const __m256i top = _mm256_cmpeq_epi32(i, _mm256_set1_epi32(4095));
    const __m256i ends = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(5), i), top);
    return _mm256_blendv_epi8(n, _mm256_blendv_epi8(head, _mm256_set1_epi32(4096), top), ends);
}

}  // namespace dsp::lanes::avx

VANTREL_AVX2_END

#endif  // VANTREL_AVX_KERNEL
