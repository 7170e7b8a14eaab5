#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "encoder/coefficient_design.h"
#include "model_support.h"
#include "plugin/editor_factory.h"

using namespace testing_support;
using namespace model;

namespace {

class PlainEffect : public AudioEffect {
public:
    explicit PlainEffect(vst::audioMasterCallback host) : AudioEffect(host, 3, 7) {}
    void process(float**, float**, vst::VstInt32) override {}
};

// What a host relies on in the record before it asks anything: the magic,
// the counts it was given, every entry point and the way back to the object;
// no editor flag without an editor.
TEST(AudioEffectBase, RecordAndDefaults) {
    PlainEffect e(recordingHost);
    const vst::AEffect& r = *e.getAeffect();
    EXPECT_EQ(r.magic, 0x56737450);
    EXPECT_EQ(r.numPrograms, 3);
    EXPECT_EQ(r.numParams, 7);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.object, static_cast<AudioEffect*>(&e));
    EXPECT_TRUE(r.dispatcher && r.process && r.processReplacing && r.setParameter && r.getParameter);

    // The base writes empty strings into whatever buffer it is given.
    char text[16];
    for (auto write : {+[](AudioEffect& a, char* t) { a.getProgramName(t); },
                       +[](AudioEffect& a, char* t) { a.setProgramName(t); },
                       +[](AudioEffect& a, char* t) { a.getParameterLabel(0, t); },
                       +[](AudioEffect& a, char* t) { a.getParameterDisplay(0, t); },
                       +[](AudioEffect& a, char* t) { a.getParameterName(0, t); }}) {
        std::strcpy(text, "stale");
        write(e, text);
        EXPECT_STREQ(text, "");
    }

    void* chunk = &e;
    EXPECT_EQ(dispatch(e, vst::effGetChunk, 1, 0, &chunk), 0);
    EXPECT_EQ(chunk, &e);
    EXPECT_EQ(dispatch(e, vst::effSetChunk, 0, 16, &chunk), 0);
}

TEST(AudioEffectBase, FlagSettersTouchOnlyTheirBit) {
    const struct {
        void (AudioEffect::*set)(bool);
        vst::VstInt32 flag;
    } cases[] = {{&AudioEffect::hasVu, vst::effFlagsHasVu},
                 {&AudioEffect::hasClip, vst::effFlagsHasClip},
                 {&AudioEffect::canMono, vst::effFlagsCanMono},
                 {&AudioEffect::canProcessReplacing, vst::effFlagsCanReplacing},
                 {&AudioEffect::programsAreChunks, vst::effFlagsProgramChunks}};
    PlainEffect e(recordingHost);
    vst::VstInt32& flags = e.getAeffect()->flags;
    for (const auto& c : cases) {
        flags = 0x40 | vst::effFlagsHasEditor;
        (e.*c.set)(true);
        EXPECT_EQ(flags, 0x40 | vst::effFlagsHasEditor | c.flag);
        (e.*c.set)(false);
        EXPECT_EQ(flags, 0x40 | vst::effFlagsHasEditor);
    }
}

