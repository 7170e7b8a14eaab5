// The coefficient sets per rate, judged by their frequency responses computed
// from the stored single-precision coefficients (surround corners and levels,
// front-path flatness and the listed network's error, against the 48 kHz
// figures), and S against C in Lt and Rt with the precise network, measured
// on what the encoder renders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "encoder/coefficient_design.h"
#include "tests/encoder/encoder_support.h"

namespace {

using cplx = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

cplx zInverse(double hz, double rate) { return std::polar(1.0, -2.0 * kPi * hz / rate); }

cplx filter(const dsp::FilterCoeffs& c, bool highPass, cplx zi) {
    const double k = highPass ? -2.0 : 2.0;
    const cplx num = 1.0 + k * zi + zi * zi;
    return static_cast<double>(c.gain) * num * num / ((1.0 + static_cast<double>(c.a1) * zi + static_cast<double>(c.a2) * zi * zi) *
                                                       (1.0 + static_cast<double>(c.a1b) * zi + static_cast<double>(c.a2b) * zi * zi));
}

cplx surround(const dsp::FilterSet& s, double hz, double rate) {
    const cplx zi = zInverse(hz, rate);
    return filter(s.bandHighPass, true, zi) * filter(s.bandLowPass, false, zi);
}

cplx front(const dsp::FilterSet& s, double hz, double rate) {
    const cplx zi = zInverse(hz, rate);
    return filter(s.lowSplit, false, zi) + filter(s.bandHighPass, true, zi) * filter(s.bandLowPass, false, zi) +
           filter(s.highSplit, true, zi);
}

double dB(cplx h) { return 20.0 * std::log10(std::abs(h)); }

cplx chain(const float (&a)[6], double hz, double rate) {
    const cplx zi = zInverse(hz, rate);
    cplx h = 1.0;
    for (const float c : a) h *= (zi - static_cast<double>(c)) / (1.0 - static_cast<double>(c) * zi);
    return h;
}

// Phase of the surround chain against the front chains, minus the -90 degrees
// it should be.
double quadratureError(const dsp::FilterSet& s, double hz, double rate) {
    return std::arg(chain(s.surroundAllpass, hz, rate) / chain(s.frontAllpass, hz, rate)) * 180.0 / kPi + 90.0;
}

// Log-spaced points from lo to hi.
std::vector<double> band(double lo, double hi, int points = 400) {
    std::vector<double> f;
    for (int i = 0; i < points; ++i) f.push_back(lo * std::pow(hi / lo, i / (points - 1.0)));
    return f;
}

// The -3 dB point of the surround path between lo and hi (one crossing).
double corner(const dsp::FilterSet& s, double rate, double lo, double hi) {
    const bool risingAtLo = dB(surround(s, lo, rate)) < -3.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = std::sqrt(lo * hi);
        if ((dB(surround(s, mid, rate)) < -3.0) == risingAtLo)
            lo = mid;
        else
            hi = mid;
    }
    return std::sqrt(lo * hi);
}

struct FrontRange {
    double low = 1e9, high = -1e9;
};

FrontRange frontRange(const dsp::FilterSet& s, double rate) {
    FrontRange r;
    for (const double f : band(20.0, dsp::networkTop(rate))) {
        const double level = dB(front(s, f, rate));
        r.low = std::min(r.low, level);
        r.high = std::max(r.high, level);
    }
    return r;
}

// The set an instance uses at `rate` with the given network.
dsp::FilterSet instanceSet(int rate, int quadrature) {
    SurroundPanner fx(encoder_test::quietHost);
    fx.setParameter(model::kQuadrature, static_cast<float>(quadrature));
    fx.setSampleRate(static_cast<float>(rate));
    return *fx.engineState().filterCoefficients.load();
}

int ulpsApart(float a, float b) {
    std::int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    return std::abs(ia - ib);
}

