#include "encoder/encoder.h"

#include <atomic>
#include <cstring>

#include "encoder/dither.h"
#include "encoder/lanes.h"
#include "encoder/lanes_avx.h"
#include "encoder/meters.h"
#include "encoder/pan.h"
#include "encoder/meter_sink.h"

#if VANTREL_AVX_KERNEL
#include <cpuid.h>
#endif

// The block is worked in chunks of up to kChunk samples, each chunk in passes
// over small buffers: input floor and mono sum, dither draws, pan and feeds,
// the filters, the quadrature network and fold, then the write and metering.
// A sample's path through the encoder is a chain of some sixty dependent
// operations; the filter and all-pass passes are software pipelines, so that
// the processor works on several samples at once instead of waiting on that
// chain.
//
// A chunk ends where the settings must be read again: at a meter delivery (the
// editor runs there and may change anything) and at the sample where panDirty
// is found set (a level or the surround limit changed). The pad position is
// read every sample. Other settings are read once per chunk, at most kChunk
// samples apart.
//
// The passes come in two kernels: 128-bit SSE2, which every build's baseline
// has, and 256-bit, chosen at run time where the processor and the system
// run it. The 256-bit one is built twice from encoder_wide.inc: for AVX2
// (namespace avx2) and for AVX-512VL (namespace avx512). All run the same
// operations in the same order in each lane. 256-bit code calls no baseline
// code: legacy SSE instructions run with the upper register halves dirty are
// slow on some processors.

namespace dsp {

namespace {


constexpr int kChunk = kEncoderChunk;
constexpr float kInputFloor = 1.907e-6f;
constexpr float kFloorSubstitute = -1.907e-6f;
constexpr float kCentreFactor = 0.71f;

// Denormals cannot arise from the signals here (the floor and the dither keep
// every path away from zero), but a host may set flush-to-zero, another
// rounding mode or unmasked exceptions on its audio thread; the block runs in
// the default environment and gives the host back its own.
class DefaultFloatEnvironment {
public:
    DefaultFloatEnvironment() : saved(_mm_getcsr()) { _mm_setcsr(0x1f80); }
    ~DefaultFloatEnvironment() { _mm_setcsr(saved); }
    DefaultFloatEnvironment(const DefaultFloatEnvironment&) = delete;
    DefaultFloatEnvironment& operator=(const DefaultFloatEnvironment&) = delete;

private:
    unsigned saved;
};

std::uint32_t floatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float bitsFloat(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// What a chunk reads once.
struct ChunkSettings {
    __m128 feedGains;  // L, C, R, S
    __m128 outGains;   // Lt, Rt, 0, 0
    float ditherAmplitude;
    bool metersOn;
    bool window;
    int interval;
    lanes::FilterLaneSet filters;
};

VANTREL_ALWAYS_INLINE void readSettings(const EngineState& st, ChunkSettings& cs, const FilterSet*& lastSet) {
    constexpr auto relaxed = std::memory_order_relaxed;
    cs.feedGains = _mm_setr_ps(st.gainL.load(relaxed), st.gainC.load(relaxed), st.gainR.load(relaxed),
                               st.gainS.load(relaxed));
    cs.outGains = _mm_setr_ps(st.gainLt.load(relaxed), st.gainRt.load(relaxed), 0.0f, 0.0f);
    cs.ditherAmplitude = st.ditherAmplitude.load(relaxed);
    cs.metersOn = st.metersDisabled.load(relaxed) == 0;
    cs.window = st.editorWindow.load(relaxed) != 0;
    cs.interval = st.meterInterval.load(relaxed);
    const FilterSet* set = st.filterCoefficients.load(std::memory_order_acquire);
    if (set != lastSet) {
        lastSet = set;
        bool known = false;
        for (int b = 0; b < 4; ++b)
            if (set == &kFilterSets[b]) {
                cs.filters = lanes::kFilterLaneSets[b];
                known = true;
            }
        if (!known) cs.filters = lanes::makeFilterLaneSet(*set);
    }
}

// --- pass 1: input floor, mono sum

// Inputs strictly inside the floor, and non-finite ones, become the substitute.
VANTREL_ALWAYS_INLINE __m128 floorInputs(__m128 x) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    const __m128 keep = _mm_and_ps(_mm_cmpge_ps(magnitude, _mm_set1_ps(kInputFloor)),
                                   _mm_cmple_ps(magnitude, _mm_set1_ps(3.40282347e38f)));
    return _mm_or_ps(_mm_and_ps(keep, x), _mm_andnot_ps(keep, _mm_set1_ps(kFloorSubstitute)));
}

VANTREL_ALWAYS_INLINE void monoPass(const float* left, const float* right, float* mono, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 l = floorInputs(_mm_loadu_ps(left + i));
        const __m128 r = floorInputs(_mm_loadu_ps(right + i));
        _mm_store_ps(mono + i, _mm_mul_ps(_mm_add_ps(r, l), _mm_set1_ps(0.5f)));
    }
    for (; i < n; ++i) {
        const __m128 l = floorInputs(_mm_set_ss(left[i]));
        const __m128 r = floorInputs(_mm_set_ss(right[i]));
        mono[i] = _mm_cvtss_f32(_mm_mul_ss(_mm_add_ss(r, l), _mm_set_ss(0.5f)));
    }
}

// --- pass 2: pan update, feeds, dither

void retarget(EngineState& st, std::uint32_t xBits, std::uint32_t yBits, int dirty) {
    st.padXSeen = xBits;
    st.padYSeen = yBits;
    const int xt = padCoordinate(bitsFloat(xBits), 8191.0);
    const int yt = padCoordinate(bitsFloat(yBits), 4095.0);
    const bool first = !st.panStarted;
    if (first) {
        st.panStarted = true;
        st.padXTarget = xt;
        st.padYTarget = yt;
    }
    if (first || dirty != 0 || xt != st.padXTarget || yt != st.padYTarget) {
        if (dirty != 0) st.panDirty.store(0, std::memory_order_relaxed);
        st.panRampLeft = kPanRampSamples;
        st.padXStep = static_cast<double>(xt - st.padXTarget) / kPanRampSamples;
        st.padYStep = static_cast<double>(yt - st.padYTarget) / kPanRampSamples;
        st.padXNow = st.padXTarget;
        st.padYNow = st.padYTarget;
        st.padXTarget = xt;
        st.padYTarget = yt;
    }
}

// The gains of pad position (x, y): four look-ups, converted and scaled
// together (entries are 16-bit, so both steps are exact). onPad: x in 0..8191,
// y in 0..4095 and the limit in 0..4095, where every weight and the front
// share are in 0..4095: the products fit 32 bits, are not negative and need
// no clamp, so division is a shift.
template <bool onPad>
VANTREL_ALWAYS_INLINE __m128 panGainsAt(int x, int y, int surroundLimit, const PanTable& table) {
    PanIndices i;
    if (onPad) {
        const int right = x >> 12;
        const int a = 4095 + (right << 12) - x;  // wC on the right, wL on the left
        const int b = x - (right << 12);         // wR on the right, wC on the left
        const int depth = y > surroundLimit ? surroundLimit : y;
        const int front = 4095 - depth;
        const int ia = (front * a) >> 12, ib = (front * b) >> 12;
        i = {right ? 0 : ia, right ? ia : ib, right ? ib : 0, depth};
    } else {
        i = panIndices(x, y, surroundLimit);
    }
    const __m128i entries = _mm_setr_epi32(table[i.l], table[i.c], table[i.r], table[i.s]);
    return _mm_mul_ps(_mm_cvtepi32_ps(entries), _mm_set1_ps(1.0f / 4096.0f));
}

// The feeds of one sample: ((mono * level) * pan) * centre + dither.
VANTREL_ALWAYS_INLINE __m128 feedOf(float mono, __m128 gains, __m128 pan, __m128 draw) {
    const __m128 centre = _mm_setr_ps(1.0f, kCentreFactor, 1.0f, 1.0f);
    return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(mono), gains), pan), centre), draw);
}

