#include "editor/panel_input.h"

#include "editor/settings_dialog.h"
#include "editor/surround_panner_editor.h"

namespace panel {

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
    SettingsDialog dialog(editor ? editor->settingsInstance() : nullptr);
    if (editor) editor->setSettingsDialogOpen(true);
    if (window.runSettingsDialog(dialog)) onSettingsClosed(editor, window, dialog);
}

void pressHelp(Window& window) {
    drawOnWindow(window, Picture::HelpDown, kHelpX, kHelpY);
    window.openHelp();
    drawOnWindow(window, Picture::HelpUp, kHelpX, kHelpY);
}

}  // namespace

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

    if (x >= 0 && x <= kPadPressRight && y >= kPadPressTop && y <= kPadPressBottom) {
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

bool onMouseMove(SurroundPannerEditor* editor, Window&, int x, int y) {
    if (!editor) return true;
    DragState& drag = editor->dragState();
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
