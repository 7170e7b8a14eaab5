// The fast encoder against the plain one: long random runs with the settings
// changed between blocks (and from inside a meter delivery), every output bit,
// every delivery and the carried state compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/encoder/encoder_support.h"

using namespace encoder_test;
using namespace model;

namespace {

// One way of calling the encoder: adding to the output or replacing it, with a fixed or a random
// block size. The name goes into the test's name and its failure messages.
struct Scenario {
    const char* name;
    bool accumulate;
    int blockSize;  // 0: random sizes 1..700
};

// Pairs each scenario with one kernel of the fast encoder, so a failing test names both the
// calling pattern and the instruction set.
class Equality : public ::testing::TestWithParam<std::tuple<Scenario, dsp::Kernel>> {};

// A sample of the random stimulus: mostly noise, with stretches of the
// special values that steer the loop down its rarer paths.
float stimulus(std::mt19937& rng, int mode) {
    // The caller holds mode, 0 to 6, for a stretch of blocks; 6 takes the default branch, quiet
    // noise. Modes use up different amounts of rng, which does no harm, since both encoders get
    // copies of the same finished buffers.
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    switch (mode) {
        case 0: return u(rng);
        case 1: return 0.0f;
        case 2: return u(rng) * 4e-6f;  // around the floor
        case 3: return u(rng) * 3.0f;   // beyond full scale
        case 4: {
            // The first two values lie exactly on the input floor and 1e-7 lies inside it. The
            // negative zero and the tiny values show up any difference in sign or underflow
            // handling.
            const float special[] = {1.907e-6f, -1.907e-6f, 1e-7f, -0.0f, 1.0f, -1.0f,
                                     std::numeric_limits<float>::denorm_min(), 1e-30f};
            return special[rng() % 8];
        }
        case 5: {  // now and then a non-finite or enormous sample
            // About one sample in 97 is special, which leaves the encoder ordinary samples in
            // between on which to recover.
            if (rng() % 97 != 0) return u(rng);
            const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 3e38f, -3e38f};
            return special[rng() % 5];
        }
        default: return u(rng) * 0.01f;
    }
}

// One random change of settings, the same for both rigs.
void randomChange(std::mt19937& rng, Rig& a, Rig& b) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Takes a value that is already drawn and gives it to both rigs. Drawing separately for each
    // would give them different settings, and the comparison would fail for no fault of the
    // encoder.
    auto both = [&](int index, float value) {
        a.set(index, value);
        b.set(index, value);
    };
    switch (rng() % 16) {
        case 0:
        case 1:
        case 2: both(kPadX, unit(rng)); break;
        case 3:
        case 4: both(kPadY, unit(rng)); break;
        // Just past the right edge of the pad, an ordinary step beyond the range, unlike the wild
        // values further down.
        case 5: both(kPadX, 1.015625f); break;
        case 6: both(kLevelL + static_cast<int>(rng() % 6), unit(rng)); break;
        case 7: both(kSurroundLimit, unit(rng)); break;
        case 8: both(kBypass, rng() % 3 == 0 ? 1.0f : 0.0f); break;
        case 9: {
            const float bits[] = {0, 8, 12, 16, 20};
            both(kDitherBits, bits[rng() % 5]);
            break;
        }
        case 10: both(kMetersDisabled, rng() % 4 == 0 ? 1.0f : 0.0f); break;
        case 11: both(rng() % 2 ? kPanCurve : kQuadrature, static_cast<float>(rng() % 2)); break;
        case 12: both(kEditorWindow, rng() % 4 == 0 ? 0.0f : 2.0f); break;
        case 13:
            // Suspending clears the filter histories, so both rigs must do it at the same point of
            // the stream.
            a.fx.suspend();
            b.fx.suspend();
            break;
        case 14: {
            // Listed and designed sets, as a host switches mid-stream.
            const float rates[] = {22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f, 8000.0f, 192000.0f, 384000.0f};
            const float r = rates[rng() % 8];
            a.fx.setSampleRate(r);
            b.fx.setSampleRate(r);
            break;
        }
        default: {  // far off the pad, both ways
            const float wild[] = {-3.0f, 7.5f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()};
            both(rng() % 2 ? kPadX : kPadY, wild[rng() % 5]);
            break;
        }
    }
}

