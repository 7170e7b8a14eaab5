// The VST3 wrapper: one object that is the component, the audio processor
// and the edit controller of one effect, translating each call onto the same
// effect object the VST 1.0 module makes. The audio is the effect's
// processReplacing, split at the sample offsets of the host's parameter
// changes, so a render equals the VST 1.0 module's fed the same changes at
// the same samples, bit for bit.
//
// Threads: process() runs on the host's audio thread and allocates, locks and
// waits for nothing; every other call comes from the host's main thread, as
// the interface has it. Values shared between them are relaxed atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "frame/aeffect.h"
#include "vst3/api/controller.h"
#include "vst3/parameters.h"

class AudioEffect;

namespace vst3wrap {

class View;

// What differs between the bundles: the effect, its parameters and its buses.
struct Description {
    AudioEffect* (*create)(vst::audioMasterCallback host);
    const Parameter* params;
    int numParams;
    int effectInputs, effectOutputs;  // the effect's channels
    // Arrangements offered, the first the default.
    const vst3::SpeakerArrangement* inputs;
    int numInputs;
    const vst3::SpeakerArrangement* outputs;
    int numOutputs;
    // Tells the effect which output arrangement the host chose (index into outputs).
    void (*outputChosen)(AudioEffect& effect, int index);
    // Seconds after the input falls silent until the output has decayed below
    // the effect's noise floor.
    double tailSeconds;
    // Whether createView offers the effect's editor.
    bool hasEditor;
};

class Plugin final : public vst3::IComponent, public vst3::IAudioProcessor, public vst3::IEditController {
public:
    explicit Plugin(const Description& description);

    // FUnknown, once for all three interfaces.
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_API addRef() override;
    vst3::uint32 VST3_API release() override;

    // IPluginBase
    vst3::tresult VST3_API initialize(vst3::FUnknown* context) override;
    vst3::tresult VST3_API terminate() override;

    // IComponent
    vst3::tresult VST3_API getControllerClassId(vst3::TUID classId) override;
    vst3::tresult VST3_API setIoMode(vst3::int32 mode) override;
    vst3::int32 VST3_API getBusCount(vst3::int32 type, vst3::int32 dir) override;
    vst3::tresult VST3_API getBusInfo(vst3::int32 type, vst3::int32 dir, vst3::int32 index, vst3::BusInfo& bus) override;
    vst3::tresult VST3_API getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
    vst3::tresult VST3_API activateBus(vst3::int32 type, vst3::int32 dir, vst3::int32 index, vst3::TBool state) override;
    vst3::tresult VST3_API setActive(vst3::TBool state) override;
    vst3::tresult VST3_API setState(vst3::IBStream* state) override;  // both sides' setState: see .cpp
    vst3::tresult VST3_API getState(vst3::IBStream* state) override;

    // IAudioProcessor
    vst3::tresult VST3_API setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                             vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
    vst3::tresult VST3_API getBusArrangement(vst3::int32 dir, vst3::int32 index, vst3::SpeakerArrangement& arr) override;
    vst3::tresult VST3_API canProcessSampleSize(vst3::int32 size) override;
    vst3::uint32 VST3_API getLatencySamples() override;
    vst3::tresult VST3_API setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult VST3_API setProcessing(vst3::TBool state) override;
    vst3::tresult VST3_API process(vst3::ProcessData& data) override;
    vst3::uint32 VST3_API getTailSamples() override;

    // IEditController
    vst3::tresult VST3_API setComponentState(vst3::IBStream* state) override;
    vst3::int32 VST3_API getParameterCount() override;
    vst3::tresult VST3_API getParameterInfo(vst3::int32 index, vst3::ParameterInfo& info) override;
    vst3::tresult VST3_API getParamStringByValue(vst3::ParamID id, vst3::ParamValue value,
                                                vst3::String128 string) override;
    vst3::tresult VST3_API getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                                vst3::ParamValue& value) override;
    vst3::ParamValue VST3_API normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::ParamValue VST3_API plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) override;
    vst3::ParamValue VST3_API getParamNormalized(vst3::ParamID id) override;
    vst3::tresult VST3_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3_API setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* VST3_API createView(vst3::FIDString name) override;

    AudioEffect* effect() const { return effect_; }
    bool valid() const { return effect_ != nullptr && scratchFrames_ > 0; }

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

private:
    ~Plugin();

    static constexpr int kMaxChannels = 8;
    static constexpr int kMaxParams = 32;
    static constexpr int kMaxQueues = 64;

    static vst::VstIntPtr VSTCALLBACK hostCallback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                                   vst::VstIntPtr value, void* ptr, float opt);
    void editorChanged(int id);
    int indexOf(vst3::ParamID id) const;
    void applyChange(int index, double normalized);
    void render(const vst3::AudioBusBuffers& in, vst3::AudioBusBuffers& out, int offset, int frames);
    bool readChunk(vst3::IBStream* stream, float* values) const;
    void allocate(int frames);
    int channels(vst3::SpeakerArrangement arr) const;
    void arrangementsChosen(int in, int out);

    const Description& d_;
    std::atomic<vst3::uint32> refs_{1};
    AudioEffect* effect_ = nullptr;
    vst3::IComponentHandler* handler_ = nullptr;
    int inputIndex_ = 0, outputIndex_ = 0;  // chosen arrangements
    int inChannels_ = 0, outChannels_ = 0;   // their channel counts, kept for process()
    // Parameter index by ID, for IDs below kMaxParams (-1: none); others are searched.
    signed char byId_[kMaxParams];
    bool active_ = false;
    double rate_ = 44100.0;
    // The effect value each parameter last got, as bits: a value that comes
    // again is not sent again, since a level sent restarts the pan glide.
    std::atomic<std::uint32_t> applied_[kMaxParams];
    // The controller's view of each parameter, normalized.
    std::atomic<double> shown_[kMaxParams];
    // Silence for inputs the host marks silent, and outputs the host has no channel for.
    std::vector<float> zeros_, scratch_;
    int scratchFrames_ = 0;
};

}  // namespace vst3wrap
