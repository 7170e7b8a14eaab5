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

// The encoder's two instruction sets. Both compute the same operations in the
// same order, so their outputs are bit for bit the same; avx2 packs more of a
// sample's independent work into each instruction.
enum class Kernel { sse2, avx2 };

// Whether this build has the kernel and this processor and system run it.
bool kernelRuns(Kernel kernel);

// The kernel encode() uses: avx2 where it runs, else sse2.
Kernel bestKernel();

// encode() with a given kernel; sse2 where that one does not run here.
void encode(EngineState& state, AEffEditor* editor, float** inputs, float** outputs, int sampleFrames,
            bool accumulate, Kernel kernel);

}  // namespace dsp
