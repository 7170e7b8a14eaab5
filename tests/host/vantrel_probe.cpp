// Loads a plug-in module as a host does and prints what its record, its
// parameters and its programs report.
//   vantrel_probe [MODULE]   (default: the module built beside it)
#include <cstdio>

#include "module_loader.h"

namespace {

vst::VstIntPtr VSTCALLBACK host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

std::string fourCC(vst::VstInt32 v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<std::uint32_t>(v) >> shift) & 0xff);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

std::string text(vst::AEffect* e, vst::VstInt32 opcode, vst::VstInt32 index) {
    char buffer[256] = {};
    e->dispatcher(e, opcode, index, 0, buffer, 0.0f);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    LoadedModule module(argc > 1 ? argv[1] : VANTREL_MODULE_PATH);
    if (!module.loaded()) {
        std::fprintf(stderr, "vantrel_probe: cannot load %s: %s\n", module.path.c_str(), module.error.c_str());
        return 1;
    }
    PluginEntry entry = module.entry("VSTPluginMain");
    const char* entryName = "VSTPluginMain";
    if (!entry) {
        entry = module.entry("main");
        entryName = "main";
    }
    if (!entry) {
        std::fprintf(stderr, "vantrel_probe: %s exports neither VSTPluginMain nor main\n", module.path.c_str());
        return 1;
    }
    vst::AEffect* e = entry(host);
    if (!e || e->magic != vst::kEffectMagic) {
        std::fprintf(stderr, "vantrel_probe: %s: %s gave no plug-in record\n", module.path.c_str(), entryName);
        return 1;
    }

    std::printf("module        %s (entry %s)\n", module.path.c_str(), entryName);
    std::printf("name          \"%s\" by \"%s\"\n", text(e, vst::effGetEffectName, 0).c_str(),
                text(e, vst::effGetVendorString, 0).c_str());
    std::printf("magic         '%s'\n", fourCC(e->magic).c_str());
    std::printf("uniqueID      '%s' (%d)\n", fourCC(e->uniqueID).c_str(), e->uniqueID);
    std::printf("version       %d\n", e->version);
    std::printf("inputs        %d\noutputs       %d\n", e->numInputs, e->numOutputs);
    std::printf("flags         %d%s%s%s%s\n", e->flags, e->flags & vst::effFlagsHasEditor ? " editor" : "",
                e->flags & vst::effFlagsHasVu ? " vu" : "", e->flags & vst::effFlagsCanReplacing ? " replacing" : "",
                e->flags & vst::effFlagsProgramChunks ? " chunks" : "");
    std::printf("initialDelay  %d\nioRatio       %g\n", e->initialDelay, e->ioRatio);
    std::printf("identify      '%s'\n",
                fourCC(static_cast<vst::VstInt32>(e->dispatcher(e, vst::effIdentify, 0, 0, nullptr, 0.0f))).c_str());

    std::printf("\n%d parameters (index, name, label, value):\n", e->numParams);
    for (int i = 0; i < e->numParams; ++i)
        std::printf("  %2d  %-16s %-10s %.8g\n", i, ("\"" + text(e, vst::effGetParamName, i) + "\"").c_str(),
                    ("\"" + text(e, vst::effGetParamLabel, i) + "\"").c_str(), e->getParameter(e, i));

    std::printf("\n%d programs:\n", e->numPrograms);
    for (int p = 0; p < e->numPrograms; ++p) {
        e->dispatcher(e, vst::effSetProgram, 0, p, nullptr, 0.0f);
        std::printf("  %d  \"%s\"\n", p, text(e, vst::effGetProgramName, 0).c_str());
    }
    e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