TEST(Construction, Defaults) {
    SurroundPannerEdit p(recordingHost);
    const float expected[kNumParams] = {0.5f,        0.0f,        kUnityLevel, kUnityLevel, kUnityLevel,
                                        kUnityLevel, kUnityLevel, kUnityLevel, kUnityLevel, 0.0f,
                                        0.0f,        0.0f,        0.0f,        0.0f,        0.0f,
                                        0.0f,        0.0f,        1.0f,        0.0f,        0.0f,
                                        0.0f,        0.0f,        0.0f,        0.0f,        0.0f};
    for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(p.getParameter(i), expected[i]) << "param " << i;

    const auto& e = p.engineState();
    EXPECT_EQ(e.surroundLimit.load(), 4095);
    for (const auto* g : {&e.gainL, &e.gainC, &e.gainR, &e.gainS, &e.gainLt, &e.gainRt}) EXPECT_EQ(g->load(), 1.0f);
    EXPECT_EQ(e.ditherAmplitude.load(), 0.0000009537f);
    EXPECT_EQ(e.meterInterval.load(), 4410);
    EXPECT_EQ(e.meterDecay, 10);
    EXPECT_EQ(e.panDirty.load(), 1);
    EXPECT_EQ(e.panRampLeft, 1000);
    EXPECT_EQ(e.bypass.load(), 0);
    EXPECT_EQ(e.editorWindow.load(), 0);
    EXPECT_EQ(e.activePanTable.load(), &dsp::constantPowerTable);
    EXPECT_EQ(e.filterCoefficients.load(), &dsp::kFilterSets[dsp::filterBandForRate(44100)]);
    // Program 0's dither 0 is replayed into the setting.
    EXPECT_EQ(p.getDitherBits(), 0);
    EXPECT_EQ(p.getMetersDisabled(), 0);
    EXPECT_EQ(p.getPanCurveLinear(), 0);

    const vst::AEffect& r = *p.getAeffect();
    EXPECT_EQ(r.numInputs, 2);
    EXPECT_EQ(r.numOutputs, 2);
    EXPECT_EQ(r.uniqueID, vst::fourCC('A', 'V', 'n', 'T'));
    ASSERT_NE(p.getEditor(), nullptr);
    EXPECT_EQ(r.flags, vst::effFlagsHasEditor | vst::effFlagsHasVu | vst::effFlagsCanReplacing);
    EXPECT_EQ(r.flags, 21);
}

TEST(Construction, TheEffectWithoutEditorKeepsItsOwnIdentifier) {
    SurroundPanner p(recordingHost);
    EXPECT_EQ(p.getAeffect()->uniqueID, vst::fourCC('V', 'n', 'T', 'r'));
    EXPECT_EQ(p.getAeffect()->flags, 20);
    EXPECT_EQ(p.getEditor(), nullptr);
}

// One instance's settings, pan law and coefficient set are its own: neither
// creating another instance nor changing it touches them.
TEST(Instances, AreIndependent) {
    SurroundPanner a(recordingHost);
    a.setParameter(kPanCurve, 1.0f);
    a.setParameter(kDitherBits, 8.0f);
    a.setParameter(kMetersDisabled, 1.0f);
    a.setParameter(kLevelS, 0.0f);
    dispatch(a, vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    const auto aParameters = allParameters(a);

    const auto expectAUnchanged = [&] {
        const auto& e = a.engineState();
        EXPECT_EQ(e.activePanTable.load(), &dsp::linearPanTable);
        EXPECT_EQ(a.getPanCurveLinear(), 1);
        EXPECT_EQ(a.getDitherBits(), 8);
        EXPECT_EQ(e.ditherAmplitude.load(), 0.003906f);
        EXPECT_EQ(a.getMetersDisabled(), 1);
        EXPECT_EQ(e.metersDisabled.load(), 1);
        EXPECT_EQ(e.filterCoefficients.load(), &dsp::kFilterSets[dsp::filterBandForRate(48000)]);
        EXPECT_EQ(e.meterInterval.load(), 4800);
        EXPECT_EQ(allParameters(a), aParameters);
    };

    SurroundPannerEdit b(recordingHost);
    expectAUnchanged();
    EXPECT_EQ(b.engineState().activePanTable.load(), &dsp::constantPowerTable);
    EXPECT_EQ(b.getDitherBits(), 0);

    b.setParameter(kPanCurve, 0.0f);
    b.setParameter(kDitherBits, 16.0f);
    b.setParameter(kMetersDisabled, 0.0f);
    b.setPanCurveLinear(0);
    b.setDitherBits(20);
    b.setMetersDisabled(0);
    dispatch(b, vst::effSetSampleRate, 0, 0, nullptr, 22050.0f);
    dispatch(b, vst::effSetProgram, 0, 1);
    (void)b.getParameter(kPanCurve);
    expectAUnchanged();
}

TEST(Lifecycle, SuspendClearsHistoriesAndKeepsTheRest) {
    SurroundPanner p(recordingHost);
    p.setParameter(kPadX, 0.25f);
    auto& e = p.engineState();
    const auto dirty = [&] {
        e.historyIndex = 2;
        e.panDirty.store(0);
        for (auto& v : e.allpassState) v = 0.5f;
        for (auto& row : e.biquadState)
            for (auto& v : row) v = -0.25f;
        for (auto& m : e.meter) m = dsp::MeterState{40, 30, 50, 1};
    };
    const auto parameters = allParameters(p);

    dirty();
    EXPECT_EQ(dispatch(p, vst::effMainsChanged, 0, 1), 0);  // resume does nothing
    EXPECT_EQ(e.historyIndex, 2);
    EXPECT_EQ(e.allpassState[17], 0.5f);
    EXPECT_EQ(e.panDirty.load(), 0);

    EXPECT_EQ(dispatch(p, vst::effMainsChanged, 0, 0), 0);
    EXPECT_EQ(e.historyIndex, 0);
    EXPECT_EQ(e.panDirty.load(), 1);
    for (float v : e.allpassState) EXPECT_EQ(v, 0.0f);
    for (const auto& row : e.biquadState)
        for (float v : row) EXPECT_EQ(v, 0.0f);
    for (const auto& m : e.meter) {
        EXPECT_EQ(m.level, 40);
        EXPECT_EQ(m.hold, 50);
    }
    EXPECT_EQ(allParameters(p), parameters);
}

TEST(Lifecycle, VuAlwaysReadsZero) {
    SurroundPanner p(recordingHost);
    EXPECT_NE(p.getAeffect()->flags & vst::effFlagsHasVu, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dispatch(p, vst::effGetVu), 0);
        EXPECT_EQ(p.getVu(), 0.0f);
    }
}

