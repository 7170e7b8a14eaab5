// The decoder module's effect. The entry point is module_entry.cpp, as the
// encoder's is.
#include <new>

#include "plugin/module_entry.h"
#include "model/matrix_decoder.h"

vst::AEffect* createEffect(vst::audioMasterCallback audioMaster) {
    auto* effect = new (std::nothrow) MatrixDecoder(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}
