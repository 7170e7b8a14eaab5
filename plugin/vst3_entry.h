// The entry points every VST3 module exports, for both bundles: the factory,
// and the load and unload calls of each platform. Each bundle's file gives
// its class and includes this once.
#pragma once

#include "vst3/factory.h"

#if defined(_WIN32)
#define VANTREL_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define VANTREL_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The bundle's class.
const vst3wrap::ClassInfo& vst3Class();

VANTREL_VST3_EXPORT vst3::IPluginFactory* VST3_API GetPluginFactory() { return vst3wrap::factoryFor(vst3Class()); }

// Nothing to set up or tear down: the factory is static and instances own
// everything they use.
#if defined(_WIN32)
VANTREL_VST3_EXPORT bool InitDll() { return true; }
VANTREL_VST3_EXPORT bool ExitDll() { return true; }
#else
VANTREL_VST3_EXPORT bool ModuleEntry(void*) { return true; }
VANTREL_VST3_EXPORT bool ModuleExit() { return true; }
#endif
