// The panel as an LV2 X11 UI: the editor runs unchanged on the UI-side effect
// of ui_effect.h, in an X window inside the host's parent. The audio instance
// is never touched.
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "editor/panel_layout.h"
#include "editor/surround_panner_editor.h"
#include "editor/x11_layer.h"
#include "lv2/ports.h"
#include "lv2/ui_effect.h"

using namespace model;
using namespace lv2port;

namespace {

struct Ui {
    lv2ui::UiEffect* effect = nullptr;
    SurroundPannerEditor* editor = nullptr;  // owned by the effect
    int meters[kMeterCount] = {};
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (!pluginUri || std::strcmp(pluginUri, kPluginUri) != 0 || !write || !widget) return nullptr;
    void* parent = nullptr;
    const LV2UI_Resize* resize = nullptr;
    const LV2_Options_Option* options = nullptr;
    const LV2_URID_Map* map = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_UI__parent) == 0) parent = features[i]->data;
        else if (std::strcmp(features[i]->URI, LV2_UI__resize) == 0)
            resize = static_cast<const LV2UI_Resize*>(features[i]->data);
        else if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
        else if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*>(features[i]->data);
    }
    if (!parent) return nullptr;
    auto* ui = new (std::nothrow) Ui;
    if (!ui) return nullptr;
    ui->effect = new (std::nothrow) lv2ui::UiEffect(write, controller);
    if (ui->effect) ui->editor = new (std::nothrow) SurroundPannerEditor(ui->effect, panel::x11Platform());
    if (ui->editor) {
        ui->editor->setHostScaleFactor(lv2ui::hostScaleFactor(options, map));
        ui->editor->open(parent);
    }
    if (!ui->editor || !ui->editor->getWindow()) {
        delete ui->effect;
        delete ui;
        return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(ui->editor->getWindow()->handleNumber());
    const panel::Scale scale = ui->editor->scale();
    if (resize)
        resize->ui_resize(resize->handle, panel::toScreen(scale, panel::kPanelWidth),
                          panel::toScreen(scale, panel::kPanelHeight));
    return ui;
}

void cleanup(LV2UI_Handle h) {
    auto* ui = static_cast<Ui*>(h);
    ui->editor->close();
    delete ui->effect;  // and its editor
    delete ui;
}

void portEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    auto* ui = static_cast<Ui*>(h);
    if (format != 0 || size != sizeof(float) || !buffer) return;
    float v;
    std::memcpy(&v, buffer, sizeof v);
    const int p = static_cast<int>(port);
    if (p >= kFirstControl && p < kFirstMeter) {
        ui->effect->fromPort(p - kFirstControl, v);
    } else if (p >= kFirstMeter && p < kFirstClip) {
        // The panel's lights latch from the levels themselves, as they do in the VST panel.
        ui->meters[p - kFirstMeter] = meterLights(v);
        const int* m = ui->meters;
        ui->effect->meters().setMeterValues(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
}

int idle(LV2UI_Handle h) {
    static_cast<Ui*>(h)->editor->idle();
    return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};

const void* extensionData(const char* uri) { return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr; }

const LV2UI_Descriptor kDescriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
