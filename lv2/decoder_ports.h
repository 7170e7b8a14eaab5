// The decoder's LV2 ports, as its generated description and its binary both
// number them: Lt and Rt in, the six outputs, then one control per decoder
// parameter in its unit.
#pragma once

#include "model/decoder_parameters.h"
#include "model/parameters.h"

namespace lv2decoder {

inline constexpr const char* kPluginUri = "urn:brennick:vantrel-decoder";

constexpr int kInputLt = 0;
constexpr int kInputRt = 1;
constexpr int kFirstOutput = 2;
constexpr int kFirstControl = kFirstOutput + decoder::kOutputs;
constexpr int kNumPorts = kFirstControl + model::decoder_params::kNumParams;

inline constexpr const char* kOutputSymbols[decoder::kOutputs] = {"out_1", "out_2", "out_3", "out_4", "out_5", "out_6"};
// What each output carries in the 4.0 and 5.1 layouts.
inline constexpr const char* kOutputNames[decoder::kOutputs] = {"L", "R", "C", "S / LFE", "Ls", "Rs"};
inline constexpr const char* kInputDescriptions[2] = {"Lt of the matrix-encoded pair.", "Rt of the matrix-encoded pair."};
inline constexpr const char* kOutputDescriptions[decoder::kOutputs] = {
    "L in 4.0 and 5.1, the left of the Stereo monitor, the sum in Mono.",
    "R in 4.0 and 5.1, the right of the Stereo monitor, the sum in Mono.",
    "C in 4.0 and 5.1, silent in Stereo, the sum in Mono.",
    "S in 4.0, the LFE (silent) in 5.1, silent in Stereo, the sum in Mono.",
    "Ls in 5.1, the surround 3 dB down; silent in 4.0 and Stereo, the sum in Mono.",
    "Rs in 5.1, the surround 3 dB down; silent in 4.0 and Stereo, the sum in Mono."};

// Controls in parameter order: symbol, unit range and default in that unit.
struct Control {
    const char* symbol;
    float minimum, maximum, defaultValue;
};
inline constexpr Control kControls[model::decoder_params::kNumParams] = {
    {"active", 0.0f, 1.0f, 1.0f},               // toggled: 1 steered, 0 passive
    {"output", 0.0f, 3.0f, 0.0f},               // 0 4.0, 1 5.1, 2 Stereo, 3 Mono
    {"surround_delay", 0.0f, 30.0f, 20.0f},     // ms
    {"steering_speed", 0.0f, 100.0f, 50.0f},    // %
    // dB, the encoder's level law: its ends are the parameter's 0 and 1.
    {"output_level", float(model::kLevelMinDb), float(model::kLevelMaxDb), 0.0f},
};

// The host value (0..1) of a control in its unit, as the VST module would be
// sent it. Values past a control's ends, infinities too, give the end (the
// declared range is exactly what is taken); NaN means nothing and the caller
// keeps the value it had, as every wrapper does.
inline float valueFromUser(int parameter, float user) {
    namespace dp = model::decoder_params;
    const auto unit = [](double v) { return static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v); };
    switch (parameter) {
        case dp::kMode: return user >= 0.5f ? 1.0f : 0.0f;
        case dp::kOutput: {
            const int i = user < 0.5f ? 0 : user < 1.5f ? 1 : user < 2.5f ? 2 : 3;
            return dp::valueForLayout(i);
        }
        case dp::kSurroundDelay: return unit(static_cast<double>(user) / 30.0);
        case dp::kSteeringSpeed: return unit(static_cast<double>(user) / 100.0);
        // 0 dB gives kUnityLevel exactly.
        case dp::kOutputLevel: return model::levelValueForDb(user);
        default: return 0.0f;
    }
}

}  // namespace lv2decoder
