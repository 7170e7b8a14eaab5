// The decoder module as a host sees it: the record, the parameters and what
// each layout puts in the six outputs, all through the record's entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/matrix_decoder.h"
#include "tests/decoder/decoder_support.h"

using namespace vst;
using namespace decoder_test;
namespace dp = model::decoder_params;

namespace {

struct Host {
    Host() : effect(new MatrixDecoder(quietHost)), fx(effect->getAeffect()) {}
    ~Host() { fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f); }
    std::string text(VstInt32 op, VstInt32 index) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        buffer[63] = '\0';
        fx->dispatcher(fx, op, index, 0, buffer, 0.0f);
        return buffer;
    }
    MatrixDecoder* effect;
    AEffect* fx;
};

TEST(DecoderModule, RecordAsTheContractSays) {
    Host h;
    EXPECT_EQ(h.fx->magic, kEffectMagic);
    EXPECT_EQ(h.fx->numInputs, 2);
    EXPECT_EQ(h.fx->numOutputs, 6);
    EXPECT_EQ(h.fx->numParams, 5);
    EXPECT_EQ(h.fx->uniqueID, 0x566E4463);  // 'VnDc'
    EXPECT_EQ(h.fx->flags & effFlagsHasEditor, 0);
    EXPECT_NE(h.fx->flags & effFlagsCanReplacing, 0);
    EXPECT_EQ(h.fx->initialDelay, 0);  // the surround delay is not latency
    EXPECT_EQ(h.text(effGetEffectName, 0), "Vantrel Decoder");
}

struct ParameterCase {
    int index;
    float value;
    const char* name;
    const char* label;
    const char* display;
};

// Names, labels, defaults' displays and the display at other values.
TEST(DecoderModule, ParametersNameLabelAndDisplay) {
    const ParameterCase cases[] = {
        {dp::kMode, 1.0f, " Mode ", "", "Active"},
        {dp::kMode, 0.49f, " Mode ", "", "Passive"},
        {dp::kMode, 0.5f, " Mode ", "", "Active"},
        {dp::kOutput, 0.0f, " Output ", "", "4.0"},
        {dp::kOutput, 1.0f / 3.0f, " Output ", "", "5.1"},
        {dp::kOutput, 0.5f, " Output ", "", "Stereo"},  // 0.5 * 3 + 0.5 = 2
        {dp::kOutput, 1.0f, " Output ", "", "Mono"},
        {dp::kSurroundDelay, 20.0f / 30.0f, " Surround Delay ", "ms", "20.0"},
        {dp::kSurroundDelay, 0.0f, " Surround Delay ", "ms", "0.0"},
        {dp::kSurroundDelay, 1.0f, " Surround Delay ", "ms", "30.0"},
        {dp::kSteeringSpeed, 0.5f, " Steering Speed ", "%", "50"},
        {dp::kSteeringSpeed, 0.126f, " Steering Speed ", "%", "13"},
        {dp::kOutputLevel, model::kUnityLevel, " Output Level ", "dB", "+0.0"},
        {dp::kOutputLevel, 0.0f, " Output Level ", "dB", "-9.9"},
        {dp::kOutputLevel, 1.0f, " Output Level ", "dB", "+5.9"},
    };
    Host h;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.value));
        h.fx->setParameter(h.fx, c.index, c.value);
        EXPECT_EQ(h.fx->getParameter(h.fx, c.index), c.value);
        EXPECT_EQ(h.text(effGetParamName, c.index), c.name);
        EXPECT_EQ(h.text(effGetParamLabel, c.index), c.label);
        EXPECT_EQ(h.text(effGetParamDisplay, c.index), c.display);
    }
}

