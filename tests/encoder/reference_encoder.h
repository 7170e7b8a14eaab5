// The encoder written as plainly as possible: one sample at a time, each step
// in its documented order, scalar floats, the filter histories rotating
// through their three slots. The fast encoder must give the same bits.
#pragma once

#include "encoder/engine_state.h"

namespace dsp {
class MeterSink;
}

namespace reference {

// Same contract as dsp::encode; draws from the calling thread's dither state.
void encode(dsp::EngineState& st, dsp::MeterSink* editor, float** inputs, float** outputs, int sampleFrames,
            bool accumulate);

}  // namespace reference
