#include "editor/surround_panner_editor.h"

#include <cstdio>

#include "frame/audioeffect.h"
#include "model/surround_panner.h"

using namespace panel;
using namespace model;

static_assert(kMeterCount == dsp::kMeterChannels);

namespace {

// Editors whose window is open; the first creates the shared resources and
// the last releases them. Used on the user-interface thread only.
int editorOpenCount = 0;

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// value x scale formed in double from the float parameter, then truncated.
int scaled(float value, float scale) { return truncateToInt(static_cast<double>(value) * scale); }

}  // namespace

SurroundPannerEditor::SurroundPannerEditor(AudioEffect* effect, Platform& platform)
    : AEffEditor(effect),
      platform(platform),
      panner(dynamic_cast<SurroundPanner*>(effect)),
      meters(panner ? &panner->meters() : &unfed) {
    effect->setEditor(this);
}

// A host that destroys the effect with its editor still open would leave a
// window, and its timer, pointing at this object. The effect is half gone by
// now, so only the window and the count are put right.
SurroundPannerEditor::~SurroundPannerEditor() {
    dropWindow();
    leaveOpenCount();
}

int SurroundPannerEditor::openEditorCount() { return editorOpenCount; }

// The window goes with its editor rather than with the host's: Windows will
// not unregister a class whose windows still exist, and a window left behind
// could outlive this editor. Unlinked first, its last messages find none.
void SurroundPannerEditor::dropWindow() {
    std::unique_ptr<Window> closing = std::move(window);
    if (closing) {
        closing->attachEditor(nullptr);
        closing->destroy();
    }
    drag.clear();
    // A dialog that is not modal goes with its window.
    settingsDialogOpen = false;
}

void SurroundPannerEditor::leaveOpenCount() {
    if (!isOpen) return;
    isOpen = false;
    if (--editorOpenCount == 0) platform.releaseSharedResources();
}

Scale SurroundPannerEditor::scale() const { return window ? openScale : platform.preferredScale(hostScale); }

// The size at the scale the window has or will open at; hosts ask before
// they open it.
vst::VstInt32 SurroundPannerEditor::getRect(vst::ERect** out) {
    if (!out) return 0;
    const Scale s = scale();
    rect = {0, 0, static_cast<std::int16_t>(toScreen(s, kPanelHeight)),
            static_cast<std::int16_t>(toScreen(s, kPanelWidth))};
    *out = &rect;
    return 1;
}

vst::VstInt32 SurroundPannerEditor::open(void* ptr) {
    systemWindow = ptr;
    // A second open without a close replaces the window but is counted once,
    // so the shared resources are still released by the last close.
    if (!isOpen) {
        isOpen = true;
        if (++editorOpenCount == 1) platform.createSharedResources();
    }
    dropWindow();
    openScale = platform.preferredScale(hostScale);
    std::unique_ptr<Window> created = platform.createEditorWindow(ptr, openScale);
    if (!created) {
        // No display, or a parent that is no window: the host hears of the
        // failure and the editor stays closed, its shared resources released.
        systemWindow = nullptr;
        leaveOpenCount();
        return 0;
    }
    // Linked only now: the messages of its creation find no editor.
    created->attachEditor(this);
    window = std::move(created);
    window->startTimer(kMeterTimerId, kMeterTimerPeriodMs);
    return 1;
}

void SurroundPannerEditor::close() {
    // No window while the effect hears of it: the refresh that follows draws nothing.
    std::unique_ptr<Window> closing = std::move(window);
    effect->setParameterAutomated(kEditorWindow, 0.0f);
    window = std::move(closing);
    dropWindow();
    leaveOpenCount();
}

void SurroundPannerEditor::idle() {
    if (window) window->pump();
    if (updateFlag.exchange(0, std::memory_order_relaxed) != 0) update();
}

float SurroundPannerEditor::parameter(int index) const { return effect->getParameter(index); }

