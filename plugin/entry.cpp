// The encoder module's effect and, on Windows, the DllMain that keeps the
// module's instance handle for the editor. The entry point is module_entry.cpp.
#include <new>

#include "plugin/editor_factory.h"
#include "plugin/module_entry.h"

#if defined(_WIN32)
#include <windows.h>

#include "frame/module_instance.h"
#endif

vst::AEffect* createEffect(vst::audioMasterCallback audioMaster) {
    auto* effect = new (std::nothrow) SurroundPannerEdit(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    moduleInstance = instance;
    return TRUE;
}
#endif
