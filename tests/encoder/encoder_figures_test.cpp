// The encoder against its documented figures: pan gains, dither draws, filter
// responses, the quadrature network, meters and the loop's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "encoder/lanes.h"
#include "encoder/meters.h"
#include "tests/encoder/encoder_support.h"

using namespace encoder_test;
using namespace model;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Stereo signal of n samples; f(i) gives both channels.
template <class F>
void fill(std::vector<float>& l, std::vector<float>& r, int n, F f) {
    l.resize(n);
    r.resize(n);
    for (int i = 0; i < n; ++i) l[i] = r[i] = f(i);
}

// The two output channels of one render, each as long as its input.
struct Output {
    std::vector<float> lt, rt;
};

// Runs the signal through rig in blocks of `block`, replacing.
Output render(Rig& rig, const std::vector<float>& l, const std::vector<float>& r, int block = 512) {
    Output o;
    o.lt.assign(l.size(), 0.0f);
    o.rt.assign(l.size(), 0.0f);
    // rig.run takes pointers to non-const samples, so it gets copies and the caller's signal stays
    // as it was.
    std::vector<float> li = l, ri = r;
    for (std::size_t at = 0; at < l.size(); at += block) {
        // The last block takes what is left: 1100 samples in blocks of 512 run as 512, 512 and 76.
        const int n = static_cast<int>(std::min<std::size_t>(block, l.size() - at));
        float* in[2] = {li.data() + at, ri.data() + at};
        float* out[2] = {o.lt.data() + at, o.rt.data() + at};
        rig.run(in, out, n, false);
    }
    return o;
}

// Amplitude and phase (radians) of the component at `hz` over [from, end).
std::complex<double> component(const std::vector<float>& y, double hz, int from) {
    // Least-squares fit of a cosine and a sine to the samples. The cross term cs is kept, so the
    // span need not hold a whole number of periods. The angle counts from sample 0, not from
    // `from`, so phases of two signals can be compared directly.
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (std::size_t i = from; i < y.size(); ++i) {
        const double w = 2 * kPi * hz * static_cast<double>(i) / 44100.0;
        const double c = std::cos(w), s = std::sin(w);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y[i] * c;
        ys += y[i] * s;
    }
    // y ~ a cos + b sin = A sin(w + phase)
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    // Expanding A sin(w + phase) gives A cos(phase) as the sine's factor b and A sin(phase) as the
    // cosine's factor a, hence b as the real part and a as the imaginary part.
    return {b, a};  // A e^{i phase}
}

std::vector<float> sine(double hz, float amplitude, int n) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = amplitude * static_cast<float>(std::sin(2 * kPi * hz * i / 44100.0));
    return v;
}

// ---------------------------------------------------------------- pan gains

struct PanCase {
    float padX, padY, limitParam;
    // In feed order L, C, R, S. Constant power leaves a silent feed at 1/4096, while the linear
    // law turns it off completely. Midway between two feeds the laws give about 0.707 (2896/4096)
    // and about 0.5 (2047/4096).
    int constantPower[4];  // gains times 4096
    int linear[4];
};

TEST(PanGains, AtRestMatchTheWorkedValuesUnderBothLaws) {
    const PanCase cases[] = {
        {0.0f, 0.0f, 0.0f, {4095, 1, 1, 1}, {4094, 0, 0, 0}},
        {0.5f, 0.0f, 0.0f, {1, 4095, 1, 1}, {0, 4094, 0, 0}},
        {1.0f, 0.0f, 0.0f, {1, 1, 4095, 1}, {0, 0, 4094, 0}},
        {0.25f, 0.0f, 0.0f, {2896, 2895, 1, 1}, {2047, 2046, 0, 0}},
        {0.5f, 0.5f, 0.0f, {1, 2896, 1, 2896}, {0, 2047, 0, 2047}},
        {0.3f, 1.0f, 0.0f, {1, 1, 1, 4096}, {0, 0, 0, 4095}},
        {0.9f, 1.0f, 0.0f, {1, 1, 1, 4096}, {0, 0, 0, 4095}},
        // x = 8318: wC is negative and iC stops at 0; iR stops at 4095.
        {1.015625f, 0.0f, 0.0f, {1, 1, 4096, 1}, {0, 0, 4095, 0}},
        // A surround limit of 0 keeps the source on the front row.
        {0.5f, 1.0f, 1.0f, {1, 4095, 1, 1}, {0, 4094, 0, 0}},
        {0.0f, 0.7f, 1.0f, {4095, 1, 1, 1}, {4094, 0, 0, 0}},
    };
    for (int linear = 0; linear < 2; ++linear) {
        for (const PanCase& c : cases) {
            Rig rig;
            rig.set(kPanCurve, static_cast<float>(linear));
            rig.set(kPadX, 0.77f);  // start elsewhere, so the gains at rest come at the end of a glide
            rig.set(kPadY, 0.33f);
            std::vector<float> l, r;
            fill(l, r, 10, [](int) { return 0.25f; });
            render(rig, l, r);
            rig.set(kPadX, c.padX);
            rig.set(kPadY, c.padY);
            rig.set(kSurroundLimit, c.limitParam);
            // The glide takes 1000 samples, so 1100 leave it finished with 100 to spare. Blocks of
            // 100 also carry the glide across block boundaries.
            fill(l, r, 1100, [](int) { return 0.25f; });
            render(rig, l, r, 100);
            // Small integers divided by 4096, a power of two, are exact in single precision, so
            // the gains can be compared with EXPECT_EQ.
            const int* want = linear ? c.linear : c.constantPower;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(rig.st().panGain[k], static_cast<float>(want[k]) / 4096.0f)
                    << (linear ? "linear" : "constant power") << " pad " << c.padX << "," << c.padY << " limit param "
                    << c.limitParam << " feed " << k;
        }
    }
}