// Whether padX, padY or panDirty may have changed since the sample that read
// panWrites as `seen`: the next sample then reads them all. Acquire, so that
// a count seen to change comes with the values written before it.
VANTREL_ALWAYS_INLINE bool panWritten(const EngineState& st, std::uint32_t seen) {
    return __builtin_expect(st.panWrites.load(std::memory_order_acquire) != seen, 0);
}

// Feeds from sample i while the pan is at rest, until a write may have moved
// it or set panDirty; returns where it stopped. writes: panWrites as the last
// whole pan update read it.
struct RestRun {
    const EngineState& st;
    const float* mono;
    const __m128* draws;
    __m128* feeds;
    __m128 gains, pan;
    std::uint32_t writes;
};

VANTREL_ALWAYS_INLINE int restRun(const RestRun& r, int i, int n, __m128& peak) {
    for (; i < n && !panWritten(r.st, r.writes); ++i) {
        r.feeds[i] = feedOf(r.mono[i], r.gains, r.pan, r.draws[i]);
        peak = _mm_max_ps(peak, lanes::magnitude(r.feeds[i]));
    }
    return i;
}

// Feeds from sample i while the pan glides, until the glide ends or a write
// may have moved the pad; sample i itself has had the whole pan update.
// Returns where it stopped, with the glide's state and panGain as after the
// sample before. The last step lands on the target itself: a thousand
// additions of the step may fall short of it by a rounding error, which
// would leave the gains at rest one table entry off those of the target.
struct RampRun {
    EngineState& st;
    const float* mono;
    const __m128* draws;
    __m128* feeds;
    __m128 gains;
    std::uint32_t writes;
    int start;  // the sample with the whole update: later ones look for writes
    // The surround limit as glideOnPad checked it: another thread may store a
    // new one at any time, and a value off the pad must not reach the
    // on-pad glides' unclamped look-ups.
    int limit;
};

