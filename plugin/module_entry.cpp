// The entry point of both modules. C++ forbids a function named main that
// returns a pointer, so the entry is vstPluginMain, exported as "main" (and as
// "VSTPluginMain", which 64-bit hosts look for first) by the .def file on
// Windows and by asm labels on Linux.
#include "plugin/module_entry.h"

#if !defined(_WIN32)
#define VANTREL_EXPORT __attribute__((visibility("default")))
#endif

using namespace vst;

extern "C" AEffect* VSTCALLBACK vstPluginMain(audioMasterCallback audioMaster);

extern "C" AEffect* VSTCALLBACK vstPluginMain(audioMasterCallback audioMaster) {
    if (!audioMaster) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    return createEffect(audioMaster);
}

#if !defined(_WIN32)
// Further names for the same entry.
extern "C" VANTREL_EXPORT AEffect* vstMainAlias(audioMasterCallback) __asm__("main");
extern "C" VANTREL_EXPORT AEffect* vstPluginMainAlias(audioMasterCallback) __asm__("VSTPluginMain");
extern "C" AEffect* vstMainAlias(audioMasterCallback audioMaster) { return vstPluginMain(audioMaster); }
extern "C" AEffect* vstPluginMainAlias(audioMasterCallback audioMaster) { return vstPluginMain(audioMaster); }
#endif