// The design reproduces every listed set at its nominal rate: the section
// coefficients within two units in the last place, the gains within rounding
// (the listed lowSplit gains of bands 2 to 4 are 0.04 to 0.07 % off the exact
// unity gain and stay as listed).
TEST(RateDesign, ReproducesTheListedSets) {
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        const dsp::FilterSet d = dsp::designFilters(dsp::kListedCorners[b], dsp::kNominalRates[b]);
        const dsp::FilterSet& l = dsp::kFilterSets[b];
        const dsp::FilterCoeffs* designed[4] = {&d.lowSplit, &d.bandHighPass, &d.bandLowPass, &d.highSplit};
        const dsp::FilterCoeffs* listed[4] = {&l.lowSplit, &l.bandHighPass, &l.bandLowPass, &l.highSplit};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_LE(ulpsApart(designed[k]->a1, listed[k]->a1), 2);
            EXPECT_LE(ulpsApart(designed[k]->a2, listed[k]->a2), 2);
            EXPECT_LE(ulpsApart(designed[k]->a1b, listed[k]->a1b), 2);
            EXPECT_LE(ulpsApart(designed[k]->a2b, listed[k]->a2b), 2);
            const double tolerance = k == 0 ? 1e-3 : 2e-6;
            EXPECT_NEAR(designed[k]->gain / listed[k]->gain, 1.0, tolerance);
        }
    }
}

// The listed 22.05 and 32 kHz sets put the high split below the band's
// low-pass and lift the fronts; the sets that replace them are as flat as
// 48 kHz's.
TEST(RateDesign, TheListedSplitFaultsAreMended) {
    const FrontRange at48 = frontRange(dsp::kFilterSets[3], 48000.0);
    const struct {
        int band;
        double lift;  // dB, at least
    } cases[] = {{0, 2.4}, {1, 3.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.band);
        const int rate = static_cast<int>(dsp::kNominalRates[c.band]);
        EXPECT_GT(frontRange(dsp::kFilterSets[c.band], rate).high, c.lift);
        const FrontRange mended = frontRange(instanceSet(rate, 0), rate);
        EXPECT_LT(mended.high, at48.high + 0.2);
        EXPECT_GT(mended.low, at48.low - 0.2);
    }
}

// S against C in Lt and in Rt, from what the encoder renders with the precise
// network: the phase of each tone of a multisine, the pad at S and then at C,
// after half a second for the network's lowest pole to settle. Returns the
// worst distance from 90 degrees over tones from 100 Hz to phaseTop(rate).
double measuredQuadratureError(int rate) {
    std::vector<double> tones;
    for (const double f : {100.0, 130.0, 200.0, 300.0, 500.0, 1000.0, 2000.0, 3000.0, 4000.0, 5000.0, 6000.0, 7000.0})
        if (f <= dsp::phaseTop(rate)) tones.push_back(f);
    tones.push_back(std::floor(dsp::phaseTop(rate)));
    const int settle = rate / 2, n = settle + rate;  // whole cycles of every tone in the last second
    std::vector<float> in(n);
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        for (std::size_t k = 0; k < tones.size(); ++k)
            v += 0.04 * std::sin(2.0 * kPi * tones[k] * i / rate + 0.7 * k);
        in[i] = static_cast<float>(v);
    }
    std::vector<cplx> at[2][2];  // [pad S, pad C][Lt, Rt]
    for (int pad = 0; pad < 2; ++pad) {
        encoder_test::Rig rig;
        rig.set(model::kQuadrature, 1.0f);
        rig.fx.setSampleRate(static_cast<float>(rate));
        rig.set(model::kPadX, 0.5f);
        rig.set(model::kPadY, pad == 0 ? 1.0f : 0.0f);
        std::vector<float> l(in), r(in), outL(n), outR(n);
        for (int from = 0; from < n; from += 4096) {
            const int count = std::min(4096, n - from);
            float* ins[2] = {l.data() + from, r.data() + from};
            float* outs[2] = {outL.data() + from, outR.data() + from};
            rig.run(ins, outs, count, false);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (const double f : tones) {
                cplx sum = 0.0;
                const std::vector<float>& y = ch == 0 ? outL : outR;
                for (int i = settle; i < n; ++i) sum += static_cast<double>(y[i]) * std::polar(1.0, -2.0 * kPi * f * i / rate);
                at[pad][ch].push_back(sum);
            }
    }
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (std::size_t k = 0; k < tones.size(); ++k) {
            const double degrees = std::fabs(std::arg(at[0][ch][k] / at[1][ch][k])) * 180.0 / kPi;
            worst = std::max(worst, std::fabs(degrees - 90.0));
        }
    return worst;
}