template <bool onPad>
VANTREL_ALWAYS_INLINE int rampRun(const RampRun& r, int i, int n, __m128& peak) {
    constexpr auto relaxed = std::memory_order_relaxed;
    EngineState& st = r.st;
    const int limit = r.limit;
    const PanTable& table = *st.activePanTable.load(relaxed);
    const double dx = st.padXStep, dy = st.padYStep;
    const double tx = st.padXTarget, ty = st.padYTarget;
    const float* const mono = r.mono;
    const __m128* const draws = r.draws;
    __m128* const feeds = r.feeds;
    double x = st.padXNow, y = st.padYNow;
    int left = st.panRampLeft;
    __m128 pan = _mm_loadu_ps(st.panGain);
    __m128 top = peak;
    const int end = n - i < left ? n : i + left;
    const int first = r.start;
    if (onPad) {
        // Four samples a step while the landing is not among them: their
        // positions one after another, the indices side by side.
        const __m128d step = _mm_setr_pd(dx, dy);
        __m128d p = _mm_setr_pd(x, y);
        const __m128 limitF = _mm_set1_ps(static_cast<float>(limit));
        while (i + 4 <= end && left > 4) {
            __m128d q[4];
            int k = 0;
            for (; k < 4; ++k) {
                if (i + k > first && panWritten(st, r.writes)) break;
                p = _mm_add_pd(p, step);
                q[k] = p;
            }
            for (int j = k; j < 4; ++j) q[j] = p;
            const __m128 f0 = _mm_cvtepi32_ps(_mm_unpacklo_epi64(_mm_cvttpd_epi32(q[0]), _mm_cvttpd_epi32(q[1])));
            const __m128 f1 = _mm_cvtepi32_ps(_mm_unpacklo_epi64(_mm_cvttpd_epi32(q[2]), _mm_cvttpd_epi32(q[3])));
            alignas(16) std::int32_t index[4][4];  // L, C, R, S of the four samples
            lanes::padIndices(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0)),
                              _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1)), limitF, index);
            for (int j = 0; j < k; ++j, ++i) {
                const __m128i entries =
                    _mm_setr_epi32(table[index[0][j]], table[index[1][j]], table[index[2][j]], table[index[3][j]]);
                pan = _mm_mul_ps(_mm_cvtepi32_ps(entries), _mm_set1_ps(1.0f / 4096.0f));
                feeds[i] = feedOf(mono[i], r.gains, pan, draws[i]);
                top = _mm_max_ps(top, lanes::magnitude(feeds[i]));
            }
            left -= k;
            if (k < 4) break;
        }
        x = _mm_cvtsd_f64(p);
        y = _mm_cvtsd_f64(_mm_unpackhi_pd(p, p));
    }
    for (; i < end; ++i) {
        if (i > first && panWritten(st, r.writes)) break;
        if (left == 1) {
            x = tx;
            y = ty;
        } else {
            x += dx;
            y += dy;
        }
        --left;
        pan = panGainsAt<onPad>(static_cast<int>(x), static_cast<int>(y), limit, table);
        feeds[i] = feedOf(mono[i], r.gains, pan, draws[i]);
        top = _mm_max_ps(top, lanes::magnitude(feeds[i]));
    }
    peak = top;
    st.padXNow = x;
    st.padYNow = y;
    st.panRampLeft = left;
    _mm_storeu_ps(st.panGain, pan);
    return i;
}

// Whether a glide stays where panGainsAt<true> holds. It runs between its
// start and its target, by additions whose rounding errors stay far below
// one unit: truncated, every position is within the box of the two ends.
inline bool glideOnPad(const EngineState& st, int limit) {
    const auto in = [](double v, double hi) { return v >= 0.0 && v <= hi; };
    return in(st.padXNow, 8191.0) && in(st.padXTarget, 8191.0) && in(st.padYNow, 4095.0) &&
           in(st.padYTarget, 4095.0) && limit >= 0 && limit <= 4095;
}

#if VANTREL_AVX_KERNEL
namespace avx2 {
__attribute__((target(VANTREL_AVX2_TARGET))) int restRun(const RestRun& r, int i, int n, __m128& peak);
__attribute__((target(VANTREL_AVX2_TARGET))) int rampRun(const RampRun& r, int i, int n, __m128& peak);
}
namespace avx512 {
__attribute__((target(VANTREL_AVX512_TARGET))) int restRun(const RestRun& r, int i, int n, __m128& peak);
__attribute__((target(VANTREL_AVX512_TARGET))) int rampRun(const RampRun& r, int i, int n, __m128& peak);
}
// Calls fn of the 256-bit kernel's build for `kernel`, avx2 or avx512 (direct
// calls: the encoder calls nothing through a pointer).
#define VANTREL_WIDE(kernel, fn, ...) ((kernel) == Kernel::avx512 ? avx512::fn(__VA_ARGS__) : avx2::fn(__VA_ARGS__))
#endif