TEST(DecoderModule, DefaultsAndRejectedValues) {
    Host h;
    const float defaults[5] = {1.0f, 0.0f, 20.0f / 30.0f, 0.5f, model::kUnityLevel};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h.fx->getParameter(h.fx, i), defaults[i]) << i;
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()})
        for (int i = 0; i < 5; ++i) {
            h.fx->setParameter(h.fx, i, bad);
            EXPECT_EQ(h.fx->getParameter(h.fx, i), defaults[i]) << i;
        }
    // Out of range: ignored indices, clamped values.
    h.fx->setParameter(h.fx, 5, 0.3f);
    h.fx->setParameter(h.fx, -1, 0.3f);
    EXPECT_EQ(h.fx->getParameter(h.fx, 5), 0.0f);
    h.fx->setParameter(h.fx, dp::kOutput, 7.0f);
    EXPECT_EQ(h.text(effGetParamDisplay, dp::kOutput), "Mono");
    EXPECT_EQ(h.text(effGetParamName, 9), "");
}

// Rates no host means (zero, negative, tiny, absurdly high, NaN) leave the
// decoder at the rate it had: it renders exactly what an untouched one does.
TEST(DecoderModule, NonsenseRatesAreIgnored) {
    const int n = 2048;
    Stereo in{bandNoise(n, 44100.0, 200.0, 6000.0, 0.2), tone(n, 44100.0, 700.0, 0.3)};
    std::vector<float> ref[6], got[6];
    for (auto* outs : {&ref, &got}) {
        Host h;
        if (outs == &got)
            for (const float rate : {0.0f, -48000.0f, 1e-40f, 999.0f, 2e6f, 3e38f,
                                     std::numeric_limits<float>::quiet_NaN()})
                h.fx->dispatcher(h.fx, effSetSampleRate, 0, 0, nullptr, rate);
        float* o[6];
        for (int c = 0; c < 6; ++c) {
            (*outs)[c].assign(n, 0.0f);
            o[c] = (*outs)[c].data();
        }
        float* i2[2] = {in.lt.data(), in.rt.data()};
        h.fx->processReplacing(h.fx, i2, o, n);
    }
    for (int c = 0; c < 6; ++c) EXPECT_EQ(std::memcmp(ref[c].data(), got[c].data(), n * sizeof(float)), 0) << c;
}

// A hostile host changes the rate while audio runs, with no suspend between:
// the first block at the new rate must stay near what the tone gives at
// either rate (a 0.5 tone: at most 0.71 in any output), never the burst of
// old filter states through new coefficients.
TEST(DecoderModule, RateChangeWhileRunningGivesNoBurst) {
    struct Case {
        float from, to, hz;
        bool active;
        float ltSign, rtSign;  // the tone's placement: S is Lt -, Rt +
    };
    const Case cases[] = {
        {1000.0f, 1536000.0f, 200.0f, false, -1.0f, 1.0f}, {1000.0f, 44100.0f, 200.0f, true, -1.0f, 1.0f},
        {8000.0f, 384000.0f, 100.0f, false, 1.0f, 0.0f},   {44100.0f, 384000.0f, 490.0f, true, -1.0f, 1.0f},
        {48000.0f, 384000.0f, 440.0f, false, -1.0f, 1.0f}, {384000.0f, 8000.0f, 3000.0f, true, -1.0f, 1.0f},
        {96000.0f, 44100.0f, 1000.0f, true, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " Hz to " + std::to_string(c.to) + " Hz, " + std::to_string(c.hz) +
                     " Hz, " + (c.active ? "active" : "passive"));
        Host h;
        h.fx->setParameter(h.fx, dp::kMode, c.active ? 1.0f : 0.0f);
        h.fx->dispatcher(h.fx, effSetSampleRate, 0, 0, nullptr, c.from);
        h.fx->dispatcher(h.fx, effMainsChanged, 0, 1, nullptr, 0.0f);
        constexpr int kBlock = 4096;
        std::vector<float> lt(kBlock), rt(kBlock), out[6];
        float* o[6];
        for (int k = 0; k < 6; ++k) {
            out[k].assign(kBlock, 0.0f);
            o[k] = out[k].data();
        }
        float* in[2] = {lt.data(), rt.data()};
        long t = 0;
        double peak = 0.0;
        for (int block = 0; block < 8; ++block) {
            const float rate = block < 4 ? c.from : c.to;
            if (block == 4) h.fx->dispatcher(h.fx, effSetSampleRate, 0, 0, nullptr, c.to);
            for (int i = 0; i < kBlock; ++i, ++t) {
                const float x = 0.5f * std::sin(6.2831853f * c.hz * static_cast<float>(t % 48000) / rate);
                lt[i] = c.ltSign * x;
                rt[i] = c.rtSign * x;
            }
            h.fx->processReplacing(h.fx, in, o, kBlock);
            if (block >= 4)
                for (const auto& ch : out)
                    for (const float v : ch) peak = std::max(peak, static_cast<double>(std::fabs(v)));
        }
        EXPECT_LE(peak, 1.0);
    }
}

