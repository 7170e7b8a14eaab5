// A small VST3 host for the tests: loads a bundle's binary as hosts do, and
// gives the host-side objects a plug-in talks to (context, streams,
// parameter-change queues, the component handler). Built natively and with
// mingw for the Windows bundles under Wine.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "vst3/api/controller.h"
#include "vst3/api/view.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vst3host {

using namespace vst3;

// Host objects here live on the stack or in the test fixture: counts are kept
// only to see that the plug-in balances them.
template <class I>
class Object : public I {
public:
    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (sameUid(iid, FUnknown::iid) || sameUid(iid, I::iid)) {
            *obj = static_cast<I*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 VST3_API addRef() override { return ++refs; }
    // Reaching zero deletes nothing, so an extra release by the plug-in shows up as a low count,
    // not as a freed object.
    uint32 VST3_API release() override { return --refs; }
    // Starts at 1 for the owner's own reference. A plug-in that balanced its calls brings it back
    // to 1, not to 0.
    std::atomic<int> refs{1};
};

class HostApplication final : public Object<IHostApplication> {
public:
    tresult VST3_API getName(String128 name) override {
        const char* n = "vantrel vst3 tests";
        int i = 0;
        // Widens character by character, which is enough because the name is plain ASCII. Its 18
        // characters and the terminator fit well inside a String128.
        for (; n[i]; ++i) name[i] = static_cast<char16>(n[i]);
        name[i] = 0;
        return kResultOk;
    }
    // A plug-in asking the host for a message or attribute list gets null here and has to cope
    // without one.
    tresult VST3_API createInstance(TUID, TUID, void** obj) override {
        *obj = nullptr;
        return kNotImplemented;
    }
};

// A growable byte stream, or one holding given bytes.
class MemoryStream final : public Object<IBStream> {
public:
    MemoryStream() = default;
    // Position stays 0, so reading begins at the first given byte. After writing, seek back to 0
    // before reading the same bytes again.
    explicit MemoryStream(std::vector<unsigned char> bytes) : data(std::move(bytes)) {}
    tresult VST3_API read(void* buffer, int32 n, int32* got) override {
        // A short read is still kResultOk, and only the count tells. With 10 bytes and pos 8,
        // asking for 4 copies 2 and leaves pos at 10; the next read gets 0. A negative n counts as
        // 0.
        const std::size_t k = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), data.size() - pos);
        if (k) std::memcpy(buffer, data.data() + pos, k);
        pos += k;
        if (got) *got = static_cast<int32>(k);
        return kResultOk;
    }
    tresult VST3_API write(void* buffer, int32 n, int32* wrote) override {
        // Must come before the casts below, which would turn a negative n into a huge size.
        if (n < 0) return kInvalidArgument;
        // Grows only by what reaches past the end; bytes already there are overwritten in place.
        // With 10 bytes and pos 8, writing 4 replaces two and makes the size 12.
        if (data.size() < pos + static_cast<std::size_t>(n)) data.resize(pos + static_cast<std::size_t>(n));
        std::memcpy(data.data() + pos, buffer, static_cast<std::size_t>(n));
        pos += static_cast<std::size_t>(n);
        if (wrote) *wrote = n;
        return kResultOk;
    }
    tresult VST3_API seek(int64 to, int32 mode, int64* result) override {
        // A mode other than set or current counts from the end, so to = -4 there lands four bytes
        // before it.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(pos) : static_cast<int64>(data.size());
        if (base + to < 0) return kInvalidArgument;
        pos = static_cast<std::size_t>(base + to);
        if (result) *result = static_cast<int64>(pos);
        return kResultOk;
    }
    tresult VST3_API tell(int64* at) override {
        if (at) *at = static_cast<int64>(pos);
        return kResultOk;
    }
    std::vector<unsigned char> data;
    std::size_t pos = 0;
};

struct Point {
    int32 offset;
    ParamValue value;
};

