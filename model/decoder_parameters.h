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
};

inline constexpr ParameterInfo kParameters[kNumParams] = {
    {" Mode ", "", 1.0f},
    {" Output ", "", 0.0f},
    {" Surround Delay ", "ms", 20.0f / 30.0f},
    {" Steering Speed ", "%", 0.5f},
    {" Output Level ", "dB", kUnityLevel},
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
