// Our VST3 declarations held against two independent ones Debian packages:
// the interface maker's headers (juce-modules-source-data) and DPF's C
// declarations (dpf-source). Identifiers, record layouts and constants are
// compared at compile time, vtable slots through member-function pointers
// and vtable offsets. Neither reference is linked into anything that ships:
// this test only includes their headers.
#include <gtest/gtest.h>

#include <cstring>

#include "vst3/api/controller.h"
#include "vst3/api/view.h"

// The maker's declarations.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>

// DPF's.
#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/host.h>
#include <travesty/view.h>

namespace S = Steinberg;
namespace SV = Steinberg::Vst;

namespace {

bool sameBytes(const char* a, const char* b) {
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
constexpr bool sameBytes(const char* a, const uint8_t* b) {
    for (int i = 0; i < 16; ++i)
        if (static_cast<uint8_t>(a[i]) != b[i]) return false;
    return true;
}

// Interface identifiers: DPF's are constant expressions, the maker's are
// not, so those are compared when the test runs.
static_assert(sameBytes(vst3::FUnknown::iid.bytes, v3_funknown_iid), "FUnknown");
static_assert(sameBytes(vst3::IPluginBase::iid.bytes, v3_plugin_base_iid), "IPluginBase");
static_assert(sameBytes(vst3::IPluginFactory::iid.bytes, v3_plugin_factory_iid), "IPluginFactory");
static_assert(sameBytes(vst3::IPluginFactory2::iid.bytes, v3_plugin_factory_2_iid), "IPluginFactory2");
static_assert(sameBytes(vst3::IBStream::iid.bytes, v3_bstream_iid), "IBStream");
static_assert(sameBytes(vst3::IHostApplication::iid.bytes, v3_host_application_iid), "IHostApplication");
static_assert(sameBytes(vst3::IComponent::iid.bytes, v3_component_iid), "IComponent");
static_assert(sameBytes(vst3::IAudioProcessor::iid.bytes, v3_audio_processor_iid), "IAudioProcessor");
static_assert(sameBytes(vst3::IParamValueQueue::iid.bytes, v3_param_value_queue_iid), "IParamValueQueue");
static_assert(sameBytes(vst3::IParameterChanges::iid.bytes, v3_param_changes_iid), "IParameterChanges");
static_assert(sameBytes(vst3::IEditController::iid.bytes, v3_edit_controller_iid), "IEditController");
static_assert(sameBytes(vst3::IComponentHandler::iid.bytes, v3_component_handler_iid), "IComponentHandler");
static_assert(sameBytes(vst3::IPlugView::iid.bytes, v3_plugin_view_iid), "IPlugView");
static_assert(sameBytes(vst3::IPlugFrame::iid.bytes, v3_plugin_frame_iid), "IPlugFrame");
static_assert(sameBytes(vst3::IEventHandler::iid.bytes, v3_event_handler_iid), "IEventHandler");
static_assert(sameBytes(vst3::ITimerHandler::iid.bytes, v3_timer_handler_iid), "ITimerHandler");
static_assert(sameBytes(vst3::IRunLoop::iid.bytes, v3_run_loop_iid), "IRunLoop");

struct IidCase {
    const char* name;
    const vst3::Uid& ours;
    const char* maker;
};

TEST(Vst3Declarations, InterfaceIdsMatchTheMakers) {
    const IidCase cases[] = {
        {"FUnknown", vst3::FUnknown::iid, S::FUnknown_iid},
        {"IPluginBase", vst3::IPluginBase::iid, S::IPluginBase_iid},
        {"IPluginFactory", vst3::IPluginFactory::iid, S::IPluginFactory_iid},
        {"IPluginFactory2", vst3::IPluginFactory2::iid, S::IPluginFactory2_iid},
        {"IBStream", vst3::IBStream::iid, S::IBStream_iid},
        {"IHostApplication", vst3::IHostApplication::iid, SV::IHostApplication_iid},
        {"IComponent", vst3::IComponent::iid, SV::IComponent_iid},
        {"IAudioProcessor", vst3::IAudioProcessor::iid, SV::IAudioProcessor_iid},
        {"IParamValueQueue", vst3::IParamValueQueue::iid, SV::IParamValueQueue_iid},
        {"IParameterChanges", vst3::IParameterChanges::iid, SV::IParameterChanges_iid},
        {"IEditController", vst3::IEditController::iid, SV::IEditController_iid},
        {"IComponentHandler", vst3::IComponentHandler::iid, SV::IComponentHandler_iid},
        {"IPlugView", vst3::IPlugView::iid, S::IPlugView_iid},
        {"IPlugFrame", vst3::IPlugFrame::iid, S::IPlugFrame_iid},
#if !defined(_WIN32)  // the maker declares the run loop on Linux only
        {"IEventHandler", vst3::IEventHandler::iid, S::Linux::IEventHandler_iid},
        {"ITimerHandler", vst3::ITimerHandler::iid, S::Linux::ITimerHandler_iid},
        {"IRunLoop", vst3::IRunLoop::iid, S::Linux::IRunLoop_iid},
#endif
    };
    for (const IidCase& c : cases) EXPECT_TRUE(sameBytes(c.ours.bytes, c.maker)) << c.name;
}

// Record layouts: size and every field's offset.
#define VANTREL_SAME_SIZE(ours, maker, dpf)                       \
    static_assert(sizeof(vst3::ours) == sizeof(maker), #ours); \
    static_assert(sizeof(vst3::ours) == sizeof(dpf), #ours)
#define VANTREL_SAME_FIELD(ours, field, maker, mfield, dpf, dfield)                             \
    static_assert(offsetof(vst3::ours, field) == offsetof(maker, mfield), #ours "." #field); \
    static_assert(offsetof(vst3::ours, field) == offsetof(dpf, dfield), #ours "." #field)

VANTREL_SAME_SIZE(PFactoryInfo, S::PFactoryInfo, v3_factory_info);
VANTREL_SAME_FIELD(PFactoryInfo, url, S::PFactoryInfo, url, v3_factory_info, url);
VANTREL_SAME_FIELD(PFactoryInfo, email, S::PFactoryInfo, email, v3_factory_info, email);
VANTREL_SAME_FIELD(PFactoryInfo, flags, S::PFactoryInfo, flags, v3_factory_info, flags);

VANTREL_SAME_SIZE(PClassInfo, S::PClassInfo, v3_class_info);
VANTREL_SAME_FIELD(PClassInfo, cardinality, S::PClassInfo, cardinality, v3_class_info, cardinality);
VANTREL_SAME_FIELD(PClassInfo, category, S::PClassInfo, category, v3_class_info, category);
VANTREL_SAME_FIELD(PClassInfo, name, S::PClassInfo, name, v3_class_info, name);

VANTREL_SAME_SIZE(PClassInfo2, S::PClassInfo2, v3_class_info_2);
VANTREL_SAME_FIELD(PClassInfo2, cardinality, S::PClassInfo2, cardinality, v3_class_info_2, cardinality);
VANTREL_SAME_FIELD(PClassInfo2, category, S::PClassInfo2, category, v3_class_info_2, category);
VANTREL_SAME_FIELD(PClassInfo2, name, S::PClassInfo2, name, v3_class_info_2, name);
VANTREL_SAME_FIELD(PClassInfo2, classFlags, S::PClassInfo2, classFlags, v3_class_info_2, class_flags);
VANTREL_SAME_FIELD(PClassInfo2, subCategories, S::PClassInfo2, subCategories, v3_class_info_2, sub_categories);
VANTREL_SAME_FIELD(PClassInfo2, vendor, S::PClassInfo2, vendor, v3_class_info_2, vendor);
VANTREL_SAME_FIELD(PClassInfo2, version, S::PClassInfo2, version, v3_class_info_2, version);
VANTREL_SAME_FIELD(PClassInfo2, sdkVersion, S::PClassInfo2, sdkVersion, v3_class_info_2, sdk_version);

VANTREL_SAME_SIZE(BusInfo, SV::BusInfo, v3_bus_info);
VANTREL_SAME_FIELD(BusInfo, direction, SV::BusInfo, direction, v3_bus_info, direction);
VANTREL_SAME_FIELD(BusInfo, channelCount, SV::BusInfo, channelCount, v3_bus_info, channel_count);
VANTREL_SAME_FIELD(BusInfo, name, SV::BusInfo, name, v3_bus_info, bus_name);
VANTREL_SAME_FIELD(BusInfo, busType, SV::BusInfo, busType, v3_bus_info, bus_type);
VANTREL_SAME_FIELD(BusInfo, flags, SV::BusInfo, flags, v3_bus_info, flags);

VANTREL_SAME_SIZE(RoutingInfo, SV::RoutingInfo, v3_routing_info);

VANTREL_SAME_SIZE(ProcessSetup, SV::ProcessSetup, v3_process_setup);
VANTREL_SAME_FIELD(ProcessSetup, symbolicSampleSize, SV::ProcessSetup, symbolicSampleSize, v3_process_setup,
                   symbolic_sample_size);
VANTREL_SAME_FIELD(ProcessSetup, maxSamplesPerBlock, SV::ProcessSetup, maxSamplesPerBlock, v3_process_setup,
                   max_block_size);
VANTREL_SAME_FIELD(ProcessSetup, sampleRate, SV::ProcessSetup, sampleRate, v3_process_setup, sample_rate);

VANTREL_SAME_SIZE(AudioBusBuffers, SV::AudioBusBuffers, v3_audio_bus_buffers);
VANTREL_SAME_FIELD(AudioBusBuffers, silenceFlags, SV::AudioBusBuffers, silenceFlags, v3_audio_bus_buffers,
                   channel_silence_bitset);
VANTREL_SAME_FIELD(AudioBusBuffers, channelBuffers32, SV::AudioBusBuffers, channelBuffers32, v3_audio_bus_buffers,
                   channel_buffers_32);

VANTREL_SAME_SIZE(ProcessData, SV::ProcessData, v3_process_data);
VANTREL_SAME_FIELD(ProcessData, numSamples, SV::ProcessData, numSamples, v3_process_data, nframes);
VANTREL_SAME_FIELD(ProcessData, numInputs, SV::ProcessData, numInputs, v3_process_data, num_input_buses);
VANTREL_SAME_FIELD(ProcessData, numOutputs, SV::ProcessData, numOutputs, v3_process_data, num_output_buses);
VANTREL_SAME_FIELD(ProcessData, inputs, SV::ProcessData, inputs, v3_process_data, inputs);
VANTREL_SAME_FIELD(ProcessData, outputs, SV::ProcessData, outputs, v3_process_data, outputs);
VANTREL_SAME_FIELD(ProcessData, inputParameterChanges, SV::ProcessData, inputParameterChanges, v3_process_data,
                   input_params);
VANTREL_SAME_FIELD(ProcessData, outputParameterChanges, SV::ProcessData, outputParameterChanges, v3_process_data,
                   output_params);
VANTREL_SAME_FIELD(ProcessData, inputEvents, SV::ProcessData, inputEvents, v3_process_data, input_events);
VANTREL_SAME_FIELD(ProcessData, processContext, SV::ProcessData, processContext, v3_process_data, ctx);

VANTREL_SAME_SIZE(ParameterInfo, SV::ParameterInfo, v3_param_info);
VANTREL_SAME_FIELD(ParameterInfo, title, SV::ParameterInfo, title, v3_param_info, title);
VANTREL_SAME_FIELD(ParameterInfo, shortTitle, SV::ParameterInfo, shortTitle, v3_param_info, short_title);
VANTREL_SAME_FIELD(ParameterInfo, units, SV::ParameterInfo, units, v3_param_info, units);
VANTREL_SAME_FIELD(ParameterInfo, stepCount, SV::ParameterInfo, stepCount, v3_param_info, step_count);
VANTREL_SAME_FIELD(ParameterInfo, defaultNormalizedValue, SV::ParameterInfo, defaultNormalizedValue, v3_param_info,
                   default_normalised_value);
VANTREL_SAME_FIELD(ParameterInfo, unitId, SV::ParameterInfo, unitId, v3_param_info, unit_id);
VANTREL_SAME_FIELD(ParameterInfo, flags, SV::ParameterInfo, flags, v3_param_info, flags);

VANTREL_SAME_SIZE(ViewRect, S::ViewRect, v3_view_rect);
VANTREL_SAME_FIELD(ViewRect, top, S::ViewRect, top, v3_view_rect, top);
VANTREL_SAME_FIELD(ViewRect, right, S::ViewRect, right, v3_view_rect, right);
VANTREL_SAME_FIELD(ViewRect, bottom, S::ViewRect, bottom, v3_view_rect, bottom);

// Basic types and constants.
static_assert(sizeof(vst3::TBool) == sizeof(S::TBool) && sizeof(vst3::char16) == sizeof(S::char16));
static_assert(sizeof(vst3::String128) == sizeof(SV::String128) && sizeof(vst3::String128) == sizeof(v3_str_128));
static_assert(sizeof(vst3::ParamValue) == sizeof(SV::ParamValue) && sizeof(vst3::ParamID) == sizeof(SV::ParamID));
static_assert(sizeof(vst3::SpeakerArrangement) == sizeof(SV::SpeakerArrangement));
static_assert(sizeof(vst3::tresult) == sizeof(S::tresult) && sizeof(vst3::tresult) == sizeof(v3_result));

static_assert(vst3::kNoInterface == S::kNoInterface && vst3::kNoInterface == static_cast<v3_result>(V3_NO_INTERFACE));
static_assert(vst3::kResultOk == S::kResultOk && vst3::kResultOk == V3_OK);
static_assert(vst3::kResultFalse == S::kResultFalse && vst3::kResultFalse == V3_FALSE);
static_assert(vst3::kInvalidArgument == S::kInvalidArgument &&
              vst3::kInvalidArgument == static_cast<v3_result>(V3_INVALID_ARG));
static_assert(vst3::kNotImplemented == S::kNotImplemented &&
              vst3::kNotImplemented == static_cast<v3_result>(V3_NOT_IMPLEMENTED));
static_assert(vst3::kInternalError == S::kInternalError &&
              vst3::kInternalError == static_cast<v3_result>(V3_INTERNAL_ERR));
static_assert(vst3::kNotInitialized == S::kNotInitialized &&
              vst3::kNotInitialized == static_cast<v3_result>(V3_NOT_INITIALIZED));
static_assert(vst3::kOutOfMemory == S::kOutOfMemory && vst3::kOutOfMemory == static_cast<v3_result>(V3_NOMEM));

static_assert(vst3::kSpeakerL == SV::kSpeakerL && vst3::kSpeakerR == SV::kSpeakerR && vst3::kSpeakerC == SV::kSpeakerC);
static_assert(vst3::kSpeakerLfe == SV::kSpeakerLfe && vst3::kSpeakerLs == SV::kSpeakerLs &&
              vst3::kSpeakerRs == SV::kSpeakerRs);
static_assert(vst3::kSpeakerCs == SV::kSpeakerCs && vst3::kSpeakerM == SV::kSpeakerM);
static_assert(vst3::kMono == SV::SpeakerArr::kMono && vst3::kStereo == SV::SpeakerArr::kStereo);
static_assert(vst3::k40Cine == SV::SpeakerArr::k40Cine && vst3::k51 == SV::SpeakerArr::k51);
static_assert(int(vst3::kAudio) == int(SV::kAudio) && int(vst3::kEvent) == int(SV::kEvent));
static_assert(int(vst3::kInput) == int(SV::kInput) && int(vst3::kOutput) == int(SV::kOutput));
static_assert(int(vst3::kMain) == int(SV::kMain) && int(vst3::kDefaultActive) == int(SV::BusInfo::kDefaultActive));
static_assert(int(vst3::kSample32) == int(SV::kSample32) && int(vst3::kSample64) == int(SV::kSample64));
static_assert(int(vst3::kRealtime) == int(SV::kRealtime) && int(vst3::kOffline) == int(SV::kOffline));
static_assert(vst3::kManyInstances == S::PClassInfo::kManyInstances);
static_assert(int(vst3::PFactoryInfo::kUnicode) == int(S::PFactoryInfo::kUnicode));
static_assert(vst3::kDistributable == uint32_t(SV::kDistributable));
static_assert(vst3::kRootUnitId == SV::kRootUnitId);
static_assert(int(vst3::ParameterInfo::kCanAutomate) == int(SV::ParameterInfo::kCanAutomate));
static_assert(int(vst3::ParameterInfo::kIsReadOnly) == int(SV::ParameterInfo::kIsReadOnly));
static_assert(int(vst3::ParameterInfo::kIsList) == int(SV::ParameterInfo::kIsList));
static_assert(int(vst3::ParameterInfo::kIsHidden) == int(SV::ParameterInfo::kIsHidden));
static_assert(int(vst3::ParameterInfo::kIsBypass) == int(SV::ParameterInfo::kIsBypass));
static_assert(int(vst3::kParamValuesChanged) == int(SV::kParamValuesChanged) && int(vst3::kIoChanged) == int(SV::kIoChanged));
static_assert(int(vst3::kLatencyChanged) == int(SV::kLatencyChanged));
static_assert(int(vst3::IBStream::kIBSeekSet) == int(S::IBStream::kIBSeekSet) &&
              int(vst3::IBStream::kIBSeekEnd) == int(S::IBStream::kIBSeekEnd));

// A virtual member function's vtable slot, from the Itanium C++ ABI's
// representation of a pointer to it (both targets' compilers use it): the
// byte offset in the vtable plus one.
template <class F>
long slot(F f) {
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adjust;
    } repr;
    static_assert(sizeof f == sizeof repr);
    std::memcpy(&repr, &f, sizeof repr);
    EXPECT_EQ(repr.ptr % sizeof(void*), 1u) << "not a virtual function";
    return static_cast<long>((repr.ptr - 1) / sizeof(void*));
}

// DPF lays each vtable out as structs of function pointers following the
// inherited interfaces' slots.
constexpr long kAfterFUnknown = 3;
constexpr long kAfterPluginBase = 5;
#define DPF_SLOT(first, table, field) ((first) + static_cast<long>(offsetof(table, field) / sizeof(void*)))

struct SlotCase {
    const char* method;
    long ours, maker, dpf;
};

TEST(Vst3Declarations, EveryVtableSlotMatchesBothReferences) {
    const SlotCase cases[] = {
        {"FUnknown::queryInterface", slot(&vst3::FUnknown::queryInterface), slot(&S::FUnknown::queryInterface),
         static_cast<long>(offsetof(v3_funknown, query_interface) / sizeof(void*))},
        {"FUnknown::addRef", slot(&vst3::FUnknown::addRef), slot(&S::FUnknown::addRef),
         static_cast<long>(offsetof(v3_funknown, ref) / sizeof(void*))},
        {"FUnknown::release", slot(&vst3::FUnknown::release), slot(&S::FUnknown::release),
         static_cast<long>(offsetof(v3_funknown, unref) / sizeof(void*))},
        {"IPluginBase::initialize", slot(&vst3::IPluginBase::initialize), slot(&S::IPluginBase::initialize),
         DPF_SLOT(kAfterFUnknown, v3_plugin_base, initialize)},
        {"IPluginBase::terminate", slot(&vst3::IPluginBase::terminate), slot(&S::IPluginBase::terminate),
         DPF_SLOT(kAfterFUnknown, v3_plugin_base, terminate)},

        {"IPluginFactory::getFactoryInfo", slot(&vst3::IPluginFactory::getFactoryInfo),
         slot(&S::IPluginFactory::getFactoryInfo), DPF_SLOT(kAfterFUnknown, v3_plugin_factory, get_factory_info)},
        {"IPluginFactory::countClasses", slot(&vst3::IPluginFactory::countClasses),
         slot(&S::IPluginFactory::countClasses), DPF_SLOT(kAfterFUnknown, v3_plugin_factory, num_classes)},
        {"IPluginFactory::getClassInfo", slot(&vst3::IPluginFactory::getClassInfo),
         slot(&S::IPluginFactory::getClassInfo), DPF_SLOT(kAfterFUnknown, v3_plugin_factory, get_class_info)},
        {"IPluginFactory::createInstance", slot(&vst3::IPluginFactory::createInstance),
         slot(&S::IPluginFactory::createInstance), DPF_SLOT(kAfterFUnknown, v3_plugin_factory, create_instance)},
        {"IPluginFactory2::getClassInfo2", slot(&vst3::IPluginFactory2::getClassInfo2),
         slot(&S::IPluginFactory2::getClassInfo2), DPF_SLOT(7, v3_plugin_factory_2, get_class_info_2)},

        {"IBStream::read", slot(&vst3::IBStream::read), slot(&S::IBStream::read),
         DPF_SLOT(kAfterFUnknown, v3_bstream, read)},
        {"IBStream::write", slot(&vst3::IBStream::write), slot(&S::IBStream::write),
         DPF_SLOT(kAfterFUnknown, v3_bstream, write)},
        {"IBStream::seek", slot(&vst3::IBStream::seek), slot(&S::IBStream::seek),
         DPF_SLOT(kAfterFUnknown, v3_bstream, seek)},
        {"IBStream::tell", slot(&vst3::IBStream::tell), slot(&S::IBStream::tell),
         DPF_SLOT(kAfterFUnknown, v3_bstream, tell)},

        {"IHostApplication::getName", slot(&vst3::IHostApplication::getName), slot(&SV::IHostApplication::getName),
         DPF_SLOT(kAfterFUnknown, v3_host_application, get_name)},
        {"IHostApplication::createInstance", slot(&vst3::IHostApplication::createInstance),
         slot(&SV::IHostApplication::createInstance), DPF_SLOT(kAfterFUnknown, v3_host_application, create_instance)},

        {"IComponent::getControllerClassId", slot(&vst3::IComponent::getControllerClassId),
         slot(&SV::IComponent::getControllerClassId), DPF_SLOT(kAfterPluginBase, v3_component, get_controller_class_id)},
        {"IComponent::setIoMode", slot(&vst3::IComponent::setIoMode), slot(&SV::IComponent::setIoMode),
         DPF_SLOT(kAfterPluginBase, v3_component, set_io_mode)},
        {"IComponent::getBusCount", slot(&vst3::IComponent::getBusCount), slot(&SV::IComponent::getBusCount),
         DPF_SLOT(kAfterPluginBase, v3_component, get_bus_count)},
        {"IComponent::getBusInfo", slot(&vst3::IComponent::getBusInfo), slot(&SV::IComponent::getBusInfo),
         DPF_SLOT(kAfterPluginBase, v3_component, get_bus_info)},
        {"IComponent::getRoutingInfo", slot(&vst3::IComponent::getRoutingInfo), slot(&SV::IComponent::getRoutingInfo),
         DPF_SLOT(kAfterPluginBase, v3_component, get_routing_info)},
        {"IComponent::activateBus", slot(&vst3::IComponent::activateBus), slot(&SV::IComponent::activateBus),
         DPF_SLOT(kAfterPluginBase, v3_component, activate_bus)},
        {"IComponent::setActive", slot(&vst3::IComponent::setActive), slot(&SV::IComponent::setActive),
         DPF_SLOT(kAfterPluginBase, v3_component, set_active)},
        {"IComponent::setState", slot(&vst3::IComponent::setState), slot(&SV::IComponent::setState),
         DPF_SLOT(kAfterPluginBase, v3_component, set_state)},
        {"IComponent::getState", slot(&vst3::IComponent::getState), slot(&SV::IComponent::getState),
         DPF_SLOT(kAfterPluginBase, v3_component, get_state)},

        {"IAudioProcessor::setBusArrangements", slot(&vst3::IAudioProcessor::setBusArrangements),
         slot(&SV::IAudioProcessor::setBusArrangements), DPF_SLOT(kAfterFUnknown, v3_audio_processor, set_bus_arrangements)},
        {"IAudioProcessor::getBusArrangement", slot(&vst3::IAudioProcessor::getBusArrangement),
         slot(&SV::IAudioProcessor::getBusArrangement), DPF_SLOT(kAfterFUnknown, v3_audio_processor, get_bus_arrangement)},
        {"IAudioProcessor::canProcessSampleSize", slot(&vst3::IAudioProcessor::canProcessSampleSize),
         slot(&SV::IAudioProcessor::canProcessSampleSize),
         DPF_SLOT(kAfterFUnknown, v3_audio_processor, can_process_sample_size)},
        {"IAudioProcessor::getLatencySamples", slot(&vst3::IAudioProcessor::getLatencySamples),
         slot(&SV::IAudioProcessor::getLatencySamples), DPF_SLOT(kAfterFUnknown, v3_audio_processor, get_latency_samples)},
        {"IAudioProcessor::setupProcessing", slot(&vst3::IAudioProcessor::setupProcessing),
         slot(&SV::IAudioProcessor::setupProcessing), DPF_SLOT(kAfterFUnknown, v3_audio_processor, setup_processing)},
        {"IAudioProcessor::setProcessing", slot(&vst3::IAudioProcessor::setProcessing),
         slot(&SV::IAudioProcessor::setProcessing), DPF_SLOT(kAfterFUnknown, v3_audio_processor, set_processing)},
        {"IAudioProcessor::process", slot(&vst3::IAudioProcessor::process), slot(&SV::IAudioProcessor::process),
         DPF_SLOT(kAfterFUnknown, v3_audio_processor, process)},
        {"IAudioProcessor::getTailSamples", slot(&vst3::IAudioProcessor::getTailSamples),
         slot(&SV::IAudioProcessor::getTailSamples), DPF_SLOT(kAfterFUnknown, v3_audio_processor, get_tail_samples)},

        {"IParamValueQueue::getParameterId", slot(&vst3::IParamValueQueue::getParameterId),
         slot(&SV::IParamValueQueue::getParameterId), DPF_SLOT(kAfterFUnknown, v3_param_value_queue, get_param_id)},
        {"IParamValueQueue::getPointCount", slot(&vst3::IParamValueQueue::getPointCount),
         slot(&SV::IParamValueQueue::getPointCount), DPF_SLOT(kAfterFUnknown, v3_param_value_queue, get_point_count)},
        {"IParamValueQueue::getPoint", slot(&vst3::IParamValueQueue::getPoint), slot(&SV::IParamValueQueue::getPoint),
         DPF_SLOT(kAfterFUnknown, v3_param_value_queue, get_point)},
        {"IParamValueQueue::addPoint", slot(&vst3::IParamValueQueue::addPoint), slot(&SV::IParamValueQueue::addPoint),
         DPF_SLOT(kAfterFUnknown, v3_param_value_queue, add_point)},
        {"IParameterChanges::getParameterCount", slot(&vst3::IParameterChanges::getParameterCount),
         slot(&SV::IParameterChanges::getParameterCount), DPF_SLOT(kAfterFUnknown, v3_param_changes, get_param_count)},
        {"IParameterChanges::getParameterData", slot(&vst3::IParameterChanges::getParameterData),
         slot(&SV::IParameterChanges::getParameterData), DPF_SLOT(kAfterFUnknown, v3_param_changes, get_param_data)},
        {"IParameterChanges::addParameterData", slot(&vst3::IParameterChanges::addParameterData),
         slot(&SV::IParameterChanges::addParameterData), DPF_SLOT(kAfterFUnknown, v3_param_changes, add_param_data)},

        {"IComponentHandler::beginEdit", slot(&vst3::IComponentHandler::beginEdit),
         slot(&SV::IComponentHandler::beginEdit), DPF_SLOT(kAfterFUnknown, v3_component_handler, begin_edit)},
        {"IComponentHandler::performEdit", slot(&vst3::IComponentHandler::performEdit),
         slot(&SV::IComponentHandler::performEdit), DPF_SLOT(kAfterFUnknown, v3_component_handler, perform_edit)},
        {"IComponentHandler::endEdit", slot(&vst3::IComponentHandler::endEdit), slot(&SV::IComponentHandler::endEdit),
         DPF_SLOT(kAfterFUnknown, v3_component_handler, end_edit)},
        {"IComponentHandler::restartComponent", slot(&vst3::IComponentHandler::restartComponent),
         slot(&SV::IComponentHandler::restartComponent), DPF_SLOT(kAfterFUnknown, v3_component_handler, restart_component)},

        {"IEditController::setComponentState", slot(&vst3::IEditController::setComponentState),
         slot(&SV::IEditController::setComponentState), DPF_SLOT(kAfterPluginBase, v3_edit_controller, set_component_state)},
        {"IEditController::setState", slot(&vst3::IEditController::setState), slot(&SV::IEditController::setState),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, set_state)},
        {"IEditController::getState", slot(&vst3::IEditController::getState), slot(&SV::IEditController::getState),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, get_state)},
        {"IEditController::getParameterCount", slot(&vst3::IEditController::getParameterCount),
         slot(&SV::IEditController::getParameterCount), DPF_SLOT(kAfterPluginBase, v3_edit_controller, get_parameter_count)},
        {"IEditController::getParameterInfo", slot(&vst3::IEditController::getParameterInfo),
         slot(&SV::IEditController::getParameterInfo), DPF_SLOT(kAfterPluginBase, v3_edit_controller, get_parameter_info)},
        {"IEditController::getParamStringByValue", slot(&vst3::IEditController::getParamStringByValue),
         slot(&SV::IEditController::getParamStringByValue),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, get_parameter_string_for_value)},
        {"IEditController::getParamValueByString", slot(&vst3::IEditController::getParamValueByString),
         slot(&SV::IEditController::getParamValueByString),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, get_parameter_value_for_string)},
        {"IEditController::normalizedParamToPlain", slot(&vst3::IEditController::normalizedParamToPlain),
         slot(&SV::IEditController::normalizedParamToPlain),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, normalised_parameter_to_plain)},
        {"IEditController::plainParamToNormalized", slot(&vst3::IEditController::plainParamToNormalized),
         slot(&SV::IEditController::plainParamToNormalized),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, plain_parameter_to_normalised)},
        {"IEditController::getParamNormalized", slot(&vst3::IEditController::getParamNormalized),
         slot(&SV::IEditController::getParamNormalized),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, get_parameter_normalised)},
        {"IEditController::setParamNormalized", slot(&vst3::IEditController::setParamNormalized),
         slot(&SV::IEditController::setParamNormalized),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, set_parameter_normalised)},
        {"IEditController::setComponentHandler", slot(&vst3::IEditController::setComponentHandler),
         slot(&SV::IEditController::setComponentHandler),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, set_component_handler)},
        {"IEditController::createView", slot(&vst3::IEditController::createView), slot(&SV::IEditController::createView),
         DPF_SLOT(kAfterPluginBase, v3_edit_controller, create_view)},

        {"IPlugView::isPlatformTypeSupported", slot(&vst3::IPlugView::isPlatformTypeSupported),
         slot(&S::IPlugView::isPlatformTypeSupported), DPF_SLOT(kAfterFUnknown, v3_plugin_view, is_platform_type_supported)},
        {"IPlugView::attached", slot(&vst3::IPlugView::attached), slot(&S::IPlugView::attached),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, attached)},
        {"IPlugView::removed", slot(&vst3::IPlugView::removed), slot(&S::IPlugView::removed),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, removed)},
        {"IPlugView::onWheel", slot(&vst3::IPlugView::onWheel), slot(&S::IPlugView::onWheel),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, on_wheel)},
        {"IPlugView::onKeyDown", slot(&vst3::IPlugView::onKeyDown), slot(&S::IPlugView::onKeyDown),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, on_key_down)},
        {"IPlugView::onKeyUp", slot(&vst3::IPlugView::onKeyUp), slot(&S::IPlugView::onKeyUp),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, on_key_up)},
        {"IPlugView::getSize", slot(&vst3::IPlugView::getSize), slot(&S::IPlugView::getSize),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, get_size)},
        {"IPlugView::onSize", slot(&vst3::IPlugView::onSize), slot(&S::IPlugView::onSize),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, on_size)},
        {"IPlugView::onFocus", slot(&vst3::IPlugView::onFocus), slot(&S::IPlugView::onFocus),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, on_focus)},
        {"IPlugView::setFrame", slot(&vst3::IPlugView::setFrame), slot(&S::IPlugView::setFrame),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, set_frame)},
        {"IPlugView::canResize", slot(&vst3::IPlugView::canResize), slot(&S::IPlugView::canResize),
         DPF_SLOT(kAfterFUnknown, v3_plugin_view, can_resize)},
        {"IPlugView::checkSizeConstraint", slot(&vst3::IPlugView::checkSizeConstraint),
         slot(&S::IPlugView::checkSizeConstraint), DPF_SLOT(kAfterFUnknown, v3_plugin_view, check_size_constraint)},
        {"IPlugFrame::resizeView", slot(&vst3::IPlugFrame::resizeView), slot(&S::IPlugFrame::resizeView),
         DPF_SLOT(kAfterFUnknown, v3_plugin_frame, resize_view)},