void SurroundPannerEditor::setTagValue(int tag, int value) {
    const float v = static_cast<float>(value);
    switch (tag) {
        // Ten times a second and made by no user: the host is not told.
        case TAG_METER_TICK: effect->setParameter(kMeterTick, v); break;
        case TAG_SLIDER_L:
        case TAG_SLIDER_C:
        case TAG_SLIDER_R:
        case TAG_SLIDER_S:
        case TAG_SLIDER_LT:
        case TAG_SLIDER_RT:
        case TAG_SLIDER_LS: effect->setParameterAutomated(kSliders[tag - TAG_SLIDER_L].parameter, v / 91.0f); break;
        case TAG_METERS_DISABLED: effect->setParameter(kMetersDisabled, v); break;
        case TAG_PAN_CURVE: effect->setParameter(kPanCurve, v); break;
        case TAG_QUADRATURE: effect->setParameter(kQuadrature, v); break;
        case TAG_WINDOW_HANDLE: effect->setParameter(kEditorWindow, v); break;
        case TAG_REDRAW: effect->setParameter(kRedrawRequest, v); break;
        case TAG_DITHER_BITS: effect->setParameterAutomated(kDitherBits, v); break;
        case TAG_BYPASS: effect->setParameterAutomated(kBypass, v); break;
        case TAG_CLIP_RESET: effect->setParameter(kClipReset, v); break;
        case TAG_PAD_X: effect->setParameterAutomated(kPadX, v / 256.0f); break;
        case TAG_PAD_Y: effect->setParameterAutomated(kPadY, v / 256.0f); break;
        default: break;
    }
}

void SurroundPannerEditor::setUserValue(int parameter, float value) {
    effect->setParameterAutomated(parameter, value);
}

void SurroundPannerEditor::update() {
    const bool fullRedraw = truncateToInt(parameter(kRedrawRequest)) == 1;
    if (window) {
        std::unique_ptr<Canvas> target = window->beginDraw();
        const int metersDisabled = panner ? panner->getMetersDisabled() : 0;
        if (truncateToInt(parameter(kMeterTick)) == 1 && metersDisabled == 0) {
            // A pending redraw or clip reset waits for the next refresh.
            if (target) drawMeters(*target);
            target.reset();
            effect->setParameter(kMeterTick, 0.0f);
            return;
        }
        if (target) {
            drawLevelRows(*target, fullRedraw);
            drawLimitRow(*target, fullRedraw);
            drawPad(*target, fullRedraw);
        }
    }
    effect->setParameter(kRedrawRequest, 0.0f);
    effect->setParameter(kClipReset, 0.0f);
}

void SurroundPannerEditor::drawMeters(Canvas& target) {
    std::unique_ptr<Canvas> column = target.createLayer(kMeterWidth, kMeterRows);
    for (int k = 0; k < kMeterCount; ++k) {
        const int v = meters->observe(k);
        if (dsp::reachesClip(v)) {
            target.drawPicture(Picture::ClipOn, kMeterX[k], kClipTop, kClipBlockWidth, kClipBlockHeight);
        }
        if (!column) continue;
        const int lit = clampInt(v, 0, kMeterRows);
        column->drawPicture(Picture::LedOff, 0, 0);
        column->drawPicture(Picture::LedOn, 0, kMeterRows - lit, kMeterWidth, lit, 0, kMeterRows - lit);
        target.drawLayer(*column, kMeterX[k], kMeterTop, kMeterWidth, kMeterRows);
    }
}

// The filled picture is shifted so its knob ends at column pos + 8.
void SurroundPannerEditor::drawBar(Canvas& target, int y, int pos) {
    std::unique_ptr<Canvas> bar = target.createLayer(kBarWidth, kBarHeight);
    if (!bar) return;
    bar->drawPicture(Picture::VolumeSliderBack, 0, 0);
    bar->drawPicture(Picture::VolumeSliderAmount, 0, 0, kBarWidth, kBarHeight, 92 - pos, 0);
    target.drawLayer(*bar, kBarLeft, y, kBarWidth, kBarHeight);
}

void SurroundPannerEditor::drawReadout(Canvas& target, int y, int width, int textX, const char* text) {
    std::unique_ptr<Canvas> box = target.createLayer(kReadoutWidth, kReadoutHeight);
    if (!box) return;
    box->drawPicture(Picture::DbTextBackground, 0, 0);
    box->drawText(textX, kDbTextY, text);
    target.drawLayer(*box, kReadoutLeft, y, width, kReadoutHeight);
}