// Fills feeds[0..n) and returns n, or fewer when panDirty ends the chunk.
int feedPass(EngineState& st, const ChunkSettings& cs, const float* mono, const __m128* draws, __m128* feeds, int n,
             __m128& feedPeak, [[maybe_unused]] Kernel kernel) {
    constexpr auto relaxed = std::memory_order_relaxed;
    __m128 peak = feedPeak;
    int i = 0;
    while (i < n) {
        // A sample with the whole pan update; the count first, so that a write
        // that lands after it is seen by the next sample.
        const std::uint32_t writes = st.panWrites.load(std::memory_order_acquire);
        const std::uint32_t xBits = floatBits(st.padX.load(relaxed));
        const std::uint32_t yBits = floatBits(st.padY.load(relaxed));
        const int dirty = st.panDirty.load(relaxed);
        if ((xBits ^ st.padXSeen) | (yBits ^ st.padYSeen) | static_cast<unsigned>(dirty) |
            static_cast<unsigned>(!st.panStarted)) {
            if (dirty != 0 && i > 0) break;  // the next chunk reads the new settings first
            retarget(st, xBits, yBits, dirty);
        }
        if (st.panRampLeft > 0) {
            const int limit = st.surroundLimit.load(relaxed);
            const RampRun ramp{st, mono, draws, feeds, cs.feedGains, writes, i, limit};
            if (!glideOnPad(st, limit))
                i = rampRun<false>(ramp, i, n, peak);
#if VANTREL_AVX_KERNEL
            else if (kernel != Kernel::sse2)
                i = VANTREL_WIDE(kernel, rampRun, ramp, i, n, peak);
#endif
            else
                i = rampRun<true>(ramp, i, n, peak);
            if (st.panRampLeft > 0) continue;  // a write, or the chunk's end
        } else {
            feeds[i] = feedOf(mono[i], cs.feedGains, _mm_loadu_ps(st.panGain), draws[i]);
            peak = _mm_max_ps(peak, lanes::magnitude(feeds[i]));
            ++i;
        }
        const __m128 pan = _mm_loadu_ps(st.panGain);
        const RestRun rest{st, mono, draws, feeds, cs.feedGains, pan, writes};
#if VANTREL_AVX_KERNEL
        if (kernel != Kernel::sse2) {
            i = VANTREL_WIDE(kernel, restRun, rest, i, n, peak);
            continue;
        }
#endif
        i = restRun(rest, i, n, peak);
    }
    feedPeak = peak;
    return i;
}

// --- software pipelines
//
// A pipeline of Depth stages runs, at iteration i, stage k on sample i - k, so
// the stages of one iteration are independent of each other and the processor
// overlaps them; each stage keeps its own recursion. The first and last
// Depth - 1 iterations run only the stages that have a sample. iterate(i, lo,
// hi) runs stages hi down to lo and returns true to stop at sample i - hi.

template <int Depth, class Iterate>
VANTREL_ALWAYS_INLINE int runPipeline(int n, Iterate&& iterate) {
    const int end = n + Depth - 1;
    int i = 0;
    for (; i < Depth - 1 && i < end; ++i) {
        const int lo = i - (n - 1) > 0 ? i - (n - 1) : 0;
        if (iterate(i, lo, i)) return i - (Depth - 1);
    }
    for (; i < n; ++i)
        if (iterate(i, 0, Depth - 1)) return i - (Depth - 1);
    for (; i < end; ++i)
        if (iterate(i, i - (n - 1), Depth - 1)) return i - (Depth - 1);
    return n;
}

// --- pass 3: front split and surround band-pass edges

struct HistorySlots {
    int h1, h2;  // slots one and two samples back for the first sample
    explicit HistorySlots(int h) : h1(h == 0 ? 2 : h - 1), h2(h >= 2 ? h - 2 : h + 1) {}
};

struct SectionPair {
    lanes::Section first, second;
};

// The histories of a lane group, by value so that they live in registers.
VANTREL_ALWAYS_INLINE SectionPair loadSections(const EngineState& st, int group, const HistorySlots& s) {
    alignas(16) float w[4][4] = {};  // first w1, first w2, second w1, second w2
    for (int lane = 0; lane < 4; ++lane) {
        const int row = lanes::kGroupRows[group][lane];
        if (row < 0) continue;
        w[0][lane] = st.biquadState[row][s.h1];
        w[1][lane] = st.biquadState[row][s.h2];
        w[2][lane] = st.biquadState[row + 1][s.h1];
        w[3][lane] = st.biquadState[row + 1][s.h2];
    }
    SectionPair p;
    p.first.w1 = _mm_load_ps(w[0]);
    p.first.w2 = _mm_load_ps(w[1]);
    p.second.w1 = _mm_load_ps(w[2]);
    p.second.w2 = _mm_load_ps(w[3]);
    return p;
}

