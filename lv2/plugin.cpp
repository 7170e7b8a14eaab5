// The encoder as an LV2 plug-in: a thin wrapper that maps the ports onto the
// same effect object the VST module makes, converting each control from its
// unit through the parameter table. The audio is the effect's
// processReplacing, so a render equals the VST module's bit for bit.
#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "lv2/ports.h"
#include "model/surround_panner.h"

using namespace model;
using namespace lv2port;

static_assert(kMeterCount == dsp::kMeterChannels);

namespace {

vst::VstIntPtr VSTCALLBACK hostCallback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*,
                                        float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct Plugin {
    SurroundPanner* effect = nullptr;
    const float* audioIn[2] = {};
    float* audioOut[2] = {};
    const float* control[kNumUserControls] = {};
    float* meterOut[kMeterCount] = {};
    float* clipOut[kMeterCount] = {};
    // The parameter value each control last set; a port that still reads the
    // same is not sent again, since a level change restarts the pan glide.
    std::uint32_t applied[kNumUserControls] = {};
};

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    auto* p = new (std::nothrow) Plugin;
    if (!p) return nullptr;
    p->effect = new (std::nothrow) SurroundPanner(hostCallback);
    if (!p->effect) {
        delete p;
        return nullptr;
    }
    p->effect->setSampleRate(static_cast<float>(rate));
    // Meter values flow while a window exists; here the ports are the window.
    p->effect->setParameter(kEditorWindow, 1.0f);
    for (int i = 0; i < kNumUserControls; ++i)
        p->applied[i] = bitsOf(kProgramDefaults[kParameters[kUserControls[i].id].programSlot]);
    return p;
}

void connectPort(LV2_Handle h, uint32_t port, void* data) {
    auto* p = static_cast<Plugin*>(h);
    const int i = static_cast<int>(port);
    if (i == kInputLeft || i == kInputRight) p->audioIn[i] = static_cast<const float*>(data);
    else if (i == kOutputLt || i == kOutputRt) p->audioOut[i - kOutputLt] = static_cast<float*>(data);
    else if (i >= kFirstControl && i < kFirstMeter) p->control[i - kFirstControl] = static_cast<const float*>(data);
    else if (i >= kFirstMeter && i < kFirstClip) p->meterOut[i - kFirstMeter] = static_cast<float*>(data);
    else if (i >= kFirstClip && i < kNumPorts) p->clipOut[i - kFirstClip] = static_cast<float*>(data);
}

void activate(LV2_Handle h) { static_cast<Plugin*>(h)->effect->resume(); }
void deactivate(LV2_Handle h) { static_cast<Plugin*>(h)->effect->suspend(); }

void applyControls(Plugin& p) {
    for (int i = 0; i < kNumUserControls; ++i) {
        const float* port = p.control[i];
        if (!port || *port != *port) continue;  // NaN means nothing: the value stays
        const UserControl& c = kUserControls[i];
        const float value = valueFromUser(c, *port);
        if (bitsOf(value) == p.applied[i]) continue;
        p.applied[i] = bitsOf(value);
        p.effect->setParameter(c.id, value);
        if (c.id == kClipReset && value == 1.0f) p.effect->meters().clearClips();
    }
}

void publishMeters(Plugin& p) {
    dsp::MeterMailbox& meters = p.effect->meters();
    const bool on = p.effect->getMetersDisabled() == 0;
    // With meters off nothing is measured: no levels, no clip lights.
    if (!on) meters.clearClips();
    for (int k = 0; k < kMeterCount; ++k) {
        const int v = on ? meters.observe(k) : 0;
        if (p.meterOut[k]) *p.meterOut[k] = meterDb(v);
        if (p.clipOut[k]) *p.clipOut[k] = meters.clipLit(k) ? 1.0f : 0.0f;
    }
}

void run(LV2_Handle h, uint32_t frames) {
    auto& p = *static_cast<Plugin*>(h);
    applyControls(p);
    if (p.audioIn[0] && p.audioIn[1] && p.audioOut[0] && p.audioOut[1] && frames > 0) {
        float* in[2] = {const_cast<float*>(p.audioIn[0]), const_cast<float*>(p.audioIn[1])};
        float* out[2] = {p.audioOut[0], p.audioOut[1]};
        // Hosts' blocks are far below this; a larger count goes in pieces.
        constexpr uint32_t kMaxCall = 1u << 30;
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = frames - done < kMaxCall ? frames - done : kMaxCall;
            float* ins[2] = {in[0] + done, in[1] + done};
            float* outs[2] = {out[0] + done, out[1] + done};
            p.effect->processReplacing(ins, outs, static_cast<vst::VstInt32>(n));
            done += n;
        }
    }
    publishMeters(p);
}

void cleanup(LV2_Handle h) {
    auto* p = static_cast<Plugin*>(h);
    delete p->effect;
    delete p;
}

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate,
                                    run,        deactivate,  cleanup,     extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
