// The decoder on our encoder's output: separation, two sources, a jump,
// rates, and the passive matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/decoder/decoder_support.h"

using namespace decoder_test;

namespace {

constexpr float kRate = 48000.0f;
constexpr const char* kOutputName[4] = {"L", "R", "C", "S"};

enum class Signal { noise, tone };

struct SeparationCase {
    Signal signal;
    Pad pad;
};

std::vector<float> source(Signal s, int n, float rate = kRate) {
    return s == Signal::noise ? bandNoise(n, rate, 200.0, 6000.0, 0.25) : tone(n, rate, 1000.0, 0.35);
}

class Separation : public ::testing::TestWithParam<SeparationCase> {};

// One source at a time, after the steering settles: the wanted output at
// least 60 dB above every other.
TEST_P(Separation, ActiveDecoderKeepsEachPositionInItsOwnOutput) {
    const SeparationCase& c = GetParam();
    const int n = static_cast<int>(kRate * 1.5f);
    decoder::Decoder d;
    d.setSampleRate(kRate);
    const Decoded out = decode(d, encode(source(c.signal, n), c.pad));
    const int from = static_cast<int>(kRate), to = n;
    const double wanted = energy(out.ch[c.pad.output], from, to);
    ASSERT_GT(wanted, 0.0);
    std::string row = std::string(c.signal == Signal::noise ? "noise" : "tone ") + " at " + c.pad.name + ":";
    for (int k = 0; k < 4; ++k) {
        if (k == c.pad.output) continue;
        const double sep = dB(wanted / std::max(energy(out.ch[k], from, to), 1e-30));
        row += std::string(" ") + kOutputName[k] + " " + std::to_string(sep).substr(0, 5) + " dB";
        EXPECT_GE(sep, 60.0) << "crosstalk into " << kOutputName[k];
    }
    std::printf("[separation] %s\n", row.c_str());
}

INSTANTIATE_TEST_SUITE_P(Positions, Separation,
                         ::testing::Values(SeparationCase{Signal::noise, kPadL}, SeparationCase{Signal::noise, kPadC},
                                           SeparationCase{Signal::noise, kPadR}, SeparationCase{Signal::noise, kPadS},
                                           SeparationCase{Signal::tone, kPadL}, SeparationCase{Signal::tone, kPadC},
                                           SeparationCase{Signal::tone, kPadR}, SeparationCase{Signal::tone, kPadS}),
                         [](const auto& info) {
                             return std::string(info.param.signal == Signal::noise ? "Noise" : "Tone") +
                                    info.param.pad.name;
                         });

// The readout for meters: the dominance points at the source's position, and
// each output's level is the level of what the last block put out.
TEST(ActiveDecoder, ReadoutPointsAtTheSource) {
    struct Case {
        Pad pad;
        float x, y;
    };
    const Case cases[] = {{kPadL, 1.0f, 0.0f}, {kPadC, 0.0f, 1.0f}, {kPadR, -1.0f, 0.0f}, {kPadS, 0.0f, -1.0f}};
    const int n = 512 * 47;  // whole blocks: the last one is what the readout measured
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pad.name);
        const Stereo in = encode(source(Signal::noise, n), c.pad);
        decoder::Decoder d;
        d.setSampleRate(kRate);
        const Decoded out = decode(d, in, 512);
        const decoder::Readout r = d.readout();
        EXPECT_NEAR(r.x, c.x, 0.02);
        EXPECT_NEAR(r.y, c.y, 0.02);
        if (c.x != 0.0f) {
            EXPECT_GT(r.leftRightDb * c.x, 30.0f);
        }
        if (c.y != 0.0f) {
            EXPECT_GT(r.centreSurroundDb * c.y, 30.0f);
        }
        const int k = c.pad.output;
        EXPECT_NEAR(r.outputDb[k], dB(energy(out.ch[k], n - 512, n) / 512.0), 0.01);
        EXPECT_LT(r.outputDb[k == 0 ? 1 : 0], r.outputDb[k] - 40.0f);
    }
}

