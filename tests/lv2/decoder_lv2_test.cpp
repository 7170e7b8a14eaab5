// The decoder's LV2 binary under hostile control values: each port value,
// infinities and values past the ends included, must render exactly what the
// VST module renders for the host value it stands for; NaN keeps the value
// the port had. The declared ranges are exactly what is taken.
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

#include "lv2/decoder_ports.h"
#include "model/matrix_decoder.h"
#include "tests/lv2/lv2_loader.h"

namespace dp = model::decoder_params;
using namespace lv2decoder;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kFrames = 2048;

const LV2_Descriptor* descriptor() {
    static const LV2_Descriptor* d = lv2test::loadDescriptor(VANTREL_DECODER_LV2_BINARY);
    return d;
}

vst::VstIntPtr VSTCALLBACK host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

struct Input {
    std::vector<float> lt, rt;
    Input() : lt(kFrames), rt(kFrames) {
        for (int i = 0; i < kFrames; ++i) {
            lt[i] = 0.4f * std::sin(0.031f * i) + 0.1f * std::sin(0.27f * i);
            rt[i] = -0.3f * std::sin(0.031f * i) + 0.2f * std::sin(0.11f * i);
        }
    }
};

using Outputs = std::vector<float>[decoder::kOutputs];

// The LV2 side: every control at its default, then `port` set to `user`
// before the second of two runs.
void runLv2(int parameter, float user, Outputs& out) {
    const LV2_Descriptor* d = descriptor();
    ASSERT_NE(d, nullptr);
    LV2_Handle h = d->instantiate(d, 48000.0, "", nullptr);
    ASSERT_NE(h, nullptr);
    float controls[dp::kNumParams];
    for (int i = 0; i < dp::kNumParams; ++i) {
        controls[i] = kControls[i].defaultValue;
        d->connect_port(h, kFirstControl + i, &controls[i]);
    }
    Input in;
    for (auto& o : out) o.assign(kFrames, 0.0f);
    d->connect_port(h, kInputLt, in.lt.data());
    d->connect_port(h, kInputRt, in.rt.data());
    for (int c = 0; c < decoder::kOutputs; ++c) d->connect_port(h, kFirstOutput + c, out[c].data());
    d->activate(h);
    d->run(h, kFrames / 2);
    controls[parameter] = user;
    for (int c = 0; c < decoder::kOutputs; ++c) d->connect_port(h, kFirstOutput + c, out[c].data() + kFrames / 2);
    d->connect_port(h, kInputLt, in.lt.data() + kFrames / 2);
    d->connect_port(h, kInputRt, in.rt.data() + kFrames / 2);
    d->run(h, kFrames / 2);
    d->deactivate(h);
    d->cleanup(h);
}

// The VST side: the defaults, then the host value before the second half.
void runVst(int parameter, float value, Outputs& out) {
    MatrixDecoder fx(host);
    fx.setSampleRate(48000.0f);
    for (int i = 0; i < dp::kNumParams; ++i) fx.setParameter(i, valueFromUser(i, kControls[i].defaultValue));
    fx.resume();
    Input in;
    for (auto& o : out) o.assign(kFrames, 0.0f);
    for (int half = 0; half < 2; ++half) {
        if (half == 1) fx.setParameter(parameter, value);
        float* i2[2] = {in.lt.data() + half * kFrames / 2, in.rt.data() + half * kFrames / 2};
        float* o[decoder::kOutputs];
        for (int c = 0; c < decoder::kOutputs; ++c) o[c] = out[c].data() + half * kFrames / 2;
        fx.processReplacing(i2, o, kFrames / 2);
    }
}

TEST(DecoderLv2, HostileControlValuesGoToTheEndsOrKeepTheValue) {
    struct Case {
        int parameter;
        float user;   // the port value
        float value;  // the host value the VST module must be given for the same render
    };
    const float defaultOf[dp::kNumParams] = {1.0f, 0.0f, 20.0f / 30.0f, 0.5f, model::kUnityLevel};
    const Case cases[] = {
        {dp::kSurroundDelay, kInf, 1.0f},
        {dp::kSurroundDelay, -kInf, 0.0f},
        {dp::kSurroundDelay, 1e30f, 1.0f},
        {dp::kSurroundDelay, kNaN, defaultOf[dp::kSurroundDelay]},
        {dp::kSteeringSpeed, -kInf, 0.0f},
        {dp::kSteeringSpeed, kInf, 1.0f},
        {dp::kSteeringSpeed, kNaN, defaultOf[dp::kSteeringSpeed]},
        {dp::kOutputLevel, kInf, 1.0f},
        {dp::kOutputLevel, -kInf, 0.0f},
        {dp::kOutputLevel, kControls[dp::kOutputLevel].maximum, 1.0f},
        {dp::kOutputLevel, kControls[dp::kOutputLevel].minimum, 0.0f},
        {dp::kOutputLevel, kNaN, defaultOf[dp::kOutputLevel]},
        {dp::kMode, -kInf, 0.0f},
        {dp::kOutput, kInf, dp::valueForLayout(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kControls[c.parameter].symbol) + " = " + std::to_string(c.user));
        Outputs lv2, vst;
        runLv2(c.parameter, c.user, lv2);
        runVst(c.parameter, c.value, vst);
        for (int ch = 0; ch < decoder::kOutputs; ++ch)
            EXPECT_EQ(std::memcmp(lv2[ch].data(), vst[ch].data(), sizeof(float) * kFrames), 0) << "output " << ch;
    }
}

// The description's range is the clamp: its ends are the host values 0 and
// 1 (for the switch and the choice, their first and last states).
TEST(DecoderLv2, DeclaredRangesAreWhatIsTaken) {
    for (int i = 0; i < dp::kNumParams; ++i) {
        SCOPED_TRACE(kControls[i].symbol);
        EXPECT_EQ(valueFromUser(i, kControls[i].minimum), 0.0f);
        EXPECT_EQ(valueFromUser(i, kControls[i].maximum), 1.0f);
    }
}

}  // namespace
