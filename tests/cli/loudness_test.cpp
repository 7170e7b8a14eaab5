// The loudness meter against libebur128 (integrated, loudness range, the
// maxima of momentary and short-term loudness) and known values of EBU Tech
// 3341 and 3342.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cli/loudness.h"

namespace {

using Signal = std::vector<float>;  // two channels interleaved

double reference(long rate, const Signal& x) {
    ebur128_state* m = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I);
    if (!m) return NAN;
    ebur128_add_frames_float(m, x.data(), x.size() / 2);
    double lufs = 0;
    EXPECT_EQ(ebur128_loudness_global(m, &lufs), EBUR128_SUCCESS);
    ebur128_destroy(&m);
    return lufs;
}

// chunk 0: all frames in one call.
double measure(long rate, const Signal& x, long chunk = 0) {
    cli::LoudnessMeter meter(rate);
    const long frames = static_cast<long>(x.size() / 2);
    if (chunk <= 0) chunk = frames;
    for (long i = 0; i < frames; i += chunk) meter.add(x.data() + 2 * i, std::min(chunk, frames - i));
    return meter.integrated();
}

void expectLikeReference(long rate, const Signal& x) {
    const double ref = reference(rate, x), ours = measure(rate, x);
    if (std::isfinite(ref)) {
        EXPECT_NEAR(ours, ref, 0.01);
    } else {
        EXPECT_EQ(std::isnan(ours), std::isnan(ref)) << "ours " << ours << ", libebur128 " << ref;
        if (!std::isnan(ref)) {
            EXPECT_EQ(ours, ref);
        }
    }
}

// Each channel's sample at frame i of a signal at rate; seconds long.
Signal make(long rate, double seconds, const std::function<float(long i, int ch)>& sample) {
    const long frames = std::lround(seconds * rate);
    Signal x(static_cast<size_t>(2 * frames));
    for (long i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch) x[static_cast<size_t>(2 * i + ch)] = sample(i, ch);
    return x;
}

// Deterministic white noise in [-1, 1), a stream per channel.
struct Noise {
    std::uint32_t seed[2] = {1, 77};
    float operator()(int ch) {
        seed[ch] = seed[ch] * 1664525u + 1013904223u;
        return static_cast<float>(seed[ch] >> 8) / 8388608.0f - 1.0f;
    }
};

float dB(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

float sine(double hz, long i, long rate) { return static_cast<float>(std::sin(2.0 * M_PI * hz * i / rate)); }

struct Case {
    const char* what;
    std::function<Signal(long rate)> make;
};

const std::vector<Case>& signals() {
    static const std::vector<Case> cases = {
        {"noise at -6 dBFS", [](long rate) {
             Noise n;
             return make(rate, 5.0, [&](long, int ch) { return dB(-6) * n(ch); });
         }},
        {"1 kHz sine at -20 dBFS", [](long rate) {
             return make(rate, 5.0, [&](long i, int) { return dB(-20) * sine(1000, i, rate); });
         }},
        // The quiet part lies well under the relative gate: it counts for
        // nothing, where the absolute gate alone would take the figure down by 7 LU.
        {"2 s loud, 8 s 25 dB quieter", [](long rate) {
             Noise n;
             return make(rate, 10.0, [&](long i, int ch) { return (i < 2 * rate ? dB(-3) : dB(-28)) * n(ch); });
         }},
        // ...and here above it: it counts in full.
        {"2 s loud, 8 s 6 dB quieter", [](long rate) {
             Noise n;
             return make(rate, 10.0, [&](long i, int ch) { return (i < 2 * rate ? dB(-3) : dB(-9)) * n(ch); });
         }},
        {"noise in channel 0, a 3 kHz sine 18 dB down in channel 1", [](long rate) {
             Noise n;
             return make(rate, 5.0, [&](long i, int ch) { return ch == 0 ? dB(-10) * n(0) : dB(-28) * sine(3000, i, rate); });
         }},
        // Low and high ends of the weighting, where it departs most from flat.
        {"60 Hz and 3.5 kHz sines, one a channel", [](long rate) {
             return make(rate, 5.0, [&](long i, int ch) { return dB(-12) * sine(ch ? 3500 : 60, i, rate); });
         }},
    };
    return cases;
}

TEST(LoudnessMeter, AgreesWithLibebur128AcrossRatesAndSignals) {
    for (const long rate : {8000L, 22050L, 32000L, 44100L, 48000L, 96000L, 192000L})
        for (const Case& c : signals()) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + c.what);
            expectLikeReference(rate, c.make(rate));
        }
}

