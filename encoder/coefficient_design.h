// Coefficient sets designed for a sample rate. The listed sets are bilinear
// transforms, prewarped at each corner, of 4th-order Butterworth filters with
// the corners below; a rate outside their bands gets the same filters
// transformed for that exact rate. The quadrature network comes in two kinds:
// the listed one, carried to other rates by its analog prototype, and a
// precise one, designed for each rate's audio band. Computed in double,
// stored as float; nothing here allocates, but it is far too slow for the
// audio thread.
#pragma once

#include "encoder/filters.h"

namespace dsp {

enum class Quadrature : int { listed = 0, precise = 1 };

// Rates with coefficients of their own; others keep the set in place.
constexpr int kLowestDesignedRate = 8000;
constexpr int kHighestDesignedRate = 384000;
constexpr bool rateIsDesigned(int rate) { return rate >= kLowestDesignedRate && rate <= kHighestDesignedRate; }

// -3 dB corners, Hz.
struct FilterCorners {
    double lowSplit, bandHighPass, bandLowPass, highSplit;
};

// The corners each listed set realises at its band's nominal rate; the low
// pair is the same in every band to within 0.002 %.
inline constexpr FilterCorners kListedCorners[4] = {
    {64.08735, 84.4608, 8964.3385, 7931.999},
    {64.0881, 84.45985, 9793.6259, 8968.9893},
    {64.0883, 84.4596, 8039.1554, 9663.4233},
    {64.0884, 84.4595, 8074.6838, 9534.8014},
};
inline constexpr double kNominalRates[4] = {22050.0, 32000.0, 44100.0, 48000.0};

// The corners of every designed set: those of the 48 kHz set, so that any
// rate sounds as 48 kHz does (the high split's is adjusted, below).
inline constexpr FilterCorners kDesignCorners = kListedCorners[3];

// Corners at or above this share of the rate are held there.
constexpr double kHighestCorner = 0.45;

// One 4th-order Butterworth as two sections (pole Q 1.3066, then 0.5412),
// its gain making the passband unity.
FilterCoeffs butterworth(double corner, double rate, bool highPass);

// The four filters for `rate`; the network is left as listed.
FilterSet designFilters(const FilterCorners& corners, double rate);
// Those of a designed set: kDesignCorners, but the high split's corner set
// so that the fronts peak as at 48 kHz.
FilterSet designFilters(double rate);

// Network coefficients for `rate`, front chains and surround chain.
void listedNetwork(double rate, float (&front)[6], float (&surround)[6]);
void preciseNetwork(double rate, float (&front)[6], float (&surround)[6]);

// The audio band the precise network covers at `rate`: 20 Hz to the lower of
// 20 kHz and 0.45 x rate.
double networkTop(double rate);

// The band of kFilterSets whose listed filters serve an integer rate, or -1
// where the filters are designed (band 2's rates included).
int listedFilterBand(int rate);

// The whole set for a designed rate (rateIsDesigned) and kind of network.
FilterSet designSet(int rate, Quadrature quadrature);

}  // namespace dsp