TEST(PanGains, FirstSampleStartsAtThePadPositionAndMovesGlide) {
    Rig rig;
    rig.set(kPadX, 0.0f);  // hard left before any audio
    std::vector<float> l(1, 0.25f), r(1, 0.25f), ol(1), orr(1);
    // One sample is enough to show where the first glide starts: the gain is at its target at once
    // and the step is zero.
    rig.runBlock(l, r, ol, orr, false);
    EXPECT_EQ(rig.st().panGain[0], 4095.0f / 4096.0f);  // no glide in from the centre
    EXPECT_EQ(rig.st().padXStep, 0.0);

    // A move glides over exactly 1000 samples, through the centre.
    rig.set(kPadX, 1.0f);
    std::vector<float> l2(1000, 0.25f), r2 = l2, o2(1000), o3(1000);
    float centreMax = 0.0f;
    // One-sample blocks let the test read the gains after every step. The right gain must not
    // reach its final value in the first 999 steps and must have it after the thousandth, while
    // the centre gain rises above 0.99 on the way across.
    for (int i = 0; i < 1000; ++i) {
        float* in[2] = {&l2[i], &r2[i]};
        float* out[2] = {&o2[i], &o3[i]};
        rig.run(in, out, 1, false);
        centreMax = std::max(centreMax, rig.st().panGain[1]);
        if (i < 999) {
            EXPECT_NE(rig.st().panGain[2], 4095.0f / 4096.0f) << i;
        }
    }
    EXPECT_EQ(rig.st().panGain[2], 4095.0f / 4096.0f);
    EXPECT_GT(centreMax, 0.99f);
    EXPECT_EQ(rig.st().panRampLeft, 0);
}

// ---------------------------------------------------------------- dither

TEST(Dither, FirstDrawsFromStateOneAndTheirSigns) {
    // Draws up to 16384 count as negative and higher ones as positive: 41 and 6334 give minus,
    // 18467 and 26500 give plus. The two checks after the loop pin that boundary from both sides.
    std::uint32_t state = dsp::kDitherSeed;
    const int want[4] = {41, 18467, 6334, 26500};
    const bool negative[4] = {true, false, true, false};
    for (int k = 0; k < 4; ++k) {
        const int d = dsp::ditherDraw(state);
        EXPECT_EQ(d, want[k]);
        EXPECT_EQ(dsp::ditherIsNegative(d), negative[k]);
    }
    EXPECT_TRUE(dsp::ditherIsNegative(16384));
    EXPECT_FALSE(dsp::ditherIsNegative(16385));

    // The encoder's draws: L -, C +, R -, S + for the first sample.
    __m128 draws[1];
    // The vector version puts a sample's four draws into one register, one lane per feed. It takes
    // the state by value, so this call goes over the same four draws as the loop above.
    dsp::lanes::ditherDraws(dsp::kDitherSeed, 0.0002441f, draws, 1);
    alignas(16) float d[4];
    _mm_store_ps(d, draws[0]);
    EXPECT_EQ(d[0], -0.0002441f);
    EXPECT_EQ(d[1], 0.0002441f);
    EXPECT_EQ(d[2], -0.0002441f);
    EXPECT_EQ(d[3], 0.0002441f);
}

TEST(Dither, JumpAheadDrawsFollowTheSequenceDrawByDraw) {
    for (std::uint32_t seed : {1u, 0u, 0xdeadbeefu, 0xffffffffu}) {
        for (int n : {1, 3, 4, 5, 128, 1001}) {
            // The four extra floats leave room to round the start up to the 16-byte boundary that
            // __m128 needs: that skips at most 12 bytes, and the n vectors still fit.
            std::vector<float> raw(4 * n + 4);
            auto* draws = reinterpret_cast<__m128*>((reinterpret_cast<std::uintptr_t>(raw.data()) + 15) & ~std::uintptr_t{15});
            dsp::lanes::ditherDraws(seed, 1.0f, draws, n);
            std::uint32_t state = seed;
            for (int i = 0; i < n; ++i) {
                alignas(16) float d[4];
                _mm_store_ps(d, draws[i]);
                // Amplitude 1 leaves nothing but the sign, so each lane must be exactly -1 or 1.
                // The scalar state moves one draw at a time in lane order, which makes this loop
                // the plain definition that the vector code has to follow.
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(d[k], dsp::ditherIsNegative(dsp::ditherDraw(state)) ? -1.0f : 1.0f)
                        << "seed " << seed << " sample " << i << " draw " << k;
            }
            // By now the scalar state has taken 4n draws, 4004 for n = 1001, and a single jump
            // from the seed must land on the same state.
            EXPECT_EQ(dsp::lanes::ditherJump(seed, 4u * n), state);
        }
    }
}