TEST(LoudnessMeter, EdgesAsLibebur128GivesThem) {
    Noise n;
    const long rate = 44100;
    auto noise = [&](long frames, float gain) {
        return make(rate, static_cast<double>(frames) / rate, [&](long, int ch) { return gain * n(ch); });
    };
    const long block = 4 * 4410;  // 400 ms
    struct Edge {
        const char* what;
        Signal x;
        const char* unmeasured;  // why there is no figure, as the reports say it; null for a figure
    };
    Signal withNaN = noise(5 * rate, dB(-6));
    withNaN[static_cast<size_t>(2 * (3 * rate) + 1)] = std::numeric_limits<float>::quiet_NaN();
    const char* const tooShort = "too short to measure (under one 400 ms block)";
    const char* const gated = "nothing above the -70 LUFS gate";
    const std::vector<Edge> edges = {
        {"nothing", {}, tooShort},
        {"a frame short of 400 ms", noise(block - 1, 0.5f), tooShort},
        {"exactly 400 ms: one block", noise(block, 0.5f), nullptr},
        {"400 ms and a frame short of the next 100 ms", noise(block + 4409, 0.5f), nullptr},
        {"silence", noise(3 * rate, 0.0f), gated},
        {"noise at -80 dBFS, under the absolute gate", noise(3 * rate, dB(-80)), gated},
        {"silence a frame short of 400 ms", noise(block - 1, 0.0f), tooShort},
        // The filter state turns NaN for good; those blocks count nowhere and
        // the figure is that of the blocks before, not NaN.
        {"a NaN sample at 3 s", withNaN, nullptr},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.what);
        expectLikeReference(rate, e.x);
        cli::LoudnessMeter meter(rate);
        meter.add(e.x.data(), static_cast<long>(e.x.size() / 2));
        const cli::LoudnessFigures f = meter.figures();
        EXPECT_EQ(std::isfinite(f.integrated), e.unmeasured == nullptr) << f.integrated;
        if (e.unmeasured) {
            EXPECT_STREQ(cli::unmeasuredLoudness(f), e.unmeasured);
        }
    }
}

TEST(LoudnessMeter, RefusesRatesItCannotFilter) {
    Noise n;
    for (const long rate : {0L, 4L, 15L, 2822401L}) {
        SCOPED_TRACE(rate);
        const Signal x = make(rate, rate > 100 ? 0.01 : 100.0, [&](long, int ch) { return 0.5f * n(ch); });
        EXPECT_TRUE(std::isnan(reference(rate, x))) << "libebur128 measures this rate";
        EXPECT_TRUE(std::isnan(measure(rate, x)));
        EXPECT_FALSE(cli::LoudnessMeter(rate).measures());
    }
    // libebur128 takes these, but the shelf's corner (1682 Hz) is not below
    // half the rate: its filter is unstable or folded there and its figures
    // meaningless (+11.6 LUFS for noise at -6 dBFS at 16 Hz, +inf at 1000 Hz).
    for (const long rate : {16L, 1000L, 3363L}) {
        SCOPED_TRACE(rate);
        EXPECT_TRUE(std::isnan(measure(rate, make(rate, 2.0, [&](long, int ch) { return 0.5f * n(ch); }))));
    }
    // The first rate above twice the corner is measured.
    const Signal x = make(3364, 5.0, [&](long, int ch) { return 0.5f * n(ch); });
    EXPECT_TRUE(cli::LoudnessMeter(3364).measures());
    EXPECT_NEAR(measure(3364, x), reference(3364, x), 0.01);
}