// Every rate against the 48 kHz figures. Surround corners within 1 % of 48
// kHz's where they fit below kLowRateEdge x 0.45 x rate (else the upper one
// is held there), levels at 50 and 100 Hz within 0.2 dB, 15 kHz well down,
// the front path within -1.3/+0.8 dB from 20 Hz to 0.45 x rate, the listed
// network within 1 degree of its 48 kHz error up to 9 kHz (and a quarter of the rate)
// where it is carried to the rate, the precise filters the same as the
// listed ones, and with the precise network S against C within 1 degree of
// 90 from 100 Hz to phaseTop, measured on the encoder's output.
TEST(RateDesign, EveryRateMeasuresAs48kHz) {
    const dsp::FilterSet& ref = dsp::kFilterSets[3];
    const double refLow = corner(ref, 48000.0, 20.0, 1000.0), refHigh = corner(ref, 48000.0, 1000.0, 23000.0);
    const int rates[] = {8000,  11025, 16000, 22050, 24000, 27024,  32000,  40000, 44100,
                         44101, 48000, 88200, 96000, 176400, 192000, 384000};
    for (const int rateHz : rates) {
        SCOPED_TRACE(rateHz);
        const double rate = rateHz, top = 0.45 * rate;
        const dsp::FilterSet s = instanceSet(rateHz, 0);
        EXPECT_NEAR(corner(s, rate, 20.0, 1000.0) / refLow, 1.0, 0.01);
        const double upper = corner(s, rate, 1000.0, 0.499 * rate);
        if (refHigh < dsp::kLowRateEdge * top) {
            EXPECT_NEAR(upper / refHigh, 1.0, 0.01);
        } else {
            EXPECT_NEAR(upper / (dsp::kLowRateEdge * top), 1.0, 0.01);
        }
        for (const double f : {50.0, 100.0})
            EXPECT_NEAR(dB(surround(s, f, rate)), dB(surround(ref, f, 48000.0)), 0.2) << f << " Hz";
        // 15 kHz lies in the stop band, where a rate's attenuation depends on
        // how near the zeros at Nyquist are: -32.7 dB at 48 kHz, -23.7 dB at
        // 96 kHz, the analog filter's -21.6 dB at very high rates.
        if (15000.0 < top) {
            EXPECT_LT(dB(surround(s, 15000.0, rate)), -21.0);
        }
        const FrontRange fr = frontRange(s, rate);
        EXPECT_GE(fr.low, -1.3);
        EXPECT_LE(fr.high, 0.8);
        if (!dsp::listedNetworkRate(rateHz)) {
            for (const double f : band(20.0, std::min(9000.0, 0.25 * rate)))
                ASSERT_NEAR(quadratureError(s, f, rate), quadratureError(ref, f, 48000.0), 1.0) << f << " Hz";
        }
        const dsp::FilterSet p = instanceSet(rateHz, 1);
        EXPECT_EQ(std::memcmp(&p, &s, offsetof(dsp::FilterSet, frontAllpass)), 0) << "same filters";
        const double measured = measuredQuadratureError(rateHz);
        EXPECT_LE(measured, 1.0);
        // The figures, for the record.
        std::printf("%6d Hz  corners %6.2f Hz %8.1f Hz  levels %6.2f %6.2f %6.2f dB  fronts %+5.2f/%+5.2f dB  "
                    "precise S against C %4.2f deg off 90 at most, 100 Hz to %.0f Hz\n",
                    rateHz, corner(s, rate, 20.0, 1000.0), upper, dB(surround(s, 50.0, rate)),
                    dB(surround(s, 100.0, rate)), 15000.0 < top ? dB(surround(s, 15000.0, rate)) : NAN, fr.low,
                    fr.high, measured, dsp::phaseTop(rate));
    }
}

