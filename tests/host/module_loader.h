// Loads a plug-in module through the operating system's loader, as a host
// does: dlopen on Linux, LoadLibraryA on Windows (and under Wine).
#pragma once

#include <string>

#include "frame/aeffect.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using PluginEntry = vst::AEffect*(VSTCALLBACK*)(vst::audioMasterCallback);

class LoadedModule {
public:
    explicit LoadedModule(const std::string& modulePath) : path(nativePath(modulePath)) {
#if defined(_WIN32)
        handle = LoadLibraryA(this->path.c_str());
        if (!handle) error = "LoadLibraryA failed with error " + std::to_string(GetLastError());
#else
        handle = dlopen(this->path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) error = dlerror();
#endif
    }
    ~LoadedModule() {
#if defined(_WIN32)
        if (handle) FreeLibrary(handle);
#else
        if (handle) dlclose(handle);
#endif
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return handle != nullptr; }

    PluginEntry entry(const char* name) const {
        if (!handle) return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<PluginEntry>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
#else
        return reinterpret_cast<PluginEntry>(dlsym(handle, name));
#endif
    }

    // The entry a host looks for: VSTPluginMain, then main.
    PluginEntry pluginEntry() const {
        for (const char* name : {"VSTPluginMain", "main"})
            if (PluginEntry e = entry(name)) return e;
        return nullptr;
    }

#if defined(_WIN32)
    // For what the module holds beside its code: resources, window classes.
    HMODULE native() const { return handle; }
#endif

    std::string path;
    std::string error;

private:
    // A Unix path handed to a Windows program under Wine lives on drive Z:.
    static std::string nativePath(const std::string& p) {
#if defined(_WIN32)
        if (p.empty() || p[0] != '/') return p;
        std::string windows = "Z:";
        for (char c : p) windows += c == '/' ? '\\' : c;
        return windows;
#else
        return p;
#endif
    }

#if defined(_WIN32)
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
};
