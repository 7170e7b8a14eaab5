// The two bundles' descriptions, built from the effects' parameter tables:
// which parameters a host sees, how they convert, and the buses offered.
#pragma once

#include "vst3/plugin.h"

namespace vst3wrap {

using EffectMaker = AudioEffect* (*)(vst::audioMasterCallback host);

// The encoder: every parameter a user sets (pad, levels, limit, bypass,
// settings, quadrature), none of the editor's signals; stereo or mono in,
// stereo out.
const Description& encoderDescription(EffectMaker make);

// The decoder: mode, surround delay, steering speed and output level. The
// output layout is the output bus's arrangement (5.1, 4.0 as L R C S, or
// stereo), so its parameter is not offered.
const Description& decoderDescription(EffectMaker make);

}  // namespace vst3wrap
