// The built LV2 binary, loaded as a host loads it, against the VST effect
// driven with the same settings through setParameter: the same bits for any
// rate, block split, buffer sharing, control change and re-activation; and
// the meter, clip and bypass ports.
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "lv2/ports.h"
#include "model/surround_panner.h"
#include "tests/lv2/lv2_loader.h"

using namespace model;

namespace {

const LV2_Descriptor* descriptor() {
    static const LV2_Descriptor* d = lv2test::loadDescriptor(VANTREL_LV2_BINARY);
    return d;
}

vst::VstIntPtr VSTCALLBACK host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// Each render runs on a thread of its own: the dither generator is the
// thread's, and every render must start it from the seed.
template <typename F>
void onFreshThread(F&& f) {
    std::thread t(std::forward<F>(f));
    t.join();
}

std::vector<float> stimulus(int frames, int channel) {
    std::vector<float> x(frames);
    std::uint32_t seed = 12345u + channel;
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / (1 << 23);
        x[i] = 0.3f * noise + 0.5f * std::sin(0.01f * i * (channel + 1));
    }
    return x;
}

struct Change {
    int parameterId;
    float user;  // the port value, in the control's unit
};

// One LV2 port change and the raw values the VST effect gets for it.
struct Step {
    int frame;
    std::vector<Change> ports;
    std::vector<std::pair<int, float>> params;
    bool reactivate = false;  // deactivate, then activate, before this frame
};

struct Render {
    std::vector<float> lt, rt;
};

const std::vector<int> kBlocks = {1, 7, 64, 511, 1024, 4096, 300};

// The LV2 side: controls at the description's defaults, then the steps.
Render runLv2(double rate, const std::vector<Step>& steps, int frames, bool inPlace) {
    Render r;
    onFreshThread([&] {
        const LV2_Descriptor* d = descriptor();
        LV2_Handle h = d->instantiate(d, rate, VANTREL_LV2_BUNDLE, nullptr);
        ASSERT_NE(h, nullptr);
        float controls[kNumUserControls];
        for (int i = 0; i < kNumUserControls; ++i) {
            const UserControl& c = kUserControls[i];
            controls[i] = static_cast<float>(userFromValue(c, kProgramDefaults[kParameters[c.id].programSlot]));
            d->connect_port(h, lv2port::kFirstControl + i, &controls[i]);
        }
        float outputs[2 * lv2port::kMeterCount];
        for (int k = 0; k < 2 * lv2port::kMeterCount; ++k) d->connect_port(h, lv2port::kFirstMeter + k, &outputs[k]);
        std::vector<float> a = stimulus(frames, 0), b = stimulus(frames, 1);
        r.lt.resize(frames);
        r.rt.resize(frames);
        d->activate(h);
        std::size_t step = 0, block = 0;
        for (int at = 0; at < frames;) {
            int n = std::min(kBlocks[block++ % kBlocks.size()], frames - at);
            if (step < steps.size() && steps[step].frame < at + n) n = steps[step].frame - at;
            if (step < steps.size() && steps[step].frame == at) {
                if (steps[step].reactivate) {
                    d->deactivate(h);
                    d->activate(h);
                }
                for (const Change& c : steps[step].ports) controls[lv2port::controlPort(c.parameterId) - lv2port::kFirstControl] = c.user;
                ++step;
                continue;
            }
            float* inL = a.data() + at;
            float* inR = b.data() + at;
            float* outL = inPlace ? inL : r.lt.data() + at;
            float* outR = inPlace ? inR : r.rt.data() + at;
            d->connect_port(h, lv2port::kInputLeft, inL);
            d->connect_port(h, lv2port::kInputRight, inR);
            d->connect_port(h, lv2port::kOutputLt, outL);
            d->connect_port(h, lv2port::kOutputRt, outR);
            d->run(h, n);
            at += n;
        }
        d->deactivate(h);
        d->cleanup(h);
        if (inPlace) {
            r.lt = a;
            r.rt = b;
        }
    });
    return r;
}

