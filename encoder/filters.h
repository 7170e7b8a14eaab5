// Coefficient sets of the surround band-limit and the front three-way split.
// Every filter is a 4th-order Butterworth as two direct-form-II sections with
// pole Q 1.3066 then 0.5412; numerators are fixed, (1, 2, 1) for a low-pass and
// (1, -2, 1) for a high-pass; the gain makes the passband unity (DC for a
// low-pass, Nyquist for a high-pass).
#pragma once

namespace dsp {

struct FilterCoeffs {
    float a1, a2;    // first section
    float a1b, a2b;  // second section
    float gain;
};

// First-order all-pass coefficients of the listed quadrature network, the
// same at every rate of the bands below: sections 1..6 of the front chains and
// of the surround chain.
inline constexpr float kFrontAllpass[6] = {0.9944f, 0.9663f, 0.8767f, 0.5662f, -0.0712f, -0.7513f};
inline constexpr float kSurroundAllpass[6] = {0.9972f, 0.9831f, 0.935f, 0.7575f, 0.2214f, -0.3225f};

// Everything the filters and the quadrature network of an instance read; the
// audio path switches between whole sets.
struct FilterSet {
    FilterCoeffs lowSplit;      // low-pass, low band of the front split (64.1 Hz)
    FilterCoeffs bandHighPass;  // high-pass, lower edge of the surround band (84.5 Hz)
    FilterCoeffs bandLowPass;   // low-pass, upper edge of the surround band (~8 kHz)
    FilterCoeffs highSplit;     // high-pass, high band of the front split (~9.6 kHz)
    float frontAllpass[6] = {kFrontAllpass[0], kFrontAllpass[1], kFrontAllpass[2],
                             kFrontAllpass[3], kFrontAllpass[4], kFrontAllpass[5]};
    float surroundAllpass[6] = {kSurroundAllpass[0], kSurroundAllpass[1], kSurroundAllpass[2],
                                kSurroundAllpass[3], kSurroundAllpass[4], kSurroundAllpass[5]};
    // Sections run in the increment form (lanes.h) instead of the direct
    // form: the designed sets, whose low corners crowd z = 1 at high rates.
    int incrementForm = 0;  // 0 or 1; an int, so that a set has no padding to compare
};

// DC gain that makes a low-pass row unity: (1 + a1 + a2)(1 + a1' + a2') / 16.
constexpr float unityLowPassGain(float a1, float a2, float a1b, float a2b) {
    return static_cast<float>((1.0 + a1 + a2) * (1.0 + a1b + a2b) / 16.0);
}

// The listed sets, with the listed network. Bands by integer rate:
// 1 = 10001..27024 (22.05 kHz), 2 = 27025..38049 (32 kHz), 3 = 38050..44999
// (44.1 kHz), 4 = 45000..49999 (48 kHz). Index 0 is band 1. The sets run only
// at 44.1 and 48 kHz exactly; bands 1 and 2 put the high split below the
// band's low-pass and lift the fronts by 2.5 and 3.8 dB, and every rate but
// those two takes a designed set (coefficient_design.h).
inline constexpr FilterSet kFilterSets[4] = {
    {{-1.9857897f, 0.98612076f, -1.9664903f, 0.9668183f,
      unityLowPassGain(-1.9857897f, 0.98612076f, -1.9664903f, 0.9668183f)},
     {-1.9811757f, 0.9817496f, -1.9559343f, 0.95650095f, 0.969043f},
     {1.373747f, 0.650144f, 1.1013011f, 0.32288206f, 0.45815408f},
     {0.98219043f, 0.54406846f, 0.7427376f, 0.16763271f, 0.014921203f}},
    {{-1.9902577f, 0.9904153f, -1.9768597f, 0.9770162f, 1.5416695e-09f},
     {-1.9871148f, 0.987388f, -1.9695503f, 0.96982116f, 0.97856516f},
     {0.50756866f, 0.47145838f, 0.3694807f, 0.071136706f, 0.1781888f},
     {0.27492055f, 0.453723f, 0.19831587f, 0.04865326f, 0.062648736f}},
    {{-1.9929527f, 0.99303585f, -1.9831867f, 0.9832694f, 4.2933235e-10f},
     {-1.9906883f, 0.99083245f, -1.9778669f, 0.97801006f, 0.9844004f},
     {-0.6120462f, 0.48304737f, -0.44820794f, 0.08605139f, 0.03472265f},
     {-0.2803004f, 0.45401117f, -0.20222639f, 0.0490153f, 0.13562769f}},
    {{-1.9935297f, 0.99359983f, -1.9845484f, 0.98461825f, 3.0619887e-10f},
     {-1.9914525f, 0.9915741f, -1.9796576f, 0.97977865f, 0.98565876f},
     {-0.7373008f, 0.5000732f, -0.54473585f, 0.108290635f, 0.026866501f},
     {-0.46535352f, 0.46742564f, -0.3380488f, 0.06598833f, 0.16960585f}},
};

// The set a fresh EngineState holds until its effect selects one for its rate;
// the effect's constructor selects 44.1 kHz's, so that is the set at load.
inline constexpr int kBandAtLoad = 3;

// Index into kFilterSets for an integer rate, or -1 for a rate in no band.
constexpr int filterBandForRate(int rate) {
    if (rate >= 10001 && rate <= 27024) return 0;
    if (rate >= 27025 && rate <= 38049) return 1;
    if (rate >= 38050 && rate <= 44999) return 2;
    if (rate >= 45000 && rate <= 49999) return 3;
    return -1;
}

}  // namespace dsp
