// What the editor tests in real windows share, whatever the window system:
// the host's record of an instance, the raster reference that draws the same
// state, the test signal and the pixel comparison. No window-system calls:
// the X11 and the Windows test add their own windows, events and captures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/panel_scale.h"
#include "editor/raster_layer.h"
#include "editor/surround_panner_editor.h"
#include "frame/aeffect.h"
#include "model/surround_panner.h"
#include "tests/host/module_loader.h"

namespace editor_host {

struct Automation {
    int index;
    float value;
};

// What the host knows of one loaded instance; each test adds its windows.
struct HostedInstance {
    vst::AEffect* effect = nullptr;
    std::vector<Automation> automation;

    vst::VstIntPtr dispatch(int opcode, int index = 0, vst::VstIntPtr value = 0, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
    float get(int index) { return effect->getParameter(effect, index); }
    bool automated(int index) const;
    const Automation* lastAutomation() const { return automation.empty() ? nullptr : &automation.back(); }
};

// Records the automation of the instance in the effect's user pointer.
vst::VstIntPtr VSTCALLBACK hostCallback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                        vst::VstIntPtr, void*, float opt);

// A new instance from the entry, opened and resumed as a host does.
bool createInstance(PluginEntry entry, HostedInstance& in);

// Readout boxes hold text in the platform's font, which the raster layer
// does not draw. In panel pixels.
bool inTextBox(int x, int y);

// The window may be larger than the panel (a frame's client area) or must be
// exactly its size.
enum class WindowSize { AtLeastThePanel, ExactlyThePanel };

// Every pixel outside the readout boxes as the raster rendering has it.
::testing::AssertionResult samePanel(const panel::Image& window, const panel::Image& reference, panel::Scale s,
                                     WindowSize size);

// The same effect and editor logic, built into the test and drawn by the
// raster layer from the same bitmaps as the module's.
class Reference {
public:
    explicit Reference(panel::PictureSource pictures, double screenFactor = 1.0);
    ~Reference();
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // Takes every parameter that shapes the sound or the panel.
    void follow(HostedInstance& in);
    // Follows the instance, repaints and runs one meter tick.
    const panel::Image& render(HostedInstance& in);
    // Repaints at the reference's own values and runs one meter tick.
    const panel::Image& render();
    void process(float** in, float** out, int frames) { effect.processReplacing(in, out, frames); }
    void press(int x, int y);
    panel::RasterPlatform platform;

private:
    panel::RasterWindowState& state() { return *platform.windows().back(); }
    SurroundPanner effect;
    SurroundPannerEditor* editor;
};

// A stereo test signal, loud enough to light the meters and clip the outputs.
struct Signal {
    static constexpr int kFrames = 512;
    float left[kFrames], right[kFrames], outL[kFrames], outR[kFrames];
    float* in[2] = {left, right};
    float* out[2] = {outL, outR};
    int t = 0;
    float gain = 1.0f;
    void next();
};

// The same blocks through the module and the reference.
void processBoth(HostedInstance& in, Reference& ref, Signal& s, int blocks);

// A parameter value in slider or pad steps.
float steps(float v, float perUnit);

// One display scale the editor is opened at: how the test asks for it
// (a per-user file line, a server's dpi), the scale, its screen factor and
// the suffix of its screenshot.
struct ScaleCase {
    const char* setting;
    panel::Scale scale;
    double factor;
    const char* shot;
};

// PATH.png with the suffix before the extension; empty if there is no path.
std::string shotPath(const std::string& screenshot, const char* suffix);

}  // namespace editor_host