// Below about -70 dBFS nothing steers: a noise floor or dither before a
// source leaves the matrix passive. The level of a single source at L decides.
TEST(ActiveDecoder, QuietInputStaysPassive) {
    struct Case {
        double dBFS;
        bool steered;
    };
    const int n = static_cast<int>(kRate * 0.5f);
    for (const Case& c : {Case{-100.0, false}, Case{-95.0, false}, Case{-60.0, true}, Case{-20.0, true}}) {
        SCOPED_TRACE(c.dBFS);
        const std::vector<float> x = tone(n, kRate, 1000.0, std::pow(10.0, c.dBFS / 20.0) * 1.41421356);
        decoder::Decoder d;
        d.setSampleRate(kRate);
        const Decoded out = decode(d, Stereo{x, std::vector<float>(n, 0.0f)});
        const double centre = dB(energy(out.ch[2], n / 2, n) / energy(out.ch[0], n / 2, n));
        if (c.steered)
            EXPECT_LT(centre, -40.0);
        else
            EXPECT_NEAR(centre, -3.01, 0.05);
    }
}

// Passive decoding gives what the matrix says: 3 dB down in the two adjacent
// outputs, nothing in the opposite one.
TEST(PassiveDecoder, AdjacentOutputsThreeDecibelsDown) {
    const int n = static_cast<int>(kRate);
    const std::vector<float> noise = bandNoise(n, kRate, 200.0, 6000.0, 0.25);
    const int opposite[4] = {1, 0, 3, 2};  // by output: L-R, C-S
    for (const Pad& pad : {kPadL, kPadC, kPadR, kPadS}) {
        SCOPED_TRACE(pad.name);
        decoder::Decoder d;
        d.setSampleRate(kRate);
        d.setActive(false);
        d.setDelayMs(0.0f);
        const Decoded out = decode(d, encode(noise, pad));
        const double wanted = energy(out.ch[pad.output], n / 4, n);
        for (int k = 0; k < 4; ++k) {
            if (k == pad.output) continue;
            const double rel = dB(std::max(energy(out.ch[k], n / 4, n), 1e-30) / wanted);
            if (k == opposite[pad.output])
                EXPECT_LE(rel, -60.0) << kOutputName[k];
            else
                EXPECT_NEAR(rel, -3.0, 0.3) << kOutputName[k];
        }
    }
}

// Dialogue at C with ambience at S 10 dB lower: the dialogue stays in C
// within 0.2 dB of the passive decode of the dialogue alone, and what the
// matrices in use put of it into S, weighted by its energy, at least 60 dB
// under what they put into C;
// the ambience loses no more than 3 dB in S and gains no more than 3 dB in
// the fronts.
TEST(ActiveDecoder, DialogueStaysCentredOverAmbience) {
    const int n = static_cast<int>(kRate * 3.0f);
    std::vector<float> dialogue = bandNoise(n, kRate, 300.0, 3400.0, 0.25, 7);
    for (int i = 0; i < n; ++i)  // syllable-rate level changes
        dialogue[i] *= static_cast<float>(0.6 + 0.4 * std::sin(6.283185307179586 * 4.0 * i / kRate));
    const std::vector<float> ambience = bandNoise(n, kRate, 200.0, 6000.0, 0.25 * 0.31622777, 11);
    const Stereo d = encode(dialogue, kPadC), a = encode(ambience, kPadS);
    const auto run = [](const Stereo& in, bool active) {
        decoder::Decoder dec;
        dec.setSampleRate(kRate);
        dec.setActive(active);
        return decode(dec, in);
    };
    const Decoded mixActive = run(mix(d, a), true), dialoguePassive = run(d, false), ambiencePassive = run(a, false);
    // The dialogue's share of S read from the law: the steering the readout
    // reports after each block, through the matrix it gives.
    double worstBlock = -200.0, sumS = 0.0, sumC = 0.0;
    {
        decoder::Decoder dec;
        dec.setSampleRate(kRate);
        const Stereo in = mix(d, a);
        Decoded scratch;
        for (auto& c : scratch.ch) c.resize(256);
        for (int at = 0; at + 256 <= n; at += 256) {
            float* o[decoder::kOutputs];
            for (int c = 0; c < decoder::kOutputs; ++c) o[c] = scratch.ch[c].data();
            dec.process(in.lt.data() + at, in.rt.data() + at, o, 256, false);
            if (at < static_cast<int>(kRate)) continue;
            const decoder::Readout r = dec.readout();
            const decoder::Matrix m = decoder::steeredMatrix(r.x, r.y);
            const double s = m.s[0] + m.s[1], c = m.c[0] + m.c[1];  // the response to Lt = Rt
            worstBlock = std::max(worstBlock, dB(std::max(s * s, 1e-30) / (c * c)));
            const double w = energy(d.lt, at, at + 256);
            sumS += s * s * w;
            sumC += c * c * w;
        }
    }
    const double dialogueInS = dB(std::max(sumS, 1e-30) / sumC);
    const int from = static_cast<int>(kRate), to = n;
    const auto e = [&](const Decoded& x, int k) { return energy(x.ch[k], from, to); };
    const double centre = dB(e(mixActive, 2) / e(dialoguePassive, 2));
    const double surround = dB(e(mixActive, 3) / e(ambiencePassive, 3));
    const double fronts = dB((e(mixActive, 0) + e(mixActive, 1)) / (e(ambiencePassive, 0) + e(ambiencePassive, 1)));
    std::printf("[two sources] C %+.2f dB, S %+.2f dB, L+R against the ambience alone %+.2f dB, dialogue in S "
                "%.1f dB (worst block %.1f dB)\n",
                centre, surround, fronts, dialogueInS, worstBlock);
    EXPECT_NEAR(centre, 0.0, 0.2);
    EXPECT_LE(dialogueInS, -60.0);
    EXPECT_GE(surround, -3.0);
    EXPECT_LE(fronts, 3.0);
}

