#include "cli/loudness.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cli {

namespace {

// The absolute gate, -70 LUFS, as a mean square (LUFS = 10 log10(z) - 0.691).
const double kAbsoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
// The relative gate, -10 LU, as a ratio of mean squares.
const double kRelativeGate = std::pow(10.0, -10.0 / 10.0);

}  // namespace

// The four-lane helpers are always inlined; no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef double V4 __attribute__((vector_size(32)));
typedef double V2 __attribute__((vector_size(16)));

#define METER_INLINE inline __attribute__((always_inline))

METER_INLINE V4 load4(const double (&p)[4]) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

METER_INLINE void store4(double (&p)[4], const V4& v) { std::memcpy(p, &v, sizeof v); }

// n frames through the lanes. The operations are written on four-lane
// vectors: the baseline build runs each as two SSE2 instructions, the AVX2
// build as one, with the same results. Stride 2 is interleaved input.
template <long kStride>
METER_INLINE void filter(LoudnessMeter::Lanes& s, const float* left, const float* right, long n) {
    const V4 d0 = load4(s.d[0]), d1 = load4(s.d[1]), d2 = load4(s.d[2]), d3 = load4(s.d[3]), d4 = load4(s.d[4]);
    const V4 r2 = load4(s.r2), r4 = load4(s.r4);
    V4 x1 = load4(s.x[0]), x2 = load4(s.x[1]), x3 = load4(s.x[2]), x4 = load4(s.x[3]);
    V4 y1 = load4(s.y[0]), y2 = load4(s.y[1]), y3 = load4(s.y[2]), y4 = load4(s.y[3]);
    // Sums of squares by the parity of the step's count since the start, so
    // that the two sums' chains overlap and their split does not depend on
    // how the frames arrive.
    V4 even = load4(s.energy[0]), odd = load4(s.energy[1]);
    // One frame; a1..a4 and b1..b4 are the inputs and outputs one to four
    // frames back, and the frame's own take the place of the oldest.
    auto step = [&](long i, V4& energy, V4& a1, V4& a2, V4& a3, V4& a4, V4& b1, V4& b2, V4& b3, V4& b4) {
        __m128 f;
        if (kStride == 2) f = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(left + 2 * i)));
        else f = _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
        const V2 in = _mm_cvtps_pd(f);
        const V2 shelfLag = __builtin_shufflevector(b4, b4, 0, 1);
        const V4 x = __builtin_shufflevector(in, shelfLag, 0, 1, 2, 3);
        // The terms that wait longest on earlier outputs enter last.
        const V4 q = ((d4 * a4 + d3 * a3) + d2 * a2) + d1 * a1;
        const V4 y = ((q - r4 * b4) + d0 * x) - r2 * b2;
        energy += y * y;
        a4 = x;
        b4 = y;
        (void)b1;
        (void)b3;
    };
    auto single = [&](long i) {
        step(i, s.odd ? odd : even, x1, x2, x3, x4, y1, y2, y3, y4);
        s.odd = !s.odd;
        const V4 x = x4, y = y4;
        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
    };
    long i = 0;
    if (n > 0 && s.odd) single(i++);
    // Four frames a turn, the histories renamed instead of moved.
    for (; i + 4 <= n; i += 4) {
        step(i, even, x1, x2, x3, x4, y1, y2, y3, y4);
        step(i + 1, odd, x4, x1, x2, x3, y4, y1, y2, y3);
        step(i + 2, even, x3, x4, x1, x2, y3, y4, y1, y2);
        step(i + 3, odd, x2, x3, x4, x1, y2, y3, y4, y1);
    }
    while (i < n) single(i++);
    store4(s.x[0], x1);
    store4(s.x[1], x2);
    store4(s.x[2], x3);
    store4(s.x[3], x4);
    store4(s.y[0], y1);
    store4(s.y[1], y2);
    store4(s.y[2], y3);
    store4(s.y[3], y4);
    store4(s.energy[0], even);
    store4(s.energy[1], odd);
}

void filterBaseline(LoudnessMeter::Lanes& s, const float* l, const float* r, long stride, long n) {
    if (stride == 2) filter<2>(s, l, r, n);
    else filter<1>(s, l, r, n);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void filterAvx2(LoudnessMeter::Lanes& s, const float* l, const float* r, long stride,
                                                long n) {
    if (stride == 2) filter<2>(s, l, r, n);
    else filter<1>(s, l, r, n);
}

bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

}  // namespace