// The VST effect with the raw values, the same block split and suspends.
Render runVst(float rate, const std::vector<Step>& steps, int frames) {
    Render r;
    onFreshThread([&] {
        SurroundPanner effect(host);
        effect.setSampleRate(rate);
        std::vector<float> a = stimulus(frames, 0), b = stimulus(frames, 1);
        r.lt.resize(frames);
        r.rt.resize(frames);
        std::size_t step = 0, block = 0;
        for (int at = 0; at < frames;) {
            int n = std::min(kBlocks[block++ % kBlocks.size()], frames - at);
            if (step < steps.size() && steps[step].frame < at + n) n = steps[step].frame - at;
            if (step < steps.size() && steps[step].frame == at) {
                if (steps[step].reactivate) effect.suspend();
                for (const auto& [id, v] : steps[step].params) effect.setParameter(id, v);
                ++step;
                continue;
            }
            float* in[2] = {a.data() + at, b.data() + at};
            float* out[2] = {r.lt.data() + at, r.rt.data() + at};
            effect.processReplacing(in, out, n);
            at += n;
        }
    });
    return r;
}

void expectSameBits(const std::vector<float>& want, const std::vector<float>& got, const char* what) {
    ASSERT_EQ(want.size(), got.size());
    int differ = 0, first = -1;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (std::memcmp(&want[i], &got[i], sizeof(float)) != 0 && differ++ == 0) first = static_cast<int>(i);
    EXPECT_EQ(differ, 0) << what << ": first difference at frame " << first << ": " << want[first] << " vs "
                         << got[first];
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct Case {
    const char* name;
    double rate;
    bool inPlace;
    std::vector<Step> steps;
};

const Case kCases[] = {
    {"defaults, 44.1 kHz", 44100, false, {}},
    {"pad, a level and the linear law, 48 kHz",
     48000,
     false,
     {{0,
       {{kPadX, 0.2f}, {kPadY, 0.65f}, {kLevelR, 2.5f}, {kPanCurve, 1.0f}},
       {{kPadX, 0.2f}, {kPadY, 0.65f}, {kLevelR, levelValueForDb(2.5)}, {kPanCurve, 1.0f}}}}},
    {"levels, limit and dither at 96 kHz, moved mid-stream and re-activated",
     96000,
     false,
     {{0,
       {{kPadX, 0.8f}, {kPadY, 0.3f}, {kLevelS, -4.0f}, {kSurroundLimit, 30.0f}, {kDitherBits, 16.0f}},
       {{kPadX, 0.8f}, {kPadY, 0.3f}, {kLevelS, levelValueForDb(-4.0)}, {kSurroundLimit, 0.3f}, {kDitherBits, 16.0f}}},
      {9001, {{kPadY, 1.0f}, {kLevelLt, -9.0f}}, {{kPadY, 1.0f}, {kLevelLt, levelValueForDb(-9.0)}}},
      {15000, {}, {}, true}}},
    {"in place at 22.05 kHz; NaN keeps a value, out-of-range ones are cut, choices snap",
     22050,
     true,
     {{0,
       {{kLevelS, -4.0f}, {kDitherBits, 9.0f}, {kPadX, 0.1f}},
       {{kLevelS, levelValueForDb(-4.0)}, {kDitherBits, 8.0f}, {kPadX, 0.1f}}},
      {7000,
       {{kLevelS, kNaN}, {kLevelL, 100.0f}, {kPadX, -kInf}, {kSurroundLimit, 250.0f}},
       {{kLevelL, 1.0f}, {kPadX, 0.0f}, {kSurroundLimit, 1.0f}}}}},
    {"host bypass off and on again, 44.1 kHz",
     44100,
     false,
     {{0, {{kPadX, 0.0f}}, {{kPadX, 0.0f}}},
      {5000, {{kBypass, 0.0f}}, {{kBypass, 1.0f}}},
      {8000, {{kBypass, 1.0f}}, {{kBypass, 0.0f}}}}},
};

TEST(Lv2Plugin, RendersEqualTheVstEffectWithTheSameSettings) {
    ASSERT_NE(descriptor(), nullptr) << dlerror();
    EXPECT_STREQ(descriptor()->URI, lv2port::kPluginUri);
    constexpr int kFrames = 20000;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Render want = runVst(static_cast<float>(c.rate), c.steps, kFrames);
        const Render got = runLv2(c.rate, c.steps, kFrames, c.inPlace);
        expectSameBits(want.lt, got.lt, "Lt");
        expectSameBits(want.rt, got.rt, "Rt");
    }
}