TEST(Dither, EncoderTakesFourDrawsPerSampleAndNoneInBypass) {
    Rig rig;
    std::vector<float> l(100, 0.1f), r = l, ol(100), orr(100);
    const std::uint32_t after = withSeed(1, [&] { rig.runBlock(l, r, ol, orr, false); });
    std::uint32_t state = 1;
    int last = 0;
    // 100 samples of four draws each. The last of the 400 belongs to S of the last sample, and its
    // signed amplitude is what ditherValue must hold.
    for (int k = 0; k < 400; ++k) last = dsp::ditherDraw(state);
    EXPECT_EQ(after, state);
    EXPECT_EQ(rig.st().ditherValue, dsp::ditherIsNegative(last) ? -0.0000009537f : 0.0000009537f);
    rig.set(kBypass, 1.0f);
    // Bypass has to leave the generator where it was, so the state that comes back is the one that
    // went in.
    EXPECT_EQ(withSeed(after, [&] { rig.runBlock(l, r, ol, orr, false); }), after);
}

// Each audio thread has its own generator, starting at the seed: a thread's
// first block draws the same as any other thread's first block, and running
// one thread moves no other thread's sequence.
TEST(Dither, EveryThreadStartsItsOwnSequence) {
    std::vector<float> l(256, 0.25f), r = l;
    const auto firstBlock = [&] {
        Rig rig;
        std::vector<float> ol(256), orr(256);
        rig.runBlock(l, r, ol, orr, false);
        // The state is read on the thread that ran the block. Read after the join, it would be the
        // main thread's.
        return std::make_pair(ol, dsp::loadDitherState());
    };
    // A marker on the main thread. If the generator were shared, the blocks on the two other
    // threads would move it away from 12345.
    dsp::storeDitherState(12345u);
    std::pair<std::vector<float>, std::uint32_t> a, b;
    // Each thread is joined before the next one starts, so the test does not depend on scheduling.
    // The second would still start further on in the sequence if the two shared a state.
    std::thread([&] { a = firstBlock(); }).join();
    std::thread([&] { b = firstBlock(); }).join();
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    EXPECT_EQ(dsp::loadDitherState(), 12345u);

    std::uint32_t fresh = 0;
    std::thread([&] { fresh = dsp::loadDitherState(); }).join();
    EXPECT_EQ(fresh, dsp::kDitherSeed);
}

// ---------------------------------------------------------------- filters and network

// S alone: Lt = -0.71 AP_S(Band(S)), so |Lt| gives the band-pass response.
double surroundGainDb(double hz) {
    Rig rig;
    rig.set(kPanCurve, 1.0f);  // linear: the front feeds are exactly off
    rig.set(kPadY, 1.0f);      // S gain 4095/4096
    // 1.5 seconds at 44100 Hz. The first 22050 samples are left for the filters to settle, and the
    // fit uses the full second after them.
    const int n = 66150;
    const std::vector<float> x = sine(hz, 0.5f, n);
    const Output o = render(rig, x, x);
    const double amplitude = std::abs(component(o.lt, hz, 22050));
    // Divides out the 0.71 of the surround mix, the S gain of 4095/4096 and the input amplitude of
    // 0.5, so that 0 dB means the band-pass itself passes the tone unchanged.
    return 20.0 * std::log10(amplitude / (0.71 * 4095.0 / 4096.0 * 0.5));
}

TEST(Filters, SurroundBandPassAt44k1) {
    // The tolerance follows the slope: 0.01 dB in the middle of the band, 0.05 dB at its -1 dB
    // corners, and 0.5 dB far outside, where the response is steep.
    struct Row {
        double hz, db, tolerance;
    } rows[] = {{1000, 0.0, 0.01}, {50, -18.0, 0.5}, {15000, -36.0, 0.5}, {100, -1.0, 0.05}, {7000, -1.0, 0.05}};
    for (const Row& row : rows) EXPECT_NEAR(surroundGainDb(row.hz), row.db, row.tolerance) << row.hz << " Hz";
}