VANTREL_ALWAYS_INLINE void storeSections(EngineState& st, int group, const HistorySlots& s, SectionPair p) {
    alignas(16) float w[4][4];
    _mm_store_ps(w[0], p.first.w1);
    _mm_store_ps(w[1], p.first.w2);
    _mm_store_ps(w[2], p.second.w1);
    _mm_store_ps(w[3], p.second.w2);
    for (int lane = 0; lane < 4; ++lane) {
        const int row = lanes::kGroupRows[group][lane];
        if (row < 0) continue;
        st.biquadState[row][s.h1] = w[0][lane];
        st.biquadState[row][s.h2] = w[1][lane];
        st.biquadState[row + 1][s.h1] = w[2][lane];
        st.biquadState[row + 1][s.h2] = w[3][lane];
    }
}

// Groups 0 and 1 in two stages: first sections, then second sections and
// gains, giving group 2's inputs and the low and high bands.
void splitPass(EngineState& st, const ChunkSettings& cs, int h, const __m128* in, __m128* bandIn, __m128* lowHigh,
               int n) {
    const lanes::FourthOrder c0(cs.filters, 0), c1(cs.filters, 1);
    const HistorySlots before(h), after((h + n) % 3);
    SectionPair g0 = loadSections(st, 0, before), g1 = loadSections(st, 1, before);
    lanes::Section g0a = g0.first, g0b = g0.second, g1a = g1.first, g1b = g1.second;
    __m128 t0 = _mm_setzero_ps(), t1 = t0;
    runPipeline<2>(n, [&](int i, int lo, int hi) {
        if (1 <= hi) {
            const __m128 y0 = _mm_mul_ps(g0b.step(c0.c2, t0), c0.gain);
            const __m128 y1 = _mm_mul_ps(g1b.step(c1.c2, t1), c1.gain);
            bandIn[i - 1] = lanes::bandInputs(y0, y1);
            lowHigh[i - 1] = lanes::lowAndHigh(y0, y1);
        }
        if (lo <= 0) {
            __m128 x0, x1;
            lanes::splitInputs(in[i], x0, x1);
            t0 = g0a.step(c0.c1, x0);
            t1 = g1a.step(c1.c1, x1);
        }
        return false;
    });
    storeSections(st, 0, after, {g0a, g0b});
    storeSections(st, 1, after, {g1a, g1b});
}

// The all-pass histories by section, lanes left, right, surround, unused.
VANTREL_ALWAYS_INLINE void loadChains(const EngineState& st, float (&ls)[6][4]) {
    for (int k = 0; k < 6; ++k) {
        ls[k][0] = st.allpassState[kLeftChain + k];
        ls[k][1] = st.allpassState[kRightChain + k];
        ls[k][2] = st.allpassState[kSurroundChain + k];
        ls[k][3] = 0.0f;
    }
}

VANTREL_ALWAYS_INLINE void storeChains(EngineState& st, const float (&ls)[6][4]) {
    for (int k = 0; k < 6; ++k) {
        st.allpassState[kLeftChain + k] = ls[k][0];
        st.allpassState[kRightChain + k] = ls[k][1];
        st.allpassState[kSurroundChain + k] = ls[k][2];
    }
}

