// The LV2 plug-in's ports, as the generated description and the binary both
// number them: the audio pairs, then one control per user control of the
// parameter table, then the meter and clip outputs.
#pragma once

#include <cmath>

#include "encoder/meters.h"
#include "model/parameters.h"

namespace lv2port {

inline constexpr const char* kPluginUri = "urn:brennick:vantrel";
inline constexpr const char* kUiUri = "urn:brennick:vantrel#ui";
inline constexpr const char* kPresetUriBase = "urn:brennick:vantrel#preset-";

struct AudioPort {
    const char* symbol;
    const char* name;
    bool output;
};

inline constexpr AudioPort kAudioPorts[4] = {
    {"in_1", "In 1", false}, {"in_2", "In 2", false}, {"lt", "Lt", true}, {"rt", "Rt", true}};

constexpr int kInputLeft = 0;
constexpr int kInputRight = 1;
constexpr int kOutputLt = 2;
constexpr int kOutputRt = 3;
constexpr int kFirstControl = 4;
constexpr int kFirstMeter = kFirstControl + model::kNumUserControls;
constexpr int kMeterCount = 6;
constexpr int kFirstClip = kFirstMeter + kMeterCount;
constexpr int kNumPorts = kFirstClip + kMeterCount;

// Meter channels in the encoder's order.
inline constexpr const char* kMeterChannels[kMeterCount] = {"L", "C", "R", "S", "Lt", "Rt"};
inline constexpr const char* kMeterSymbols[kMeterCount] = {"meter_l", "meter_c", "meter_r",
                                                           "meter_s", "meter_lt", "meter_rt"};
inline constexpr const char* kClipSymbols[kMeterCount] = {"clip_l", "clip_c", "clip_r", "clip_s", "clip_lt", "clip_rt"};
// Meter outputs carry the panel's columns in dB: a full column of
// kMeterFullScale lights is 0 dB and one light about -39.8 dB; nothing lit
// reads as the floor.
constexpr float kMeterFloorDb = -40.0f;
constexpr float kMeterTopDb = 0.0f;

// The dB a meter output carries for a panel meter value (lights lit).
inline float meterDb(int lights) {
    if (lights <= 0) return kMeterFloorDb;
    if (lights >= dsp::kMeterFullScale) return kMeterTopDb;
    const float dB = static_cast<float>(20.0 * std::log10(static_cast<double>(lights) / dsp::kMeterFullScale));
    return dB < kMeterFloorDb ? kMeterFloorDb : dB;
}
// The panel meter value for a meter output's dB: meterDb's inverse on the
// values it gives, the nearest column otherwise.
inline int meterLights(float dB) {
    if (!(dB > kMeterFloorDb)) return 0;  // NaN too
    if (dB >= kMeterTopDb) return dsp::kMeterFullScale;
    const long lights = std::lround(dsp::kMeterFullScale * std::pow(10.0, static_cast<double>(dB) / 20.0));
    return lights < 0 ? 0 : lights > dsp::kMeterFullScale ? dsp::kMeterFullScale : static_cast<int>(lights);
}

// What a host shows for the audio, meter and clip ports and the bypass as
// the host's enable switch; the other controls read the parameter table's.
inline constexpr const char* kAudioDescriptions[4] = {
    "First input; the two inputs are summed to one source.", "Second input; the two inputs are summed to one source.",
    "Lt output of the matrix encoder.", "Rt output of the matrix encoder."};
inline constexpr const char* kMeterDescriptions[kMeterCount] = {
    "Peak level of the left feed, -40 to 0 dB, as the panel's L column shows it.",
    "Peak level of the centre feed, -40 to 0 dB, as the panel's C column shows it.",
    "Peak level of the right feed, -40 to 0 dB, as the panel's R column shows it.",
    "Peak level of the surround feed, -40 to 0 dB, as the panel's S column shows it.",
    "Peak level of the Lt output, -40 to 0 dB, as the panel's Lt column shows it.",
    "Peak level of the Rt output, -40 to 0 dB, as the panel's Rt column shows it."};
inline constexpr const char* kClipDescription =
    "On once the channel has reached full scale, until the clip reset or the meters are turned off.";
inline constexpr const char* kEnabledDescription =
    "On encodes; off passes the input through without panning or encoding.";

// The port of a parameter's control, or -1.
constexpr int controlPort(int parameterId) {
    for (int i = 0; i < model::kNumUserControls; ++i)
        if (model::kUserControls[i].id == parameterId) return kFirstControl + i;
    return -1;
}

// A preset: program 0 with some controls set, in their units.
struct PresetValue {
    int parameterId;
    float user;
};
struct Preset {
    const char* slug;  // ends the preset's URI
    const char* label;
    PresetValue values[4];
    int numValues;
};

inline constexpr Preset kPresets[] = {
    {"source-l", "Source at L", {{model::kPadX, 0.0f}, {model::kPadY, 0.0f}}, 2},
    {"source-c", "Source at C", {{model::kPadX, 0.5f}, {model::kPadY, 0.0f}}, 2},
    {"source-r", "Source at R", {{model::kPadX, 1.0f}, {model::kPadY, 0.0f}}, 2},
    {"source-s", "Source at S", {{model::kPadX, 0.5f}, {model::kPadY, 1.0f}}, 2},
    // Centre only, kept off the surround whatever the pad does.
    {"dialogue-centre", "Dialogue centre", {{model::kPadX, 0.5f}, {model::kPadY, 0.0f}, {model::kSurroundLimit, 100.0f}}, 3},
};

}  // namespace lv2port