#if !defined(_WIN32)
        {"IEventHandler::onFDIsSet", slot(&vst3::IEventHandler::onFDIsSet), slot(&S::Linux::IEventHandler::onFDIsSet),
         DPF_SLOT(kAfterFUnknown, v3_event_handler, on_fd_is_set)},
        {"ITimerHandler::onTimer", slot(&vst3::ITimerHandler::onTimer), slot(&S::Linux::ITimerHandler::onTimer),
         DPF_SLOT(kAfterFUnknown, v3_timer_handler, on_timer)},
        {"IRunLoop::registerEventHandler", slot(&vst3::IRunLoop::registerEventHandler),
         slot(&S::Linux::IRunLoop::registerEventHandler), DPF_SLOT(kAfterFUnknown, v3_run_loop, register_event_handler)},
        {"IRunLoop::unregisterEventHandler", slot(&vst3::IRunLoop::unregisterEventHandler),
         slot(&S::Linux::IRunLoop::unregisterEventHandler),
         DPF_SLOT(kAfterFUnknown, v3_run_loop, unregister_event_handler)},
        {"IRunLoop::registerTimer", slot(&vst3::IRunLoop::registerTimer), slot(&S::Linux::IRunLoop::registerTimer),
         DPF_SLOT(kAfterFUnknown, v3_run_loop, register_timer)},
        {"IRunLoop::unregisterTimer", slot(&vst3::IRunLoop::unregisterTimer),
         slot(&S::Linux::IRunLoop::unregisterTimer), DPF_SLOT(kAfterFUnknown, v3_run_loop, unregister_timer)},
#endif
    };
    for (const SlotCase& c : cases) {
        EXPECT_EQ(c.ours, c.maker) << c.method;
        EXPECT_EQ(c.ours, c.dpf) << c.method;
    }
}

TEST(Vst3Declarations, StringsMatchTheMakers) {
    EXPECT_STREQ(vst3::kAudioModuleClass, kVstAudioEffectClass);
    EXPECT_STREQ(vst3::kControllerClass, kVstComponentControllerClass);
    EXPECT_STREQ(vst3::kInterfaceVersion, kVstVersionString);
    EXPECT_STREQ(vst3::kPlatformTypeHWND, S::kPlatformTypeHWND);
    EXPECT_STREQ(vst3::kPlatformTypeX11EmbedWindowID, S::kPlatformTypeX11EmbedWindowID);
    EXPECT_STREQ(vst3::kPlatformTypeX11EmbedWindowID, V3_VIEW_PLATFORM_TYPE_X11);
    EXPECT_STREQ(vst3::kPlatformTypeHWND, V3_VIEW_PLATFORM_TYPE_HWND);
    EXPECT_STREQ(vst3::kEditorViewName, SV::ViewType::kEditor);
}

}  // namespace