TEST(Filters, ConstantSettlesToItselfOnEachFrontPathAndVanishesFromTheSurround) {
    for (const float padX : {0.0f, 0.5f, 1.0f}) {
        Rig rig;
        rig.st().ditherAmplitude.store(0.0f);  // fixture: isolate the paths from the dither
        rig.set(kPadX, padX);
        std::vector<float> l, r;
        // Two seconds of a constant, long enough for the filters to come to rest, so the last
        // sample alone can be judged.
        fill(l, r, 2 * 44100, [](int) { return 0.5f; });
        const Output o = render(rig, l, r);
        const float* g = rig.st().panGain;
        const float C = 0.5f * g[1] * 0.71f;
        // Each output carries its own front feed plus the centre at 0.71. At pad x 0.5 the centre
        // gives 0.5 * 4095/4096 * 0.71 = 0.3549, and the 1/4096 left on L adds 0.0001, so Lt
        // should settle near 0.3550.
        const double leftSum = 0.5f * g[0] + C, rightSum = 0.5f * g[2] + C;
        // Within 0.1 %: lowSplit's listed gain gives 0.99932 in exact
        // arithmetic, and single precision moves that by parts in 10^4.
        EXPECT_NEAR(o.lt.back() / leftSum, 1.0, 1e-3) << "pad x " << padX;
        EXPECT_NEAR(o.rt.back() / rightSum, 1.0, 1e-3) << "pad x " << padX;
    }
    // The surround alone: Lt = -0.71 AP(Band(S)) falls to nearly nothing.
    Rig rig;
    rig.st().ditherAmplitude.store(0.0f);
    rig.set(kPanCurve, 1.0f);
    rig.set(kPadY, 1.0f);
    std::vector<float> l, r;
    fill(l, r, 2 * 44100, [](int) { return 0.5f; });
    const Output o = render(rig, l, r);
    // A band-pass holds back a constant, so what is left must stay below a thousandth of the 0.5
    // that went in.
    EXPECT_LT(std::fabs(o.lt.back()), 1e-3 * 0.5);
}

// Phase of Band minus phase of the front split, from the coefficients.
double filterPhaseDifference(double hz) {
    using C = std::complex<double>;
    // Evaluates the transfer functions on the unit circle at z = e^(i 2 pi hz / 44100), with the
    // coefficients the encoder uses at that rate. The result is in degrees.
    const dsp::FilterSet& f = dsp::kFilterSets[dsp::filterBandForRate(44100)];
    const C z = std::polar(1.0, 2 * kPi * hz / 44100.0), zi = 1.0 / z;
    // Two second-order sections in a row, with one gain for both. For s = 1 the numerator is (1 +
    // 1/z) squared, which is zero at half the sample rate, as in a low-pass. For s = -1 it is zero
    // at 0 Hz, as in a high-pass.
    const auto fourth = [&](const dsp::FilterCoeffs& c, double s) {
        return static_cast<double>(c.gain) * (1.0 + 2 * s * zi + zi * zi) / (1.0 + double(c.a1) * zi + double(c.a2) * zi * zi) *
               (1.0 + 2 * s * zi + zi * zi) / (1.0 + double(c.a1b) * zi + double(c.a2b) * zi * zi);
    };
    const C band = fourth(f.bandHighPass, -1) * fourth(f.bandLowPass, 1);
    // The front path is the sum of a low, a middle and a high part, and the middle is the
    // surround's own band. The argument of the quotient is therefore the phase that the filters
    // alone put between surround and front.
    const C split = fourth(f.lowSplit, 1) + band + fourth(f.highSplit, -1);
    return std::arg(band / split) * 180.0 / kPi;
}

TEST(Quadrature, SurroundLagsTheFrontsByTheTabulatedPhase) {
    const struct {
        double hz, degrees;
    } table[] = {{100, -70.8}, {200, -79.0}, {500, -84.1},  {1000, -85.0}, {2000, -85.5},
                 {5000, -85.7}, {7000, -87.1}, {10000, -90.2}, {15000, -94.4}};
    for (const auto& row : table) {
        const int n = 66150;
        const std::vector<float> x = sine(row.hz, 0.5f, n);
        // Two rigs play the same tone, one through S alone and one through C alone. The linear law
        // turns the other feeds fully off, so each output shows a single path. The gains differ
        // between the paths, but a gain does not change the phase.
        Rig surround, front;
        for (Rig* r : {&surround, &front}) r->set(kPanCurve, 1.0f);
        surround.set(kPadY, 1.0f);  // S only
        front.set(kPadX, 0.5f);     // C only
        const std::complex<double> s = component(render(surround, x, x).lt, row.hz, 22050);
        const std::complex<double> f = component(render(front, x, x).lt, row.hz, 22050);
        // Lt carries -S; take away that sign and the filters' own difference.
        double d = std::arg(-s / f) * 180.0 / kPi - filterPhaseDifference(row.hz);
        while (d > 0) d -= 360.0;
        while (d < -180.0) d += 360.0;
        // Angles repeat every 360 degrees, so the two loops above bring d to the turn the table
        // uses: a raw 275 becomes -85. Without them a correct phase could miss its row by a full
        // turn.
        EXPECT_NEAR(d, row.degrees, 0.1) << row.hz << " Hz";
    }
}

