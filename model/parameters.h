// The parameter set: identifiers, host names, labels and displays, program
// slots and the conversions from a host value to what the audio path reads.
// Every format (the VST record, the command line's info) reads this table.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace model {

enum ParameterId : int {
    kPadX = 0,
    kPadY = 1,
    kSpareLevel = 2,
    kLevelL = 3,
    kLevelC = 4,
    kLevelR = 5,
    kLevelS = 6,
    kLevelLt = 7,
    kLevelRt = 8,
    kSurroundLimit = 9,
    kBypass = 10,
    kQuadrature = 11,
    kEditorWindow = 16,
    kRedrawRequest = 17,
    kDitherBits = 18,
    kMeterTick = 19,
    kMetersDisabled = 20,
    kPanCurve = 21,
    kClipReset = 22,
};

constexpr int kNumParams = 25;
constexpr int kNumPrograms = 2;
constexpr int kNumProgramSlots = 18;
constexpr int kNoSlot = -1;

// How a value reads in a host's display.
enum class Shown : std::uint8_t {
    kNothing,  // empty
    kPercent,  // value x 100, whole: "49"
    kLevel,    // the level law's dB, signed, one decimal: "+0.0"
    kChoice,   // truncated value: 0 reads choices[0], anything else choices[1]
    kSwitch,   // "On" for a truncated 1 only (bypass acts on exactly 1), else "Off"
    kBits,     // a dither word length, "None" for any other value
};

struct ParameterInfo {
    const char* name;   // host name, or null: the host's buffer gets an empty string
    const char* label;  // host label, or null
    int programSlot;    // slot of PanProgram::values, or kNoSlot
    Shown shown;
    const char* choices[2];  // kChoice only
    // One sentence for the user: the panel's tooltip, the LV2 port's comment
    // and the parameter information of formats that carry one. Null where
    // nothing is shown to a user.
    const char* description;
};

// Indexed by parameter identifier; names and labels keep their spaces and
// stay under 24 characters, which every host's buffer holds. Hosts store
// values by index, so naming an index changes no stored session.
inline constexpr ParameterInfo kParameters[kNumParams] = {
    {" X Cord  ", "samples ", 0, Shown::kPercent, {},  // 0 kPadX
     "Where the source sits from left to right on the pan pad: 0 is L, 50 C and 100 R."},
    {" Y Cord ", " amount ", 1, Shown::kPercent, {},  // 1 kPadY
     "How far the source sits from the front line (L, C, R) back toward the surround S: 0 front, 100 surround."},
    {nullptr, nullptr, 2, Shown::kNothing, {}, nullptr},                         // 2 kSpareLevel
    {" Left Volume ", "   dB   ", 3, Shown::kLevel, {},  // 3 kLevelL
     "Level of the left feed into the encoder, -9.9 to +5.9 dB, 0 dB at unity."},
    {" Centre Volume ", "   dB   ", 4, Shown::kLevel, {},  // 4 kLevelC
     "Level of the centre feed into the encoder, -9.9 to +5.9 dB, 0 dB at unity."},
    {" Right Volume ", "   dB   ", 5, Shown::kLevel, {},  // 5 kLevelR
     "Level of the right feed into the encoder, -9.9 to +5.9 dB, 0 dB at unity."},
    {" Surround Volume ", "   dB   ", 6, Shown::kLevel, {},  // 6 kLevelS
     "Level of the surround feed into the encoder, -9.9 to +5.9 dB, 0 dB at unity."},
    {" Lt Output ", "   dB   ", 7, Shown::kLevel, {},  // 7 kLevelLt
     "Level of the Lt output, -9.9 to +5.9 dB, 0 dB at unity."},
    {" Rt Output ", "   dB   ", 8, Shown::kLevel, {},  // 8 kLevelRt
     "Level of the Rt output, -9.9 to +5.9 dB, 0 dB at unity."},
    {" Surround Limit ", "%", 9, Shown::kPercent, {},  // 9 kSurroundLimit
     "Keeps the source off the surround: at 0 % the pad reaches S, at 100 % the source stays on the front line."},
    {" Bypass ", nullptr, 13, Shown::kSwitch, {},  // 10 kBypass
     "Passes the input through without panning or encoding."},
    {" Quadrature ", nullptr, 15, Shown::kChoice, {"Listed", "Precise"},  // 11 kQuadrature
     "The 90-degree network of the encoder: Listed keeps the listed network at every rate, Precise designs one for the rate in use."},
    {nullptr, nullptr, kNoSlot, Shown::kNothing, {}, nullptr},                   // 12
    {nullptr, nullptr, kNoSlot, Shown::kNothing, {}, nullptr},                   // 13
    {nullptr, nullptr, kNoSlot, Shown::kNothing, {}, nullptr},                   // 14
    {nullptr, nullptr, kNoSlot, Shown::kNothing, {}, nullptr},                   // 15
    {nullptr, nullptr, kNoSlot, Shown::kNothing, {}, nullptr},                   // 16 kEditorWindow
    {nullptr, nullptr, 17, Shown::kNothing, {}, nullptr},                        // 17 kRedrawRequest (written, never loaded)
    {" Dither Bits ", nullptr, 10, Shown::kBits, {},  // 18 kDitherBits
     "Dither added to the panned audio before encoding, sized for a 12-, 16- or 20-bit word; None adds the smallest, the 20-bit amount."},
    {nullptr, nullptr, kNoSlot, Shown::kNothing, {}, nullptr},                   // 19 kMeterTick
    {" Meters Off ", nullptr, 11, Shown::kChoice, {"Off", "On"},  // 20 kMetersDisabled
     "Stops the level meters and their clip lights, saving their work on the audio thread."},
    {" Pan Curve ", nullptr, 12, Shown::kChoice, {"Constant Power", "Linear"},  // 21 kPanCurve
     "How the pad shares the source between neighbouring speakers: constant power or linear gains."},
    {nullptr, nullptr, 14, Shown::kNothing, {},  // 22 kClipReset
     "Puts out the clip lights."},
    {nullptr, nullptr, kNoSlot, Shown::kNothing, {}, nullptr},                   // 23
    {nullptr, nullptr, kNoSlot, Shown::kNothing, {}, nullptr},                   // 24
};

