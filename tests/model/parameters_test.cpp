#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>

#include "encoder/coefficient_design.h"
#include "model_support.h"

using namespace testing_support;
using namespace model;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::atomic<float>& gainOf(SurroundPanner& p, int index) {
    auto& e = p.engineState();
    std::atomic<float>* gains[6] = {&e.gainL, &e.gainC, &e.gainR, &e.gainS, &e.gainLt, &e.gainRt};
    return *gains[index - kLevelL];
}

TEST(LevelLaw, EndsAndUnity) {
    SurroundPanner p(recordingHost);
    p.setParameter(kLevelL, 57.0f / 91.0f);
    EXPECT_EQ(p.engineState().gainL.load(), 1.0f);  // exactly, not merely close
    p.setParameter(kLevelL, 0.0f);
    EXPECT_NEAR(p.engineState().gainL.load(), 0.31886f, 1e-5f);
    p.setParameter(kLevelL, 1.0f);
    EXPECT_NEAR(p.engineState().gainL.load(), 1.97742f, 1e-5f);
}

// Slider steps of 1/91 are 15.85/91 dB apart, up to the slider's 92/91.
TEST(LevelLaw, EverySliderStepIsOneStepOfDecibels) {
    SurroundPanner p(recordingHost);
    for (int step : {0, 1, 45, 56, 58, 90, 91, 92}) {
        p.setParameter(kLevelS, static_cast<float>(step) / 91.0f);
        const double expected = std::pow(10.0, (step - 57) * 15.85 / 91.0 / 20.0);
        EXPECT_NEAR(p.engineState().gainS.load(), expected, expected * 2e-6) << "step " << step;
    }
}

// Each level drives its own gain only; the spare level drives none. All of
// 2..9 restart the pan ramp, nothing else does.
TEST(Parameters, EachLevelDrivesItsOwnGainAndOnlyTwoToNineRestartThePan) {
    for (int index = 0; index < kNumParams; ++index) {
        SurroundPanner p(recordingHost);
        p.engineState().panDirty.store(0);
        const float value = index >= kLevelL && index <= kLevelRt ? 0.0f : p.getParameter(index);
        p.setParameter(index, value);
        for (int g = kLevelL; g <= kLevelRt; ++g)
            EXPECT_EQ(gainOf(p, g).load(), g == index ? 0.31885916f : 1.0f) << "param " << index << " gain " << g;
        EXPECT_EQ(p.engineState().panDirty.load(), index >= kSpareLevel && index <= kSurroundLimit ? 1 : 0)
            << "param " << index;
    }
}

TEST(Parameters, SurroundLimitConversion) {
    const struct {
        float value;
        int limit;
    } cases[] = {{0.5f, 2047}, {0.0f, 4095}, {1.0f, 0}, {0.25f, 3071}, {1.015625f, -63}};
    SurroundPanner p(recordingHost);
    for (const auto& c : cases) {
        p.setParameter(kSurroundLimit, c.value);
        EXPECT_EQ(p.engineState().surroundLimit.load(), c.limit) << c.value;
        EXPECT_EQ(p.getParameter(kSurroundLimit), c.value);
    }
}

// Each row follows the previous one on the same instance.
TEST(Parameters, BypassToggleAndWholeNumbers) {
    const struct {
        float sent;
        int state;
    } steps[] = {
        {2.0f, 1}, {2.0f, 0},   // toggle on, toggle off
        {1.7f, 1}, {2.9f, 0},   // truncated: 1, then a toggle
        {3.0f, 3}, {2.0f, 1},   // 3 is stored as it is and is not "on", so a toggle turns bypass on
        {-0.5f, 0}, {0.0f, 0},
    };
    SurroundPanner p(recordingHost);
    for (const auto& s : steps) {
        p.setParameter(kBypass, s.sent);
        EXPECT_EQ(p.engineState().bypass.load(), s.state) << "sent " << s.sent;
        EXPECT_EQ(p.getParameter(kBypass), static_cast<float>(s.state));
        EXPECT_EQ(p.program(0).values[13].load(), static_cast<float>(s.state));
    }
}