// However the frames arrive, and whichever build of the filter runs, the
// figure is the same to the last bit.
TEST(LoudnessMeter, ChunksLayoutsAndInstructionSetsGiveTheSameFigure) {
    using Instructions = cli::LoudnessMeter::Instructions;
    for (const long rate : {44100L, 48000L, 22050L, 8001L}) {
        Noise n;
        const Signal x = make(rate, 4.3, [&](long i, int ch) { return (i < rate ? dB(-3) : dB(-20)) * n(ch); });
        const long frames = static_cast<long>(x.size() / 2);
        Signal left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        for (long i = 0; i < frames; ++i) {
            left[static_cast<size_t>(i)] = x[static_cast<size_t>(2 * i)];
            right[static_cast<size_t>(i)] = x[static_cast<size_t>(2 * i + 1)];
        }
        const double whole = measure(rate, x);
        ASSERT_TRUE(std::isfinite(whole));
        cli::LoudnessMeter all(rate);
        all.add(x.data(), frames);
        const cli::LoudnessFigures wholeFigures = all.figures();
        ASSERT_TRUE(std::isfinite(wholeFigures.maxShortTerm));
        for (const Instructions instructions : {Instructions::best, Instructions::baseline})
            for (const long chunk : {1L, 7L, 512L, 4097L, frames}) {
                SCOPED_TRACE(std::to_string(rate) + " Hz, chunks of " + std::to_string(chunk) +
                             (instructions == Instructions::baseline ? ", baseline" : ""));
                cli::LoudnessMeter interleaved(rate, instructions), planar(rate, instructions);
                for (long i = 0; i < frames; i += chunk) {
                    const long m = std::min(chunk, frames - i);
                    interleaved.add(x.data() + 2 * i, m);
                    planar.add(left.data() + i, right.data() + i, m);
                }
                EXPECT_EQ(interleaved.integrated(), whole);
                EXPECT_EQ(planar.integrated(), whole);
                const cli::LoudnessFigures a = interleaved.figures(), b = planar.figures();
                EXPECT_EQ(a.integrated, whole);
                for (const auto& f : {a, b}) {
                    EXPECT_EQ(f.range, wholeFigures.range);
                    EXPECT_EQ(f.maxMomentary, wholeFigures.maxMomentary);
                    EXPECT_EQ(f.maxShortTerm, wholeFigures.maxShortTerm);
                }
            }
    }
}

// Asking for the figure leaves the meter as it was: more frames may follow.
TEST(LoudnessMeter, ReadingTheFigureMidwayChangesNothing) {
    Noise n;
    const Signal x = make(48000, 3.0, [&](long, int ch) { return dB(-10) * n(ch); });
    cli::LoudnessMeter meter(48000);
    const long frames = static_cast<long>(x.size() / 2);
    double early = 0;
    for (long i = 0; i < frames; i += 1001) {
        meter.add(x.data() + 2 * i, std::min(1001L, frames - i));
        if (i == 1001 * 40) early = meter.integrated();
    }
    EXPECT_TRUE(std::isfinite(early));
    EXPECT_EQ(meter.integrated(), measure(48000, x));
}

// EBU Tech 3341, case 1: a 1 kHz sine at -23 dBFS in both channels for 20 s.
TEST(LoudnessMeter, Tech3341Case1ReadsMinus23) {
    for (const long rate : {48000L, 44100L}) {
        SCOPED_TRACE(rate);
        EXPECT_NEAR(measure(rate, make(rate, 20.0, [&](long i, int) { return dB(-23) * sine(1000, i, rate); })), -23.0,
                    0.1);
    }
}