// The order in which a program change replays its values.
// The quadrature network comes last: programs stored before it existed hold 0
// in its slot, the listed network.
inline constexpr int kProgramReplayOrder[16] = {kPadX,       kPadY,           kLevelL,   kLevelC, kLevelR,    kLevelS,
                                                kLevelLt,    kLevelRt,        kSpareLevel, kSurroundLimit,
                                                kDitherBits, kMetersDisabled, kPanCurve, kBypass, kClipReset,
                                                kQuadrature};


// How a parameter shows where hosts give values in units of their own (the
// LV2 control ports): a unit, its range and the conversion to the value.
enum class UserScale : int {
    kUnit,      // 0..1, the value itself
    kLevelDb,   // dB, through levelValueForDb
    kPercent,   // 0..100 % for 0..1
    kChoice,    // one of the listed whole numbers, the value itself
    kSwitch,    // off 0, on 1, the value itself
    kOnIsZero,  // a switch whose on state is the value 0: enabled, for the bypass
    kTrigger,   // a momentary 1
};

struct UserPoint {
    float value;  // in the control's unit
    const char* label;
};

struct UserControl {
    int id;              // ParameterId
    const char* symbol;  // a C identifier, stable: hosts store it in sessions and presets
    const char* name;    // shown by hosts; null for the parameter's host name
    UserScale scale;
    float minimum, maximum;  // in the unit; values outside are cut to them
    const UserPoint* points;  // kChoice: the choices; others: labelled marks or null
    int numPoints;
};

inline constexpr UserPoint kPanCurvePoints[] = {{0.0f, kParameters[kPanCurve].choices[0]},
                                                {1.0f, kParameters[kPanCurve].choices[1]}};
inline constexpr UserPoint kQuadraturePoints[] = {{0.0f, kParameters[kQuadrature].choices[0]},
                                                  {1.0f, kParameters[kQuadrature].choices[1]}};
// As formatDisplay shows them.
inline constexpr UserPoint kDitherPoints[] = {{0.0f, "None"}, {8.0f, "8"}, {12.0f, "12"}, {16.0f, "16"}, {20.0f, "20"}};

inline constexpr double kLevelMinDb = (0.0 * 91.0 - 57.0) / 91.0 * 15.85;  // -9.928
inline constexpr double kLevelMaxDb = (1.0 * 91.0 - 57.0) / 91.0 * 15.85;  // +5.922

