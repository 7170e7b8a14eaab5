// Coefficient sets designed for a sample rate. The listed sets are bilinear
// transforms, prewarped at each corner, of 4th-order Butterworth filters with
// the corners below; they run at 44.1 and 48 kHz exactly, and every other
// rate gets the 48 kHz filters transformed for that exact rate. The
// quadrature network comes in two kinds: the listed one, carried to other
// rates by its analog prototype, and a precise one, designed for each rate
// together with its filters. Computed in double,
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

// Where 0.45 x rate is below 48 kHz's high split, the surround band's upper
// edge is held at this share of it, leaving room for the split just above.
constexpr double kLowRateEdge = 0.973;

// One 4th-order Butterworth as two sections (pole Q 1.3066, then 0.5412),
// its gain making the passband unity.
FilterCoeffs butterworth(double corner, double rate, bool highPass);

// The four filters for `rate`; the network is left as listed.
FilterSet designFilters(const FilterCorners& corners, double rate);
// Those of a designed set: kDesignCorners, the band's upper edge held at
// surroundTop, and the high split's corner set so that the fronts peak as at
// 48 kHz.
FilterSet designFilters(double rate);

// The upper edge of a designed set's surround band: 48 kHz's, or at low
// rates kLowRateEdge of 0.45 x rate.
double surroundTop(double rate);

// Network coefficients for `rate`, front chains and surround chain. The
// precise one is designed with `filters`, so that S against C in Lt, through
// filters and network, is 90 degrees from 100 Hz to phaseTop(rate).
void listedNetwork(double rate, float (&front)[6], float (&surround)[6]);
void preciseNetwork(const FilterSet& filters, double rate, float (&front)[6], float (&surround)[6]);

// 20 kHz, or 0.45 x rate where that is lower.
double networkTop(double rate);

// The top of the precise network's band: 7 kHz, or at low rates 0.87 of the
// surround band's upper edge, where its phase still turns slowly.
double phaseTop(double rate);

// The band of kFilterSets whose listed filters serve an integer rate: 44.1
// and 48 kHz exactly; -1 where the filters are designed.
int listedFilterBand(int rate);

// Whether the listed network runs unchanged at an integer rate: the four
// rates it was listed for; others carry it by its analog prototype.
bool listedNetworkRate(int rate);

// The whole set for a designed rate (rateIsDesigned) and kind of network.
FilterSet designSet(int rate, Quadrature quadrature);

}  // namespace dsp
