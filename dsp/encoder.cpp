#include "dsp/encoder.h"

// Placeholder until the encoder loop lands: silence out.
namespace dsp {
void encode(EngineState&, AEffEditor*, float**, float** outputs, int sampleFrames, bool accumulate) {
    if (sampleFrames <= 0 || accumulate) return;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sampleFrames; ++i) outputs[c][i] = 0.0f;
}
}  // namespace dsp