// The parameters a user sets, in port order; editor signals and spare slots
// are not among them. Defaults are program 0's values.
inline constexpr UserControl kUserControls[] = {
    {kPadX, "pad_x", nullptr, UserScale::kUnit, 0.0f, 1.0f, nullptr, 0},
    {kPadY, "pad_y", nullptr, UserScale::kUnit, 0.0f, 1.0f, nullptr, 0},
    {kLevelL, "level_l", nullptr, UserScale::kLevelDb, float(kLevelMinDb), float(kLevelMaxDb), nullptr, 0},
    {kLevelC, "level_c", nullptr, UserScale::kLevelDb, float(kLevelMinDb), float(kLevelMaxDb), nullptr, 0},
    {kLevelR, "level_r", nullptr, UserScale::kLevelDb, float(kLevelMinDb), float(kLevelMaxDb), nullptr, 0},
    {kLevelS, "level_s", nullptr, UserScale::kLevelDb, float(kLevelMinDb), float(kLevelMaxDb), nullptr, 0},
    {kLevelLt, "level_lt", nullptr, UserScale::kLevelDb, float(kLevelMinDb), float(kLevelMaxDb), nullptr, 0},
    {kLevelRt, "level_rt", nullptr, UserScale::kLevelDb, float(kLevelMinDb), float(kLevelMaxDb), nullptr, 0},
    {kSurroundLimit, "surround_limit", nullptr, UserScale::kPercent, 0.0f, 100.0f, nullptr, 0},
    // The host's own bypass switch: on means processing, the inverse of the parameter.
    {kBypass, "enabled", "Enabled", UserScale::kOnIsZero, 0.0f, 1.0f, nullptr, 0},
    {kPanCurve, "pan_curve", nullptr, UserScale::kChoice, 0.0f, 1.0f, kPanCurvePoints, 2},
    {kDitherBits, "dither_bits", nullptr, UserScale::kChoice, 0.0f, 20.0f, kDitherPoints, 5},
    {kMetersDisabled, "meters_off", nullptr, UserScale::kSwitch, 0.0f, 1.0f, nullptr, 0},
    {kClipReset, "clip_reset", "Clip Reset", UserScale::kTrigger, 0.0f, 1.0f, nullptr, 0},
    // Last, so that the ports before it keep their numbers.
    {kQuadrature, "quadrature", nullptr, UserScale::kChoice, 0.0f, 1.0f, kQuadraturePoints, 2},
};
inline constexpr int kNumUserControls = sizeof kUserControls / sizeof kUserControls[0];

// Level value for 0 dB.
inline constexpr float kUnityLevel = 57.0f / 91.0f;  // 0.62637365

// What a new program holds, by slot.
inline constexpr float kProgramDefaults[kNumProgramSlots] = {
    0.5f,        0.0f,        kUnityLevel, kUnityLevel, kUnityLevel, kUnityLevel, kUnityLevel, kUnityLevel, kUnityLevel,
    0.0f,        0.0f,        0.0f,        0.0f,        0.0f,        0.0f,        0.0f,        0.0f,        0.0f};

// Level law: dB = (v * 91 - 57) / 91 * 15.85, gain = 10^(dB / 20), with 32-bit
// constants and double intermediates; about -9.93 dB at 0 and +5.92 dB at 1.
inline double levelDecibels(float v) { return (static_cast<double>(v) * 91.0f - 57.0f) / 91.0f * 15.85f; }
inline float levelGain(float v) {
    const double dB = levelDecibels(v);
    return static_cast<float>(std::exp(dB / 20.0f * 2.3025851f));
}

// Inverse of the level law for a level in dB, cut to 0..1. The command
// line's --level-* options and the LV2 ports both convert through this. The
// dB come as a float, as every host port and parameter holds them: a level
// typed as text then gives the same value whichever way it came in.
inline float levelValueForDb(float dB) {
    double v = (static_cast<double>(dB) / 15.85 * 91.0 + 57.0) / 91.0;
    v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    return static_cast<float>(v);
}

// The surround limit's value for a percentage, from a float as above.
inline float surroundLimitForPercent(float pct) { return static_cast<float>(static_cast<double>(pct) / 100.0); }

