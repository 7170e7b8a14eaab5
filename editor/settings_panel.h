// The settings dialog drawn as a panel of our own, where the platform has no
// dialog resources: the same controls, texts and groups, plus Cancel, laid
// out in pixels of a child of the editor window.
#pragma once

#include "editor/panel_layout.h"
#include "editor/settings_dialog.h"
#include "resources/resource_ids.h"

namespace panel {

constexpr int kSettingsOk = 1;
constexpr int kSettingsCancel = 2;

constexpr int kSettingsWidth = 300, kSettingsHeight = 290;
constexpr int kSettingsX = (kPanelWidth - kSettingsWidth) / 2, kSettingsY = (kPanelHeight - kSettingsHeight) / 2;

struct SettingsControl {
    int id;
    const char* text;
    Box box;  // inclusive, panel pixels
    bool enabled;
};

// As in the dialog template, 8-bit is shown but cannot be chosen.
inline constexpr SettingsControl kSettingsControls[] = {
    {IDC_DITHER_8, "8-bit", {16, 76, 65, 95}, false},
    {IDC_DITHER_12, "12-bit", {70, 76, 119, 95}, true},
    {IDC_DITHER_16, "16bit", {124, 76, 173, 95}, true},
    {IDC_DITHER_20, "20-bit", {178, 76, 227, 95}, true},
    {IDC_DITHER_NONE, "None", {232, 76, 281, 95}, true},
    {IDC_METERS_ENABLED, "Enabled", {16, 132, 89, 151}, true},
    {IDC_METERS_DISABLED, "Disabled", {16, 156, 89, 175}, true},
    {IDC_CURVE_POWER, "C.Power", {114, 132, 187, 151}, true},
    {IDC_CURVE_LINEAR, "Linear", {114, 156, 187, 175}, true},
    {IDC_QUADRATURE_LISTED, "Listed", {212, 132, 283, 151}, true},
    {IDC_QUADRATURE_PRECISE, "Precise", {212, 156, 283, 175}, true},
    {IDC_SCALE_AUTO, "Auto", {16, 210, 77, 229}, true},
    {IDC_SCALE_100, "100%", {84, 210, 145, 229}, true},
    {IDC_SCALE_150, "150%", {152, 210, 213, 229}, true},
    {IDC_SCALE_200, "200%", {220, 210, 281, 229}, true},
    {kSettingsOk, "OK", {148, 250, 215, 279}, true},
    {kSettingsCancel, "Cancel", {224, 250, 291, 279}, true},
};

struct SettingsGroup {
    const char* title;
    Box box;
};

inline constexpr SettingsGroup kSettingsGroups[] = {
    {" Dither Depth ", {8, 44, 291, 105}},
    {" Meters ", {8, 116, 97, 185}},
    {" Pan Curve ", {106, 116, 195, 185}},
    {" Quadrature ", {204, 116, 291, 185}},
    {" Panel Size (next open) ", {8, 196, 291, 239}},
};

inline constexpr const char* kSettingsTitle = "The Vantrel Surround Sound Plug-in";
inline constexpr const char* kSettingsVersion = "Version 1.0c";
inline constexpr const char* kSettingsDitherNote = "Dither is applied to panned audio before encoding.";

// The enabled control at (x, y), or null.
inline const SettingsControl* settingsControlAt(int x, int y) {
    for (const SettingsControl& c : kSettingsControls)
        if (c.enabled && c.box.contains(x, y)) return &c;
    return nullptr;
}

// Whether control `id` shows as selected for the dialog's current values.
inline bool settingsSelected(const SettingsDialog& dialog, int id) {
    const SettingsDialog::Selection s = dialog.selection();
    return id == s.dither || id == s.meters || id == s.panCurve || id == s.quadrature || id == s.scale;
}

}  // namespace panel