// --- pass 4: band-pass upper edge, sum of bands, quadrature network, fold
//
// Stages: 0 group 2's first section; 1 its second section, gain and each
// path's sum of bands; 2 to 4 two all-pass sections each, the last also
// folding the chains into [Lt, Rt]. Writes the pairs and returns n. Chain
// outputs that are not finite mean a history has overflowed or been poisoned:
// unchecked, the pass then leaves the state as it found it and returns -1;
// checked, it stops there and returns that sample's index (its pair is
// written, later ones are not). Unchecked looks only at the last sections'
// histories at the end: a non-finite output y makes s = x + a*y non-finite
// (no coefficient is 0), and no later step makes it finite again. A history
// that overflows at the chunk's last sample is caught there too; the checked
// pass then finds every output finite and keeps the chunk.
template <bool checked>
int networkPass(EngineState& st, const ChunkSettings& cs, int h, const __m128* bandIn, const __m128* lowHigh,
                float* out, int n) {
    const lanes::FourthOrder c2(cs.filters, 2);
    const HistorySlots before(h), after((h + n) % 3);
    const SectionPair g2 = loadSections(st, 2, before);
    lanes::Section g2a = g2.first, g2b = g2.second;

    alignas(16) float ls[6][4];
    loadChains(st, ls);
    const auto& a = cs.filters.allpass;
    __m128 s0 = _mm_load_ps(ls[0]), s1 = _mm_load_ps(ls[1]), s2 = _mm_load_ps(ls[2]), s3 = _mm_load_ps(ls[3]),
           s4 = _mm_load_ps(ls[4]), s5 = _mm_load_ps(ls[5]);
    __m128 t2 = _mm_setzero_ps(), paths = t2, y1 = t2, y3 = t2;
    const __m128 outGains = cs.outGains;

    const int good = runPipeline<5>(n, [&](int i, int lo, int hi) {
        bool poisoned = false;
        if (4 <= hi) {
            const __m128 chains = lanes::allpass(_mm_load_ps(a[5]), s5, lanes::allpass(_mm_load_ps(a[4]), s4, y3));
            _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * (i - 4)), lanes::fold(chains, outGains));
            if (checked) poisoned = lanes::nonFiniteLanes3(chains) != 0;
        }
        if (lo <= 3 && 3 <= hi)
            y3 = lanes::allpass(_mm_load_ps(a[3]), s3, lanes::allpass(_mm_load_ps(a[2]), s2, y1));
        if (lo <= 2 && 2 <= hi)
            y1 = lanes::allpass(_mm_load_ps(a[1]), s1, lanes::allpass(_mm_load_ps(a[0]), s0, paths));
        if (lo <= 1 && 1 <= hi)
            paths = lanes::combineBands(_mm_mul_ps(g2b.step(c2.c2, t2), c2.gain), lowHigh[i - 1]);
        if (lo <= 0) t2 = g2a.step(c2.c1, bandIn[i]);
        return __builtin_expect(poisoned, 0);
    });
    if (!checked && lanes::nonFiniteLanes3(s5) != 0) return -1;

    storeSections(st, 2, after, {g2a, g2b});
    _mm_store_ps(ls[0], s0);
    _mm_store_ps(ls[1], s1);
    _mm_store_ps(ls[2], s2);
    _mm_store_ps(ls[3], s3);
    _mm_store_ps(ls[4], s4);
    _mm_store_ps(ls[5], s5);
    storeChains(st, ls);
    return good;
}

// --- pass 5: output limit, write; pass 6: meters

// ±1, and a NaN (from an overflow upstream) written as silence.
VANTREL_ALWAYS_INLINE __m128 limitOutput(__m128 v) {
    const __m128 limited = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    return _mm_and_ps(limited, _mm_cmpord_ps(v, v));
}

// Writes the limited pairs; returns the highest magnitudes before the limit,
// Lt in lanes 0 and 2, Rt in lanes 1 and 3.
template <bool accumulate>
VANTREL_ALWAYS_INLINE __m128 writePass(const float* pairs, float* left, float* right, int n) {
    __m128 peak = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 q0 = _mm_loadu_ps(pairs + 2 * i);
        const __m128 q1 = _mm_loadu_ps(pairs + 2 * i + 4);
        peak = _mm_max_ps(peak, _mm_max_ps(lanes::magnitude(q0), lanes::magnitude(q1)));
        const __m128 p0 = limitOutput(q0);
        const __m128 p1 = limitOutput(q1);
        __m128 lt = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 rt = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
        if (accumulate) {
            lt = _mm_add_ps(_mm_loadu_ps(left + i), lt);
            rt = _mm_add_ps(_mm_loadu_ps(right + i), rt);
        }
        _mm_storeu_ps(left + i, lt);
        _mm_storeu_ps(right + i, rt);
    }
    for (; i < n; ++i) {
        const __m128 q = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(pairs + 2 * i));
        peak = _mm_max_ps(peak, lanes::magnitude(q));
        const float lt = _mm_cvtss_f32(limitOutput(q));
        const float rt = _mm_cvtss_f32(limitOutput(_mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 1, 1))));
        if (accumulate) {
            left[i] += lt;
            right[i] += rt;
        } else {
            left[i] = lt;
            right[i] = rt;
        }
    }
    return peak;
}

#if VANTREL_AVX_KERNEL
// The 256-bit kernel, built from one source twice: for AVX2, and for
// AVX-512VL, whose 32 registers keep the pipelines' state that AVX2's 16
// spill to the stack. The operations are the same; so are the results.
VANTREL_AVX2_BEGIN
namespace avx2 {
#include "encoder/encoder_wide.inc"
}  // namespace avx2
VANTREL_AVX2_END

VANTREL_AVX512_BEGIN
namespace avx512 {
#include "encoder/encoder_wide.inc"
}  // namespace avx512
VANTREL_AVX512_END
#endif  // VANTREL_AVX_KERNEL

float lane(__m128 v, int k) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[k];
}