// A -14 dBFS 1 kHz sine through the encoder, the pad at L, C and S: what is
// left in Lt and Rt once the sine (and any offset) is fitted and taken out,
// over the last second of two. The direct-form sections' rounding reached
// -110 dBFS at 192 kHz and -98 at 384 kHz; the designed sets' increment form
// keeps every rate at the dither's floor, near -116.
TEST(RateDesign, CleanAtEveryRate) {
    const int rates[] = {8000, 11025, 16000, 22050, 24000, 32000, 40000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
    const float pads[3][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}};
    for (const int rate : rates) {
        double worst = -300.0;
        for (const auto& pad : pads) {
            encoder_test::Rig rig;
            rig.fx.setSampleRate(static_cast<float>(rate));
            rig.set(model::kPadX, pad[0]);
            rig.set(model::kPadY, pad[1]);
            const int n = 2 * rate;
            std::vector<float> l(n), r(n), outL(n), outR(n);
            for (int i = 0; i < n; ++i) l[i] = r[i] = static_cast<float>(0.19952623 * std::sin(2.0 * kPi * 1000.0 * i / rate));
            for (int from = 0; from < n; from += 4096) {
                const int count = std::min(4096, n - from);
                float* ins[2] = {l.data() + from, r.data() + from};
                float* outs[2] = {outL.data() + from, outR.data() + from};
                rig.run(ins, outs, count, false);
            }
            for (const std::vector<float>* y : {&outL, &outR}) {
                // Least squares on sin, cos and 1: over whole cycles the three
                // are orthogonal, so each coefficient is a projection.
                double cs = 0.0, cc = 0.0, c1 = 0.0;
                for (int i = rate; i < n; ++i) {
                    const double ph = 2.0 * kPi * 1000.0 * i / rate, v = (*y)[i];
                    cs += v * std::sin(ph);
                    cc += v * std::cos(ph);
                    c1 += v;
                }
                cs *= 2.0 / rate, cc *= 2.0 / rate, c1 /= rate;
                double power = 0.0;
                for (int i = rate; i < n; ++i) {
                    const double ph = 2.0 * kPi * 1000.0 * i / rate;
                    const double e = (*y)[i] - cs * std::sin(ph) - cc * std::cos(ph) - c1;
                    power += e * e;
                }
                worst = std::max(worst, 10.0 * std::log10(power / rate));
            }
        }
        EXPECT_LE(worst, -112.0) << rate;
        std::printf("%6d Hz  residual of a -14 dBFS 1 kHz sine %.1f dBFS at worst (pad L, C, S; Lt, Rt)\n", rate, worst);
    }
}

// S against C in Lt from the responses of filters and network: the precise
// design holds at every rate, not just the round ones.
TEST(RateDesign, PreciseNetworkAtEveryRate) {
    double worst = 0.0;
    for (int rate = dsp::kLowestDesignedRate; rate <= dsp::kHighestDesignedRate; rate += 4999) {
        const dsp::FilterSet s = dsp::designSet(rate, dsp::Quadrature::precise);
        for (const double f : band(100.0, dsp::phaseTop(rate), 200)) {
            const cplx h = -surround(s, f, rate) * chain(s.surroundAllpass, f, rate) /
                           (front(s, f, rate) * chain(s.frontAllpass, f, rate));
            worst = std::max(worst, std::fabs(std::arg(h) * 180.0 / kPi - 90.0));
        }
        ASSERT_LE(worst, 0.8) << rate;
    }
    EXPECT_GT(worst, 0.1);  // the measure sees the ripple at all
}