class Queue final : public Object<IParamValueQueue> {
public:
    explicit Queue(ParamID p) : id(p) {}
    ParamID VST3_API getParameterId() override { return id; }
    int32 VST3_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult VST3_API getPoint(int32 i, int32& offset, ParamValue& value) override {
        // On a bad index offset and value keep whatever the caller had in them.
        if (i < 0 || i >= getPointCount()) return kInvalidArgument;
        offset = points[static_cast<std::size_t>(i)].offset;
        value = points[static_cast<std::size_t>(i)].value;
        return kResultOk;
    }
    tresult VST3_API addPoint(int32 offset, ParamValue value, int32& index) override {
        // Points stay in the order of the calls and are not sorted by offset, so a test has to add
        // them in the order the plug-in should see.
        points.push_back({offset, value});
        index = getPointCount() - 1;
        return kResultOk;
    }
    ParamID id;
    std::vector<Point> points;
};

// One queue per parameter id, in order of first use. Adding id 7 at offset 0, id 7 at offset 64
// and id 9 at offset 0 gives two queues, the first with two points.
class Changes final : public Object<IParameterChanges> {
public:
    int32 VST3_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    IParamValueQueue* VST3_API getParameterData(int32 i) override {
        return i >= 0 && i < getParameterCount() ? &queues[static_cast<std::size_t>(i)] : nullptr;
    }
    IParamValueQueue* VST3_API addParameterData(const ParamID& id, int32& index) override {
        for (std::size_t i = 0; i < queues.size(); ++i)
            if (queues[i].id == id) {
                index = static_cast<int32>(i);
                return &queues[i];
            }
        queues.emplace_back(id);
        index = getParameterCount() - 1;
        return &queues.back();
    }
    void add(ParamID id, int32 offset, ParamValue value) {
        int32 index;
        // The downcast holds because addParameterData returns only elements of queues. The index
        // it reports is not needed here.
        static_cast<Queue*>(addParameterData(id, index))->points.push_back({offset, value});
    }
    // A deque, since growing at the end leaves earlier elements where they are and the pointers
    // handed out stay valid. A vector would also have to move its elements, which the atomic count
    // in Queue forbids.
    std::deque<Queue> queues;
};

class Handler final : public Object<IComponentHandler> {
public:
    struct Edit {
        char kind;  // 'b' begin, 'p' perform, 'e' end
        ParamID id;
        ParamValue value;
    };
    // Begin and end carry no value, so 0.0 fills the field. One gesture with two changes reads b,
    // p, p, e in edits.
    tresult VST3_API beginEdit(ParamID id) override { return log('b', id, 0.0); }
    tresult VST3_API performEdit(ParamID id, ParamValue v) override { return log('p', id, v); }
    tresult VST3_API endEdit(ParamID id) override { return log('e', id, 0.0); }
    tresult VST3_API restartComponent(int32 flags) override {
        restarts.push_back(flags);
        return kResultOk;
    }
    tresult log(char k, ParamID id, ParamValue v) {
        edits.push_back({k, id, v});
        return kResultOk;
    }
    std::vector<Edit> edits;
    std::vector<int32> restarts;
};

// A Unix path as a Windows program under Wine sees it: on drive Z:.
inline std::string nativePath(std::string p) {
#if defined(_WIN32)
    // Only absolute Unix paths change: "/tmp/a.vst3" becomes "Z:\tmp\a.vst3". Relative paths and
    // those with a drive letter pass as they are.
    if (!p.empty() && p[0] == '/') {
        p = "Z:" + p;
        for (char& c : p)
            if (c == '/') c = '\\';
    }
#endif
    return p;
}