// Compares what the next block starts from, since a difference there may reach the output only
// much later; checking after each block names the block where it arises. bitsOf tells -0.0 from
// 0.0 and lets identical NaNs match, which a plain float comparison would not.
void expectSameState(dsp::EngineState& f, dsp::EngineState& r, const std::string& where) {
    ASSERT_EQ(f.historyIndex, r.historyIndex) << where;
    // The history is a ring of three slots. Adding 2 or 1 modulo 3 steps back by one or two
    // places, so index 0 gives slots 2 and 1. The slot at historyIndex itself is not compared.
    const int h1 = (f.historyIndex + 2) % 3, h2 = (f.historyIndex + 1) % 3;
    for (int row = 0; row < 20; ++row) {
        ASSERT_EQ(bitsOf(f.biquadState[row][h1]), bitsOf(r.biquadState[row][h1])) << where << " row " << row;
        ASSERT_EQ(bitsOf(f.biquadState[row][h2]), bitsOf(r.biquadState[row][h2])) << where << " row " << row;
    }
    for (int k = 0; k < 18; ++k) ASSERT_EQ(bitsOf(f.allpassState[k]), bitsOf(r.allpassState[k])) << where << " ap " << k;
    for (int k = 0; k < 4; ++k) ASSERT_EQ(bitsOf(f.panGain[k]), bitsOf(r.panGain[k])) << where << " pan " << k;
    ASSERT_EQ(f.panRampLeft, r.panRampLeft) << where;
    ASSERT_EQ(f.padXTarget, r.padXTarget) << where;
    ASSERT_EQ(f.padYTarget, r.padYTarget) << where;
    ASSERT_EQ(f.padXNow, r.padXNow) << where;
    ASSERT_EQ(f.panDirty.load(), r.panDirty.load()) << where;
    ASSERT_EQ(f.meterCounter, r.meterCounter) << where;
    ASSERT_EQ(bitsOf(f.ditherValue), bitsOf(r.ditherValue)) << where;
    for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(f.meter[k].level, r.meter[k].level) << where << " meter " << k;
        ASSERT_EQ(f.meter[k].hold, r.meter[k].hold) << where << " meter " << k;
        ASSERT_EQ(f.meter[k].shown, r.meter[k].shown) << where << " meter " << k;
        ASSERT_EQ(f.meter[k].fresh, r.meter[k].fresh) << where << " meter " << k;
    }
}