void SurroundPannerEditor::drawLevelRows(Canvas& target, bool fullRedraw) {
    for (int k = 0; k < kLevelRows; ++k) {
        const SliderRow& row = kSliders[k];
        const float v = parameter(row.parameter);
        const int pos = clampInt(scaled(v, 91.0f), 0, kBarSteps);
        sliderPos[k] = pos;
        if (pos == lastSliderPos[k] && !fullRedraw) continue;
        lastSliderPos[k] = pos;
        drawBar(target, row.barY, pos);
        // The readout shows the unclamped value, lifted by 0.005 of a step
        // before rounding to a tenth of a dB.
        const float f = static_cast<float>(static_cast<double>(v) * 91.0f + 0.005);
        const float dB = static_cast<float>((static_cast<double>(f) - 57.0f) / 91.0f * 15.85f);
        char text[64];
        std::snprintf(text, sizeof text, dB >= 0.0f ? "%+2.1f dB" : "%2.1f dB", static_cast<double>(dB));
        drawReadout(target, row.readoutY, kReadoutWidth, kDbTextX, text);
    }
}

void SurroundPannerEditor::drawLimitRow(Canvas& target, bool fullRedraw) {
    const SliderRow& row = kSliders[kLimitRow];
    const int pos = clampInt(scaled(parameter(row.parameter), 91.0f), 0, kBarSteps);
    // lastLimitPos is the pad step's to store.
    if (pos == lastLimitPos && !fullRedraw) return;
    drawBar(target, row.barY, pos);
    const long pct = truncateToInt(static_cast<double>(pos) / 91.0 * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%03ld %%", pct);
    drawReadout(target, row.readoutY, kPercentReadoutWidth, kPercentTextX, text);
}

void SurroundPannerEditor::drawPad(Canvas& target, bool fullRedraw) {
    const float padX = parameter(kPadX);
    const float padY = parameter(kPadY);
    const float limit = parameter(kSurroundLimit);
    const int px = scaled(padX, 256.0f);
    const int py = scaled(padY, 256.0f);
    int lim = scaled(limit, 91.0f);
    if (px == lastPadX && py == lastPadY && lim == lastLimitPos && !fullRedraw) return;
    lastPadX = px;
    lastPadY = py;
    lastLimitPos = lim;

    const int markerX = clampInt(scaled(padX, 260.0f), 0, kMarkerTravel);
    int markerY = clampInt(scaled(padY, 260.0f), 0, kMarkerTravel);
    // A limit of -inf scales to INT_MIN: the cap is worked out wide.
    const long long cap = kMarkerTravel - static_cast<long long>(scaled(limit, 260.0f));
    if (markerY > cap) markerY = static_cast<int>(cap);
    if (lim < 0) lim = 0;
    const int lineOffset = truncateToInt(static_cast<double>(lim) / 91.0 * kPadSize);

    if (std::unique_ptr<Canvas> pad = target.createLayer(kPadSize, kPadSize)) {
        pad->drawPicture(Picture::PanArea, 0, 0);
        pad->drawPicture(Picture::PanIcon, markerX + 1, markerY + 1);
        pad->drawLimitLine(0, kPadSize, kPadSize - lineOffset);
        target.drawLayer(*pad, kPadLeft, kPadTop, kPadSize, kPadSize);
    }
    if (!fullRedraw) return;

    target.drawPicture(settingsDialogOpen ? Picture::ConfigDown : Picture::ConfigUp, kConfigX, kConfigY,
                       kButtonBlockWidth, kButtonBlockHeight);
    target.drawPicture(truncateToInt(parameter(kBypass)) == 1 ? Picture::BypassDown : Picture::BypassUp, kBypassX,
                       kBypassY, kButtonBlockWidth, kButtonBlockHeight);
    target.drawPicture(Picture::ClipResetButtonUp, kClipResetX, kClipResetY, kButtonBlockWidth, kButtonBlockHeight);
    if (truncateToInt(parameter(kClipReset)) == 1) {
        for (int k = 0; k < kMeterCount; ++k)
            target.drawPicture(Picture::ClipOff, kMeterX[k], kClipTop, kClipBlockWidth, kClipBlockHeight);
        meters->clearClips();
    }
    for (int k = 0; k < kMeterCount; ++k)
        if (meters->clipLit(k))
            target.drawPicture(Picture::ClipOn, kMeterX[k], kClipTop, kClipBlockWidth, kClipBlockHeight);
}