TEST(Lv2Plugin, TheRateFromInstantiateSelectsTheCoefficients) {
    ASSERT_NE(descriptor(), nullptr) << dlerror();
    const std::vector<Step> none;
    const Render at48 = runLv2(48000, none, 6000, false);
    const Render vst44 = runVst(44100.0f, none, 6000);
    EXPECT_NE(0, std::memcmp(at48.lt.data(), vst44.lt.data(), at48.lt.size() * sizeof(float)));
    expectSameBits(runVst(48000.0f, none, 6000).lt, at48.lt, "Lt at 48 kHz");
}

TEST(Lv2Plugin, BypassedOutputIsTheInput) {
    const Render r = runLv2(44100, {{0, {{kBypass, 0.0f}}, {}}}, 3000, false);
    expectSameBits(stimulus(3000, 0), r.lt, "Lt");
    expectSameBits(stimulus(3000, 1), r.rt, "Rt");
}

// Meter and clip outputs after each run of a block.
struct MeterRun {
    float level[lv2port::kMeterCount];
    float clip[lv2port::kMeterCount];
};

TEST(Lv2Plugin, MetersRiseAndFallClipsLatchUntilReset) {
    ASSERT_NE(descriptor(), nullptr) << dlerror();
    std::vector<MeterRun> runs;
    onFreshThread([&] {
        const LV2_Descriptor* d = descriptor();
        LV2_Handle h = d->instantiate(d, 44100, VANTREL_LV2_BUNDLE, nullptr);
        ASSERT_NE(h, nullptr);
        float controls[kNumUserControls];
        for (int i = 0; i < kNumUserControls; ++i) {
            const UserControl& c = kUserControls[i];
            controls[i] = static_cast<float>(userFromValue(c, kProgramDefaults[kParameters[c.id].programSlot]));
            d->connect_port(h, lv2port::kFirstControl + i, &controls[i]);
        }
        MeterRun out{};
        for (int k = 0; k < lv2port::kMeterCount; ++k) {
            d->connect_port(h, lv2port::kFirstMeter + k, &out.level[k]);
            d->connect_port(h, lv2port::kFirstClip + k, &out.clip[k]);
        }
        // Source at C, whose feed takes C's full level: a full-scale input clips it.
        controls[lv2port::controlPort(kLevelC) - lv2port::kFirstControl] = 5.9f;
        std::vector<float> loud(1000, 0.99f), quiet(1000, 0.0f), lt(1000), rt(1000);
        d->connect_port(h, lv2port::kOutputLt, lt.data());
        d->connect_port(h, lv2port::kOutputRt, rt.data());
        d->activate(h);
        const auto block = [&](std::vector<float>& in) {
            d->connect_port(h, lv2port::kInputLeft, in.data());
            d->connect_port(h, lv2port::kInputRight, in.data());
            d->run(h, 1000);
            runs.push_back(out);
        };
        for (int i = 0; i < 5; ++i) block(loud);   // runs 0-4: a delivery after 4411 samples
        for (int i = 0; i < 20; ++i) block(quiet);  // 5-24
        controls[lv2port::controlPort(kClipReset) - lv2port::kFirstControl] = 1.0f;
        block(quiet);  // 25
        controls[lv2port::controlPort(kClipReset) - lv2port::kFirstControl] = 0.0f;
        block(loud);  // 26
        controls[lv2port::controlPort(kMetersDisabled) - lv2port::kFirstControl] = 1.0f;
        for (int i = 0; i < 6; ++i) block(loud);  // 27-32
        d->deactivate(h);
        d->cleanup(h);
    });
    ASSERT_EQ(runs.size(), 33u);
    const int c = 1;
    EXPECT_EQ(runs[3].level[c], lv2port::kMeterFloorDb) << "nothing delivered before 4411 samples";
    EXPECT_EQ(runs[4].level[c], lv2port::kMeterTopDb) << "a full column is 0 dB";
    EXPECT_EQ(runs[4].clip[c], 1.0f);
    EXPECT_EQ(runs[4].clip[0], 0.0f) << "L's feed stays silent with the source at C";
    EXPECT_LT(runs[24].level[c], runs[4].level[c]) << "held peaks fall in silence";
    EXPECT_EQ(runs[24].clip[c], 1.0f) << "clip lights latch";
    EXPECT_EQ(runs[25].clip[c], 0.0f) << "clip reset clears them";
    for (int k = 0; k < lv2port::kMeterCount; ++k) {
        EXPECT_EQ(runs[32].level[k], lv2port::kMeterFloorDb) << "meters off: channel " << k;
        EXPECT_EQ(runs[32].clip[k], 0.0f) << "meters off: channel " << k;
    }
}

}  // namespace
