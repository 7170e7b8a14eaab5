#include "vst3/effects.h"

#include "decoder/decoder.h"
#include "frame/audioeffect.h"
#include "model/decoder_parameters.h"
#include "model/parameters.h"

namespace vst3wrap {

namespace {

using namespace model;

constexpr Choice kOffOn[] = {{0.0f, "Off"}, {1.0f, "On"}};
constexpr Choice kMetersChoices[] = {{0.0f, kParameters[kMetersDisabled].choices[0]},
                                     {1.0f, kParameters[kMetersDisabled].choices[1]}};

// One VST3 parameter for each of the encoder's user controls but the clip
// reset, a momentary button of the editor's.
constexpr int kEncoderParams = kNumUserControls - 1;

Parameter encoderParameter(const UserControl& c) {
    const ParameterInfo& info = kParameters[c.id];
    Parameter p{};
    p.id = c.id;
    p.title = c.name ? c.name : info.name;
    p.defaultValue = kProgramDefaults[info.programSlot];
    p.decimals = 0;
    p.scale = 1.0;
    p.units = "";
    switch (c.scale) {
        case UserScale::kLevelDb:
            p.kind = Kind::kLevel;
            p.units = "dB";
            p.decimals = 1;
            break;
        case UserScale::kUnit:
        case UserScale::kPercent:
            // Both show as a percentage of the value (the pad's position, the limit).
            p.kind = Kind::kScaled;
            p.scale = 100.0;
            p.units = "%";
            break;
        case UserScale::kChoice:
            p.kind = Kind::kList;
            p.choices = c.points;
            p.numChoices = c.numPoints;
            break;
        case UserScale::kOnIsZero:  // the bypass: the host's switch is on when bypassed, as the parameter is
            p.kind = Kind::kList;
            p.title = info.name;
            p.choices = kOffOn;
            p.numChoices = 2;
            p.bypass = true;
            break;
        case UserScale::kSwitch:
            p.kind = Kind::kList;
            p.choices = c.id == kMetersDisabled ? kMetersChoices : kOffOn;
            p.numChoices = 2;
            break;
        case UserScale::kTrigger: break;
    }
    return p;
}

struct EncoderTable {
    Parameter params[kEncoderParams];
    EncoderTable() {
        int n = 0;
        for (const UserControl& c : kUserControls)
            if (c.scale != UserScale::kTrigger && n < kEncoderParams) params[n++] = encoderParameter(c);
    }
};

constexpr vst3::SpeakerArrangement kEncoderInputs[] = {vst3::kStereo, vst3::kMono};
constexpr vst3::SpeakerArrangement kEncoderOutputs[] = {vst3::kStereo};

namespace dp = model::decoder_params;

constexpr Choice kModeChoices[] = {{0.0f, "Passive"}, {1.0f, "Active"}};

const Parameter kDecoderParams[] = {
    {dp::kMode, dp::kParameters[dp::kMode].name, "", Kind::kList, 1.0, 0, kModeChoices, 2, false,
     dp::kParameters[dp::kMode].defaultValue},
    {dp::kSurroundDelay, dp::kParameters[dp::kSurroundDelay].name, "ms", Kind::kScaled, decoder::kMaxDelayMs, 1,
     nullptr, 0, false, dp::kParameters[dp::kSurroundDelay].defaultValue},
    {dp::kSteeringSpeed, dp::kParameters[dp::kSteeringSpeed].name, "%", Kind::kScaled, 100.0, 0, nullptr, 0, false,
     dp::kParameters[dp::kSteeringSpeed].defaultValue},
    {dp::kOutputLevel, dp::kParameters[dp::kOutputLevel].name, "dB", Kind::kLevel, 1.0, 1, nullptr, 0, false,
     dp::kParameters[dp::kOutputLevel].defaultValue},
};

// In the order of decoder::Layout's values for each arrangement below.
constexpr vst3::SpeakerArrangement kDecoderInputs[] = {vst3::kStereo};
constexpr vst3::SpeakerArrangement kDecoderOutputs[] = {vst3::k51, vst3::k40Cine, vst3::kStereo};
constexpr decoder::Layout kDecoderLayouts[] = {decoder::Layout::surround51, decoder::Layout::quad,
                                               decoder::Layout::stereo};

void decoderOutputChosen(AudioEffect& effect, int index) {
    effect.setParameter(dp::kOutput, dp::valueForLayout(static_cast<int>(kDecoderLayouts[index])));
}

}  // namespace

const Description& encoderDescription(EffectMaker make) {
    static const EncoderTable table;
    // The encoder's all-pass networks ring below the dither's level within this.
    static const Description d = {make, table.params, kEncoderParams, 2, 2, kEncoderInputs, 2, kEncoderOutputs, 1,
                                  nullptr, 0.1, true};
    return d;
}

const Description& decoderDescription(EffectMaker make) {
    // The longest surround delay, then the band filters' and the steering's decay.
    static const Description d = {make, kDecoderParams, 4, 2, decoder::kOutputs, kDecoderInputs, 1,
                                  kDecoderOutputs, 3, decoderOutputChosen, 0.1, false};
    return d;
}

}  // namespace vst3wrap