// A source jumping from L to R: within 30 ms the steering has moved (every
// other output 40 dB under R), and no 1 ms window of any output is louder
// than the source's own steady level in R.
TEST(ActiveDecoder, SettlesQuicklyAfterAJumpWithoutAClick) {
    for (const Signal signal : {Signal::tone, Signal::noise}) {
        SCOPED_TRACE(signal == Signal::tone ? "tone" : "noise");
        const int n = static_cast<int>(kRate * 1.5f), jump = static_cast<int>(kRate * 0.75f);
        const std::vector<float> src = source(signal, n);
        const Stereo atL = encode(src, kPadL), atR = encode(src, kPadR);
        // The jump is a 2 ms raised-cosine crossfade, so that the input itself has no step.
        Stereo in = atL;
        const int fade = static_cast<int>(kRate * 0.002f);
        for (int i = jump; i < n; ++i) {
            const double t = i - jump >= fade ? 1.0 : 0.5 - 0.5 * std::cos(3.141592653589793 * (i - jump) / fade);
            in.lt[i] = static_cast<float>((1.0 - t) * atL.lt[i] + t * atR.lt[i]);
            in.rt[i] = static_cast<float>((1.0 - t) * atL.rt[i] + t * atR.rt[i]);
        }
        decoder::Decoder d;
        d.setSampleRate(kRate);
        d.setDelayMs(0.0f);  // the steering is measured, not the surround delay
        const Decoded out = decode(d, in);

        const int ms = static_cast<int>(kRate / 1000.0f);
        const auto peak = [&](int k, int from, int to) {
            float p = 0.0f;
            for (int i = from; i < to; ++i) p = std::max(p, std::fabs(out.ch[k][i]));
            return p;
        };
        // The source's own level: its peak in the output it belongs to, before and after.
        const float steady = std::max(peak(0, jump - 500 * ms, jump), peak(1, jump + 100 * ms, n));
        for (int k = 0; k < 4; ++k)
            for (int w = jump - 100 * ms; w < jump + 300 * ms; w += ms)
                ASSERT_LE(peak(k, w, w + ms), steady * 1.0116f) << kOutputName[k] << " at " << (w - jump) / ms << " ms";

        // A gain step shows as a spike in the second difference, far above a
        // tone's own (its level times (2 pi f / rate)^2).
        if (signal == Signal::tone) {
            const auto curvature = [&](int k, int from, int to) {
                float c = 0.0f;
                for (int i = from; i < to; ++i)
                    c = std::max(c, std::fabs(out.ch[k][i + 1] - 2.0f * out.ch[k][i] + out.ch[k][i - 1]));
                return c;
            };
            const float smooth = curvature(1, n - 200 * ms, n - 1);
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(curvature(k, jump - 100 * ms, jump + 300 * ms), 1.5f * smooth) << kOutputName[k];
        }

        const int from = jump + 50 * ms, to = jump + 100 * ms;
        const double wanted = energy(out.ch[1], from, to);
        for (const int k : {0, 2, 3})
            EXPECT_GE(dB(wanted / std::max(energy(out.ch[k], from, to), 1e-30)), 40.0) << kOutputName[k];
        std::string settle;
        for (int t = 0; t < 60; t += 5) {
            double worst = 0.0;
            for (const int k : {0, 2, 3})
                worst = std::max(worst, energy(out.ch[k], jump + t * ms, jump + (t + 5) * ms));
            const double crosstalk = dB(worst / energy(out.ch[1], jump + t * ms, jump + (t + 5) * ms));
            settle += " " + std::to_string(t) + ":" + std::to_string(crosstalk).substr(0, 5);
            // The law that keeps wide stereo passive must not slow this
            // down: 40 dB by the 30..35 ms window, as before it.
            if (t == 30) {
                EXPECT_LE(crosstalk, -40.0) << "still settling 30 ms after the jump";
            }
        }
        std::printf("[jump] worst crosstalk by 5 ms window after the jump (ms:dB):%s\n", settle.c_str());
    }
}