TEST(Quadrature, SurroundAloneIsInAntiphaseAndEqualFrontsInPhase) {
    const std::vector<float> x = sine(440.0, 0.5f, 8192);
    for (const bool surroundOnly : {true, false}) {
        Rig rig;
        rig.st().ditherAmplitude.store(0.0f);  // fixture: the dither of L, C, R would break the symmetry
        rig.set(kPanCurve, 1.0f);
        // Opens one path: pad Y at 1 leaves only S, and pad X at 0.5 leaves only C under the
        // linear law.
        rig.set(surroundOnly ? kPadY : kPadX, surroundOnly ? 1.0f : 0.5f);
        const Output o = render(rig, x, x, 64);
        int nonzero = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (surroundOnly)
                ASSERT_EQ(o.lt[i], -o.rt[i]) << i;
            else
                ASSERT_EQ(o.lt[i], o.rt[i]) << i;
            // Two silent channels would satisfy both comparisons, so nearly all of the 8192
            // samples have to be nonzero.
            nonzero += o.lt[i] != 0.0f;
        }
        EXPECT_GT(nonzero, 8000);
    }
}

// ---------------------------------------------------------------- meters

TEST(Meters, LevelsOfTheDocumentedValuesAndSaturation) {
    // The level is the magnitude times 98 with the fraction cut off: 0.5 gives 49, 0.0102 gives
    // 0.9996 and so 0, and 0.0103 gives 1.0094 and so 1. Products too large for an int, infinities
    // and NaN all give the largest int.
    const struct {
        float x;
        int level;
    } rows[] = {{0.5f, 49},        {1.0f, 98},         {-1.0f, 98},        {1.5f, 147},
                {0.0f, 0},         {-0.0102f, 0},      {0.0103f, 1},       {1e30f, 2147483647},
                {-1e30f, 2147483647}, {kInf, 2147483647}, {-kInf, 2147483647}, {kNaN, 2147483647}};
    for (const auto& row : rows) EXPECT_EQ(dsp::meterLevel(row.x), row.level) << row.x;
    // The exact product: in single precision 0.0510204062 * 98 rounds up to 5.
    EXPECT_EQ(dsp::meterLevel(0.0510204062f), 4);
}

TEST(Meters, BurstThenSilenceDeliversTheFallingHold) {
    Rig rig;
    rig.set(kEditorWindow, 1.0f);
    std::vector<float> l, r;
    // 0.3 s at twice full scale: C = 2 * 4095/4096 * 0.71, level 141.
    fill(l, r, 44100 * 3 / 10, [](int i) { return (i / 50) % 2 ? 2.0f : -2.0f; });
    render(rig, l, r, 333);
    fill(l, r, 44100 * 3 / 2, [](int) { return 0.0f; });
    render(rig, l, r, 333);
    const auto& d = rig.editor.deliveries;
    // A delivered value stops at 98, so the last delivery that still shows 98 marks the end of the
    // burst, wherever the delivery points fall within it.
    std::size_t last = 0;  // the last delivery of the burst
    for (std::size_t k = 0; k < d.size(); ++k)
        if (d[k].values[1] == 98) last = k;
    ASSERT_GT(last, 0u);
    // The hold drops by 10 at each delivery and stops at 0: 98 becomes 88, and 8 becomes 0 rather
    // than -2. The burst and the silence make 79380 samples, or 17 deliveries at one per 4411,
    // enough for these twelve.
    const int want[] = {88, 78, 68, 58, 48, 38, 28, 18, 8, 0, 0, 0};
    ASSERT_GE(d.size(), last + 13);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(d[last + 1 + k].values[1], want[k]) << k;
    EXPECT_EQ(rig.st().meter[1].level, 0);  // the floored silence
}

// Block boundaries on, just before and just after every delivery point, and
// random ones in between: after each block the count of deliveries must be
// exactly the number of whole intervals so far.
std::vector<int> blocksAround(int interval, int total, unsigned seed) {
    std::vector<int> ends;
    for (int k = 1; k * interval < total; ++k)
        for (int d : {-1, 0, 1}) ends.push_back(k * interval + d);
    // A fixed seed gives the same random boundaries on every run of a given C library.
    std::srand(seed);
    for (int k = 0; k < total / 300; ++k) ends.push_back(1 + std::rand() % (total - 1));
    ends.push_back(total);
    std::sort(ends.begin(), ends.end());
    // A random end may coincide with one near a delivery point. Sorting and removing repeats
    // leaves strictly rising ends, so no block comes out empty.
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::vector<int> sizes;
    int at = 0;
    // Turns end positions into sizes. With interval 4411 and no random end in the way, the ends
    // 4410, 4411 and 4412 become blocks of 4410, 1 and 1. The last end is total, so the sizes add
    // up to it.
    for (int e : ends) {
        if (e > at) sizes.push_back(e - at);
        at = e;
    }
    return sizes;
}

