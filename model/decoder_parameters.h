// The decoder module's parameters: host names, labels, defaults and the
// conversions from a host value (0..1) to the engine's settings.
#pragma once

#include "decoder/decoder.h"
#include "model/parameters.h"

namespace model::decoder_params {

enum ParameterId : int { kMode = 0, kOutput = 1, kSurroundDelay = 2, kSteeringSpeed = 3, kOutputLevel = 4 };

constexpr int kNumParams = 5;

struct ParameterInfo {
    const char* name;
    const char* label;
    float defaultValue;
    const char* description;  // one sentence for the user, as in the encoder's table
};

inline constexpr ParameterInfo kParameters[kNumParams] = {
    {" Mode ", "", 1.0f, "Active steers the decode toward the direction that dominates; Passive decodes with the fixed matrix."},
    {" Output ", "", 0.0f, "The outputs' layout: 4.0, 5.1, or the Stereo and Mono monitor modes."},
    {" Surround Delay ", "ms", 20.0f / 30.0f, "Delay of the surround outputs behind the front, 0 to 30 ms."},
    {" Steering Speed ", "%", 0.5f, "How quickly the steering follows the programme, 0 to 100 %."},
    {" Output Level ", "dB", kUnityLevel, "Level of every output, -9.9 to +5.9 dB, 0 dB at unity."},
};

inline constexpr const char* kLayoutNames[decoder::kLayouts] = {"4.0", "5.1", "Stereo", "Mono"};

inline bool activeForValue(float v) { return v >= 0.5f; }

inline int layoutForValue(float v) {
    const int i = static_cast<int>(v * 3.0f + 0.5f);
    return i < 0 ? 0 : i > 3 ? 3 : i;
}

inline float valueForLayout(int i) { return static_cast<float>(i) / 3.0f; }

inline float delayMsForValue(float v) { return v * decoder::kMaxDelayMs; }

// The encoder's level law, in dB for the display.
inline double levelDbForValue(float v) { return levelDecibels(v); }

}  // namespace model::decoder_params