// ---- loudness range and the maxima ---------------------------------------------

struct Reference {
    double range, maxMomentary, maxShortTerm;
};

// libebur128 fed 100 ms at a time, read after each: the windows ending on
// each 100 ms boundary, as our meter takes them. Its loudness range steps
// the 3 s windows by 1 s, Tech 3342 by 100 ms at most (on a 20 s fade the
// two differ by 3 LU): ten meters, each started 100 ms after the last, and
// their windows taken together give the 100 ms steps.
Reference referenceFigures(long rate, const Signal& x) {
    Reference r{NAN, -INFINITY, -INFINITY};
    const size_t step = static_cast<size_t>((rate + 5) / 10), frames = x.size() / 2;
    std::vector<ebur128_state*> meters;
    for (size_t offset = 0; offset < 10; ++offset) {
        ebur128_state* m =
            ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_LRA | EBUR128_MODE_M | EBUR128_MODE_S);
        if (!m) return r;
        meters.push_back(m);
        for (size_t at = offset * step; at + step <= frames; at += step) {
            ebur128_add_frames_float(m, x.data() + 2 * at, step);
            double v;
            if (offset > 0) continue;
            if (ebur128_loudness_momentary(m, &v) == EBUR128_SUCCESS) r.maxMomentary = std::max(r.maxMomentary, v);
            if (ebur128_loudness_shortterm(m, &v) == EBUR128_SUCCESS) r.maxShortTerm = std::max(r.maxShortTerm, v);
        }
    }
    EXPECT_EQ(ebur128_loudness_range_multiple(meters.data(), meters.size(), &r.range), EBUR128_SUCCESS);
    for (ebur128_state*& m : meters) ebur128_destroy(&m);
    return r;
}

cli::LoudnessFigures figuresOf(long rate, const Signal& x) {
    cli::LoudnessMeter meter(rate);
    meter.add(x.data(), static_cast<long>(x.size() / 2));
    return meter.figures();
}

// Level (dBFS) of a sine per stretch of seconds, both channels.
struct Part {
    double seconds, dBFS;
};
Signal tones(long rate, double hz, const std::vector<Part>& parts) {
    double total = 0;
    for (const Part& p : parts) total += p.seconds;
    return make(rate, total, [&](long i, int) {
        double t = static_cast<double>(i) / rate;
        for (const Part& p : parts) {
            if (t < p.seconds) return p.dBFS <= -200 ? 0.0f : dB(p.dBFS) * sine(hz, i, rate);
            t -= p.seconds;
        }
        return 0.0f;
    });
}

TEST(LoudnessMeter, RangeAndMaximaAgreeWithLibebur128) {
    struct Figures {
        const char* what;
        std::function<Signal(long rate)> make;
    };
    const std::vector<Figures> cases = {
        {"steady 1 kHz at -18 dBFS, 12 s", [](long rate) { return tones(rate, 1000, {{12, -18}}); }},
        {"steps -20, -30, -25 dBFS, 8 s each", [](long rate) { return tones(rate, 1000, {{8, -20}, {8, -30}, {8, -25}}); }},
        {"a 0.2 s burst at -6 dBFS in 10 s at -36", [](long rate) {
             return tones(rate, 2000, {{5, -36}, {0.2, -6}, {4.8, -36}});
         }},
        {"bursts of 0.5 s at -10 dBFS every 2 s over silence", [](long rate) {
             return tones(rate, 440, {{1, -300}, {0.5, -10}, {1.5, -300}, {0.5, -10}, {1.5, -300}, {0.5, -10}, {1.5, -300},
                                      {0.5, -10}, {3, -300}});
         }},
        {"a slow fade in noise, 20 s", [](long rate) {
             Noise n;
             return make(rate, 20.0, [&](long i, int ch) {
                 return dB(-45.0 + 35.0 * static_cast<double>(i) / (20.0 * rate)) * n(ch);
             });
         }},
        {"shorter than a short-term window: 2 s of noise", [](long rate) {
             Noise n;
             return make(rate, 2.0, [&](long, int ch) { return dB(-12) * n(ch); });
         }},
        {"silence, 5 s", [](long rate) { return tones(rate, 1000, {{5, -300}}); }},
    };
    for (const long rate : {44100L, 48000L, 96000L, 22050L})
        for (const Figures& c : cases) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + c.what);
            const Signal x = c.make(rate);
            const Reference ref = referenceFigures(rate, x);
            const cli::LoudnessFigures ours = figuresOf(rate, x);
            EXPECT_NEAR(ours.range, ref.range, 0.1);
            if (std::isfinite(ref.maxMomentary)) {
                EXPECT_NEAR(ours.maxMomentary, ref.maxMomentary, 0.1);
            } else {
                EXPECT_EQ(ours.maxMomentary, ref.maxMomentary);
            }
            if (std::isfinite(ref.maxShortTerm)) {
                EXPECT_NEAR(ours.maxShortTerm, ref.maxShortTerm, 0.1);
            } else {
                EXPECT_EQ(ours.maxShortTerm, ref.maxShortTerm);
            }
        }
}

