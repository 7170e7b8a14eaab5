// The coefficient sets per rate, judged by their frequency responses computed
// from the stored single-precision coefficients: surround corners and levels,
// front-path flatness and the quadrature error of both networks, against the
// 48 kHz figures.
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

// Band 2's listed set lifts the fronts by almost 4 dB near 9.4 kHz; the set
// that replaces it is as flat as 48 kHz's.
TEST(RateDesign, TheListedBand2SetWasOff) {
    const FrontRange listed = frontRange(dsp::kFilterSets[1], 32000.0);
    const FrontRange at48 = frontRange(dsp::kFilterSets[3], 48000.0);
    const FrontRange mended = frontRange(instanceSet(32000, 0), 32000.0);
    EXPECT_GT(listed.high, 3.5);
    EXPECT_LT(mended.high, at48.high + 0.2);
    EXPECT_GT(mended.low, at48.low - 0.2);
}

// Every rate against the 48 kHz figures: surround corners within 1 % (22.05
// kHz keeps its band's upper corner; a corner beyond 0.45 x rate is held
// there), levels at 50 Hz, 100 Hz and 7 kHz within 0.2 dB where they lie
// below 0.45 x rate, 15 kHz well down, the front path within the 48 kHz range +-0.2 dB,
// the listed network within 1 degree of its 48 kHz error up to 9 kHz (and
// 0.375 x rate) at the designed rates, and the precise network within 0.6 degrees of quadrature at
// every rate.
TEST(RateDesign, EveryRateMeasuresAs48kHz) {
    const dsp::FilterSet& ref = dsp::kFilterSets[3];
    const double refLow = corner(ref, 48000.0, 20.0, 1000.0), refHigh = corner(ref, 48000.0, 1000.0, 23000.0);
    const FrontRange refFront = frontRange(ref, 48000.0);
    const struct {
        int rate;
        bool ownUpperBand;      // a kept listed set whose upper edge is its band's
        bool designedNetwork;   // the listed network designed for the rate
    } rates[] = {{8000, false, true},    {22050, true, false},   {32000, false, false}, {44100, false, false},
                 {48000, false, false},  {88200, false, true},   {96000, false, true},  {176400, false, true},
                 {192000, false, true},  {384000, false, true}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.rate);
        const double rate = r.rate, top = 0.45 * rate;
        const dsp::FilterSet s = instanceSet(r.rate, 0);
        EXPECT_NEAR(corner(s, rate, 20.0, 1000.0) / refLow, 1.0, 0.01);
        const double expectedHigh = r.ownUpperBand ? corner(dsp::kFilterSets[0], 22050.0, 1000.0, 11000.0)
                                                   : std::min(refHigh, top);
        EXPECT_NEAR(corner(s, rate, 1000.0, 0.499 * rate) / expectedHigh, 1.0, 0.01);
        // The passband edges. 7 kHz only from 44.1 kHz up: below, the warping
        // that steepens the same corner leaves 7 kHz at -0.73 dB (32 kHz).
        for (const double f : {50.0, 100.0, 7000.0}) {
            if (f < top && (f < 1000.0 || (!r.ownUpperBand && r.rate >= 44100))) {
                EXPECT_NEAR(dB(surround(s, f, rate)), dB(surround(ref, f, 48000.0)), 0.2) << f << " Hz";
            }
        }
        // 15 kHz lies in the stop band, where a rate's attenuation depends on
        // how near the zeros at Nyquist are: -32.7 dB at 48 kHz, -23.7 dB at
        // 96 kHz, the analog filter's -21.6 dB at very high rates.
        if (15000.0 < top) {
            EXPECT_LT(dB(surround(s, 15000.0, rate)), -21.0);
        }
        // At 8 kHz both edges near the top are held at 3.6 kHz.
        if (!r.ownUpperBand && r.rate > 8000) {
            const FrontRange fr = frontRange(s, rate);
            EXPECT_GE(fr.low, refFront.low - 0.2);
            EXPECT_LE(fr.high, refFront.high + 0.2);
        }
        if (r.designedNetwork) {
            for (const double f : band(20.0, std::min(9000.0, 0.375 * rate)))
                ASSERT_NEAR(quadratureError(s, f, rate), quadratureError(ref, f, 48000.0), 1.0) << f << " Hz";
        }
        const dsp::FilterSet p = instanceSet(r.rate, 1);
        EXPECT_EQ(std::memcmp(&p, &s, offsetof(dsp::FilterSet, frontAllpass)), 0) << "same filters";
        double listedWorst = 0.0, listedOff48 = 0.0, preciseWorst = 0.0;
        for (const double f : band(20.0, dsp::networkTop(rate))) {
            ASSERT_LE(std::fabs(quadratureError(p, f, rate)), 0.6) << f;
            preciseWorst = std::max(preciseWorst, std::fabs(quadratureError(p, f, rate)));
            listedWorst = std::max(listedWorst, std::fabs(quadratureError(s, f, rate)));
            if (f <= 0.45 * 48000.0)
                listedOff48 = std::max(listedOff48, std::fabs(quadratureError(s, f, rate) - quadratureError(ref, f, 48000.0)));
        }
        // The figures, for the record.
        const FrontRange fr = frontRange(s, rate);
        std::printf("%6d Hz  corners %6.2f Hz %8.1f Hz  levels %6.2f %6.2f %6.2f %6.2f dB  fronts %+5.2f/%+5.2f dB  "
                    "listed %5.2f deg at 100 Hz, %5.2f max, %5.2f off 48 kHz  precise %4.2f max\n",
                    r.rate, corner(s, rate, 20.0, 1000.0), corner(s, rate, 1000.0, 0.499 * rate),
                    dB(surround(s, 50.0, rate)), dB(surround(s, 100.0, rate)),
                    7000.0 < top ? dB(surround(s, 7000.0, rate)) : NAN, 15000.0 < top ? dB(surround(s, 15000.0, rate)) : NAN,
                    fr.low, fr.high, std::fabs(quadratureError(s, 100.0, rate)), listedWorst, listedOff48, preciseWorst);
    }
}

// The precise network holds at every rate, not just the round ones.
TEST(RateDesign, PreciseNetworkAtEveryRate) {
    double worst = 0.0;
    for (int rate = dsp::kLowestDesignedRate; rate <= dsp::kHighestDesignedRate; rate += 997) {
        dsp::FilterSet s{};
        dsp::preciseNetwork(rate, s.frontAllpass, s.surroundAllpass);
        for (const double f : band(20.0, dsp::networkTop(rate), 300))
            worst = std::max(worst, std::fabs(quadratureError(s, f, rate)));
        ASSERT_LE(worst, 0.6) << rate;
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

}  // namespace
