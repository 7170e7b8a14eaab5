// The bundle's factory: one class, the plug-in, made on request.
#pragma once

#include "vst3/api/base.h"
#include "vst3/plugin.h"

namespace vst3wrap {

struct ClassInfo {
    vst3::Uid cid;
    const char* name;           // under 64 characters
    const char* subCategories;  // "Fx|Spatial"
    const Description* description;
};

// The factory GetPluginFactory hands out: one per module, never destroyed.
vst3::IPluginFactory* factoryFor(const ClassInfo& info);

}  // namespace vst3wrap
