// What both render hosts share: loading a module by the operating system's
// loader, the host callback, the noise source and the block hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <vector>

#include "frame/aeffect.h"
#include "tests/host/module_loader.h"


namespace render {

using namespace vst;

using Entry = AEffect*(VSTCALLBACK*)(audioMasterCallback);

// The module stays loaded until the process ends, as a host keeps it; the
// list is never destroyed, so the leak checker sees the modules held.
inline Entry loadEntry(const char* path) {
    static std::vector<LoadedModule*>& kept = *new std::vector<LoadedModule*>;
    kept.push_back(new LoadedModule(path));
    const LoadedModule& module = *kept.back();
    if (!module.loaded()) {
        std::fprintf(stderr, "loading %s failed: %s\n", path, module.error.c_str());
        return nullptr;
    }
    if (Entry entry = module.pluginEntry()) return entry;
    std::fprintf(stderr, "%s exports no entry point\n", path);
    return nullptr;
}

inline VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Noise {
    std::uint32_t s;
    float next() {  // xorshift32, as a float in [-1, 1)
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(static_cast<std::int32_t>(s)) * (1.0f / 2147483648.0f);
    }
};

inline std::uint64_t fnv1a(const void* data, std::size_t bytes, std::uint64_t h = 14695981039346656037ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace render