// The host's rate is recorded and picks the instance's coefficient set and
// meter period: a listed set at exactly 44.1 or 48 kHz, a set designed for
// the rate from 8 to 384 kHz otherwise (22.05 and 32 kHz and every rate beside
// the listed ones included); any other rate, or none, keeps what is there.
TEST(Lifecycle, SampleRateAndBlockSize) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float rate;
        int band;      // of kFilterSets, or -1 for a set designed for designedAt
        int designedAt;
        int interval;
    } steps[] = {{48000.0f, 3, 0, 4800},      {22050.0f, -1, 22050, 2205}, {44101.0f, -1, 44101, 4410},
                 {47999.0f, -1, 47999, 4799}, {96000.0f, -1, 96000, 9600},
                 {32000.0f, -1, 32000, 3200}, {nan, -1, 32000, 3200},  {-1.0f, -1, 32000, 3200},
                 {5.0f, -1, 32000, 3200},     {7999.0f, -1, 32000, 799}, {8000.0f, -1, 8000, 800},
                 {384001.0f, -1, 8000, 38400}, {384000.0f, -1, 384000, 38400}, {44100.0f, 2, 0, 4410}};
    SurroundPanner p(recordingHost);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.rate);
        EXPECT_EQ(dispatch(p, vst::effSetSampleRate, 0, 0, nullptr, s.rate), 0);
        if (s.rate == s.rate) {
            EXPECT_EQ(p.getSampleRate(), s.rate);
        }
        const dsp::FilterSet* set = p.engineState().filterCoefficients.load();
        if (s.band >= 0) {
            EXPECT_EQ(set, &dsp::kFilterSets[s.band]);
        } else {
            const dsp::FilterSet expected = dsp::designSet(s.designedAt, dsp::Quadrature::listed);
            EXPECT_EQ(std::memcmp(set, &expected, sizeof expected), 0);
        }
        EXPECT_EQ(p.engineState().meterInterval.load(), s.interval);
    }
    EXPECT_EQ(dispatch(p, vst::effSetBlockSize, 0, 4096), 0);
    EXPECT_EQ(p.getBlockSize(), 4096);
}

TEST(Lifecycle, CloseThroughTheRecordDestroysEffectAndEditor) {
    EditorLog log;
    auto* p = new SurroundPanner(recordingHost);
    new RecordingEditor(p, log);
    vst::AEffect* e = p->getAeffect();
    EXPECT_EQ(e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(log.destroyed);
}

}  // namespace
