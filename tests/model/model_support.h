// Shared fixtures of the model tests: a host callback that records every call,
// an editor that records what the effect asks of it, and an effect that
// records the parameter changes it receives.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "frame/aeffeditor.h"
#include "model/surround_panner.h"

namespace testing_support {

struct HostCall {
    vst::AEffect* effect;
    vst::VstInt32 opcode;
    vst::VstInt32 index;
    vst::VstIntPtr value;
    void* ptr;
    float opt;
};

inline std::vector<HostCall>& hostCalls() {
    static std::vector<HostCall> calls;
    return calls;
}

inline vst::VstIntPtr VSTCALLBACK recordingHost(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                                vst::VstIntPtr value, void* ptr, float opt) {
    hostCalls().push_back({effect, opcode, index, value, ptr, opt});
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

struct EditorLog {
    int getRect = 0, open = 0, close = 0, idle = 0, postUpdate = 0;
    void* openedWith = nullptr;
    bool destroyed = false;
};

// Attaches itself as a real editor does; answers getRect with its own rect.
class RecordingEditor : public AEffEditor {
public:
    RecordingEditor(AudioEffect* effect, EditorLog& log) : AEffEditor(effect), log(log) { effect->setEditor(this); }
    ~RecordingEditor() override { log.destroyed = true; }

    vst::VstInt32 getRect(vst::ERect** r) override {
        ++log.getRect;
        *r = &rect;
        return 1;
    }
    vst::VstInt32 open(void* ptr) override {
        ++log.open;
        log.openedWith = ptr;
        return 1;
    }
    void close() override { ++log.close; }
    void idle() override { ++log.idle; }
    void postUpdate() override { ++log.postUpdate; }

    vst::ERect rect{0, 0, 362, 493};

private:
    EditorLog& log;
};

// Records each parameter change, then applies it.
class RecordingPanner : public SurroundPanner {
public:
    explicit RecordingPanner(vst::audioMasterCallback host = recordingHost) : SurroundPanner(host) {}
    void setParameter(vst::VstInt32 index, float value) override {
        changes.emplace_back(index, value);
        SurroundPanner::setParameter(index, value);
    }
    std::vector<std::pair<int, float>> changes;
};

inline vst::VstIntPtr dispatch(AudioEffect& effect, vst::VstInt32 opcode, vst::VstInt32 index = 0,
                               vst::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    vst::AEffect* e = effect.getAeffect();
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// Every parameter as the host reads it, for "changes nothing" checks.
inline std::vector<float> allParameters(AudioEffect& effect) {
    std::vector<float> values;
    for (int i = 0; i < model::kNumParams; ++i) values.push_back(effect.getParameter(i));
    return values;
}

inline std::vector<float> programSlots(const SurroundPanner& effect, int program) {
    std::vector<float> slots;
    for (const auto& v : effect.program(program).values) slots.push_back(v.load());
    return slots;
}

}  // namespace testing_support
