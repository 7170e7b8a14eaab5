#include "editor/panel_input.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/settings_dialog.h"
#include "editor/surround_panner_editor.h"

namespace panel {

using model::kBypass;
using model::kClipReset;
using model::kPadX;
using model::kPadY;

namespace {

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Drag state lives with the editor's window; with no editor there is nothing
// to drag, and the flags go to a scratch copy.
DragState& dragOf(SurroundPannerEditor* editor, DragState& scratch) {
    return editor ? editor->dragState() : scratch;
}

void sendPad(SurroundPannerEditor* editor, int x, int y) {
    editor->setTagValue(TAG_PAD_X, clampInt(x, kPadClampLeft, kPadClampRight) - kPadClampLeft);
    editor->setTagValue(TAG_PAD_Y, clampInt(y, kPadClampTop, kPadClampBottom) - kPadClampTop);
    editor->update();
}

void drawOnWindow(Window& window, Picture picture, int x, int y) {
    if (std::unique_ptr<Canvas> target = window.beginDraw())
        target->drawPicture(picture, x, y, kButtonBlockWidth, kButtonBlockHeight);
}

void endDrags(SurroundPannerEditor* editor, Window& window) {
    DragState scratch;
    dragOf(editor, scratch).clear();
    window.releaseCursorClip();
    window.releaseMouse();
}

void pressConfig(SurroundPannerEditor* editor, Window& window) {
    drawOnWindow(window, Picture::ConfigDown, kConfigX, kConfigY);
    const ScaleChoice panelScale =
        editor ? readScaleChoice(editor->getPlatform().userSettingsPath()) : ScaleChoice::kAuto;
    SettingsDialog dialog(editor ? editor->settingsInstance() : nullptr, panelScale);
    if (editor) editor->setSettingsDialogOpen(true);
    if (window.runSettingsDialog(dialog)) onSettingsClosed(editor, window, dialog);
}

void pressHelp(Window& window) {
    drawOnWindow(window, Picture::HelpDown, kHelpX, kHelpY);
    window.openHelp();
    drawOnWindow(window, Picture::HelpUp, kHelpX, kHelpY);
}

bool onPad(int x, int y) { return x >= 0 && x <= kPadPressRight && y >= kPadPressTop && y <= kPadPressBottom; }

// The slider row whose press band holds (x, y), or -1.
int sliderRowAt(int x, int y) {
    if (x < kSliderPressLeft || x > kSliderPressRight) return -1;
    for (int r = 0; r < kSliderRows; ++r)
        if (y >= kSliders[r].pressTop && y <= kSliders[r].pressBottom) return r;
    return -1;
}

constexpr int kSliderTopStep = kSliderClampRight - kSliderClampLeft;  // 92, as a press at the right end sends
constexpr int kPadTopUnit = kPadClampRight - kPadClampLeft;           // 260

float clampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A slider's value as steps, and the value for a number of them.
float sliderSteps(SurroundPannerEditor* editor, int row) {
    return editor->parameterValue(kSliders[row].parameter) * 91.0f;
}
void setSliderSteps(SurroundPannerEditor* editor, int row, float steps) {
    editor->setUserValue(kSliders[row].parameter, clampFloat(steps, 0.0f, kSliderTopStep) / 91.0f);
}
void setPadUnits(SurroundPannerEditor* editor, float x, float y) {
    editor->setUserValue(kPadX, clampFloat(x, 0.0f, kPadTopUnit) / 256.0f);
    editor->setUserValue(kPadY, clampFloat(y, 0.0f, kPadTopUnit) / 256.0f);
}

// The whole step or unit nearest a value, halves up. Fine values are
// eighths; read back through the parameter they carry float noise
// (68.5 / 91 * 91 is 68.49999), which rounding to 1/1024 first takes off.
int nearestWhole(float v, float top) {
    const float clean = std::round(clampFloat(v, 0.0f, top) * 1024.0f) / 1024.0f;
    return static_cast<int>(std::floor(clean + 0.5f));
}

// Where the cursor stands over a value, as a press there would set it.
int sliderCursorX(float steps) { return kSliderClampLeft + nearestWhole(steps, kSliderTopStep); }
int padCursor(float units, int clampLow) { return clampLow + nearestWhole(units, kPadTopUnit); }

// The values a fine drag starts from.
void beginFine(SurroundPannerEditor* editor, DragState& drag, int x, int y) {
    drag.fine = true;
    drag.fineX = x;
    drag.fineY = y;
    for (int r = 0; r < kSliderRows; ++r) drag.fineSlider[r] = sliderSteps(editor, r);
    drag.finePadX = editor->parameterValue(kPadX) * 256.0f;
    drag.finePadY = editor->parameterValue(kPadY) * 256.0f;
}

// Fine adjustment ends: the cursor goes to where the value now stands, so
// the plain drag goes on from there without a jump.
void endFine(SurroundPannerEditor* editor, DragState& drag, Window& window) {
    drag.fine = false;
    if (drag.pad) {
        window.moveCursorTo(padCursor(editor->parameterValue(kPadX) * 256.0f, kPadClampLeft),
                            padCursor(editor->parameterValue(kPadY) * 256.0f, kPadClampTop));
        return;
    }
    for (int r = 0; r < kSliderRows; ++r)
        if (drag.slider[r]) {
            window.moveCursorTo(sliderCursorX(sliderSteps(editor, r)), kSliders[r].cursorY);
            return;
        }
}

}  // namespace

std::string describeControlAt(int x, int y) {
    if (onPad(x, y))
        return std::string(model::kParameters[kPadX].description) + " " + model::kParameters[kPadY].description;
    const int row = sliderRowAt(x, y);
    if (row >= 0) return model::kParameters[kSliders[row].parameter].description;
    // In the order a press tests them.
    if (kConfigPress.contains(x, y)) return kConfigDescription;
    if (kHelpPress.contains(x, y)) return kHelpDescription;
    if (kBypassPress.contains(x, y)) return model::kParameters[kBypass].description;
    if (kClipResetPress.contains(x, y)) return model::kParameters[kClipReset].description;
    if (kMeterBay.contains(x, y)) return kMeterDescription;
    return {};
}

bool ClickCounter::press(long long ms, int x, int y) {
    const bool second = armed && ms - lastMs >= 0 && ms - lastMs <= kDoubleClickMs &&
                        std::abs(x - lastX) <= kDoubleClickSlop && std::abs(y - lastY) <= kDoubleClickSlop;
    armed = !second;
    lastMs = ms;
    lastX = x;
    lastY = y;
    return second;
}

void onPlaced(SurroundPannerEditor* editor, Window& window) {
    if (editor) {
        editor->setTagValue(TAG_WINDOW_HANDLE, static_cast<int>(window.handleNumber()));
        editor->setTagValue(TAG_REDRAW, 1);
        editor->update();
    }
    window.invalidate(0, 0, kPanelWidth, kPanelHeight);
}

void onPaint(SurroundPannerEditor* editor, Window& window) {
    std::unique_ptr<Canvas> paint = window.beginPaint();
    if (paint) {
        const bool dialogOpen = editor && editor->isSettingsDialogOpen();
        paint->drawPicture(Picture::MainScreen, 0, 0);
        paint->drawPicture(Picture::PanArea, kPadLeft, kPadTop);
        paint->drawPicture(dialogOpen ? Picture::ConfigDown : Picture::ConfigUp, kConfigX, kConfigY,
                           kButtonBlockWidth, kButtonBlockHeight);
        paint->drawPicture(Picture::HelpUp, kHelpX, kHelpY, kButtonBlockWidth, kButtonBlockHeight);
    }
    if (editor) {
        editor->setTagValue(TAG_WINDOW_HANDLE, static_cast<int>(window.handleNumber()));
        editor->setTagValue(TAG_REDRAW, 1);
        editor->update();
    }
}

void onTimer(SurroundPannerEditor* editor, Window&) {
    if (!editor) return;
    editor->setTagValue(TAG_METER_TICK, 1);
    editor->update();
}

bool onLeftButtonDown(SurroundPannerEditor* editor, Window& window, int x, int y) {
    DragState scratch;
    DragState& drag = dragOf(editor, scratch);

    if (onPad(x, y)) {
        drag.pad = true;
        window.captureMouse();
        if (editor) sendPad(editor, x, y);
        return true;
    }

    if (x >= kSliderPressLeft && x <= kSliderPressRight) {
        for (int r = 0; r < kSliderRows; ++r) {
            const SliderRow& row = kSliders[r];
            if (y < row.pressTop || y > row.pressBottom) continue;
            drag.slider[r] = true;
            window.captureMouse();
            const int cx = clampInt(x, kSliderClampLeft, kSliderClampRight);
            window.moveCursorTo(cx, row.cursorY);
            if (editor) {
                editor->setTagValue(row.tag, cx - kSliderClampLeft);
                editor->update();
            }
            return false;
        }
    }

    if (kConfigPress.contains(x, y)) {
        pressConfig(editor, window);
        return false;
    }
    if (kHelpPress.contains(x, y)) {
        pressHelp(window);
        return true;
    }
    if (kBypassPress.contains(x, y)) {
        if (editor) {
            editor->setTagValue(TAG_BYPASS, 2);
            editor->setTagValue(TAG_REDRAW, 1);
            editor->update();
        }
        return true;
    }
    if (kClipResetPress.contains(x, y)) {
        drawOnWindow(window, Picture::ClipResetButtonDown, kClipResetX, kClipResetY);
        if (editor) {
            editor->setTagValue(TAG_CLIP_RESET, 1);
            editor->setTagValue(TAG_REDRAW, 1);
            editor->update();
            editor->update();
        }
        return true;
    }
    return true;
}

bool onMouseMove(SurroundPannerEditor* editor, Window& window, int x, int y, bool fine) {
    if (!editor) return true;
    DragState& drag = editor->dragState();
    bool dragging = drag.pad;
    for (bool s : drag.slider) dragging = dragging || s;
    if (dragging && fine) {
        if (!drag.fine) beginFine(editor, drag, x, y);
        const float dx = static_cast<float>(x - drag.fineX) / kFineDragRatio;
        const float dy = static_cast<float>(y - drag.fineY) / kFineDragRatio;
        if (drag.pad) setPadUnits(editor, drag.finePadX + dx, drag.finePadY + dy);
        for (int r = 0; r < kSliderRows; ++r)
            if (drag.slider[r]) setSliderSteps(editor, r, drag.fineSlider[r] + dx);
        editor->update();
        return true;
    }
    if (drag.fine) {
        // This move's position is from before the cursor went to the value.
        endFine(editor, drag, window);
        return true;
    }
    if (drag.pad) sendPad(editor, x, y);
    // One x for every dragged row in turn, each clamping it further.
    for (int r = 0; r < kSliderRows; ++r) {
        if (!drag.slider[r]) continue;
        x = clampInt(x, kSliderClampLeft, kSliderClampRight);
        editor->setTagValue(kSliders[r].tag, x - kSliderClampLeft);
        editor->update();
    }
    return true;
}

bool onWheel(SurroundPannerEditor* editor, Window&, int x, int y, int notches, bool horizontal, bool fine) {
    if (!editor || notches == 0) return true;
    const int row = sliderRowAt(x, y);
    if (row >= 0 && !horizontal) {
        // From the step the bar shows, so a notch is always a whole step.
        const float from = fine ? sliderSteps(editor, row) : std::round(sliderSteps(editor, row));
        setSliderSteps(editor, row, from + static_cast<float>(notches) / (fine ? kFineDragRatio : 1));
        editor->update();
        return false;
    }
    if (onPad(x, y)) {
        const float px = editor->parameterValue(kPadX) * 256.0f, py = editor->parameterValue(kPadY) * 256.0f;
        const float move = static_cast<float>(notches * kPadWheelStep);
        // Only the axis that moves is sent.
        if (horizontal || fine)
            editor->setUserValue(kPadX, clampFloat(std::round(px) + move, 0.0f, kPadTopUnit) / 256.0f);
        else
            editor->setUserValue(kPadY, clampFloat(std::round(py) - move, 0.0f, kPadTopUnit) / 256.0f);
        editor->update();
        return false;
    }
    return true;
}

bool onDoubleClick(SurroundPannerEditor* editor, Window& window, int x, int y) {
    const int row = sliderRowAt(x, y);
    if (row < 0 && !onPad(x, y)) return onLeftButtonDown(editor, window, x, y);
    if (editor) {
        endDrags(editor, window);
        if (row >= 0)
            editor->setTagValue(kSliders[row].tag, kSliders[row].resetValue);
        else
            for (int id : {kPadX, kPadY}) editor->setUserValue(id, model::kProgramDefaults[model::kParameters[id].programSlot]);
        editor->update();
    }
    return false;
}

bool onLeftButtonUp(SurroundPannerEditor* editor, Window& window) {
    endDrags(editor, window);
    return true;
}

// The reset gesture: a right press while the left button holds a slider.
bool onRightButtonDown(SurroundPannerEditor* editor, Window& window) {
    if (editor) {
        const DragState& drag = editor->dragState();
        if (drag.slider[kLimitRow]) editor->setTagValue(kSliders[kLimitRow].tag, kSliders[kLimitRow].resetValue);
        for (int r = 0; r < kLevelRows; ++r)
            if (drag.slider[r]) editor->setTagValue(kSliders[r].tag, kSliders[r].resetValue);
        editor->update();
    }
    endDrags(editor, window);
    return true;
}

void onCaptureLost(SurroundPannerEditor* editor) {
    if (editor) editor->dragState().clear();
}

void onSettingsClosed(SurroundPannerEditor* editor, Window& window, const SettingsDialog& dialog) {
    if (editor) editor->setSettingsDialogOpen(false);
    drawOnWindow(window, Picture::ConfigUp, kConfigX, kConfigY);
    if (!editor) return;
    // The panel size is the user's: their file, not the effect, keeps it.
    const std::string userFile = editor->getPlatform().userSettingsPath();
    if (dialog.panelScale() != readScaleChoice(userFile)) writeScaleChoice(userFile, dialog.panelScale());
    // All four every time, changed or not.
    editor->setTagValue(TAG_DITHER_BITS, dialog.ditherBits());
    editor->setTagValue(TAG_METERS_DISABLED, dialog.metersDisabled());
    editor->setTagValue(TAG_PAN_CURVE, dialog.panCurveLinear());
    editor->setTagValue(TAG_QUADRATURE, dialog.quadrature());
    // Dark columns stay dark while the meters are off.
    if (std::unique_ptr<Canvas> target = window.beginDraw())
        for (int x : kMeterX) target->drawPicture(Picture::LedOff, x, kMeterTop);
    editor->update();
}

}  // namespace panel