void meterPass(EngineState& st, const ChunkSettings& cs, MeterSink* meters, const __m128* feeds, const float* pairs,
               int n, __m128 feedPeak, __m128 outPeak) {
    if (cs.metersOn) {
        outPeak = _mm_max_ps(outPeak, _mm_movehl_ps(outPeak, outPeak));
        for (int k = 0; k < 4; ++k) raiseHold(st.meter[k], meterLevel(lane(feedPeak, k)));
        for (int k = 0; k < 2; ++k) raiseHold(st.meter[4 + k], meterLevel(lane(outPeak, k)));
        st.meter[4].level = meterLevel(pairs[2 * n - 2]);
        st.meter[5].level = meterLevel(pairs[2 * n - 1]);
        // Chunks end at deliveries, so all samples but the last only count.
        countWithoutDelivery(st, cs.interval, n - 1);
        if (meterDue(st, cs.interval, cs.window)) deliverMeters(st, meters);
    }
    for (int k = 0; k < 4; ++k) st.meter[k].level = meterLevel(lane(feeds[n - 1], k));
}

// One chunk from sample `at`; returns the samples done.
template <bool accumulate>
int encodeChunk(EngineState& st, MeterSink* meters, float** inputs, float** outputs, int at, int n,
                std::uint32_t& seed, ChunkSettings& cs, const FilterSet*& lastSet, [[maybe_unused]] Kernel kernel) {
    readSettings(st, cs, lastSet);
    if (cs.metersOn && cs.window) {
        const int due = samplesToDelivery(st, cs.interval);
        if (due < n) n = due;
    }

    const auto address = reinterpret_cast<std::uintptr_t>(st.scratch.storage);
    float* const base = reinterpret_cast<float*>((address + 15) & ~std::uintptr_t{15});
    __m128* const draws = reinterpret_cast<__m128*>(base);
    __m128* const feeds = draws + kChunk;
    __m128* const bandIn = feeds + kChunk;
    __m128* const lowHigh = bandIn + kChunk;
    float* const mono = reinterpret_cast<float*>(lowHigh + kChunk);
    float* const pairs = mono + kChunk;
    static_assert(EncoderScratch::kFloats == kChunk * (4 * 4 + 1 + 2));

#if VANTREL_AVX_KERNEL
    if (kernel != Kernel::sse2) {
        VANTREL_WIDE(kernel, monoPass, inputs[0] + at, inputs[1] + at, mono, n);
        lanes::avx::ditherDraws(seed, cs.ditherAmplitude, draws, n);
    } else
#endif
    {
        monoPass(inputs[0] + at, inputs[1] + at, mono, n);
        lanes::ditherDraws(seed, cs.ditherAmplitude, draws, n);
    }
    __m128 feedPeak = _mm_setzero_ps();
    n = feedPass(st, cs, mono, draws, feeds, n, feedPeak, kernel);
    seed = lanes::ditherJump(seed, 4u * static_cast<std::uint32_t>(n));
    st.ditherValue = lane(draws[n - 1], 3);

    int from = 0;
    int h = st.historyIndex;
    for (;;) {
        const int count = n - from;
        int good;
#if VANTREL_AVX_KERNEL
        if (kernel != Kernel::sse2) {
            good = VANTREL_WIDE(kernel, splitAndNetworkPass, st, cs, h, feeds + from, bandIn + from, lowHigh + from,
                                pairs + 2 * from, count);
            if (good < 0)
                good = VANTREL_WIDE(kernel, checkedNetworkPass, st, cs, h, bandIn + from, lowHigh + from,
                                    pairs + 2 * from, count);
        } else
#endif
        {
            splitPass(st, cs, h, feeds + from, bandIn + from, lowHigh + from, count);
            good = networkPass<false>(st, cs, h, bandIn + from, lowHigh + from, pairs + 2 * from, count);
            if (good < 0) good = networkPass<true>(st, cs, h, bandIn + from, lowHigh + from, pairs + 2 * from, count);
        }
        if (good == count) {
            st.historyIndex = (h + count) % 3;
            break;
        }
        // A history has overflowed or been poisoned: clear them all, as
        // suspend does, and redo the rest of the chunk from clean filters.
        st.clearHistories();
        from += good + 1;
        h = 0;
        if (from == n) break;
    }
    const int last = (st.historyIndex + 2) % 3;
    st.historyIndex1 = (last + 2) % 3;
    st.historyIndex2 = (last + 1) % 3;

#if VANTREL_AVX_KERNEL
    const __m128 outPeak = kernel != Kernel::sse2
                               ? VANTREL_WIDE(kernel, writePass<accumulate>, pairs, outputs[0] + at, outputs[1] + at, n)
                               : writePass<accumulate>(pairs, outputs[0] + at, outputs[1] + at, n);
#else
    const __m128 outPeak = writePass<accumulate>(pairs, outputs[0] + at, outputs[1] + at, n);
#endif
    meterPass(st, cs, meters, feeds, pairs, n, feedPeak, outPeak);
    return n;
}