// Dither amplitude for a word length: about half a step of an N-bit word.
// Anything but 8, 12 and 16 (None and 20 included) gives the 20-bit amount.
inline float ditherAmplitudeForBits(int bits) {
    switch (bits) {
        case 8: return 0.003906f;
        case 12: return 0.0002441f;
        case 16: return 0.00001526f;
        default: return 0.0000009537f;
    }
}

// A value as the host shows it, in the parameter's units; empty for an index
// with nothing to show. Always terminates `out` when size > 0.
inline void formatDisplay(int index, float value, char* out, std::size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (index < 0 || index >= kNumParams) return;
    const ParameterInfo& p = kParameters[index];
    // Truncated toward zero as setParameter does; out-of-range values read as
    // "other" rather than overflowing the conversion.
    const bool whole = std::isfinite(value) && std::fabs(value) < 2147483520.0f;
    const long truncated = whole ? static_cast<long>(value) : -1;
    switch (p.shown) {
        case Shown::kNothing: return;
        case Shown::kPercent: std::snprintf(out, size, "%.0f", static_cast<double>(value) * 100.0); return;
        case Shown::kLevel: {
            double dB = levelDecibels(value);
            if (std::fabs(dB) < 0.05) dB = 0.0;  // no "-0.0"
            std::snprintf(out, size, "%+.1f", dB);
            return;
        }
        case Shown::kChoice: std::snprintf(out, size, "%s", p.choices[truncated != 0 ? 1 : 0]); return;
        case Shown::kSwitch: std::snprintf(out, size, "%s", truncated == 1 ? "On" : "Off"); return;
        case Shown::kBits:
            if (truncated == 8 || truncated == 12 || truncated == 16 || truncated == 20)
                std::snprintf(out, size, "%ld", truncated);
            else
                std::snprintf(out, size, "None");
            return;
    }
}

// The parameter value for a control's value in its unit. Out-of-range values
// are cut to the range; NaN has no meaning here and the caller keeps the
// value it had.
inline float valueFromUser(const UserControl& c, float user) {
    user = user < c.minimum ? c.minimum : user > c.maximum ? c.maximum : user;
    switch (c.scale) {
        case UserScale::kUnit: return user;
        case UserScale::kLevelDb: return levelValueForDb(user);
        case UserScale::kPercent: return surroundLimitForPercent(user);
        case UserScale::kChoice: {
            // The nearest choice; halfway goes to the lower one.
            float best = c.points[0].value;
            for (int i = 1; i < c.numPoints; ++i)
                if (std::fabs(c.points[i].value - user) < std::fabs(best - user)) best = c.points[i].value;
            return best;
        }
        case UserScale::kOnIsZero: return user > 0.0f ? 0.0f : 1.0f;
        case UserScale::kSwitch:
        case UserScale::kTrigger: return user > 0.0f ? 1.0f : 0.0f;
    }
    return user;
}

// A control's value in its unit for a parameter value (defaults, displays).
inline double userFromValue(const UserControl& c, float value) {
    switch (c.scale) {
        case UserScale::kUnit:
        case UserScale::kChoice:
        case UserScale::kSwitch:
        case UserScale::kTrigger: return value;
        case UserScale::kLevelDb: return levelDecibels(value);
        case UserScale::kPercent: return static_cast<double>(value) * 100.0;
        case UserScale::kOnIsZero: return value == 0.0f ? 1.0 : 0.0;
    }
    return value;
}

// The float in a control's unit that gives `value` back exactly, where one
// does: a dB or percent float cannot reach every value near 0. Otherwise the
// one that gives the least value above it, so that a display that truncates
// (the panel's slider steps) still shows the same step.
inline float userValueFor(const UserControl& c, float value) {
    const float first = static_cast<float>(userFromValue(c, value));
    if (!std::isfinite(first)) return first;
    float above = first;
    bool haveAbove = false;
    float lo = first, hi = first;
    for (int k = 0; k < 64; ++k) {
        const float pair[2] = {lo, hi};
        for (const float u : pair) {
            const float v = valueFromUser(c, u);
            if (v == value) return u;
            if (v > value && (!haveAbove || v < valueFromUser(c, above))) {
                above = u;
                haveAbove = true;
            }
        }
        lo = std::nextafter(lo, -HUGE_VALF);
        hi = std::nextafter(hi, HUGE_VALF);
    }
    return above;
}

}  // namespace model
