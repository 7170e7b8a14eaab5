#include "editor/settings_dialog.h"

#include "model/surround_panner.h"

namespace panel {

SettingsDialog::SettingsDialog(SurroundPanner* instance, ScaleChoice panelScale)
    : instance(instance),
      scaleChoice(panelScale),
      openedDitherBits(ditherBits()),
      openedMetersDisabled(metersDisabled()),
      openedPanCurveLinear(panCurveLinear()),
      openedQuadrature(quadrature()),
      openedScaleChoice(panelScale) {}

SettingsDialog::Selection SettingsDialog::selection() const {
    Selection s{};
    switch (ditherBits()) {
        case 8: s.dither = IDC_DITHER_8; break;
        case 12: s.dither = IDC_DITHER_12; break;
        case 16: s.dither = IDC_DITHER_16; break;
        case 20: s.dither = IDC_DITHER_20; break;
        default: s.dither = IDC_DITHER_NONE; break;
    }
    s.meters = metersDisabled() == 0 ? IDC_METERS_ENABLED : IDC_METERS_DISABLED;
    s.panCurve = panCurveLinear() == 0 ? IDC_CURVE_POWER : IDC_CURVE_LINEAR;
    s.quadrature = quadrature() == 0 ? IDC_QUADRATURE_LISTED : IDC_QUADRATURE_PRECISE;
    s.scale = IDC_SCALE_AUTO + static_cast<int>(scaleChoice);
    return s;
}

bool SettingsDialog::command(int id) {
    switch (id) {
        case 1: return true;  // OK
        case IDC_DITHER_8: setDitherBits(8); break;
        case IDC_DITHER_12: setDitherBits(12); break;
        case IDC_DITHER_16: setDitherBits(16); break;
        case IDC_DITHER_20: setDitherBits(20); break;
        case IDC_DITHER_NONE: setDitherBits(0); break;
        case IDC_METERS_ENABLED: setMetersDisabled(0); break;
        case IDC_METERS_DISABLED: setMetersDisabled(1); break;
        case IDC_CURVE_POWER: setPanCurveLinear(0); break;
        case IDC_CURVE_LINEAR: setPanCurveLinear(1); break;
        case IDC_QUADRATURE_LISTED: setQuadrature(0); break;
        case IDC_QUADRATURE_PRECISE: setQuadrature(1); break;
        case IDC_SCALE_AUTO: scaleChoice = ScaleChoice::kAuto; break;
        case IDC_SCALE_100: scaleChoice = ScaleChoice::k100; break;
        case IDC_SCALE_150: scaleChoice = ScaleChoice::k150; break;
        case IDC_SCALE_200: scaleChoice = ScaleChoice::k200; break;
        default: break;
    }
    return false;
}

// Pan law last: it rewrites the table only when it changes.
void SettingsDialog::cancel() {
    setDitherBits(openedDitherBits);
    setMetersDisabled(openedMetersDisabled);
    if (panCurveLinear() != openedPanCurveLinear) setPanCurveLinear(openedPanCurveLinear);
    if (quadrature() != openedQuadrature) setQuadrature(openedQuadrature);
    scaleChoice = openedScaleChoice;
}

int SettingsDialog::ditherBits() const { return instance ? instance->getDitherBits() : ownDitherBits; }
int SettingsDialog::metersDisabled() const { return instance ? instance->getMetersDisabled() : ownMetersDisabled; }
int SettingsDialog::panCurveLinear() const { return instance ? instance->getPanCurveLinear() : ownPanCurveLinear; }
int SettingsDialog::quadrature() const { return instance ? instance->getQuadrature() : ownQuadrature; }

void SettingsDialog::setDitherBits(int bits) {
    if (instance)
        instance->setDitherBits(bits);
    else
        ownDitherBits = bits;
}

// Meters stop or start at the click: the audio side reads this directly.
void SettingsDialog::setMetersDisabled(int disabled) {
    if (instance)
        instance->setMetersDisabled(disabled);
    else
        ownMetersDisabled = disabled;
}

// The pan law switches at the click, as one table swap the audio side sees whole.
void SettingsDialog::setPanCurveLinear(int linear) {
    if (instance)
        instance->setPanCurveLinear(linear);
    else
        ownPanCurveLinear = linear;
}

// The network switches at the click, as one set swap the audio side sees whole.
void SettingsDialog::setQuadrature(int precise) {
    if (instance)
        instance->setQuadrature(precise);
    else
        ownQuadrature = precise;
}

}  // namespace panel
