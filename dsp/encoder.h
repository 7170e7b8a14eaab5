// The per-sample encoder: mono sum, pan, feeds, dither, meters, filters,
// quadrature network, fold and output limit, as one kernel for both audio
// entry points.
#pragma once

#include "dsp/engine_state.h"

class AEffEditor;

namespace dsp {

// accumulate: add to outputs (process) instead of storing (processReplacing).
// editor receives meter values while state.editorWindow is non-zero; may be
// null. A count of 0 or less touches nothing; outputs may be the inputs.
// Draws the dither from the calling thread's generator. Allocates nothing,
// locks nothing and calls nothing but the editor's setMeterValues.
void encode(EngineState& state, AEffEditor* editor, float** inputs, float** outputs, int sampleFrames,
            bool accumulate);

}  // namespace dsp