TEST(Meters, DeliveriesComeEveryIntervalPlusOneWhateverTheBlocks) {
    // The spacing is a tenth of a second in samples plus one: 4410 + 1 and 4800 + 1. The last row
    // shows that in bypass the deliveries go on even with the meters disabled.
    const struct {
        float rate;
        int spacing;
        bool bypass, metersOff;
    } cases[] = {{44100.0f, 4411, false, false}, {48000.0f, 4801, false, false}, {44100.0f, 4411, true, false},
                 {44100.0f, 4411, true, true}};
    for (const auto& c : cases) {
        for (const bool accumulate : {false, true}) {
            Rig rig;
            rig.fx.setSampleRate(c.rate);
            rig.set(kEditorWindow, 1.0f);
            rig.set(kBypass, c.bypass ? 1.0f : 0.0f);
            rig.set(kMetersDisabled, c.metersOff ? 1.0f : 0.0f);
            int total = 0;
            for (int n : blocksAround(c.spacing, 12 * c.spacing + 100, 7)) {
                std::vector<float> l(n, 0.3f), r(n, -0.2f), ol(n), orr(n);
                rig.runBlock(l, r, ol, orr, accumulate);
                total += n;
                // Integer division counts the whole spacings so far: still 0 after 4410 samples
                // and 1 after 4411. Checking after each block catches a delivery that comes one
                // sample early or late.
                ASSERT_EQ(static_cast<int>(rig.editor.deliveries.size()), total / c.spacing)
                    << c.rate << (c.bypass ? " bypass" : "") << " after " << total;
            }
            for (const Delivery& d : rig.editor.deliveries)
                for (int v : d.values) {
                    // In bypass the deliveries keep their pace but carry zeros, although the input
                    // is not silent.
                    if (c.bypass) {
                        ASSERT_EQ(v, 0);
                    }
                }
        }
    }
}

TEST(Meters, NothingIsDeliveredWithoutAWindowAndTheFirstSampleWithOneDelivers) {
    for (const bool bypass : {false, true}) {
        Rig rig;
        rig.set(kBypass, bypass ? 1.0f : 0.0f);
        // 50000 samples would hold eleven deliveries if a window were open. Without one the
        // counter stops once it is due, instead of growing for as long as the host runs.
        std::vector<float> l(50000, 0.5f), r = l, ol(50000), orr(50000);
        rig.runBlock(l, r, ol, orr, false);
        EXPECT_TRUE(rig.editor.deliveries.empty());
        EXPECT_EQ(rig.st().meterCounter, rig.st().meterInterval.load() + 1);  // stopped, not running on
        rig.set(kEditorWindow, 1.0f);
        // The counter is already past its interval, so a single sample is enough to bring a
        // delivery.
        std::vector<float> one(1, 0.5f), o1(1), o2(1);
        rig.runBlock(one, one, o1, o2, false);
        EXPECT_EQ(rig.editor.deliveries.size(), 1u) << (bypass ? "bypass" : "encoder");
    }
    // Meters off and the editor open: nothing while encoding.
    Rig rig;
    rig.set(kEditorWindow, 1.0f);
    rig.set(kMetersDisabled, 1.0f);
    std::vector<float> l(20000, 0.5f), r = l, ol(20000), orr(20000);
    rig.runBlock(l, r, ol, orr, false);
    EXPECT_TRUE(rig.editor.deliveries.empty());
}

TEST(Meters, OverloadedOutputMetersFullWhileTheWrittenOutputIsLimited) {
    Rig rig;
    rig.set(kEditorWindow, 1.0f);
    rig.set(kLevelLt, 1.0f);  // +5.9 dB
    const std::vector<float> x = sine(1000.0, 1.0f, 9000);
    const Output o = render(rig, x, x);
    float peak = 0.0f;
    for (float v : o.lt) peak = std::max(peak, std::fabs(v));
    // Exactly 1, not merely close to it: the written sample is clamped, while the meter sees the
    // louder value before the clamp and shows its full 98.
    EXPECT_EQ(peak, 1.0f);
    EXPECT_EQ(rig.editor.deliveries.back().values[4], 98);
}

// ---------------------------------------------------------------- the loop

TEST(Loop, BypassCopiesOrAddsTheInputBitForBit) {
    std::vector<float> l(777), r(777), base(777);
    for (int i = 0; i < 777; ++i) {
        // Inputs that the encoder would alter: peaks near 3, NaN in every fifth right sample, and
        // right values below the input floor for i under 20. Bypass must neither clamp, mend nor
        // floor them.
        l[i] = std::sin(i * 0.37f) * 3.0f;
        r[i] = i % 5 == 0 ? kNaN : 1e-7f * i;
        base[i] = 0.125f * (i % 9);
    }
    for (const bool accumulate : {false, true}) {
        Rig rig;
        rig.set(kBypass, 1.0f);
        std::vector<float> ol = base, orr = base;
        rig.runBlock(l, r, ol, orr, accumulate);
        for (int i = 0; i < 777; ++i) {
            // The expected value comes from the same single-precision addition, so the comparison
            // can go by bits and holds for the NaN samples too.
            const float wantL = accumulate ? base[i] + l[i] : l[i];
            const float wantR = accumulate ? base[i] + r[i] : r[i];
            ASSERT_EQ(bitsOf(ol[i]), bitsOf(wantL)) << i;
            ASSERT_EQ(bitsOf(orr[i]), bitsOf(wantR)) << i;
        }
    }
}

// Holds one value on both channels of a new instance. The dither always starts from state 1, so
// two results differ only if the inputs were treated differently.
Output renderHeld(float value) {
    Rig rig;
    std::vector<float> in(300, value);
    Output o;
    withSeed(1, [&] { o = render(rig, in, in, 64); });
    return o;
}