// One process call's records over channel pointers the caller keeps.
struct ProcessCall {
    ProcessCall(std::vector<float*>& in, std::vector<float*>& out, int32 frames, IParameterChanges* changes,
                uint64 inSilence = 0) {
        inBus.numChannels = static_cast<int32>(in.size());
        inBus.silenceFlags = inSilence;
        // Borrows the vector's own array of pointers. Both vectors must outlive this object and
        // not be resized meanwhile, and each channel needs room for `frames` samples.
        inBus.channelBuffers32 = in.data();
        outBus.numChannels = static_cast<int32>(out.size());
        outBus.channelBuffers32 = out.data();
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
    }
    // data points at this object's own inBus and outBus, so a copy would refer to the buses of the
    // original.
    ProcessCall(const ProcessCall&) = delete;
    ProcessCall& operator=(const ProcessCall&) = delete;
    AudioBusBuffers inBus{}, outBus{};
    ProcessData data{};
};

using GetFactoryProc = IPluginFactory*(VST3_API*)();
using BoolProc = bool (*)();
using EntryProc = bool (*)(void*);

// The bundle's binary, loaded and entered as hosts do.
class Module {
public:
    explicit Module(const std::string& file) {
#if defined(_WIN32)
        handle = LoadLibraryA(nativePath(file).c_str());
        if (!handle) return;
        if (auto init = reinterpret_cast<BoolProc>(reinterpret_cast<void*>(GetProcAddress(handle, "InitDll"))))
            entered = init();
        factoryProc = reinterpret_cast<GetFactoryProc>(reinterpret_cast<void*>(GetProcAddress(handle, "GetPluginFactory")));
#else
        // RTLD_NOW makes an unresolved symbol fail the load here instead of at some later call.
        // RTLD_LOCAL keeps the module's symbols from serving libraries loaded afterwards.
        handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        // The entry function runs before the factory is looked up or called. entered stays false
        // both when it is absent and when it reports failure.
        if (auto entry = reinterpret_cast<EntryProc>(dlsym(handle, "ModuleEntry"))) entered = entry(handle);
        factoryProc = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
#endif
    }
    // The plug-in's code is unmapped here, so every Instance and interface obtained from the
    // module has to be gone first.
    ~Module() {
        if (!handle) return;
#if defined(_WIN32)
        if (auto exit = reinterpret_cast<BoolProc>(reinterpret_cast<void*>(GetProcAddress(handle, "ExitDll")))) exit();
        FreeLibrary(handle);
#else
        if (auto exit = reinterpret_cast<BoolProc>(dlsym(handle, "ModuleExit"))) exit();
        dlclose(handle);
#endif
    }
    IPluginFactory* factory() const { return factoryProc ? factoryProc() : nullptr; }
    bool entered = false;

private:
#if defined(_WIN32)
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
    GetFactoryProc factoryProc = nullptr;
};

// One plug-in instance: its three interfaces, initialized against a host context.
struct Instance {
    // Takes the factory's first class only. Each early return leaves ok false, and the destructor
    // gives back whatever was obtained up to then. The host must outlive the instance, which may
    // keep the pointer passed to initialize.
    Instance(IPluginFactory* factory, HostApplication& host) {
        PClassInfo info{};
        if (!factory || factory->getClassInfo(0, &info) != kResultOk) return;
        void* obj = nullptr;
        if (factory->createInstance(info.cid, IComponent::iid.bytes, &obj) != kResultOk || !obj) return;
        component = static_cast<IComponent*>(obj);
        if (component->queryInterface(IAudioProcessor::iid.bytes, &obj) == kResultOk) processor = static_cast<IAudioProcessor*>(obj);
        // The controller is asked of the component itself, so a plug-in whose controller is a
        // separate class ends with ok false.
        if (component->queryInterface(IEditController::iid.bytes, &obj) == kResultOk) controller = static_cast<IEditController*>(obj);
        if (component->initialize(&host) != kResultOk) return;
        ok = processor && controller;
    }
    ~Instance() {
        if (!component) return;
        // Terminate comes while all references are still held; then each one from createInstance
        // and queryInterface is released once.
        component->terminate();
        if (controller) controller->release();
        if (processor) processor->release();
        component->release();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    bool ok = false;
};

}  // namespace vst3host