// What each layout writes, on a signal whose channels are told apart: in
// passive mode with no delay, from a block of a steady mixture.
TEST(DecoderModule, LayoutsFillTheOutputsAsDocumented) {
    const int n = 4800;
    Stereo in{tone(n, 48000.0, 1000.0, 0.5), tone(n, 48000.0, 1500.0, 0.25)};
    const float quietLevel = 0.3f;  // about -5 dB: each layout applies it
    const float g = model::levelGain(quietLevel);
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(dp::kLayoutNames[layout]);
        Host h;
        h.fx->setParameter(h.fx, dp::kMode, 0.0f);
        h.fx->setParameter(h.fx, dp::kSurroundDelay, 0.0f);
        h.fx->setParameter(h.fx, dp::kOutput, dp::valueForLayout(layout));
        h.fx->setParameter(h.fx, dp::kOutputLevel, quietLevel);
        h.fx->dispatcher(h.fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        h.fx->dispatcher(h.fx, effMainsChanged, 0, 1, nullptr, 0.0f);
        std::vector<float> out[6];
        float* o[6];
        for (int c = 0; c < 6; ++c) {
            out[c].assign(n, 9.0f);
            o[c] = out[c].data();
        }
        float* i2[2] = {in.lt.data(), in.rt.data()};
        h.fx->processReplacing(h.fx, i2, o, n);
        // The surround output is band-limited; compare it at the matrix's level only.
        for (int i = 0; i < n; ++i) {
            const double lt = in.lt[i], rt = in.rt[i];
            const double c = 0.70710678 * (lt + rt);
            switch (layout) {
                case 0:
                    ASSERT_NEAR(out[0][i], g * lt, 1e-6);
                    ASSERT_NEAR(out[1][i], g * rt, 1e-6);
                    ASSERT_NEAR(out[2][i], g * c, 1e-6);
                    ASSERT_EQ(out[4][i], 0.0f);
                    ASSERT_EQ(out[5][i], 0.0f);
                    break;
                case 1:
                    ASSERT_NEAR(out[0][i], g * lt, 1e-6);
                    ASSERT_NEAR(out[1][i], g * rt, 1e-6);
                    ASSERT_NEAR(out[2][i], g * c, 1e-6);
                    ASSERT_EQ(out[3][i], 0.0f);
                    ASSERT_EQ(out[4][i], out[5][i]);
                    break;
                case 2:
                    ASSERT_EQ(out[0][i], g * in.lt[i]);
                    ASSERT_EQ(out[1][i], g * in.rt[i]);
                    for (int k = 2; k < 6; ++k) ASSERT_EQ(out[k][i], 0.0f);
                    break;
                case 3:
                    for (int k = 0; k < 6; ++k) ASSERT_EQ(out[k][i], (in.lt[i] + in.rt[i]) * 0.5f * g);
                    break;
            }
        }
        // Surround at the matrix's level: 0.7071 (Rt - Lt) for 4.0, half that
        // power in each of Ls and Rs for 5.1, measured after the filters settle.
        if (layout <= 1) {
            std::vector<float> diff(n);
            for (int i = 0; i < n; ++i) diff[i] = 0.70710678f * g * (in.rt[i] - in.lt[i]);
            const double want = energy(diff, n / 2, n);
            const double got = layout == 0 ? energy(out[3], n / 2, n) : 2.0 * energy(out[4], n / 2, n);
            EXPECT_NEAR(dB(got / want), 0.0, 0.3);
        }
    }
}

}  // namespace