// The surround path at each rate: passband, both band edges and the delay,
// designed for the rate the decoder runs at.
TEST(SurroundPath, BandLimitAndDelayFollowTheRate) {
    for (const double rate : {22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        const int n = static_cast<int>(rate);
        const auto gainAt = [&](double hz) {
            const std::vector<float> x = tone(n, rate, hz, 0.5);
            Stereo in{x, x};
            for (float& v : in.lt) v = -v;  // what the encoder puts in Lt for S
            decoder::Decoder d;
            d.setSampleRate(rate);
            d.setActive(false);
            const Decoded out = decode(d, in, 1000);
            std::vector<float> want(n);
            for (int i = 0; i < n; ++i) want[i] = 0.70710678f * 2.0f * x[i];
            return dB(energy(out.ch[3], n / 2, n) / energy(want, n / 2, n));
        };
        EXPECT_NEAR(gainAt(1000.0), 0.0, 0.3);
        EXPECT_LE(gainAt(45.0), -20.0);
        EXPECT_LE(gainAt(std::min(13000.0, 0.49 * rate)), -15.0);

        // The delay is a plain shift of the undelayed path.
        const std::vector<float> x = bandNoise(n / 4, rate, 200.0, 6000.0, 0.25);
        Stereo in{x, std::vector<float>(x.size(), 0.0f)};
        decoder::Decoder now, later;
        for (auto* d : {&now, &later}) {
            d->setSampleRate(rate);
            d->setActive(false);
        }
        now.setDelayMs(0.0f);
        later.setDelayMs(20.0f);
        const Decoded a = decode(now, in), b = decode(later, in, 333);
        const int shift = static_cast<int>(rate * 0.02 + 0.5);
        for (int i = 0; i < shift; ++i) ASSERT_EQ(b.ch[3][i], 0.0f);
        for (int i = shift; i < n / 4; ++i) ASSERT_EQ(b.ch[3][i], a.ch[3][i - shift]) << i;
    }
}

// A rate change between blocks: the decoder goes on from 48 kHz to 96 kHz,
// stays finite and separates the new material as well as a fresh instance.
TEST(ActiveDecoder, RateChangeMidStream) {
    const Stereo first = encode(source(Signal::noise, 24000), kPadL, 48000.0f);
    const Stereo second = encode(source(Signal::noise, 96000, 96000.0f), kPadS, 96000.0f);
    decoder::Decoder d;
    d.setSampleRate(48000.0);
    decode(d, first);
    d.setSampleRate(96000.0);
    const Decoded out = decode(d, second);
    for (int k = 0; k < decoder::kOutputs; ++k)
        for (const float v : out.ch[k]) ASSERT_TRUE(std::isfinite(v));
    const double wanted = energy(out.ch[3], 48000, 96000);
    for (const int k : {0, 1, 2}) EXPECT_GE(dB(wanted / std::max(energy(out.ch[k], 48000, 96000), 1e-30)), 40.0);
}

}  // namespace
