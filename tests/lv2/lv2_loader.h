// An LV2 binary loaded as a host loads it: its first descriptor, null when
// the binary or its entry is missing. Kept loaded for the process.
#pragma once

#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <cstdint>

namespace lv2test {

inline const LV2_Descriptor* loadDescriptor(const char* binary) {
    void* lib = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(lib, "lv2_descriptor"));
    return entry ? entry(0) : nullptr;
}

}  // namespace lv2test
