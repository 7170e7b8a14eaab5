// The UI's side of the ports: an effect object that the panel edits as it
// edits the VST module's, mirroring the plug-in's controls. Port events set
// its parameters; a parameter the panel changes goes to the host's write
// function once, in the port's unit.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>

#include "lv2/ports.h"
#include "model/surround_panner.h"

namespace lv2ui {

inline vst::VstIntPtr VSTCALLBACK noHost(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*,
                                         float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// The host's scale for plug-in UIs (the ui:scaleFactor option, a float),
// 0 where it gives none or no way to name it.
inline double hostScaleFactor(const LV2_Options_Option* options, const LV2_URID_Map* map) {
    if (!options || !map) return 0.0;
    const LV2_URID key = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID type = map->map(map->handle, LV2_ATOM__Float);
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value; ++o)
        if (o->key == key && o->type == type && o->size == sizeof(float) && o->value) {
            float f;
            std::memcpy(&f, o->value, sizeof f);
            return f > 0.0f ? f : 0.0;
        }
    return 0.0;
}

class UiEffect : public SurroundPanner {
public:
    UiEffect(LV2UI_Write_Function write, LV2UI_Controller controller)
        : SurroundPanner(noHost), write(write), controller(controller) {
        for (int i = 0; i < model::kNumUserControls; ++i) {
            const model::UserControl& c = model::kUserControls[i];
            sent[i] = model::userValueFor(c, model::kProgramDefaults[model::kParameters[c.id].programSlot]);
        }
    }

    void setParameter(vst::VstInt32 index, float value) override {
        SurroundPanner::setParameter(index, value);
        const int port = lv2port::controlPort(index);
        if (fromHost || port < 0) return;
        const int i = port - lv2port::kFirstControl;
        // Read back: the bypass button's toggle (2) arrives resolved.
        const float user = model::userValueFor(model::kUserControls[i], getParameter(index));
        if (std::memcmp(&user, &sent[i], sizeof user) == 0) return;
        sent[i] = user;
        write(controller, static_cast<uint32_t>(port), sizeof user, 0, &user);
    }

    // A control's value from the host. The echo of what the panel sent, or
    // any value already held, changes nothing: a dB port cannot carry every
    // level, and the panel keeps the one it made.
    void fromPort(int i, float user) {
        if (user != user || std::memcmp(&user, &sent[i], sizeof user) == 0) return;
        sent[i] = user;
        fromHost = true;
        setParameter(model::kUserControls[i].id, model::valueFromUser(model::kUserControls[i], user));
        fromHost = false;
    }

private:
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    bool fromHost = false;
    float sent[model::kNumUserControls];  // what the host holds, as far as the UI knows
};

}  // namespace lv2ui