TEST_P(Equality, FastEncoderMatchesThePlainOneBitForBit) {
    const Scenario sc = std::get<0>(GetParam());
    const dsp::Kernel kernel = std::get<1>(GetParam());
    if (!dsp::kernelRuns(kernel)) GTEST_SKIP() << "this build or processor has no such kernel";
    // A fixed seed makes a failure repeatable. accumulating64, for example, starts from 24301 +
    // 1984 + 7 = 26292. The kernel is not part of it, so each kernel meets the same sequence in a
    // given scenario.
    std::mt19937 rng(0x5eed + sc.blockSize * 31 + (sc.accumulate ? 7 : 0));
    Rig fast(Engine::fast, kernel), ref(Engine::reference);
    for (Rig* r : {&fast, &ref}) {
        r->set(kEditorWindow, 1.0f);
        r->set(kPadX, 0.3f);  // the first glide starts where the first sample finds the pad
        r->set(kPadY, 0.2f);
        // Now and then the editor's own code changes a setting mid-block.
        r->editor.onDelivery = [r](int count) {
            // Runs inside runBlock, so the engine has to pick up a setting that changes between
            // two samples of a block. Count 15 sets pad X to 0.5 and the S level to 1/7. The
            // changes depend on the count alone, so engines that deliver at different samples
            // drift apart and are caught.
            if (count % 3 == 0) r->set(kPadX, static_cast<float>(count % 10) / 10.0f);
            if (count % 5 == 0) r->set(kLevelS, static_cast<float>(count % 7) / 7.0f);
            if (count % 11 == 0) r->set(kMetersDisabled, static_cast<float>(count % 2));
        };
    }

    std::uint32_t seed = 1;
    long long done = 0;
    const long long total = 6 * 44100LL;
    int mode = 0, block = 0;
    while (done < total) {
        const int n = sc.blockSize ? sc.blockSize : 1 + static_cast<int>(rng() % 700);
        // A new mode is drawn before about one block in four, so a kind of signal lasts for
        // several blocks. About one block in three is preceded by one to three setting changes.
        if (rng() % 4 == 0) mode = static_cast<int>(rng() % 7);
        const int changes = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % 3) : 0;
        for (int c = 0; c < changes; ++c) randomChange(rng, fast, ref);

        std::vector<float> l(n), r(n), base(n);
        for (int i = 0; i < n; ++i) {
            l[i] = stimulus(rng, mode);
            r[i] = stimulus(rng, mode);
            // Noise that the output buffers hold beforehand: accumulating must add to it, and
            // replacing must leave no trace of it.
            base[i] = stimulus(rng, 0);
        }
        const bool inPlace = rng() % 8 == 0;  // outputs may be the input buffers
        // rl and rr are copied from fl and fr before either engine runs, so both start from the
        // same output contents. In place, those contents are the input itself.
        std::vector<float> fl = inPlace ? l : base, fr = inPlace ? r : base, rl = fl, rr = fr;
        // Each engine reads its own copy of the input, so a stray write to it by the first could
        // not change what the second one hears.
        std::vector<float> fli = l, fri = r, rli = l, rri = r;
        // Both engines run on this thread and share its dither generator. withSeed starts each
        // from the same state and returns the state it ends in; without it the second would go on
        // from the first one's draws.
        const std::uint32_t afterFast = withSeed(seed, [&] {
            if (inPlace)
                fast.runBlock(fl, fr, fl, fr, sc.accumulate);
            else
                fast.runBlock(fli, fri, fl, fr, sc.accumulate);
        });
        const std::uint32_t afterRef = withSeed(seed, [&] {
            if (inPlace)
                ref.runBlock(rl, rr, rl, rr, sc.accumulate);
            else
                ref.runBlock(rli, rri, rl, rr, sc.accumulate);
        });
        const std::string where = std::string(sc.name) + " block " + std::to_string(block) + " at " +
                                  std::to_string(done) + " mode " + std::to_string(mode);
        ASSERT_EQ(afterFast, afterRef) << where;
        // Carries the dither sequence on into the next block, as one unbroken stream would.
        seed = afterFast;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(bitsOf(fl[i]), bitsOf(rl[i])) << where << " Lt sample " << i << ": " << fl[i] << " vs " << rl[i];
            ASSERT_EQ(bitsOf(fr[i]), bitsOf(rr[i])) << where << " Rt sample " << i << ": " << fr[i] << " vs " << rr[i];
        }
        ASSERT_EQ(fast.editor.deliveries.size(), ref.editor.deliveries.size()) << where;
        for (std::size_t k = 0; k < fast.editor.deliveries.size(); ++k)
            ASSERT_TRUE(fast.editor.deliveries[k] == ref.editor.deliveries[k]) << where << " delivery " << k;
        expectSameState(fast.st(), ref.st(), where);
        done += n;
        ++block;
    }
    // The run went through the paths it was meant to (rates up to 384 kHz
    // stretch the meter period to 38400 samples).
    EXPECT_GT(fast.editor.deliveries.size(), 12u);
}

// The suffix keeps test names unique, since each scenario is instantiated once per kernel. The
// switch has no default, so compilers can warn when a kernel is added without a suffix.
std::string kernelSuffix(dsp::Kernel k) {
    switch (k) {
        case dsp::Kernel::sse2: return "_sse2";
        case dsp::Kernel::avx2: return "_avx2";
        case dsp::Kernel::avx512: return "_avx512";
    }
    return "_unknown";
}

// Twelve scenarios times three kernels make 36 tests, with names such as accumulating64_avx2.
// Kernels that this machine lacks are skipped when the test runs, not left out here.
INSTANTIATE_TEST_SUITE_P(
    Blocks, Equality,
    ::testing::Combine(::testing::Values(Scenario{"replacing1", false, 1}, Scenario{"replacing7", false, 7},
                                         Scenario{"replacing64", false, 64}, Scenario{"replacing512", false, 512},
                                         Scenario{"replacing4096", false, 4096}, Scenario{"replacingMixed", false, 0},
                                         Scenario{"accumulating1", true, 1}, Scenario{"accumulating7", true, 7},
                                         Scenario{"accumulating64", true, 64}, Scenario{"accumulating512", true, 512},
                                         Scenario{"accumulating4096", true, 4096},
                                         Scenario{"accumulatingMixed", true, 0}),
                       ::testing::Values(dsp::Kernel::sse2, dsp::Kernel::avx2, dsp::Kernel::avx512)),
    [](const auto& info) { return std::get<0>(info.param).name + kernelSuffix(std::get<1>(info.param)); });

}  // namespace