// EBU Tech 3342's loudness range cases 1 to 4 (1 kHz sines in both channels,
// 20 s a level; expected within 1 LU) and Tech 3341's cases 1 and 2, whose
// momentary and short-term loudness read the sine's level throughout.
TEST(LoudnessMeter, Tech3341And3342Cases) {
    struct Known {
        std::vector<Part> parts;
        double range;
    };
    const std::vector<Known> ranges = {
        {{{20, -20}, {20, -30}}, 10},
        {{{20, -20}, {20, -15}}, 5},
        {{{20, -40}, {20, -20}}, 20},
        {{{20, -50}, {20, -35}, {20, -20}, {20, -35}, {20, -50}}, 15},
    };
    for (const long rate : {48000L, 44100L})
        for (const Known& k : ranges) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, LRA " + std::to_string(k.range));
            EXPECT_NEAR(figuresOf(rate, tones(rate, 1000, k.parts)).range, k.range, 1.0);
        }
    for (const double level : {-23.0, -33.0}) {
        SCOPED_TRACE(level);
        const cli::LoudnessFigures f = figuresOf(48000, tones(48000, 1000, {{20, level}}));
        EXPECT_NEAR(f.maxMomentary, level, 0.1);
        EXPECT_NEAR(f.maxShortTerm, level, 0.1);
        EXPECT_NEAR(f.integrated, level, 0.1);
    }
}

// The series hold one window per 100 ms: a burst shows in the momentary
// series where it is, and in the short-term series for the 3 s after.
TEST(LoudnessMeter, SeriesPlaceTheWindowsInTime) {
    const long rate = 48000;
    const Signal x = tones(rate, 1000, {{4, -40}, {0.4, -10}, {5.6, -40}});
    cli::LoudnessMeter meter(rate);
    meter.add(x.data(), static_cast<long>(x.size() / 2));
    const std::vector<double> m = meter.momentary(), s = meter.shortTerm();
    ASSERT_EQ(m.size(), 100u);
    ASSERT_EQ(s.size(), 100u);
    // The window ending at 4.4 s holds the whole burst.
    EXPECT_EQ(std::max_element(m.begin(), m.end()) - m.begin(), 43);
    EXPECT_NEAR(m[43], -10.0, 0.1);
    EXPECT_NEAR(m[30], -40.0, 0.1);
    // Short-term windows ending from 4.4 s to 7.0 s hold it all.
    EXPECT_NEAR(s[43], s[69], 0.01);
    EXPECT_NEAR(s[71], s[69] - 3.0, 0.1);  // half of it
    EXPECT_NEAR(s[73], -40.0, 0.1);
    EXPECT_EQ(meter.figures().maxMomentary, m[43]);
}

}  // namespace
