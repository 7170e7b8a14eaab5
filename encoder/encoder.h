// The per-sample encoder: mono sum, pan, feeds, dither, meters, filters,
// quadrature network, fold and output limit, as one kernel for both audio
// entry points.
#pragma once

#include "encoder/engine_state.h"

namespace dsp {

class MeterSink;

// accumulate: add to outputs (process) instead of storing (processReplacing).
// meters receives meter values while state.editorWindow is non-zero; may be
// null. A count of 0 or less touches nothing; outputs may be the inputs.
// Draws the dither from the calling thread's generator. Allocates nothing,
// locks nothing and calls nothing but the meter sink's setMeterValues.
void encode(EngineState& state, MeterSink* meters, float** inputs, float** outputs, int sampleFrames,
            bool accumulate);

// The encoder's kernels. All compute the same operations in the same order,
// so their outputs are bit for bit the same. avx2 packs more of a sample's
// independent work into each instruction than sse2; avx512 is avx2's code
// built for AVX-512VL, for its 32 registers.
enum class Kernel { sse2, avx2, avx512 };  // in this order: each runs where the next does

// Whether this build has the kernel and this processor and system run it.
bool kernelRuns(Kernel kernel);

// The kernel encode() uses: the last of sse2, avx2, avx512 that runs here.
Kernel bestKernel();

// encode() with a given kernel; sse2 where that one does not run here.
void encode(EngineState& state, MeterSink* meters, float** inputs, float** outputs, int sampleFrames,
            bool accumulate, Kernel kernel);

}  // namespace dsp
