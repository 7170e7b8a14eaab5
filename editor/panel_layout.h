// The panel in one place: pictures, positions, press regions and the tag each
// control sends. Coordinates are client pixels of the 493 x 362 panel.
#pragma once

#include "model/parameters.h"

namespace panel {

constexpr int kPanelWidth = 493;
constexpr int kPanelHeight = 362;

// Window timer that paces the meters.
constexpr unsigned kMeterTimerId = 1228;
constexpr unsigned kMeterTimerPeriodMs = 100;

// Tags: the integer codes by which the window reaches the effect.
enum EditorTag : int {
    TAG_METER_TICK = 1124,
    TAG_SLIDER_L = 1126,
    TAG_SLIDER_C = 1127,
    TAG_SLIDER_R = 1128,
    TAG_SLIDER_S = 1129,
    TAG_SLIDER_LT = 1130,
    TAG_SLIDER_RT = 1131,
    TAG_SLIDER_LS = 1132,
    TAG_METERS_DISABLED = 1137,
    TAG_PAN_CURVE = 1138,
    TAG_QUADRATURE = 1139,
    TAG_WINDOW_HANDLE = 1224,
    TAG_REDRAW = 1225,
    TAG_DITHER_BITS = 1227,
    TAG_BYPASS = 1230,
    TAG_CLIP_RESET = 1231,
    TAG_PAD_X = 1237,
    TAG_PAD_Y = 1238,
};

// Pictures, in the order the first open loads them. Names are the bitmap
// resource names; sizes and depths are those of the generated files.
enum class Picture : int {
    MainScreen,
    VolumeSliderBack,
    VolumeSliderAmount,
    PanIcon,
    PanArea,
    DbTextBackground,
    LedOff,
    LedOn,
    BypassDown,
    BypassUp,
    ConfigDown,
    ConfigUp,
    HelpDown,
    HelpUp,
    ClipResetButtonDown,
    ClipResetButtonUp,
    ClipOn,
    ClipOff,
};
constexpr int kPictureCount = 18;

struct PictureInfo {
    const char* name;
    int width;
    int height;
    int bitsPerPixel;
};

inline constexpr PictureInfo kPictures[kPictureCount] = {
    {"MAIN_SCREEN", 493, 362, 8},
    {"VOLUME_SLIDER_BACK", 101, 16, 8},
    {"VOLUME_SLIDER_AMOUNT", 101, 16, 8},
    {"PAN_ICON", 12, 12, 4},
    {"PAN_AREA", 274, 274, 8},
    {"DB_TEXT_BACKGROUND", 43, 19, 8},
    {"LED_OFF", 10, 98, 8},
    {"LED_ON", 10, 98, 8},
    {"BYPASS_DOWN", 61, 30, 8},
    {"BYPASS_UP", 61, 30, 8},
    {"CONFIG_DOWN", 61, 30, 8},
    {"CONFIG_UP", 61, 30, 8},
    {"HELP_DOWN", 61, 30, 8},
    {"HELP_UP", 61, 30, 8},
    {"CLIP_RESET_BUTTON_DOWN", 17, 18, 8},
    {"CLIP_RESET_BUTTON_UP", 17, 18, 8},
    {"CLIP_ON", 10, 7, 4},
    {"CLIP_OFF", 10, 7, 8},
};

inline const PictureInfo& info(Picture p) { return kPictures[static_cast<int>(p)]; }

// Pan pad: picture, marker and limit line.
constexpr int kPadLeft = 20, kPadTop = 43, kPadSize = 274;
constexpr int kMarkerSize = 12;
constexpr int kMarkerTravel = 260;  // marker offset 0..260 inside the pad

// Pan pad press region and the clamp applied while pressed or dragged.
constexpr int kPadPressRight = 304, kPadPressTop = 3, kPadPressBottom = 348;
constexpr int kPadClampLeft = 27, kPadClampRight = 287, kPadClampTop = 49, kPadClampBottom = 309;

// Sliders: bar pictures, readouts and the press band shared by all rows.
constexpr int kBarLeft = 328, kBarWidth = 101, kBarHeight = 16;
constexpr int kBarSteps = 91;  // bar position 0..91; the slider sends up to 92
constexpr int kReadoutLeft = 434, kReadoutWidth = 43, kReadoutHeight = 19;
constexpr int kPercentReadoutWidth = 42;
constexpr int kSliderPressLeft = 311, kSliderPressRight = 482;
constexpr int kSliderClampLeft = 332, kSliderClampRight = 424;

struct SliderRow {
    const char* label;
    EditorTag tag;
    int parameter;
    int pressTop, pressBottom;  // inclusive
    int cursorY;                // where a press puts the cursor
    int barY;
    int readoutY;
    int resetValue;  // sent by the right-button reset
};

constexpr int kLevelRows = 6;
constexpr int kSliderRows = 7;
constexpr int kLimitRow = 6;

inline constexpr SliderRow kSliders[kSliderRows] = {
    {"L", TAG_SLIDER_L, model::kLevelL, 150, 176, 168, 161, 158, 57},
    {"C", TAG_SLIDER_C, model::kLevelC, 178, 198, 188, 182, 179, 57},
    {"R", TAG_SLIDER_R, model::kLevelR, 200, 220, 210, 203, 201, 57},
    {"S", TAG_SLIDER_S, model::kLevelS, 222, 249, 231, 225, 223, 57},
    {"Lt", TAG_SLIDER_LT, model::kLevelLt, 254, 281, 272, 265, 262, 57},
    {"Rt", TAG_SLIDER_RT, model::kLevelRt, 283, 310, 293, 286, 283, 57},
    {"Ls", TAG_SLIDER_LS, model::kSurroundLimit, 315, 351, 332, 326, 323, 0},
};

// Readout text origin inside its box.
constexpr int kDbTextX = 2, kDbTextY = 4;
constexpr int kPercentTextX = 5, kPercentTextY = 4;

// Meters: columns L, C, R, S, Lt, Rt and their clip lights.
constexpr int kMeterCount = 6;
inline constexpr int kMeterX[kMeterCount] = {318, 332, 346, 360, 391, 405};
constexpr int kMeterTop = 28, kMeterWidth = 10, kMeterRows = 98;
constexpr int kClipTop = 18;
// Clip lights and buttons are copied as fixed blocks larger than their
// pictures; only the picture itself reaches the window.
constexpr int kClipBlockWidth = 16, kClipBlockHeight = 17;
constexpr int kButtonBlockWidth = 60, kButtonBlockHeight = 31;

struct Box {
    int left, top, right, bottom;  // inclusive
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// Buttons: picture position and press box, tested in this order.
constexpr int kConfigX = 420, kConfigY = 17;
constexpr int kHelpX = 420, kHelpY = 46;
constexpr int kBypassX = 420, kBypassY = 100;
constexpr int kClipResetX = 373, kClipResetY = 16;
inline constexpr Box kConfigPress{420, 17, 479, 47};
inline constexpr Box kHelpPress{420, 46, 479, 76};
inline constexpr Box kBypassPress{420, 100, 479, 130};
inline constexpr Box kClipResetPress{373, 16, 432, 75};

// The meter bay, for its tooltip (the clip reset inside it has its own).
inline constexpr Box kMeterBay{311, 8, 416, 143};

// What the panel's own controls do; the others read the parameter table.
inline constexpr char kConfigDescription[] =
    "Settings: dither, meters, pan curve, quadrature and the panel's size on this computer.";
inline constexpr char kHelpDescription[] = "Opens the manual.";
inline constexpr char kMeterDescription[] =
    "Peak levels of the L, C, R and S feeds and the Lt and Rt outputs; a light above a column stays lit once it clips.";

// Help file: the Windows directory cut before its last backslash, then this.
inline constexpr char kHelpFileTail[] = "\\Program Files\\Brennick\\Vantrel VST\\Vantrel.hlp";
// Where that file is missing: the HTML manual, shipped beside the DLLs.
inline constexpr char kManualFileName[] = "vantrel.html";
constexpr int kPathCapacity = 261;  // 260 characters and a terminator

}  // namespace panel
