// A pass-through plug-in that logs what a host does with another module.
// It loads the module named by VSTLOG_TARGET, hands the host a copy of each
// record whose entries log and forward, and appends one line per request to
// VSTLOG_FILE: dispatcher opcodes with arguments and answers, parameter
// changes, block sizes of audio calls (whenever they change), the thread of
// each call, how often audio moved to another thread, and the host callbacks
// the plug-in makes. VSTLOG_EVERY_BLOCK=1 logs every audio call;
// VSTLOG_DUMP=DIR appends every instance's input and output audio there
// (KIND-PROCESS-INSTANCE.f32, two channels interleaved). Under Wine a Unix path
// in either variable is taken on drive Z:.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "frame/aeffect.h"

#if defined(_WIN32)
#include <windows.h>
#define VSTLOG_EXPORT
static unsigned long threadId() { return GetCurrentThreadId(); }
static unsigned long processId() { return GetCurrentProcessId(); }
#else
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>
#define VSTLOG_EXPORT __attribute__((visibility("default")))
static unsigned long threadId() { return static_cast<unsigned long>(syscall(SYS_gettid)); }
static unsigned long processId() { return static_cast<unsigned long>(getpid()); }
#endif

using namespace vst;

namespace {

using MainProc = AEffect*(VSTCALLBACK*)(audioMasterCallback);

// One wrapped instance: the host holds `shown`, the plug-in `inner`.
struct Instance {
    AEffect shown;
    AEffect* inner;
    int number;
    VstInt32 lastFrames[2];
    long calls[2];
    unsigned long audioThread;
    long threadChanges;
    long framesSinceResume;  // frames processed since the last effMainsChanged 1
    bool heard;              // a non-silent input has arrived
    Instance* next;
};

std::mutex listMutex;
bool logEveryBlock = false;  // VSTLOG_EVERY_BLOCK=1: a line for every audio call
const char* dumpDir = nullptr;  // VSTLOG_DUMP=DIR
Instance* instances = nullptr;
int instanceCount = 0;
audioMasterCallback hostCallback = nullptr;
FILE* logFile = nullptr;

void logLine(const char* fmt, ...) {
    if (!logFile) return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::fprintf(logFile, "[t%lu] %s\n", threadId(), line);
    std::fflush(logFile);
}

const char* unixToWine(const char* path, char* buffer, std::size_t size) {
#if defined(_WIN32)
    if (path && path[0] == '/') {
        std::snprintf(buffer, size, "Z:%s", path);
        return buffer;
    }
#else
    (void)buffer;
    (void)size;
#endif
    return path;
}

Instance* fromShown(AEffect* e) { return reinterpret_cast<Instance*>(e); }

Instance* fromInner(AEffect* e) {
    std::lock_guard<std::mutex> lock(listMutex);
    for (Instance* i = instances; i; i = i->next)
        if (i->inner == e) return i;
    return nullptr;
}

// Fields a plug-in may change after creation.
void syncFields(Instance* i) {
    AEffect& s = i->shown;
    const AEffect& r = *i->inner;
    s.numPrograms = r.numPrograms;
    s.numParams = r.numParams;
    s.numInputs = r.numInputs;
    s.numOutputs = r.numOutputs;
    s.flags = r.flags;
    s.initialDelay = r.initialDelay;
    s.uniqueID = r.uniqueID;
    s.version = r.version;
}

bool writesText(VstInt32 op) {
    return op == effGetProgramName || op == effGetParamLabel || op == effGetParamDisplay || op == effGetParamName ||
           op == effGetEffectName || op == effGetVendorString || op == effGetProductString || op == 29;
}

VstIntPtr VSTCALLBACK dispatchEntry(AEffect* e, VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    Instance* i = fromShown(e);
    const int n = i->number;
    if (op == effClose) {
        logLine("#%d close after %ld processReplacing and %ld process calls, %ld changes of audio thread", n,
                i->calls[0], i->calls[1], i->threadChanges);
        const VstIntPtr r = i->inner->dispatcher(i->inner, op, index, value, ptr, opt);
        logLine("#%d dispatch op=1 -> %ld", n, static_cast<long>(r));
        {
            std::lock_guard<std::mutex> lock(listMutex);
            for (Instance** p = &instances; *p; p = &(*p)->next)
                if (*p == i) {
                    *p = i->next;
                    break;
                }
        }
        delete i;
        return r;
    }
    const bool quiet = op == effEditIdle || op == 53;  // idle requests come many times a second
    if (writesText(op) && ptr) static_cast<char*>(ptr)[0] = '\0';
    const VstIntPtr r = i->inner->dispatcher(i->inner, op, index, value, ptr, opt);
    syncFields(i);
    if (op == effMainsChanged && value) i->framesSinceResume = 0;
    if (quiet) return r;
    char extra[160] = "";
    if (writesText(op) && ptr)
        std::snprintf(extra, sizeof extra, " text=\"%.100s\"", static_cast<const char*>(ptr));
    else if (op == effEditGetRect && ptr) {
        const ERect* rect = *static_cast<ERect**>(ptr);
        if (rect && r)
            std::snprintf(extra, sizeof extra, " rect=%d,%d,%d,%d", rect->top, rect->left, rect->bottom, rect->right);
    } else if ((op == 51 || op == effSetProgramName) && ptr)
        std::snprintf(extra, sizeof extra, " ptr=\"%.60s\"", static_cast<const char*>(ptr));
    logLine("#%d dispatch op=%d idx=%d val=%ld ptr=%s opt=%g -> %ld%s", n, op, index, static_cast<long>(value),
            ptr ? "set" : "null", opt, static_cast<long>(r), extra);
    return r;
}

// Appends one block of two channels, interleaved, to DIR/KIND-N.f32.
void dump(const Instance* i, const char* kind, float** channels, VstInt32 frames) {
    char path[1024], buffer[1024];
    std::snprintf(path, sizeof path, "%s/%s-%lu-%d.f32", dumpDir, kind, processId(), i->number);
    FILE* f = std::fopen(unixToWine(path, buffer, sizeof buffer), "ab");
    if (!f) return;
    for (VstInt32 n = 0; n < frames; ++n) {
        std::fwrite(&channels[0][n], sizeof(float), 1, f);
        std::fwrite(&channels[1][n], sizeof(float), 1, f);
    }
    std::fclose(f);
}

void audio(AEffect* e, float** in, float** out, VstInt32 frames, int accumulate) {
    Instance* i = fromShown(e);
    if (logEveryBlock || frames != i->lastFrames[accumulate] || i->calls[accumulate] < 3)
        logLine("#%d %s frames=%d (call %ld)%s", i->number, accumulate ? "process" : "processReplacing", frames,
                i->calls[accumulate], (in && out && in[0] == out[0] && in[1] == out[1]) ? " in place" : "");
    i->lastFrames[accumulate] = frames;
    ++i->calls[accumulate];
    if (!i->heard && in) {
        for (VstInt32 f = 0; f < frames && !i->heard; ++f)
            if (in[0][f] != 0.0f || in[1][f] != 0.0f) {
                i->heard = true;
                logLine("#%d first sound at frame %ld after the last start (block frame %d)", i->number,
                        i->framesSinceResume + f, f);
            }
    }
    i->framesSinceResume += frames;
    const unsigned long thread = threadId();
    if (i->audioThread && thread != i->audioThread) ++i->threadChanges;
    i->audioThread = thread;
    if (dumpDir && *dumpDir && in) dump(i, "in", in, frames);
    if (accumulate)
        i->inner->process(i->inner, in, out, frames);
    else
        i->inner->processReplacing(i->inner, in, out, frames);
    if (dumpDir && *dumpDir && out) dump(i, "out", out, frames);
}

void VSTCALLBACK processEntry(AEffect* e, float** in, float** out, VstInt32 frames) { audio(e, in, out, frames, 1); }
void VSTCALLBACK replacingEntry(AEffect* e, float** in, float** out, VstInt32 frames) {
    audio(e, in, out, frames, 0);
}

void VSTCALLBACK setParameterEntry(AEffect* e, VstInt32 index, float value) {
    Instance* i = fromShown(e);
    logLine("#%d setParameter %d %.9g", i->number, index, value);
    i->inner->setParameter(i->inner, index, value);
}

float VSTCALLBACK getParameterEntry(AEffect* e, VstInt32 index) {
    Instance* i = fromShown(e);
    return i->inner->getParameter(i->inner, index);
}

VstIntPtr VSTCALLBACK hostEntry(AEffect* e, VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    Instance* i = e ? fromInner(e) : nullptr;
    const VstIntPtr r = hostCallback(i ? &i->shown : e, op, index, value, ptr, opt);
    logLine("#%d host op=%d idx=%d val=%ld opt=%g -> %ld", i ? i->number : 0, op, index, static_cast<long>(value),
            opt, static_cast<long>(r));
    return r;
}

MainProc loadTarget() {
    char buffer[1024];
    const char* target = unixToWine(std::getenv("VSTLOG_TARGET"), buffer, sizeof buffer);
    if (!target || !*target) {
        logLine("VSTLOG_TARGET is not set");
        return nullptr;
    }
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(target);
    if (!module) {
        logLine("cannot load %s", target);
        return nullptr;
    }
    auto entry = reinterpret_cast<MainProc>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    if (!entry) entry = reinterpret_cast<MainProc>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
#else
    void* module = dlopen(target, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        logLine("cannot load %s: %s", target, dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<MainProc>(dlsym(module, "VSTPluginMain"));
    if (!entry) entry = reinterpret_cast<MainProc>(dlsym(module, "main"));
#endif
    if (!entry) logLine("no entry point in %s", target);
    return entry;
}

}  // namespace

extern "C" AEffect* VSTCALLBACK vstLogMain(audioMasterCallback host) {
    static std::once_flag opened;
    std::call_once(opened, [] {
        char buffer[1024];
        const char* path = unixToWine(std::getenv("VSTLOG_FILE"), buffer, sizeof buffer);
        if (path && *path) logFile = std::fopen(path, "a");
        dumpDir = std::getenv("VSTLOG_DUMP");
        const char* every = std::getenv("VSTLOG_EVERY_BLOCK");
        logEveryBlock = every && *every == '1';
    });
    if (!host) return nullptr;
    hostCallback = host;
    const MainProc entry = loadTarget();
    if (!entry) return nullptr;
    AEffect* inner = entry(hostEntry);
    if (!inner) {
        logLine("main returned null");
        return nullptr;
    }
    auto* i = new Instance{};
    i->inner = inner;
    std::memcpy(&i->shown, inner, sizeof(AEffect));
    i->shown.dispatcher = dispatchEntry;
    i->shown.process = processEntry;
    i->shown.setParameter = setParameterEntry;
    i->shown.getParameter = getParameterEntry;
    i->shown.processReplacing = replacingEntry;
    i->shown.object = i;
    {
        std::lock_guard<std::mutex> lock(listMutex);
        i->number = ++instanceCount;
        i->next = instances;
        instances = i;
    }
    logLine("#%d main: host version %ld, pointer size %d, uniqueID %d, flags %d, %d params, %d programs", i->number,
            static_cast<long>(host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)),
            static_cast<int>(sizeof(void*)), inner->uniqueID, inner->flags, inner->numParams, inner->numPrograms);
    return &i->shown;
}

#if !defined(_WIN32)
extern "C" VSTLOG_EXPORT AEffect* vstLogMainAlias(audioMasterCallback) __asm__("main");
extern "C" VSTLOG_EXPORT AEffect* vstLogPluginMainAlias(audioMasterCallback) __asm__("VSTPluginMain");
extern "C" AEffect* vstLogMainAlias(audioMasterCallback host) { return vstLogMain(host); }
extern "C" AEffect* vstLogPluginMainAlias(audioMasterCallback host) { return vstLogMain(host); }
#endif
