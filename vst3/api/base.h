// The VST3 component model, written from the interface's public definitions:
// the basic types, result codes, interface identifiers, the reference-counted
// base interface and the plug-in factory. Identifiers, method order and record
// layouts are facts of the interface; tests/vst3/declarations_test.cpp holds
// every one used here against two independent declarations.
//
// Only 64-bit targets are built (Linux x86_64, Windows x64): there the records
// take natural alignment, which is what both platforms' hosts use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define VST3_API __stdcall
#else
#define VST3_API
#endif

static_assert(sizeof(void*) == 8, "the VST3 bundles are built for 64-bit targets only");

namespace vst3 {

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using TBool = std::uint8_t;
using char16 = char16_t;
using String128 = char16[128];
using FIDString = const char*;  // zero-terminated ASCII: class ids, platform types
using TUID = char[16];

// Results. Windows uses the COM codes, every other platform small integers.
#if defined(_WIN32)
using tresult = std::int32_t;
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
using tresult = std::int32_t;
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif
constexpr tresult kResultTrue = kResultOk;

// A 16-byte identifier given as four 32-bit words. On Windows the bytes follow
// the COM GUID layout (first word and the halves of the second little-endian),
// elsewhere all four words are stored most significant byte first.
struct Uid {
    char bytes[16];
};

constexpr Uid makeUid(uint32 a, uint32 b, uint32 c, uint32 d) {
    Uid u{};
    const auto at = [](uint32 w, int shift) { return static_cast<char>(static_cast<unsigned char>(w >> shift)); };
#if defined(_WIN32)
    u.bytes[0] = at(a, 0), u.bytes[1] = at(a, 8), u.bytes[2] = at(a, 16), u.bytes[3] = at(a, 24);
    u.bytes[4] = at(b, 16), u.bytes[5] = at(b, 24), u.bytes[6] = at(b, 0), u.bytes[7] = at(b, 8);
#else
    u.bytes[0] = at(a, 24), u.bytes[1] = at(a, 16), u.bytes[2] = at(a, 8), u.bytes[3] = at(a, 0);
    u.bytes[4] = at(b, 24), u.bytes[5] = at(b, 16), u.bytes[6] = at(b, 8), u.bytes[7] = at(b, 0);
#endif
    u.bytes[8] = at(c, 24), u.bytes[9] = at(c, 16), u.bytes[10] = at(c, 8), u.bytes[11] = at(c, 0);
    u.bytes[12] = at(d, 24), u.bytes[13] = at(d, 16), u.bytes[14] = at(d, 8), u.bytes[15] = at(d, 0);
    return u;
}

inline bool sameUid(const char* a, const Uid& b) { return a && std::memcmp(a, b.bytes, 16) == 0; }

// Every interface derives from this; queryInterface answers kNoInterface and
// sets *obj to null for an identifier it does not implement.
class FUnknown {
public:
    virtual tresult VST3_API queryInterface(const TUID iid, void** obj) = 0;  // slot 0
    virtual uint32 VST3_API addRef() = 0;                                     // slot 1
    virtual uint32 VST3_API release() = 0;                                    // slot 2
    static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

protected:
    ~FUnknown() = default;
};

// Components and controllers: initialize gets the host's context (an
// IHostApplication), terminate comes before the last release.
class IPluginBase : public FUnknown {
public:
    virtual tresult VST3_API initialize(FUnknown* context) = 0;  // slot 3
    virtual tresult VST3_API terminate() = 0;                    // slot 4
    static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

protected:
    ~IPluginBase() = default;
};

struct PFactoryInfo {
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448 && sizeof(PFactoryInfo) == 452);

constexpr int32 kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
    TUID cid;
    int32 cardinality;  // kManyInstances
    char category[32];  // kAudioModuleClass for an audio component
    char name[64];
};
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52 && sizeof(PClassInfo) == 116);

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];  // '|'-separated, e.g. "Fx|Spatial"
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};
static_assert(offsetof(PClassInfo2, classFlags) == 116 && offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376 && sizeof(PClassInfo2) == 440);

// Class flags of PClassInfo2.
enum : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

constexpr const char* kAudioModuleClass = "Audio Module Class";
constexpr const char* kControllerClass = "Component Controller Class";
// The interface version the declarations follow, reported in PClassInfo2.
constexpr const char* kInterfaceVersion = "VST 3.7.2";

// What GetPluginFactory returns.
class IPluginFactory : public FUnknown {
public:
    virtual tresult VST3_API getFactoryInfo(PFactoryInfo* info) = 0;                          // slot 3
    virtual int32 VST3_API countClasses() = 0;                                                // slot 4
    virtual tresult VST3_API getClassInfo(int32 index, PClassInfo* info) = 0;                 // slot 5
    virtual tresult VST3_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;  // slot 6
    static constexpr Uid iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult VST3_API getClassInfo2(int32 index, PClassInfo2* info) = 0;  // slot 7
    static constexpr Uid iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

protected:
    ~IPluginFactory2() = default;
};

// A byte stream the host owns: states are written to and read from one.
class IBStream : public FUnknown {
public:
    enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    virtual tresult VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;       // slot 3
    virtual tresult VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;  // slot 4
    virtual tresult VST3_API seek(int64 pos, int32 mode, int64* result) = 0;                   // slot 5
    virtual tresult VST3_API tell(int64* pos) = 0;                                             // slot 6
    static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

protected:
    ~IBStream() = default;
};

// The host's context given to initialize.
class IHostApplication : public FUnknown {
public:
    virtual tresult VST3_API getName(String128 name) = 0;                               // slot 3
    virtual tresult VST3_API createInstance(TUID cid, TUID iid, void** obj) = 0;      // slot 4
    static constexpr Uid iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

protected:
    ~IHostApplication() = default;
};

}  // namespace vst3
