// The effect's editor object: the window's life, the polled refresh and the
// tag table through which the window changes parameters.
#pragma once

#include <memory>

#include "frame/aeffeditor.h"
#include "editor/panel_layer.h"
#include "encoder/meter_mailbox.h"

class SurroundPanner;

namespace panel {

// A drag in progress on the pad or one of the seven slider rows. It belongs
// to the editor's window; a new window starts with none.
struct DragState {
    bool pad = false;
    bool slider[kSliderRows] = {};
    void clear() { *this = DragState{}; }
};

}  // namespace panel

class SurroundPannerEditor : public AEffEditor {
public:
    // Attaches itself to `effect`; windows and pictures come from `platform`,
    // which must outlive the editor.
    SurroundPannerEditor(AudioEffect* effect, panel::Platform& platform);
    ~SurroundPannerEditor() override;

    vst::VstInt32 getRect(vst::ERect** rect) override;
    vst::VstInt32 open(void* ptr) override;
    void close() override;
    void idle() override;
    void update() override;
    virtual void setTagValue(int tag, int value);

    // The window while open, none otherwise.
    panel::Window* getWindow() const { return window.get(); }
    panel::DragState& dragState() { return drag; }
    // The effect as the settings dialog edits it; null for another kind.
    SurroundPanner* settingsInstance() const { return panner; }
    bool isSettingsDialogOpen() const { return settingsDialogOpen; }
    void setSettingsDialogOpen(bool open) { settingsDialogOpen = open; }
    bool isClipLit(int channel) const { return meters->clipLit(channel); }

    // Editors of this module whose window is open.
    static int openEditorCount();

private:
    void dropWindow();
    void leaveOpenCount();
    void drawMeters(panel::Canvas& target);
    void drawBar(panel::Canvas& target, int y, int pos);
    void drawReadout(panel::Canvas& target, int y, int width, int textX, const char* text);
    void drawLevelRows(panel::Canvas& target, bool fullRedraw);
    void drawLimitRow(panel::Canvas& target, bool fullRedraw);
    void drawPad(panel::Canvas& target, bool fullRedraw);
    float parameter(int index) const;

    panel::Platform& platform;
    SurroundPanner* panner;
    dsp::MeterMailbox unfed;  // an effect of another kind delivers no meters
    dsp::MeterMailbox* meters;
    std::unique_ptr<panel::Window> window;
    bool isOpen = false;
    bool settingsDialogOpen = false;
    panel::DragState drag;

    int lastPadX = 0;
    int lastPadY = 0;
    int sliderPos[panel::kLevelRows] = {};
    int lastSliderPos[panel::kLevelRows] = {};
    int lastLimitPos = 0;
};
