// The encoder's VST3 bundle, Vantrel.vst3: the effect with its editor.
#include <new>

#include "plugin/editor_factory.h"
#include "plugin/vst3_entry.h"
#include "vst3/effects.h"

#if defined(_WIN32)
#include <windows.h>

#include "frame/module_instance.h"
#endif

namespace {

AudioEffect* makeEncoder(vst::audioMasterCallback host) { return new (std::nothrow) SurroundPannerEdit(host); }

}  // namespace

const vst3wrap::ClassInfo& vst3Class() {
    static const vst3wrap::ClassInfo info = {vst3::makeUid(0x56616E74, 0x72656C45, 0x9C3B41D2, 0x8E5F0A17), "Vantrel",
                                             "Fx|Spatial", &vst3wrap::encoderDescription(makeEncoder)};
    return info;
}

#if defined(_WIN32)
// The editor loads its bitmaps, class and dialog from the module.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    moduleInstance = instance;
    return TRUE;
}
#endif