// Compares bytes, so 0.0 and -0.0 count as different. Both outputs must have the same length,
// since a's size is used for both.
bool sameBits(const Output& a, const Output& b) {
    return std::memcmp(a.lt.data(), b.lt.data(), a.lt.size() * sizeof(float)) == 0 &&
           std::memcmp(a.rt.data(), b.rt.data(), a.rt.size() * sizeof(float)) == 0;
}

// Inputs strictly inside the floor, and non-finite ones, enter as -1.907e-6;
// the floor itself passes unchanged.
TEST(Loop, InputFloorAndNonFiniteInputs) {
    // The reference is the substitute value itself fed in as input. An input that is replaced must
    // give exactly this output, down to the last bit.
    const Output substitute = renderHeld(-1.907e-6f);
    for (const float in : {1.0e-7f, -1.0e-7f, 0.0f, -0.0f, 1.9069e-6f, -1.9069e-6f, kNaN, -kNaN, kInf, -kInf})
        EXPECT_TRUE(sameBits(renderHeld(in), substitute)) << in;
    // The floor with a positive sign must not be turned into the negative substitute, and a value
    // just above it must stay distinct from it.
    EXPECT_FALSE(sameBits(renderHeld(1.907e-6f), substitute));
    EXPECT_FALSE(sameBits(renderHeld(1.908e-6f), renderHeld(1.907e-6f)));
}

TEST(Loop, OppositeInputsLeaveOnlyTheDither) {
    // The encoder mixes the channels to mono first, and 1 and -1 cancel exactly. The rig without
    // dither must therefore give true zeros, and whatever the other one gives comes from the
    // dither.
    std::vector<float> l(20000, 1.0f), r(20000, -1.0f);
    Rig plain, silent;
    silent.st().ditherAmplitude.store(0.0f);  // fixture: nothing but the mono source
    const Output with = render(plain, l, r);
    const Output without = render(silent, l, r);
    float peak = 0.0f;
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(without.lt[i], 0.0f) << i;
        ASSERT_EQ(without.rt[i], 0.0f) << i;
        peak = std::max(peak, std::max(std::fabs(with.lt[i]), std::fabs(with.rt[i])));
    }
    EXPECT_GT(peak, 0.0f);
    // Filters and summing may raise the dither somewhat above its amplitude, so the bound allows
    // ten times that much.
    EXPECT_LT(peak, 10 * 0.0000009537f);
}

TEST(Loop, ZeroOrNegativeCountTouchesNothing) {
    for (const bool bypass : {false, true}) {
        for (const int count : {0, -5}) {
            Rig rig;
            rig.set(kEditorWindow, 1.0f);
            rig.set(kBypass, bypass ? 1.0f : 0.0f);
            // With the counter at its interval, a single processed sample would cause a delivery,
            // so even one wrong pass through the loop would show.
            rig.st().meterCounter = rig.st().meterInterval.load();  // one sample from a delivery
            const int dirtyBefore = rig.st().panDirty.load();
            // The outputs hold NaN and 5 to 8 as marks, so a write of zeros or of the input would
            // be noticed.
            float l[4] = {1, 2, 3, 4}, r[4] = {1, 2, 3, 4}, ol[4] = {kNaN, kNaN, kNaN, kNaN}, orr[4] = {5, 6, 7, 8};
            float* in[2] = {l, r};
            float* out[2] = {ol, orr};
            // The same state must come back: a call with no samples may not use up a draw.
            const std::uint32_t after = withSeed(99, [&] { rig.run(in, out, count, false); });
            EXPECT_EQ(after, 99u);
            for (int i = 0; i < 4; ++i) {
                EXPECT_TRUE(std::isnan(ol[i]));
                EXPECT_EQ(orr[i], 5.0f + i);
            }
            EXPECT_TRUE(rig.editor.deliveries.empty());
            EXPECT_EQ(rig.st().meterCounter, rig.st().meterInterval.load());
            EXPECT_EQ(rig.st().panDirty.load(), dirtyBefore);
            // The pad position is taken over at the first real sample, so an empty call must leave
            // that still to come.
            EXPECT_FALSE(rig.st().panStarted);
        }
    }
}

// 32-bit Windows allocators align to 8 bytes: an instance there must work as
// well as one on a 16-byte boundary.
TEST(Loop, InstanceOnAnEightByteBoundaryGivesTheSameOutput) {
    static_assert(alignof(SurroundPanner) <= 8, "instances must not need more than 32-bit Windows' new gives");
    std::vector<unsigned char> storage(sizeof(SurroundPanner) + 32);
    // Rounds up to a multiple of 16 and adds 8, so the address is on an 8-byte but never on a
    // 16-byte boundary: 1000 becomes 1008 and then 1016. That uses at most 23 of the 32 spare
    // bytes.
    const auto at = (reinterpret_cast<std::uintptr_t>(storage.data()) + 15) / 16 * 16 + 8;
    auto* shifted = new (reinterpret_cast<void*>(at)) SurroundPanner(quietHost);
    Rig aligned;
    const std::vector<float> x = sine(700.0, 0.5f, 3000);
    std::vector<float> a = x, b = x, la(3000), ra(3000), lb(3000), rb(3000);
    float* in[2] = {a.data(), b.data()};
    float* outShifted[2] = {la.data(), ra.data()};
    // Both instances are new and start from dither state 1, so their position in memory is the one
    // thing that sets them apart.
    withSeed(1, [&] { shifted->processReplacing(in, outShifted, 3000); });
    withSeed(1, [&] { aligned.runBlock(a, b, lb, rb, false); });
    EXPECT_EQ(std::memcmp(la.data(), lb.data(), la.size() * sizeof(float)), 0);
    // The vector owns the memory and knows nothing of the object in it, so the destructor is
    // called by hand; delete would be wrong here.
    shifted->~SurroundPanner();
}