TEST(Parameters, DitherAmplitudeByWordLength) {
    const struct {
        float bits;
        float amplitude;
        int storedBits;
    } cases[] = {{8, 0.003906f, 8},          {12, 0.0002441f, 12},     {16, 0.00001526f, 16},
                 {20, 0.0000009537f, 20},    {0, 0.0000009537f, 0},    {7, 0.0000009537f, 7},
                 {12.9f, 0.0002441f, 12},    {24, 0.0000009537f, 24}};
    SurroundPanner p(recordingHost);
    for (const auto& c : cases) {
        p.setParameter(kDitherBits, c.bits);
        EXPECT_EQ(p.engineState().ditherAmplitude.load(), c.amplitude) << c.bits;
        EXPECT_EQ(p.getDitherBits(), c.storedBits);
        EXPECT_EQ(p.getParameter(kDitherBits), c.bits);
    }
}

TEST(PanLaw, TablesAndTheirCheckpoints) {
    const struct {
        int i;
        int constantPower;
    } checkpoints[] = {{0, 1},       {1, 8},       {2, 32},      {3, 72},      {4, 125},    {5, 143},
                       {16, 256},    {1024, 2048}, {2047, 2896}, {2048, 2896}, {4094, 4095}, {4095, 4096}};
    SurroundPanner p(recordingHost);
    const auto table = [&] { return p.engineState().activePanTable.load(); };
    for (const auto& c : checkpoints) EXPECT_EQ((*table())[c.i], c.constantPower) << "entry " << c.i;

    p.setParameter(kPanCurve, 1.0f);
    EXPECT_EQ(p.getPanCurveLinear(), 1);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ((*table())[i], i) << "linear entry " << i;

    p.setParameter(kPanCurve, 0.0f);
    EXPECT_EQ(p.getPanCurveLinear(), 0);
    for (const auto& c : checkpoints) EXPECT_EQ((*table())[c.i], c.constantPower) << "entry " << c.i;
}

// The switch swaps whole read-only tables, so an audio thread never reads a
// half-rewritten law; the value is truncated, any non-zero integer is linear.
TEST(PanLaw, SwitchSelectsOneOfTheTwoReadOnlyTables) {
    const struct {
        float value;
        bool linear;
    } cases[] = {{1.0f, true}, {0.9f, false}, {-1.0f, true}, {0.0f, false}, {7.0f, true}, {-0.5f, false}};
    SurroundPanner p(recordingHost);
    for (const auto& c : cases) {
        p.setParameter(kPanCurve, c.value);
        EXPECT_EQ(p.engineState().activePanTable.load(), c.linear ? &dsp::linearPanTable : &dsp::constantPowerTable)
            << c.value;
        EXPECT_EQ(p.getPanCurveLinear(), c.linear ? 1 : 0);
        EXPECT_EQ(p.getParameter(kPanCurve), c.value);
    }
}

// Reading 18, 20 and 21 copies the instance's values back into the settings
// the dialog shows; reading 21 does not touch the pan law.
TEST(Parameters, ReadingSettingsRestoresTheDialogValues) {
    SurroundPanner p(recordingHost);
    p.setParameter(kDitherBits, 12.0f);
    p.setParameter(kMetersDisabled, 0.0f);
    p.setParameter(kPanCurve, 0.0f);
    p.setDitherBits(8);
    p.setMetersDisabled(1);
    p.setPanCurveLinear(1);

    EXPECT_EQ(p.getParameter(kDitherBits), 12.0f);
    EXPECT_EQ(p.getDitherBits(), 12);
    EXPECT_EQ(p.getParameter(kMetersDisabled), 0.0f);
    EXPECT_EQ(p.getMetersDisabled(), 0);
    EXPECT_EQ(p.getParameter(kPanCurve), 0.0f);
    EXPECT_EQ(p.getPanCurveLinear(), 0);
    EXPECT_EQ(p.engineState().activePanTable.load(), &dsp::linearPanTable);
}

TEST(Parameters, EditorSignals) {
    SurroundPanner p(recordingHost);
    p.setParameter(kEditorWindow, 4660.0f);
    EXPECT_EQ(p.engineState().editorWindow.load(), 4660);
    EXPECT_EQ(p.getParameter(kEditorWindow), 0.0f);
    p.setParameter(kEditorWindow, 0.0f);
    EXPECT_EQ(p.engineState().editorWindow.load(), 0);

    p.setParameter(kRedrawRequest, 0.0f);
    EXPECT_EQ(p.getParameter(kRedrawRequest), 0.0f);
    EXPECT_EQ(p.program(0).values[17].load(), 0.0f);

    p.setParameter(kMeterTick, 1.0f);
    EXPECT_EQ(p.getParameter(kMeterTick), 1.0f);
    p.setParameter(kClipReset, 1.0f);
    EXPECT_EQ(p.getParameter(kClipReset), 1.0f);
    EXPECT_EQ(p.program(0).values[14].load(), 1.0f);
}