// A host changing the rate mid-stream: stop, new rate, start. From there the
// instance sounds exactly as one that started at the new rate; without the
// stop the old histories ring out into the new filters and die away, leaving
// no click: every sample stays finite.
TEST(RateDesign, RateChangeMidStream) {
    using encoder_test::Engine;
    using encoder_test::Rig;
    const auto noise = [](std::vector<float>& l, std::vector<float>& r, std::uint32_t seed) {
        for (std::size_t i = 0; i < l.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            l[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            r[i] = 0.5f * l[i];
        }
    };
    for (const bool stop : {true, false}) {
        for (const int quadrature : {0, 1}) {
            SCOPED_TRACE(testing::Message() << (stop ? "stopped" : "running") << " network " << quadrature);
            Rig changed(Engine::fast), fresh(Engine::fast);
            for (Rig* r : {&changed, &fresh}) {
                r->set(model::kPadX, 0.3f);
                r->set(model::kPadY, 0.8f);
                r->set(model::kQuadrature, static_cast<float>(quadrature));
            }
            changed.fx.setSampleRate(48000.0f);
            std::vector<float> l(512), r(512), outL(512), outR(512), freshL(512), freshR(512);
            for (int b = 0; b < 20; ++b) {
                noise(l, r, 77u + b);
                changed.runBlock(l, r, outL, outR, false);
            }
            if (stop) changed.fx.suspend();
            changed.fx.setSampleRate(96000.0f);
            fresh.fx.setSampleRate(96000.0f);
            double worst = 0.0;
            for (int b = 0; b < 400; ++b) {
                noise(l, r, 1000u + b);
                encoder_test::withSeed(5u + b, [&] { changed.runBlock(l, r, outL, outR, false); });
                encoder_test::withSeed(5u + b, [&] { fresh.runBlock(l, r, freshL, freshR, false); });
                for (int i = 0; i < 512; ++i) {
                    ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i]));
                    if (stop) {
                        ASSERT_EQ(encoder_test::bitsOf(outL[i]), encoder_test::bitsOf(freshL[i])) << b << " " << i;
                        ASSERT_EQ(encoder_test::bitsOf(outR[i]), encoder_test::bitsOf(freshR[i])) << b << " " << i;
                    } else if (b >= 200) {  // past 1 s at 96 kHz
                        worst = std::max(worst, static_cast<double>(std::fabs(outL[i] - freshL[i])));
                        worst = std::max(worst, static_cast<double>(std::fabs(outR[i] - freshR[i])));
                    }
                }
            }
            // What stays is the rounding noise of the 64 Hz recursions, which two
            // runs from different states make differently: about -80 dB.
            if (!stop) {
                EXPECT_LT(worst, 1e-3);
            }
        }
    }
}

// 44.1 and 48 kHz with the listed network render exactly as they did before
// every other rate got its own set: FNV-1a over the output bits of a noise
// run with the pad gliding from L to S.
TEST(RateDesign, ListedRatesRenderAsBefore) {
    const struct {
        int rate;
        std::uint64_t hash;
    } cases[] = {{44100, 0x6b2d62321f3bc097ull}, {48000, 0x3535a7c115fbaf34ull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        encoder_test::Rig rig;
        rig.fx.setSampleRate(static_cast<float>(c.rate));
        rig.set(model::kPadX, 0.0f);
        rig.set(model::kPadY, 0.0f);
        std::vector<float> l(512), r(512), outL(512), outR(512);
        std::uint32_t seed = 12345u, dither = 777u;
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (int b = 0; b < 64; ++b) {
            if (b == 8) rig.set(model::kPadY, 1.0f);
            if (b == 24) rig.set(model::kPadX, 0.5f);
            for (std::size_t i = 0; i < l.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                l[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
                r[i] = i % 7 == 0 ? -l[i] : 0.25f * l[i];
            }
            dither = encoder_test::withSeed(dither, [&] { rig.runBlock(l, r, outL, outR, false); });
            for (std::size_t i = 0; i < l.size(); ++i)
                for (const float v : {outL[i], outR[i]}) {
                    const std::uint32_t bits = encoder_test::bitsOf(v);
                    for (int k = 0; k < 4; ++k) hash = (hash ^ ((bits >> (8 * k)) & 0xffu)) * 0x100000001b3ull;
                }
        }
        EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash;
    }
}

}  // namespace
