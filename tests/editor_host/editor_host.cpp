/*
 * Runs a plug-in instance made through its entry function beside a reference panel drawn in
 * memory, so that a captured window can be checked pixel by pixel. createInstance links the
 * instance to hostCallback, which logs its automation. follow copies the instance's parameters to
 * the reference, processBoth gives both the same sound, and render then yields the image that
 * samePanel holds against the capture.
 */
#include "tests/editor_host/editor_host.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "editor/panel_input.h"

namespace editor_host {

using namespace panel;
using namespace model;

bool HostedInstance::automated(int index) const {
    for (const Automation& a : automation)
        if (a.index == index) return true;
    return false;
}

vst::VstIntPtr VSTCALLBACK hostCallback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                        vst::VstIntPtr, void*, float opt) {
    if (opcode == vst::audioMasterVersion) return 2;
    // createInstance sets user only after the entry function returns, so a report made while it is
    // still null is dropped.
    if (opcode == vst::audioMasterAutomate && effect && effect->user)
        static_cast<HostedInstance*>(effect->user)->automation.push_back({index, opt});
    return 0;
}

bool createInstance(PluginEntry entry, HostedInstance& in) {
    in.effect = entry ? entry(hostCallback) : nullptr;
    if (!in.effect) return false;
    // Set before effOpen, so that reports made while opening or switching on reach the log. The
    // instance must stay at this address as long as the effect may call back.
    in.effect->user = &in;
    in.dispatch(vst::effOpen);
    in.dispatch(vst::effMainsChanged, 0, 1);
    return true;
}

bool inTextBox(int x, int y) {
    for (const SliderRow& row : kSliders)
        if (x >= kReadoutLeft && x < kReadoutLeft + kReadoutWidth && y >= row.readoutY && y < row.readoutY + kReadoutHeight)
            return true;
    return false;
}

::testing::AssertionResult samePanel(const Image& window, const Image& reference, Scale s, WindowSize size) {
    const int width = toScreen(s, kPanelWidth), height = toScreen(s, kPanelHeight);
    const bool windowFits = size == WindowSize::ExactlyThePanel ? window.width == width && window.height == height
                                                                 : window.width >= width && window.height >= height;
    if (!windowFits || reference.width != width || reference.height != height)
        return ::testing::AssertionFailure() << "no capture at the scale";
    int differing = 0;
    std::string first;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            // Both images are read in screen pixels, but the text boxes are kept in panel units,
            // hence toPanel. The readouts themselves are not compared.
            if (inTextBox(toPanel(s, x), toPanel(s, y)) || window.at(x, y) == reference.at(x, y)) continue;
            if (differing++ < 5) {
                char line[96];
                std::snprintf(line, sizeof line, " (%d,%d) window %06X raster %06X", x, y,
                              static_cast<unsigned>(window.at(x, y)), static_cast<unsigned>(reference.at(x, y)));
                first += line;
            }
        }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ:" << first;
}

Reference::Reference(PictureSource pictures, double screenFactor) : platform(std::move(pictures)), effect(hostCallback) {
    platform.screenFactor = screenFactor;
    editor = new SurroundPannerEditor(&effect, platform);
    editor->open(this);
    RasterWindow w(state());
    // This first paint reports the window to the effect, which switches on the meter feed, so
    // sound processed before the first render already counts.
    onPaint(editor, w);
}

Reference::~Reference() { editor->close(); }

void Reference::follow(HostedInstance& in) {
    for (int i = kPadX; i <= kBypass; ++i) effect.setParameter(i, in.get(i));
    for (int i : {kDitherBits, kMetersDisabled, kPanCurve, kQuadrature}) effect.setParameter(i, in.get(i));
}

const Image& Reference::render(HostedInstance& in) {
    follow(in);
    return render();
}

const Image& Reference::render() {
    RasterWindow w(state());
    onPaint(editor, w);
    onTimer(editor, w);
    return state().surface.image();
}

void Reference::press(int x, int y) {
    RasterWindow w(state());
    onLeftButtonDown(editor, w, x, y);
    onLeftButtonUp(editor, w);
}

void Signal::next() {
    // t runs on from call to call, so successive blocks join without a jump in phase.
    for (int i = 0; i < kFrames; ++i, ++t) {
        left[i] = gain * 0.98f * static_cast<float>(std::sin(t * 0.0712));
        right[i] = gain * 0.9f * static_cast<float>(std::sin(t * 0.0531 + 1.0));
    }
}

void processBoth(HostedInstance& in, Reference& ref, Signal& s, int blocks) {
    ref.follow(in);
    for (int b = 0; b < blocks; ++b) {
        s.next();
        in.effect->processReplacing(in.effect, s.in, s.out, Signal::kFrames);
        // Both calls write to s.out, so afterwards it holds the reference's sound, not the
        // instance's.
        ref.process(s.in, s.out, Signal::kFrames);
    }
}

float steps(float v, float perUnit) { return std::round(v * perUnit); }

std::string shotPath(const std::string& screenshot, const char* suffix) {
    // The last four characters are dropped whatever they are: shot.png with the suffix -b gives
    // shot-b.png. Names of four characters or fewer give an empty path.
    if (screenshot.size() <= 4) return {};
    return screenshot.substr(0, screenshot.size() - 4) + suffix + ".png";
}

}  // namespace editor_host
