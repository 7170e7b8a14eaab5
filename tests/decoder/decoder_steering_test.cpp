// The active law on programme that must not move it: wide stereo of plucked
// strings against the passive matrix, beside the cases that must steer hard
// (single sources, dialogue over ambience).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/decoder/decoder_support.h"

using namespace decoder_test;

namespace {

constexpr float kRate = 48000.0f;

Decoded run(const Stereo& in, bool active) {
    decoder::Decoder d;
    d.setSampleRate(kRate);
    d.setActive(active);
    d.setDelayMs(0.0f);  // windows of S line up with the fronts'
    return decode(d, in);
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1) + 0.5)];
}

// Figures of the active decode against the passive one over 50 ms windows.
struct Pumping {
    double within3dB[2];    // share of windows with L (R) within 3 dB of passive
    double median[2], low[2], high[2];  // gain in dB: median, 5th and 95th percentile
    double step95;          // 95th percentile of the gain change from one window to the next, L and R
    double shareActive[4], sharePassive[4];  // % of the four outputs' energy
};

Pumping measure(const Stereo& in) {
    const Decoded a = run(in, true), p = run(in, false);
    const int n = static_cast<int>(in.lt.size()), window = static_cast<int>(kRate * 0.05f);
    Pumping f{};
    std::vector<double> steps;
    for (int k = 0; k < 2; ++k) {
        std::vector<double> gains;
        int within = 0;
        for (int w = window * 5; w + window <= n; w += window) {
            const double g = dB(std::max(energy(a.ch[k], w, w + window), 1e-30) /
                                std::max(energy(p.ch[k], w, w + window), 1e-30));
            if (!gains.empty()) steps.push_back(std::fabs(g - gains.back()));
            gains.push_back(g);
            within += std::fabs(g) <= 3.0;
        }
        f.within3dB[k] = static_cast<double>(within) / gains.size();
        f.median[k] = percentile(gains, 0.5);
        f.low[k] = percentile(gains, 0.05);
        f.high[k] = percentile(gains, 0.95);
    }
    f.step95 = percentile(steps, 0.95);
    double ta = 0.0, tp = 0.0;
    for (int k = 0; k < 4; ++k) {
        ta += energy(a.ch[k], window * 5, n);
        tp += energy(p.ch[k], window * 5, n);
    }
    for (int k = 0; k < 4; ++k) {
        f.shareActive[k] = 100.0 * energy(a.ch[k], window * 5, n) / ta;
        f.sharePassive[k] = 100.0 * energy(p.ch[k], window * 5, n) / tp;
    }
    return f;
}

// Each side's strings on its own front, a third of the power shared.
TEST(SteeringLaw, WideStereoStaysPassive) {
    const int n = static_cast<int>(kRate * 8.0f);
    const Stereo strings = wideStereo(n, kRate, 0.33, 0.2);
    const Stereo in = mix(encode(strings.lt, kPadL), encode(strings.rt, kPadR));
    const Pumping f = measure(in);
    std::printf("[wide stereo] correlation %.2f\n", correlation(in.lt, in.rt));
    const char* names = "LRCS";
    for (int k = 0; k < 2; ++k)
        std::printf("[wide stereo] %c: within 3 dB %.1f %%, median %+.2f dB, 5..95 %% %+.2f..%+.2f dB\n", names[k],
                    100.0 * f.within3dB[k], f.median[k], f.low[k], f.high[k]);
    std::printf("[wide stereo] step between windows, 95th percentile %.2f dB\n", f.step95);
    for (int k = 0; k < 4; ++k)
        std::printf("[wide stereo] %c share %.1f %% (passive %.1f %%)\n", names[k], f.shareActive[k], f.sharePassive[k]);
    for (int k = 0; k < 2; ++k) EXPECT_GE(f.within3dB[k], 0.95) << names[k];
    EXPECT_LE(f.step95, 2.0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.shareActive[k], f.sharePassive[k], 2.0) << names[k];
}

// 5.1 on a side-keeping encode: a surround through the S path, weighed
// 0.8718 into its own output and 0.4899 into the other (against the 0.71 the
// S fold gives each), comes out of its own rear speaker; the mono S of the
// fold still reaches both alike. Outputs 4 and 5 are Ls and Rs.
TEST(SteeringLaw, FivePointOneKeepsSideSurroundsApart) {
    struct Case {
        const char* name;
        float toLt, toRt;  // weights of the S path's Lt and Rt
        int wanted;        // 4 Ls, 5 Rs, -1 both alike
    };
    const Case cases[] = {{"Ls", 0.8718f / 0.71f, 0.4899f / 0.71f, 4},
                          {"Rs", 0.4899f / 0.71f, 0.8718f / 0.71f, 5},
                          {"mono S", 1.0f, 1.0f, -1}};
    const int n = static_cast<int>(kRate * 1.5f);
    const Stereo s = encode(bandNoise(n, kRate, 200.0, 6000.0, 0.25), kPadS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stereo in = s;
        for (int i = 0; i < n; ++i) in.lt[i] *= c.toLt, in.rt[i] *= c.toRt;
        decoder::Decoder d;
        d.setSampleRate(kRate);
        d.setLayout(decoder::Layout::surround51);
        const Decoded out = decode(d, in);
        const int from = static_cast<int>(kRate);
        const auto e = [&](int k) { return std::max(energy(out.ch[k], from, n), 1e-30); };
        const int wanted = c.wanted < 0 ? 4 : c.wanted;
        std::printf("[5.1] %-6s: L %.1f R %.1f C %.1f Ls %.1f Rs %.1f dB\n", c.name, dB(e(0) / e(wanted)),
                    dB(e(1) / e(wanted)), dB(e(2) / e(wanted)), dB(e(4) / e(wanted)), dB(e(5) / e(wanted)));
        for (const int k : {0, 1, 2}) EXPECT_LE(dB(e(k) / e(wanted)), -40.0) << k;
        if (c.wanted < 0)
            EXPECT_NEAR(dB(e(5) / e(4)), 0.0, 0.1);
        else
            EXPECT_LE(dB(e(9 - c.wanted) / e(wanted)), -20.0);
    }
}

}  // namespace
