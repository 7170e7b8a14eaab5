/*
 * Answers a host's questions about the one plug-in class described by a ClassInfo and creates its
 * instances. factoryFor hands out a single static factory; the host reads the class records
 * through it, then passes the class id it found there to createInstance. The records and the id
 * check draw on the same ClassInfo, so the id advertised is the id accepted.
 */
#include "vst3/factory.h"

#include <cstring>
#include <new>

#include "vst3/text.h"

using namespace vst3;

#ifndef VANTREL_VERSION
#error "VANTREL_VERSION names the version the factory reports"
#endif

namespace vst3wrap {

namespace {

constexpr const char* kVendor = "Brennick";

class Factory final : public IPluginFactory2 {
public:
    explicit Factory(const ClassInfo& info) : info_(info) {}

    tresult VST3_API queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        // The three interfaces form one inheritance chain, so one pointer and one vtable serve
        // them all.
        if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginFactory::iid) || sameUid(iid, IPluginFactory2::iid)) {
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Static lifetime: counts mean nothing.
    uint32 VST3_API addRef() override { return 1; }
    uint32 VST3_API release() override { return 1; }

    tresult VST3_API getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        // Zeroing first leaves url and email, which are not set below, as empty strings.
        std::memset(info, 0, sizeof *info);
        copyAscii(kVendor, info->vendor, sizeof info->vendor);
        info->flags = PFactoryInfo::kNoFlags;
        return kResultOk;
    }

    int32 VST3_API countClasses() override { return 1; }

    tresult VST3_API getClassInfo(int32 index, PClassInfo* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        fillCommon(*info);
        return kResultOk;
    }

    tresult VST3_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        fillCommon(*info);
        // Without kDistributable the host is not told that processor and controller may run on
        // separate machines.
        info->classFlags = 0;
        copyAscii(info_.subCategories, info->subCategories, sizeof info->subCategories);
        copyAscii(kVendor, info->vendor, sizeof info->vendor);
        copyAscii(VANTREL_VERSION, info->version, sizeof info->version);
        copyAscii(kInterfaceVersion, info->sdkVersion, sizeof info->sdkVersion);
        return kResultOk;
    }

    tresult VST3_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        // Despite the FIDString type, cid is compared as 16 raw bytes, which may include zeros, so
        // string functions must not be used on it.
        if (!cid || !iid || !sameUid(cid, info_.cid)) return kNoInterface;
        auto* plugin = new (std::nothrow) Plugin(*info_.description);
        if (!plugin) return kOutOfMemory;
        if (!plugin->valid()) {
            plugin->release();
            return kOutOfMemory;
        }
        // A successful query takes the caller's reference; the release after it gives up the one
        // held since construction, so a refused iid leaves no instance behind.
        const tresult r = plugin->queryInterface(iid, obj);
        plugin->release();
        return r;
    }

private:
    // The fields both class records begin with.
    template <class Info>
    void fillCommon(Info& info) const {
        std::memcpy(info.cid, info_.cid.bytes, 16);
        info.cardinality = kManyInstances;
        copyAscii(kAudioModuleClass, info.category, sizeof info.category);
        copyAscii(info_.name, info.name, sizeof info.name);
    }

    // Held by reference, so the ClassInfo must outlive the static factory.
    const ClassInfo& info_;
};

}  // namespace

IPluginFactory* factoryFor(const ClassInfo& info) {
    // Built on the first call only; later calls return this object and their info is not used.
    static Factory factory(info);
    return &factory;
}

}  // namespace vst3wrap