LoudnessMeter::LoudnessMeter(long rate, Instructions instructions) {
    // The rates libebur128 takes; the lowest of them the filter cannot take.
    if (rate < 16 || rate > 2822400) return;
    const double fs = static_cast<double>(rate);
    const double shelfCorner = 1681.974450955533, highPassCorner = 38.13547087602444;
    // The prewarping needs the corners below half the rate: at or beyond it
    // tan() passes pi/2 and the poles leave the unit circle or the response
    // folds over (libebur128 measures there all the same, wrongly).
    if (!(shelfCorner < fs / 2.0)) return;

    // K-weighting, BS.1770's two analog prototypes through the bilinear
    // transform prewarped at their corners, K = tan(pi f0 / fs). With p = s/w0:
    // shelf (+4 dB above about 1.7 kHz), H(p) = (Vh p^2 + Vb p/Q + 1) / (p^2 + p/Q + 1);
    double section[2][5];  // b0 b1 b2 a1 a2 of the shelf, then of the high-pass
    {
        const double f0 = shelfCorner, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(M_PI * f0 / fs);
        const double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        section[0][0] = (vh + vb * k / q + k * k) / a0;
        section[0][1] = 2.0 * (k * k - vh) / a0;
        section[0][2] = (vh - vb * k / q + k * k) / a0;
        section[0][3] = 2.0 * (k * k - 1.0) / a0;
        section[0][4] = (1.0 - k / q + k * k) / a0;
    }
    // high-pass (about 38 Hz), H(p) = p^2 / (p^2 + p/Q + 1), its numerator
    // (1, -2, 1) not divided by a0, as in BS.1770's 48 kHz coefficients and
    // libebur128: a pass-band gain of a0 (1.005 at 48 kHz, 1.03 at 8 kHz).
    {
        const double f0 = highPassCorner, q = 0.5003270373238773;
        const double k = std::tan(M_PI * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        section[1][0] = 1.0;
        section[1][1] = -2.0;
        section[1][2] = 1.0;
        section[1][3] = 2.0 * (k * k - 1.0) / a0;
        section[1][4] = (1.0 - k / q + k * k) / a0;
    }
    // (b0 + b1 z + b2 z^2)(1 - a1 z + a2 z^2) over (1 + a1 z + a2 z^2)(1 - a1 z + a2 z^2)
    // = 1 + (2 a2 - a1^2) z^2 + a2^2 z^4, z standing for a frame's delay.
    for (int lane = 0; lane < 4; ++lane) {
        const double* c = section[lane / 2];
        const double b[3] = {c[0], c[1], c[2]}, e[3] = {1.0, -c[3], c[4]};
        for (int j = 0; j < 5; ++j) {
            double sum = 0.0;
            for (int i = 0; i < 3; ++i)
                if (j - i >= 0 && j - i < 3) sum += b[i] * e[j - i];
            lanes_.d[j][lane] = sum;
        }
        lanes_.r2[lane] = 2.0 * c[4] - c[3] * c[3];
        lanes_.r4[lane] = c[4] * c[4];
    }
    subFrames_ = (rate + 5) / 10;
    // The first steps give the high-pass lanes no frame yet (their output is 0).
    left_ = subFrames_ + kLag;
#if defined(__x86_64__)
    avx2_ = instructions == Instructions::best && hasAvx2();
#else
    (void)instructions;
#endif
    measures_ = true;
}

void LoudnessMeter::add(const float* left, const float* right, long stride, long frames) {
    if (!measures_ || frames <= 0) return;
    // Flush to zero while filtering: a decaying state would otherwise run
    // through denormals, many times slower, after every sound that stops.
    const unsigned csr = _mm_getcsr();
    _mm_setcsr(csr | _MM_FLUSH_ZERO_ON);
#if defined(__x86_64__)
    auto run = avx2_ ? filterAvx2 : filterBaseline;
#else
    auto run = filterBaseline;
#endif
    while (frames > 0) {
        const long n = std::min(frames, left_);
        run(lanes_, left, right, stride, n);
        left += n * stride;
        right += n * stride;
        frames -= n;
        left_ -= n;
        if (left_ == 0) closeSubBlock();
    }
    _mm_setcsr(csr);
}

void LoudnessMeter::closeSubBlock() {
    const auto& e = lanes_.energy;
    const int n = kShortTermSubBlocks;
    subBlocks_[subBlockCount_ % n] = (e[0][2] + e[0][3]) + (e[1][2] + e[1][3]);
    ++subBlockCount_;
    for (auto& sums : lanes_.energy)
        for (double& v : sums) v = 0.0;
    left_ = subFrames_;
    // Oldest first, so a sum is the same whichever slot is oldest; the slots
    // before the start hold silence.
    auto window = [&](int count) {
        double sum = 0.0;
        for (long long k = subBlockCount_ - count; k < subBlockCount_; ++k) sum += k < 0 ? 0.0 : subBlocks_[k % n];
        return sum / static_cast<double>(count * subFrames_);
    };
    const double z = window(4);
    momentary_.push_back(z);
    shortTerm_.push_back(window(n));
    if (subBlockCount_ >= 4 && z >= kAbsoluteGate) blocks_.push_back(z);  // false for a NaN, which then counts nowhere
}

// The last frames are still in the high-pass lanes' lag: on a copy, so that
// more frames may follow, step them out.
LoudnessMeter LoudnessMeter::flushed() const {
    LoudnessMeter all(*this);
    const float silence[2 * kLag] = {};
    all.add(silence, kLag);
    return all;
}

double LoudnessMeter::integrated() const { return measures_ ? flushed().gatedIntegrated() : NAN; }

std::vector<double> LoudnessMeter::momentary() const {
    std::vector<double> lufs;
    if (!measures_) return lufs;
    for (const double z : flushed().momentary_) lufs.push_back(lufsOf(z));
    return lufs;
}

std::vector<double> LoudnessMeter::shortTerm() const {
    std::vector<double> lufs;
    if (!measures_) return lufs;
    for (const double z : flushed().shortTerm_) lufs.push_back(lufsOf(z));
    return lufs;
}

LoudnessFigures LoudnessMeter::figures() const {
    LoudnessFigures f;
    if (!measures_) return f;
    const LoudnessMeter all = flushed();
    f.integrated = all.gatedIntegrated();
    f.tooShort = all.subBlockCount_ < 4;
    f.range = all.range();
    // The largest window; -inf when there is none. A NaN window counts nowhere.
    auto largest = [](const std::vector<double>& zs) {
        double m = -INFINITY;
        for (const double z : zs) m = std::max(m, lufsOf(z));
        return m;
    };
    f.maxMomentary = largest(all.momentary_);
    f.maxShortTerm = largest(all.shortTerm_);
    return f;
}

const char* unmeasuredLoudness(const LoudnessFigures& f) {
    if (std::isnan(f.integrated)) return "not measured at this sample rate";
    if (f.tooShort) return "too short to measure (under one 400 ms block)";
    return "nothing above the -70 LUFS gate";
}

double LoudnessMeter::range() const {
    // From the first window wholly inside the signal.
    std::vector<double> z;
    for (size_t k = kShortTermSubBlocks - 1; k < shortTerm_.size(); ++k)
        if (shortTerm_[k] >= kAbsoluteGate) z.push_back(shortTerm_[k]);
    if (z.empty()) return 0.0;
    double sum = 0.0;
    for (const double v : z) sum += v;
    const double threshold = sum / static_cast<double>(z.size()) * std::pow(10.0, -20.0 / 10.0);
    std::sort(z.begin(), z.end());
    const auto first = std::lower_bound(z.begin(), z.end(), threshold);
    const size_t n = static_cast<size_t>(z.end() - first);
    if (n == 0) return 0.0;
    // Nearest rank, as libebur128 takes it.
    auto percentile = [&](double p) { return first[static_cast<size_t>(static_cast<double>(n - 1) * p + 0.5)]; };
    return lufsOf(percentile(0.95)) - lufsOf(percentile(0.10));
}

double LoudnessMeter::gatedIntegrated() const {
    const std::vector<double>& blocks = blocks_;
    if (blocks.empty()) return -INFINITY;
    double sum = 0.0;
    for (const double z : blocks) sum += z;
    const double threshold = sum / static_cast<double>(blocks.size()) * kRelativeGate;
    double gated = 0.0;
    long long count = 0;
    for (const double z : blocks)
        if (z >= threshold) {
            gated += z;
            ++count;
        }
    if (count == 0) return -INFINITY;
    return 10.0 * std::log10(gated / static_cast<double>(count)) - 0.691;
}

}  // namespace cli
