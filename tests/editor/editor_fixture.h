// An effect with a raster-backed editor, a host that records automation, and
// helpers that compare window pixels with the pictures they should show.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "editor/panel_input.h"
#include "editor/raster_layer.h"
#include "editor/surround_panner_editor.h"
#include "model/surround_panner.h"

namespace editortest {

using panel::Image;
using panel::Picture;

struct Call {
    int index;
    float value;
    bool operator==(const Call& o) const { return index == o.index && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Call& c) { return os << "(" << c.index << ", " << c.value << ")"; }

// Every setParameter the editor makes, in order.
class RecordingPanner : public SurroundPanner {
public:
    explicit RecordingPanner(vst::audioMasterCallback cb) : SurroundPanner(cb) {}
    void setParameter(vst::VstInt32 index, float value) override {
        calls.push_back({index, value});
        SurroundPanner::setParameter(index, value);
    }
    std::vector<Call> calls;
};

struct HostLog {
    std::vector<Call> automated;
};

inline vst::VstIntPtr VSTCALLBACK recordingHost(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                                                vst::VstIntPtr, void*, float opt) {
    if (opcode == vst::audioMasterVersion) return 1;
    auto* log = effect ? static_cast<HostLog*>(effect->user) : nullptr;
    if (opcode == vst::audioMasterAutomate && log) log->automated.push_back({index, opt});
    return 0;
}

inline std::string panelDirectory() { return VANTREL_PANEL_DIR; }

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        effect = std::make_unique<RecordingPanner>(recordingHost);
        effect->getAeffect()->user = &host;
        editor = new SurroundPannerEditor(effect.get(), platform);
    }

    void TearDown() override {
        // The open count is module-wide: leave it as found.
        editor->close();
    }

    // Opens the editor and delivers its first paint, as a host would.
    void openAndPaint() {
        editor->open(&parentWindow);
        paint();
    }
    void paint() {
        panel::RasterWindow w(window());
        panel::onPaint(editor, w);
    }
    void timerTick() {
        panel::RasterWindow w(window());
        panel::onTimer(editor, w);
    }
    bool press(int x, int y) {
        panel::RasterWindow w(window());
        return panel::onLeftButtonDown(editor, w, x, y);
    }
    void move(int x, int y) {
        panel::RasterWindow w(window());
        panel::onMouseMove(editor, w, x, y);
    }
    void release() {
        panel::RasterWindow w(window());
        panel::onLeftButtonUp(editor, w);
    }
    void rightPress() {
        panel::RasterWindow w(window());
        panel::onRightButtonDown(editor, w);
    }
    // A parameter change as the host makes it, then the refresh it leads to.
    void hostSets(int index, float value) {
        effect->setParameter(index, value);
        editor->idle();
    }
    void fullRedraw() {
        effect->setParameter(model::kRedrawRequest, 1.0f);
        editor->update();
    }

    panel::RasterWindowState& window() { return *platform.windows().back(); }
    const panel::RasterCanvas& surface() { return window().surface; }
    const Image& picture(Picture p) const { return platform.pictures().images[static_cast<int>(p)]; }

    // The w x h window block at (x, y) equals the picture block at (sx, sy).
    bool shows(int x, int y, Picture p, int sx, int sy, int w, int h) {
        const Image& pic = picture(p);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (surface().pixel(x + i, y + j) != pic.at(sx + i, sy + j)) return false;
        return true;
    }
    bool shows(int x, int y, Picture p) { return shows(x, y, p, 0, 0, panel::info(p).width, panel::info(p).height); }

    // The bar at row y shows position pos: the filled picture's columns
    // 92 - pos .. 100 on bar columns 0 .. pos + 8, the empty trough after.
    bool barShows(int y, int pos) {
        return shows(panel::kBarLeft, y, Picture::VolumeSliderAmount, 92 - pos, 0, pos + 9, panel::kBarHeight) &&
               shows(panel::kBarLeft + pos + 9, y, Picture::VolumeSliderBack, pos + 9, 0, 100 - (pos + 8),
                     panel::kBarHeight);
    }

    // The parameter changes since the last clear, without the refresh's own
    // clearing of the request parameters.
    std::vector<Call> sent() const {
        std::vector<Call> out;
        for (const Call& c : effect->calls) {
            const bool requestCleared = (c.index == model::kRedrawRequest || c.index == model::kClipReset ||
                                         c.index == model::kMeterTick) &&
                                        c.value == 0.0f;
            if (!requestCleared) out.push_back(c);
        }
        return out;
    }
    void clearLogs() {
        effect->calls.clear();
        host.automated.clear();
    }

    panel::RasterPlatform platform{panel::pictureFilesIn(panelDirectory())};
    HostLog host;
    std::unique_ptr<RecordingPanner> effect;
    SurroundPannerEditor* editor = nullptr;  // owned by the effect
    int parentWindow = 0;
};

}  // namespace editortest