template <bool accumulate>
void bypassBlock(EngineState& st, MeterSink* meters, float** inputs, float** outputs, int n) {
    const bool window = st.editorWindow.load(std::memory_order_relaxed) != 0;
    const int interval = st.meterInterval.load(std::memory_order_relaxed);
    for (int c = 0; c < 2; ++c) {
        const float* in = inputs[c];
        float* out = outputs[c];
        for (int i = 0; i < n; ++i) out[i] = accumulate ? out[i] + in[i] : in[i];
    }
    // The meter tick of every sample, a delivery of zeros at a time.
    for (int left = n; left > 0;) {
        const int run = window ? samplesToDelivery(st, interval) : left;
        if (run > left) {
            countWithoutDelivery(st, interval, left);
            break;
        }
        countWithoutDelivery(st, interval, run - 1);
        if (meterDue(st, interval, window)) deliverZeros(meters);
        left -= run;
    }
}

template <bool accumulate>
void encodeBlock(EngineState& st, MeterSink* meters, float** inputs, float** outputs, int n, Kernel kernel) {
    if (st.bypass.load(std::memory_order_relaxed) == 1) {
        bypassBlock<accumulate>(st, meters, inputs, outputs, n);
        return;
    }
    std::uint32_t seed = loadDitherState();
    ChunkSettings cs;
    const FilterSet* lastSet = nullptr;
    for (int at = 0; at < n;) {
        const int left = n - at;
        at += encodeChunk<accumulate>(st, meters, inputs, outputs, at, left < kChunk ? left : kChunk, seed, cs,
                                      lastSet, kernel);
    }
    storeDitherState(seed);
}

}  // namespace

void deliverMeters(EngineState& st, MeterSink* meters) {
    for (auto& m : st.meter) {
        if (m.fresh == 0)
            m.shown = m.hold;
        else
            m.fresh = 0;
    }
    for (auto& m : st.meter) {
        m.hold -= st.meterDecay;
        if (m.hold < 0) m.hold = 0;
    }
    if (meters)
        meters->setMeterValues(st.meter[0].shown, st.meter[1].shown, st.meter[2].shown, st.meter[3].shown,
                               st.meter[4].shown, st.meter[5].shown);
}

void deliverZeros(MeterSink* meters) {
    if (meters) meters->setMeterValues(0, 0, 0, 0, 0, 0);
}

#if VANTREL_AVX_KERNEL
namespace {

// The widest kernel this processor and system run.
Kernel widestKernel() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return Kernel::sse2;
    constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
    if ((ecx & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return Kernel::sse2;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6u) != 6u) return Kernel::sse2;  // the system saves SSE and AVX state
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return Kernel::sse2;
    constexpr unsigned kAvx2 = 1u << 5, kAvx512f = 1u << 16, kAvx512vl = 1u << 31;
    if ((ebx & kAvx2) == 0) return Kernel::sse2;
    // AVX-512 also needs the system to save the mask registers and all 32
    // registers' full width.
    if ((ebx & (kAvx512f | kAvx512vl)) == (kAvx512f | kAvx512vl) && (lo & 0xe0u) == 0xe0u) return Kernel::avx512;
    return Kernel::avx2;
}

// 0 until asked, then 1 + the widest kernel; asked at most a few times, lock-free.
std::atomic<int> widestAnswer{0};

Kernel widest() {
    int answer = widestAnswer.load(std::memory_order_relaxed);
    if (answer == 0) {
        answer = 1 + static_cast<int>(widestKernel());
        widestAnswer.store(answer, std::memory_order_relaxed);
    }
    return static_cast<Kernel>(answer - 1);
}

}  // namespace
#endif

bool kernelRuns(Kernel kernel) {
    if (kernel == Kernel::sse2) return true;
#if VANTREL_AVX_KERNEL
    return static_cast<int>(kernel) <= static_cast<int>(widest());
#else
    return false;
#endif
}

Kernel bestKernel() {
#if VANTREL_AVX_KERNEL
    return widest();
#else
    return Kernel::sse2;
#endif
}

void encode(EngineState& state, MeterSink* meters, float** inputs, float** outputs, int sampleFrames,
            bool accumulate) {
    encode(state, meters, inputs, outputs, sampleFrames, accumulate, bestKernel());
}

void encode(EngineState& state, MeterSink* meters, float** inputs, float** outputs, int sampleFrames,
            bool accumulate, Kernel kernel) {
    if (sampleFrames <= 0) return;
    if (!kernelRuns(kernel)) kernel = Kernel::sse2;
    const DefaultFloatEnvironment environment;
    if (accumulate)
        encodeBlock<true>(state, meters, inputs, outputs, sampleFrames, kernel);
    else
        encodeBlock<false>(state, meters, inputs, outputs, sampleFrames, kernel);
}

}  // namespace dsp