TEST(Parameters, ValuesAreStoredUnclamped) {
    SurroundPanner p(recordingHost);
    p.setParameter(kPadX, 1.015625f);
    p.setParameter(kPadY, -0.25f);
    p.setParameter(kLevelC, 92.0f / 91.0f);
    EXPECT_EQ(p.getParameter(kPadX), 1.015625f);
    EXPECT_EQ(p.engineState().padX.load(), 1.015625f);
    EXPECT_EQ(p.getParameter(kPadY), -0.25f);
    EXPECT_EQ(p.getParameter(kLevelC), 92.0f / 91.0f);
    EXPECT_EQ(p.program(0).values[0].load(), 1.015625f);
}

TEST(Parameters, UnusedIndicesDoNothingAndReadZero) {
    SurroundPanner p(recordingHost);
    const auto before = allParameters(p);
    const auto slotsBefore = programSlots(p, 0);
    for (int index : {12, 13, 14, 15, 23, 24, 25, -1, 1000, INT_MIN, INT_MAX}) {
        p.setParameter(index, 0.3f);
        EXPECT_EQ(p.getParameter(index), 0.0f) << index;
    }
    EXPECT_EQ(allParameters(p), before);
    EXPECT_EQ(programSlots(p, 0), slotsBefore);
}

TEST(Parameters, NamesLabelsAndDisplaysOfANewInstance) {
    const struct {
        int index;
        const char* name;
        const char* label;
        const char* display;
    } cases[] = {{0, " X Cord  ", "samples ", "50"},
                 {1, " Y Cord ", " amount ", "0"},
                 {2, "", "", ""},
                 {3, " Left Volume ", "   dB   ", "+0.0"},
                 {4, " Centre Volume ", "   dB   ", "+0.0"},
                 {5, " Right Volume ", "   dB   ", "+0.0"},
                 {6, " Surround Volume ", "   dB   ", "+0.0"},
                 {7, " Lt Output ", "   dB   ", "+0.0"},
                 {8, " Rt Output ", "   dB   ", "+0.0"},
                 {9, " Surround Limit ", "%", "0"},
                 {10, " Bypass ", "", "Off"},
                 {11, " Quadrature ", "", "Listed"},
                 {16, "", "", ""},
                 {17, "", "", ""},
                 {18, " Dither Bits ", "", "None"},
                 {19, "", "", ""},
                 {20, " Meters Off ", "", "Off"},
                 {21, " Pan Curve ", "", "Constant Power"},
                 {22, "", "", ""},
                 {24, "", "", ""},
                 {25, "", "", ""},
                 {-1, "", "", ""}};
    SurroundPanner p(recordingHost);
    for (const auto& c : cases) {
        // A host buffer is never left holding stale text.
        char name[64], label[64], display[64];
        std::memset(name, 'x', sizeof name);
        std::memset(label, 'x', sizeof label);
        std::memset(display, 'x', sizeof display);
        EXPECT_EQ(dispatch(p, vst::effGetParamName, c.index, 0, name), 0);
        EXPECT_EQ(dispatch(p, vst::effGetParamLabel, c.index, 0, label), 0);
        EXPECT_EQ(dispatch(p, vst::effGetParamDisplay, c.index, 0, display), 0);
        EXPECT_STREQ(name, c.name) << c.index;
        EXPECT_STREQ(label, c.label) << c.index;
        EXPECT_STREQ(display, c.display) << c.index;
    }
    // Without a buffer there is nothing to write.
    EXPECT_EQ(dispatch(p, vst::effGetParamName, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(p, vst::effGetParamLabel, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(p, vst::effGetParamDisplay, 0, 0, nullptr), 0);
}

// Parameter 11 chooses the network: truncated 0 the listed one, anything else
// the precise one, as one switch of the instance's set; stored in slot 15.
TEST(Parameters, QuadratureSwitchesTheNetwork) {
    SurroundPanner p(recordingHost);
    dispatch(p, vst::effSetSampleRate, 0, 0, nullptr, 96000.0f);
    const dsp::FilterSet* listed = p.engineState().filterCoefficients.load();
    const struct {
        float value;
        const char* display;
        bool precise;
    } cases[] = {{0.0f, "Listed", false}, {1.0f, "Precise", true}, {0.5f, "Listed", false},
                 {2.0f, "Precise", true}, {-1.0f, "Precise", true}, {0.0f, "Listed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        p.setParameter(kQuadrature, c.value);
        EXPECT_EQ(p.getParameter(kQuadrature), c.value);
        EXPECT_EQ(p.program(0).values[15].load(), c.value);
        char text[64];
        std::memset(text, 'x', sizeof text);
        dispatch(p, vst::effGetParamDisplay, kQuadrature, 0, text);
        EXPECT_STREQ(text, c.display);
        const dsp::FilterSet& set = *p.engineState().filterCoefficients.load();
        EXPECT_EQ(&set == listed, !c.precise);
        const dsp::FilterSet expected = dsp::designSet(96000, c.precise ? dsp::Quadrature::precise : dsp::Quadrature::listed);
        EXPECT_EQ(std::memcmp(&set, &expected, sizeof set), 0);
    }
    char name[64], label[64];
    std::memset(label, 'x', sizeof label);
    dispatch(p, vst::effGetParamName, kQuadrature, 0, name);
    dispatch(p, vst::effGetParamLabel, kQuadrature, 0, label);
    EXPECT_STREQ(name, " Quadrature ");
    EXPECT_STREQ(label, "");

    // A new rate keeps the choice.
    p.setParameter(kQuadrature, 1.0f);
    dispatch(p, vst::effSetSampleRate, 0, 0, nullptr, 192000.0f);
    const dsp::FilterSet expected = dsp::designSet(192000, dsp::Quadrature::precise);
    EXPECT_EQ(std::memcmp(p.engineState().filterCoefficients.load(), &expected, sizeof expected), 0);
    // A program stored without it replays the listed network.
    dispatch(p, vst::effSetProgram, 0, 1);
    EXPECT_EQ(p.getQuadrature(), 0);
    dispatch(p, vst::effSetProgram, 0, 0);
    EXPECT_EQ(p.getQuadrature(), 1);
}

// Displays follow the value as setParameter reads it: the level law, the
// truncation of the settings, bypass only on exactly 1, the dialog's "None".
TEST(Parameters, DisplaysInTheirUnits) {
    const struct {
        int index;
        float value;
        const char* display;
    } cases[] = {{kPadX, 0.49f, "49"},          {kPadX, 1.015625f, "102"},     {kLevelC, 0.0f, "-9.9"},
                 {kLevelS, 1.0f, "+5.9"},       {kLevelLt, 56.0f / 91.0f, "-0.2"}, {kLevelRt, 92.0f / 91.0f, "+6.1"},
                 {kSurroundLimit, 0.5f, "50"},  {kBypass, 1.0f, "On"},         {kBypass, 3.0f, "Off"},
                 {kDitherBits, 16.0f, "16"},    {kDitherBits, 8.9f, "8"},      {kDitherBits, 20.0f, "20"},
                 {kDitherBits, 7.0f, "None"},   {kDitherBits, 1e30f, "None"},  {kMetersDisabled, 1.0f, "On"},
                 {kMetersDisabled, 0.7f, "Off"}, {kPanCurve, 1.0f, "Linear"},  {kPanCurve, 0.5f, "Constant Power"}};
    for (const auto& c : cases) {
        SurroundPanner p(recordingHost);
        p.setParameter(c.index, c.value);
        char display[64];
        dispatch(p, vst::effGetParamDisplay, c.index, 0, display);
        EXPECT_STREQ(display, c.display) << c.index << " = " << c.value;
    }
    // Bypass's toggle value 2 is stored as the state it leads to.
    SurroundPanner p(recordingHost);
    p.setParameter(kBypass, 2.0f);
    char display[64];
    dispatch(p, vst::effGetParamDisplay, kBypass, 0, display);
    EXPECT_STREQ(display, "On");
}

// Reading a display must not copy the stored settings back over what the
// settings dialog has set, as getParameter does.
TEST(Parameters, DisplaysLeaveTheDialogSettingsAlone) {
    SurroundPanner p(recordingHost);
    p.setParameter(kPanCurve, 1.0f);
    p.setParameter(kDitherBits, 8.0f);
    p.setParameter(kMetersDisabled, 1.0f);
    p.setPanCurveLinear(0);
    p.setDitherBits(16);
    p.setMetersDisabled(0);
    char display[64];
    for (int i = 0; i < kNumParams; ++i) dispatch(p, vst::effGetParamDisplay, i, 0, display);
    EXPECT_EQ(p.getPanCurveLinear(), 0);
    EXPECT_EQ(p.getDitherBits(), 16);
    EXPECT_EQ(p.getMetersDisabled(), 0);
    // getParameter does copy them, which is what the test above relies on.
    p.getParameter(kPanCurve);
    EXPECT_EQ(p.getPanCurveLinear(), 1);
}

TEST(Automation, OneHostCallWithIndexAndValue) {
    SurroundPanner p(recordingHost);
    hostCalls().clear();
    p.setParameterAutomated(kLevelR, 0.5f);
    EXPECT_EQ(p.getParameter(kLevelR), 0.5f);
    ASSERT_EQ(hostCalls().size(), 1u);
    const HostCall& c = hostCalls()[0];
    EXPECT_EQ(c.effect, p.getAeffect());
    EXPECT_EQ(c.opcode, vst::audioMasterAutomate);
    EXPECT_EQ(c.index, kLevelR);
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(c.ptr, nullptr);
    EXPECT_EQ(c.opt, 0.5f);
    // Plain setParameter tells the host nothing.
    p.setParameter(kLevelR, 0.25f);
    EXPECT_EQ(hostCalls().size(), 1u);
}

TEST(Automation, WithoutHostTheParameterStillChanges) {
    SurroundPanner p(nullptr);
    p.setParameterAutomated(kPadY, 0.75f);
    EXPECT_EQ(p.getParameter(kPadY), 0.75f);
}

TEST(Truncation, DefinedForEveryFloat) {
    const struct {
        double value;
        int expected;
    } cases[] = {{2.9, 2},
                 {-2.9, -2},
                 {-0.5, 0},
                 {kNaN, 0},
                 {-kNaN, 0},
                 {kInf, INT_MAX},
                 {-kInf, INT_MIN},
                 {1e30, INT_MAX},
                 {-1e30, INT_MIN},
                 {2147483647.0, INT_MAX},
                 {2147483646.5, 2147483646},
                 {-2147483648.0, INT_MIN},
                 {-2147483648.5, INT_MIN},
                 {2147483520.0, 2147483520},  // largest float below 2^31
                 {std::numeric_limits<float>::max(), INT_MAX},
                 {std::numeric_limits<float>::denorm_min(), 0}};
    for (const auto& c : cases) EXPECT_EQ(truncateToInt(c.value), c.expected) << c.value;
}

// What the host may send: every index, every hostile value. A NaN or an
// infinity leaves the parameter as it was (the defaults here); the conversions
// of huge finite values saturate, and nothing else is disturbed.
TEST(HostileValues, EveryIndexTakesThemAndTheOutcomeIsDefined) {
    const float hostile[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, -1.0f, std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min()};
    SurroundPanner p(recordingHost);
    for (float v : hostile)
        for (int index = -1; index <= kNumParams; ++index) {
            p.setParameter(index, v);
            p.setParameterAutomated(index, v);
            for (int read = 0; read < kNumParams; ++read) (void)p.getParameter(read);
        }
    EXPECT_EQ(dispatch(p, vst::effGetVu), 0);
    EXPECT_EQ(dispatch(p, vst::effSetProgram, 0, 0), 0);  // replays the hostile program 0

    const struct {
        float value;
        int limit, bypass, bits, window;
        bool linear;
    } cases[] = {{kNaN, 4095, 0, 0, 0, false},
                 {kInf, 4095, 0, 0, 0, false},
                 {-kInf, 4095, 0, 0, 0, false},
                 {1e30f, INT_MIN, INT_MAX, INT_MAX, INT_MAX, true},
                 {-1.0f, 8190, -1, -1, -1, true}};
    for (const auto& c : cases) {
        SurroundPanner q(recordingHost);
        q.setParameter(kSurroundLimit, c.value);
        q.setParameter(kBypass, c.value);
        q.setParameter(kDitherBits, c.value);
        q.setParameter(kEditorWindow, c.value);
        q.setParameter(kPanCurve, c.value);
        const auto& e = q.engineState();
        EXPECT_EQ(e.surroundLimit.load(), c.limit) << c.value;
        EXPECT_EQ(e.bypass.load(), c.bypass) << c.value;
        EXPECT_EQ(q.getDitherBits(), c.bits) << c.value;
        EXPECT_EQ(e.ditherAmplitude.load(), 0.0000009537f) << c.value;
        EXPECT_EQ(e.editorWindow.load(), c.window) << c.value;
        EXPECT_EQ(e.activePanTable.load(), c.linear ? &dsp::linearPanTable : &dsp::constantPowerTable) << c.value;
    }
}

}  // namespace
