// The audio side of a VST3 plug-in: the component (buses, activation, state),
// the audio processor (arrangements, setup, process) and the parameter-change
// queues the host passes into each process call.
#pragma once

#include "vst3/api/base.h"

namespace vst3 {

using ParamID = uint32;
using ParamValue = double;      // normalized, 0..1
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using Speaker = uint64;
using SpeakerArrangement = uint64;  // one bit per speaker; channels follow the bits' order

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1 << 0 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };

// Speakers and the arrangements the bundles offer.
constexpr Speaker kSpeakerL = 1 << 0;
constexpr Speaker kSpeakerR = 1 << 1;
constexpr Speaker kSpeakerC = 1 << 2;
constexpr Speaker kSpeakerLfe = 1 << 3;
constexpr Speaker kSpeakerLs = 1 << 4;
constexpr Speaker kSpeakerRs = 1 << 5;
constexpr Speaker kSpeakerCs = 1 << 8;  // the single surround channel
constexpr Speaker kSpeakerM = 1 << 19;
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = kSpeakerM;
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
constexpr SpeakerArrangement k40Cine = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerCs;  // L R C S
constexpr SpeakerArrangement k51 = kSpeakerL | kSpeakerR | kSpeakerC | kSpeakerLfe | kSpeakerLs | kSpeakerRs;

struct BusInfo {
    int32 mediaType;     // MediaTypes
    int32 direction;     // BusDirections
    int32 channelCount;
    String128 name;
    int32 busType;       // BusTypes
    uint32 flags;        // BusFlags
};
static_assert(offsetof(BusInfo, channelCount) == 8 && offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272 && sizeof(BusInfo) == 276);

struct RoutingInfo {
    int32 mediaType;
    int32 busIndex;
    int32 channel;
};
static_assert(sizeof(RoutingInfo) == 12);

class IComponent : public IPluginBase {
public:
    // kResultFalse when the component is its own controller.
    virtual tresult VST3_API getControllerClassId(TUID classId) = 0;                                // slot 5
    virtual tresult VST3_API setIoMode(int32 mode) = 0;                                             // slot 6
    virtual int32 VST3_API getBusCount(int32 type, int32 dir) = 0;                                  // slot 7
    virtual tresult VST3_API getBusInfo(int32 type, int32 dir, int32 index, BusInfo& bus) = 0;      // slot 8
    virtual tresult VST3_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;         // slot 9
    virtual tresult VST3_API activateBus(int32 type, int32 dir, int32 index, TBool state) = 0;      // slot 10
    virtual tresult VST3_API setActive(TBool state) = 0;                                            // slot 11
    virtual tresult VST3_API setState(IBStream* state) = 0;                                         // slot 12
    virtual tresult VST3_API getState(IBStream* state) = 0;                                         // slot 13
    static constexpr Uid iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

protected:
    ~IComponent() = default;
};

// One parameter's changes within a block, points in ascending sample offset.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID VST3_API getParameterId() = 0;                                                  // slot 3
    virtual int32 VST3_API getPointCount() = 0;                                                     // slot 4
    virtual tresult VST3_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;     // slot 5
    virtual tresult VST3_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;      // slot 6
    static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

protected:
    ~IParamValueQueue() = default;
};

// The queues of one block, one per changed parameter.
class IParameterChanges : public FUnknown {
public:
    virtual int32 VST3_API getParameterCount() = 0;                                                 // slot 3
    virtual IParamValueQueue* VST3_API getParameterData(int32 index) = 0;                           // slot 4
    virtual IParamValueQueue* VST3_API addParameterData(const ParamID& id, int32& index) = 0;       // slot 5
    static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

protected:
    ~IParameterChanges() = default;
};

class IEventList;       // note events: neither bundle has an event bus
struct ProcessContext;  // transport: neither effect reads it

enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };

struct ProcessSetup {
    int32 processMode;         // ProcessModes
    int32 symbolicSampleSize;  // SymbolicSampleSizes
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(ProcessSetup) == 24);

struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;  // bit c: channel c is all zeros
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 && offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(AudioBusBuffers) == 24);

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;  // 0: a call that only carries parameter changes
    int32 numInputs;   // buses
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
static_assert(offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, outputs) == 32 && offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(ProcessData) == 80);

constexpr uint32 kNoTail = 0;

class IAudioProcessor : public FUnknown {
public:
    // kResultTrue when the arrangements are taken, kResultFalse when refused
    // (the current ones stay).
    virtual tresult VST3_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts) = 0;         // slot 3
    virtual tresult VST3_API getBusArrangement(int32 dir, int32 index, SpeakerArrangement& arr) = 0;     // slot 4
    virtual tresult VST3_API canProcessSampleSize(int32 symbolicSampleSize) = 0;                          // slot 5
    virtual uint32 VST3_API getLatencySamples() = 0;                                                      // slot 6
    virtual tresult VST3_API setupProcessing(ProcessSetup& setup) = 0;                                    // slot 7
    virtual tresult VST3_API setProcessing(TBool state) = 0;                                              // slot 8
    virtual tresult VST3_API process(ProcessData& data) = 0;                                              // slot 9
    virtual uint32 VST3_API getTailSamples() = 0;                                                         // slot 10
    static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

protected:
    ~IAudioProcessor() = default;
};

}  // namespace vst3
