// The settings dialog's logic: which buttons it opens with and what each
// click does. settingsDialogProc (Windows) and the tests drive it.
#pragma once

#include "editor/panel_scale.h"
#include "resources/resource_ids.h"

class SurroundPanner;

namespace panel {

class SettingsDialog {
public:
    // Edits the settings of `instance`, the effect whose editor opened the
    // dialog. With none, it edits a private copy of the defaults. The panel
    // size is the user's, not the effect's: it opens at `panelScale` and is
    // the caller's to keep.
    explicit SettingsDialog(SurroundPanner* instance, ScaleChoice panelScale = ScaleChoice::kAuto);

    // The button to check in each radio group when the dialog opens.
    struct Selection {
        int dither;
        int meters;
        int panCurve;
        int quadrature;
        int scale;
    };
    Selection initialSelection() const { return selection(); }
    // The buttons the current values select.
    Selection selection() const;

    // Acts on a command from control `id` at once; answers true for OK,
    // which closes the dialog. Cancel and unknown ids do nothing.
    bool command(int id);

    // Puts back the five values the dialog opened with (Cancel, where the
    // platform offers one).
    void cancel();

    int ditherBits() const;
    int metersDisabled() const;
    int panCurveLinear() const;
    int quadrature() const;
    ScaleChoice panelScale() const { return scaleChoice; }

private:
    void setDitherBits(int bits);
    void setMetersDisabled(int disabled);
    void setPanCurveLinear(int linear);
    void setQuadrature(int precise);

    SurroundPanner* instance;
    int ownDitherBits = 16;
    int ownMetersDisabled = 0;
    int ownPanCurveLinear = 0;
    int ownQuadrature = 0;
    ScaleChoice scaleChoice;
    int openedDitherBits, openedMetersDisabled, openedPanCurveLinear, openedQuadrature;
    ScaleChoice openedScaleChoice;
};

}  // namespace panel