// ---------------------------------------------------------------- mends

TEST(Mends, APoisonedHistoryIsClearedAndTheInstanceRecoversAtOnce) {
    const int n = 44100, clean = 10003;
    std::vector<float> x = sine(300.0, 0.4f, n), poisoned = x;
    // Both channels get the same sign, so at samples 10000 to 10002 their sum of 6e38 is beyond
    // the float range and becomes infinite.
    for (int i = 10000; i < clean; ++i) poisoned[i] = i % 2 ? 3e38f : -3e38f;  // the sum overflows
    Rig a, b;
    a.set(kEditorWindow, 1.0f);
    Output oa, head, tail;
    withSeed(1, [&] { oa = render(a, poisoned, poisoned, 256); });
    // b never sees the overflow; its histories are cleared where a's last were.
    withSeed(1, [&] {
        // Both parts run under one withSeed, so the dither goes on from the first into the second
        // just as in the unbroken run of a. Two separate calls would restart it and the tails
        // would differ.
        const std::vector<float> x1(x.begin(), x.begin() + clean), x2(x.begin() + clean, x.end());
        head = render(b, x1, x1, 256);
        b.fx.suspend();
        tail = render(b, x2, x2, 256);
    });
    // Even during the three overflowing samples the output must stay finite and within full scale.
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(std::isfinite(oa.lt[i]) && std::isfinite(oa.rt[i])) << i;
        ASSERT_LE(std::fabs(oa.lt[i]), 1.0f);
    }
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(bitsOf(oa.lt[i]), bitsOf(head.lt[i])) << i;
    // From the first good sample on, the output must equal that of an instance with cleared
    // histories. Since suspend cleared b's at sample 10003, this also shows that a's were clear by
    // then. The two runs have different block boundaries there, which must not matter either.
    for (int i = clean; i < n; ++i) {
        ASSERT_EQ(bitsOf(oa.lt[i]), bitsOf(tail.lt[i - clean])) << i;
        ASSERT_EQ(bitsOf(oa.rt[i]), bitsOf(tail.rt[i - clean])) << i;
    }
    for (float v : a.st().allpassState) EXPECT_TRUE(std::isfinite(v));
    // The meters saw the overload and saturated rather than overflowing.
    bool full = false;
    for (const Delivery& d : a.editor.deliveries) full |= d.values[1] == 98;
    EXPECT_TRUE(full);
}

TEST(Mends, HugeFiniteInputsSaturateTheMeterLevels) {
    Rig rig;
    rig.set(kEditorWindow, 1.0f);
    std::vector<float> l(10, 1e30f), r = l, ol(10), orr(10);
    rig.runBlock(l, r, ol, orr, false);
    // 98 times 1e30 does not fit an int, so the level stops at the largest one, while the hold
    // that is shown stays capped at 98.
    EXPECT_EQ(rig.st().meter[1].level, 2147483647);
    EXPECT_EQ(rig.st().meter[1].hold, 98);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(std::isfinite(ol[i]) && std::isfinite(orr[i]));
}

TEST(Mends, PadValuesFarOffThePadAreClamped) {
    // Far beyond the pad each way: the gains are those of the nearest edge,
    // with nothing undefined on the way. A NaN never reaches the pad (the
    // plug-in ignores it), so the pad stays where the last value put it.
    const struct {
        float x, y;
        int gains[4];
    } rows[] = {{1e30f, 0.0f, {1, 1, 4096, 1}}, {-1e30f, 0.0f, {4096, 1, 1, 1}}, {0.0f, 0.0f, {4095, 1, 1, 1}},
                {0.5f, 1e30f, {1, 1, 1, 4096}}, {0.5f, -1e30f, {1, 4096, 1, 1}}};
    for (const auto& row : rows) {
        Rig rig;
        rig.set(kPadX, row.x);
        rig.set(kPadY, row.y);
        // NaN is set last, so if it replaced the pad value the gains could no longer match the
        // row.
        rig.set(kPadX, kNaN);
        rig.set(kPadY, kNaN);
        std::vector<float> l(1100, 0.1f), r = l, ol(1100), orr(1100);
        rig.runBlock(l, r, ol, orr, false);
        // Whole numbers divided by 4096 are exact in single precision, which allows the comparison
        // without a tolerance.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(rig.st().panGain[k], row.gains[k] / 4096.0f) << row.x << "," << row.y << " feed " << k;
    }
}

}  // namespace
