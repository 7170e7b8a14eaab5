#include "cli/loudness.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

// The absolute gate, -70 LUFS, as a mean square (LUFS = 10 log10(z) - 0.691).
const double kAbsoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
// The relative gate, -10 LU, as a ratio of mean squares.
const double kRelativeGate = std::pow(10.0, -10.0 / 10.0);

}  // namespace

LoudnessMeter::LoudnessMeter(long rate) {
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
    {
        const double f0 = shelfCorner, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(M_PI * f0 / fs);
        const double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf_.b0 = (vh + vb * k / q + k * k) / a0;
        shelf_.b1 = 2.0 * (k * k - vh) / a0;
        shelf_.b2 = (vh - vb * k / q + k * k) / a0;
        shelf_.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf_.a2 = (1.0 - k / q + k * k) / a0;
    }
    // high-pass (about 38 Hz), H(p) = p^2 / (p^2 + p/Q + 1), its numerator
    // (1, -2, 1) not divided by a0, as in BS.1770's 48 kHz coefficients and
    // libebur128: a pass-band gain of a0 (1.005 at 48 kHz, 1.03 at 8 kHz).
    {
        const double f0 = highPassCorner, q = 0.5003270373238773;
        const double k = std::tan(M_PI * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        highPass_.b0 = 1.0;
        highPass_.b1 = -2.0;
        highPass_.b2 = 1.0;
        highPass_.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass_.a2 = (1.0 - k / q + k * k) / a0;
    }
    subFrames_ = (rate + 5) / 10;
    measures_ = true;
}

void LoudnessMeter::add(const float* in, long frames) {
    if (!measures_ || frames <= 0) return;
    // Flush to zero while filtering: a decaying state would otherwise run
    // through denormals, many times slower, after every sound that stops.
    const unsigned csr = _mm_getcsr();
    _mm_setcsr(csr | _MM_FLUSH_ZERO_ON);

    // Both channels in one register, the state in registers for the loop.
    const __m128d sb0 = _mm_set1_pd(shelf_.b0), sb1 = _mm_set1_pd(shelf_.b1), sb2 = _mm_set1_pd(shelf_.b2);
    const __m128d sa1 = _mm_set1_pd(shelf_.a1), sa2 = _mm_set1_pd(shelf_.a2);
    const __m128d ha1 = _mm_set1_pd(highPass_.a1), ha2 = _mm_set1_pd(highPass_.a2);
    __m128d x1 = _mm_load_pd(x1_), x2 = _mm_load_pd(x2_);
    __m128d u1 = _mm_load_pd(u1_), u2 = _mm_load_pd(u2_);
    __m128d w1 = _mm_load_pd(w1_), w2 = _mm_load_pd(w2_);
    // The high-pass's own copy of its input history: in the loop it runs a
    // frame behind the shelf.
    __m128d v1 = u1, v2 = u2;

    auto load = [](const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    };
    // Each recursion's latest output enters last, so the chain from one
    // output to the next is one multiply and one subtraction.
    auto shelf = [&](__m128d x) {
        const __m128d f = _mm_add_pd(_mm_add_pd(_mm_mul_pd(sb0, x), _mm_mul_pd(sb1, x1)), _mm_mul_pd(sb2, x2));
        const __m128d u = _mm_sub_pd(_mm_sub_pd(f, _mm_mul_pd(sa2, u2)), _mm_mul_pd(sa1, u1));
        x2 = x1;
        x1 = x;
        u2 = u1;
        u1 = u;
        return u;
    };
    auto highPass = [&](__m128d u) {
        const __m128d f = _mm_sub_pd(_mm_add_pd(u, v2), _mm_add_pd(v1, v1));
        const __m128d w = _mm_sub_pd(_mm_sub_pd(f, _mm_mul_pd(ha2, w2)), _mm_mul_pd(ha1, w1));
        v2 = v1;
        v1 = u;
        w2 = w1;
        w1 = w;
        return w;
    };

    while (frames > 0) {
        const long n = std::min(frames, subFrames_ - fill_);
        __m128d energy = _mm_load_pd(energy_);
        // The high-pass takes the previous frame's shelf output while the
        // shelf takes this frame, so that the two recursions overlap; the
        // sums go in frame order all the same.
        __m128d u = shelf(load(in));
        for (long i = 1; i < n; ++i) {
            const __m128d next = shelf(load(in + 2 * i));
            const __m128d w = highPass(u);
            energy = _mm_add_pd(energy, _mm_mul_pd(w, w));
            u = next;
        }
        const __m128d w = highPass(u);
        energy = _mm_add_pd(energy, _mm_mul_pd(w, w));
        _mm_store_pd(energy_, energy);

        in += 2 * n;
        frames -= n;
        fill_ += n;
        if (fill_ == subFrames_) closeSubBlock();
    }

    _mm_store_pd(x1_, x1);
    _mm_store_pd(x2_, x2);
    _mm_store_pd(u1_, u1);
    _mm_store_pd(u2_, u2);
    _mm_store_pd(w1_, w1);
    _mm_store_pd(w2_, w2);
    _mm_setcsr(csr);
}

void LoudnessMeter::closeSubBlock() {
    subBlocks_[subBlockCount_ % 4] = energy_[0] + energy_[1];
    ++subBlockCount_;
    energy_[0] = energy_[1] = 0.0;
    fill_ = 0;
    if (subBlockCount_ < 4) return;
    // Oldest first, so the sum is the same whichever slot is oldest.
    double sum = 0.0;
    for (long long k = subBlockCount_ - 4; k < subBlockCount_; ++k) sum += subBlocks_[k % 4];
    const double z = sum / static_cast<double>(4 * subFrames_);
    if (z >= kAbsoluteGate) blocks_.push_back(z);  // false for a NaN, which then counts nowhere
}

double LoudnessMeter::integrated() const {
    if (!measures_) return NAN;
    if (blocks_.empty()) return -INFINITY;
    double sum = 0.0;
    for (const double z : blocks_) sum += z;
    const double threshold = sum / static_cast<double>(blocks_.size()) * kRelativeGate;
    double gated = 0.0;
    long long count = 0;
    for (const double z : blocks_)
        if (z >= threshold) {
            gated += z;
            ++count;
        }
    if (count == 0) return -INFINITY;
    return 10.0 * std::log10(gated / static_cast<double>(count)) - 0.691;
}

}  // namespace cli
