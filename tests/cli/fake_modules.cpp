// Modules that load but are not what the host needs, one per compile
// definition: an entry that answers null, an entry whose record lacks the
// magic, and a library with no entry at all.
#include <cstring>

#include "frame/aeffect.h"

#define EXPORT __attribute__((visibility("default")))

#if defined(FAKE_NULL_ENTRY) || defined(FAKE_BAD_MAGIC)
namespace {
vst::AEffect* entry(vst::audioMasterCallback) {
#if defined(FAKE_NULL_ENTRY)
    return nullptr;
#else
    static vst::AEffect record;
    std::memset(&record, 0, sizeof record);
    record.magic = vst::fourCC('N', 'o', 'p', 'e');
    return &record;
#endif
}
}  // namespace
extern "C" EXPORT vst::AEffect* fakeMain(vst::audioMasterCallback cb) __asm__("main");
extern "C" vst::AEffect* fakeMain(vst::audioMasterCallback cb) { return entry(cb); }
extern "C" EXPORT vst::AEffect* VSTPluginMain(vst::audioMasterCallback cb) { return entry(cb); }
#else
extern "C" EXPORT int notAnEntry() { return 0; }
#endif
