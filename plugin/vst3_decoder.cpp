// The decoder's VST3 bundle, VantrelDecoder.vst3: no editor, hosts show their own.
#include <new>

#include "model/matrix_decoder.h"
#include "plugin/vst3_entry.h"
#include "vst3/effects.h"

namespace {

AudioEffect* makeDecoder(vst::audioMasterCallback host) { return new (std::nothrow) MatrixDecoder(host); }

}  // namespace

const vst3wrap::ClassInfo& vst3Class() {
    static const vst3wrap::ClassInfo info = {vst3::makeUid(0x56616E74, 0x72656C44, 0xA1764E0B, 0x93C2D85F),
                                             "Vantrel Decoder", "Fx|Surround",
                                             &vst3wrap::decoderDescription(makeDecoder)};
    return info;
}
