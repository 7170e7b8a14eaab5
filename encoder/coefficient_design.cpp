#include "encoder/coefficient_design.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace dsp {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The maths here uses only operations that round the same in every build
// (+, -, *, / and sqrt, IEEE double without contraction): the libraries'
// tan and sin differ in the last bit between glibc and MinGW, and a set must
// come out bit for bit the same in the Linux module and the Windows DLLs.
namespace exact {

// sin and cos of |x| <= pi/4 by their Taylor series, well past double's
// precision.
double sinSmall(double x) {
    const double x2 = x * x;
    double term = x, sum = x;
    for (int k = 1; k <= 11; ++k) {
        term = -term * x2 / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
    }
    return sum;
}

double cosSmall(double x) {
    const double x2 = x * x;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 11; ++k) {
        term = -term * x2 / ((2.0 * k - 1.0) * (2.0 * k));
        sum += term;
    }
    return sum;
}

// sin and cos of any x, reduced to a quarter turn.
void sinCos(double x, double& sn, double& cs) {
    const double turns = x / (kPi / 2.0);
    double q = turns < 0.0 ? -static_cast<double>(static_cast<long long>(-turns + 0.5))
                           : static_cast<double>(static_cast<long long>(turns + 0.5));
    const double r = x - q * (kPi / 2.0);
    const double s0 = sinSmall(r), c0 = cosSmall(r);
    long long quadrant = static_cast<long long>(q) % 4;
    if (quadrant < 0) quadrant += 4;
    switch (quadrant) {
        case 0: sn = s0, cs = c0; break;
        case 1: sn = c0, cs = -s0; break;
        case 2: sn = -s0, cs = -c0; break;
        default: sn = -c0, cs = s0; break;
    }
}

double sin(double x) {
    double s, c;
    sinCos(x, s, c);
    return s;
}

double tan(double x) {
    double s, c;
    sinCos(x, s, c);
    return s / c;
}

// atan by halving the angle (atan x = 2 atan(x / (1 + sqrt(1 + x^2)))) until
// the series converges fast.
double atan(double x) {
    if (x < 0.0) return -atan(-x);
    if (x > 1.0) return kPi / 2.0 - atan(1.0 / x);
    double scale = 1.0;
    while (x > 0.05) {
        x = x / (1.0 + std::sqrt(1.0 + x * x));
        scale *= 2.0;
    }
    const double x2 = x * x;
    double term = x, sum = x;
    for (int k = 1; k <= 12; ++k) {
        term = -term * x2;
        sum += term / (2.0 * k + 1.0);
    }
    return scale * sum;
}

double asin(double x) {
    if (x >= 1.0) return kPi / 2.0;
    if (x <= -1.0) return -kPi / 2.0;
    return atan(x / std::sqrt(1.0 - x * x));
}

}  // namespace exact

// Pole Q of the two sections of a 4th-order Butterworth: 1 / (2 cos(3pi/8))
// is the first, 1 / (2 cos(pi/8)) the second; cos(3pi/8) = sin(pi/8).
const double kSectionQ[2] = {1.0 / (2.0 * exact::sinSmall(kPi / 8.0)), 1.0 / (2.0 * exact::cosSmall(kPi / 8.0))};


// Prewarped analog frequency of a digital one, normalised: tan(pi f / rate).
double warp(double hz, double rate) { return exact::tan(kPi * hz / rate); }

// First-order all-pass coefficient, in the form (z^-1 - a) / (1 - a z^-1), of
// the analog section (p - s) / (p + s) with p normalised as warp() is.
float allpassCoefficient(double p) { return static_cast<float>((1.0 - p) / (1.0 + p)); }

// Jacobi sn and cn of u for parameter m = k^2, by the descending Landen
// transformation (arithmetic-geometric mean).
void jacobiSnCn(double u, double m, double& sn, double& cn) {
    double a[16], c[16];
    a[0] = 1.0;
    c[0] = std::sqrt(m);
    double b = std::sqrt(1.0 - m);
    int n = 0;
    while (n < 15 && std::fabs(c[n]) > 1e-16) {
        a[n + 1] = 0.5 * (a[n] + b);
        c[n + 1] = 0.5 * (a[n] - b);
        b = std::sqrt(a[n] * b);
        ++n;
    }
    double phi = a[n] * u;
    for (int i = 0; i < n; ++i) phi *= 2.0;
    for (; n > 0; --n) phi = 0.5 * (phi + exact::asin(c[n] / a[n] * exact::sin(phi)));
    exact::sinCos(phi, sn, cn);
}

// Complete elliptic integral of the first kind for parameter m.
double ellipticK(double m) {
    double a = 1.0, b = std::sqrt(1.0 - m);
    for (int i = 0; i < 32 && std::fabs(a - b) > 1e-15 * a; ++i) {
        const double next = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = next;
    }
    return kPi / (2.0 * a);
}

std::complex<double> response(const FilterCoeffs& c, bool highPass, std::complex<double> zi) {
    const double k = highPass ? -2.0 : 2.0;
    const std::complex<double> num = 1.0 + k * zi + zi * zi;
    return static_cast<double>(c.gain) * num * num /
           ((1.0 + static_cast<double>(c.a1) * zi + static_cast<double>(c.a2) * zi * zi) *
            (1.0 + static_cast<double>(c.a1b) * zi + static_cast<double>(c.a2b) * zi * zi));
}

// Highest power gain of the summed front bands from 1 kHz to networkTop, where
// the middle and high bands overlap.
double frontPeak(const FilterSet& f, double rate) {
    double peak = 0.0;
    const double top = networkTop(rate);
    for (int i = 0; i < 400; ++i) {
        const double hz = 1000.0 + (top - 1000.0) * i / 399.0;
        double sn, cs;
        exact::sinCos(-2.0 * kPi * hz / rate, sn, cs);
        const std::complex<double> zi(cs, sn);
        const std::complex<double> h = response(f.lowSplit, false, zi) +
                                       response(f.bandHighPass, true, zi) * response(f.bandLowPass, false, zi) +
                                       response(f.highSplit, true, zi);
        peak = std::max(peak, std::norm(h));
    }
    return peak;
}

}  // namespace

FilterCoeffs butterworth(double corner, double rate, bool highPass) {
    const double k = warp(std::min(corner, kHighestCorner * rate), rate);
    double a[2][2];
    for (int s = 0; s < 2; ++s) {
        const double d = 1.0 + k / kSectionQ[s] + k * k;
        a[s][0] = 2.0 * (k * k - 1.0) / d;
        a[s][1] = (1.0 - k / kSectionQ[s] + k * k) / d;
    }
    FilterCoeffs c{static_cast<float>(a[0][0]), static_cast<float>(a[0][1]), static_cast<float>(a[1][0]),
                   static_cast<float>(a[1][1]), 0.0f};
    // The gain from the stored coefficients, so that the passband is unity for
    // the filter as it runs: at DC the numerator (1, 2, 1) gives 4 per
    // section, at Nyquist (1, -2, 1) gives 4 as well.
    const double s = highPass ? -1.0 : 1.0;
    c.gain = static_cast<float>((1.0 + s * c.a1 + c.a2) * (1.0 + s * c.a1b + c.a2b) / 16.0);
    return c;
}

FilterSet designFilters(const FilterCorners& corners, double rate) {
    FilterSet f{};
    f.lowSplit = butterworth(corners.lowSplit, rate, false);
    f.bandHighPass = butterworth(corners.bandHighPass, rate, true);
    f.bandLowPass = butterworth(corners.bandLowPass, rate, false);
    f.highSplit = butterworth(corners.highSplit, rate, true);
    return f;
}

// The listed coefficients are a bilinear transform at 48 kHz; their analog
// poles, transformed again at the new rate, keep the 48 kHz curve to within a
// fraction of a degree up to 5 kHz. Prewarping at each pole frequency instead
// would move the curve by up to 38 degrees at 96 kHz.
void listedNetwork(double rate, float (&front)[6], float (&surround)[6]) {
    const double scale = kNominalRates[3] / rate;
    for (int i = 0; i < 6; ++i) {
        const double f = kFrontAllpass[i], s = kSurroundAllpass[i];
        front[i] = allpassCoefficient((1.0 - f) / (1.0 + f) * scale);
        surround[i] = allpassCoefficient((1.0 - s) / (1.0 + s) * scale);
    }
}

double networkTop(double rate) { return std::min(20000.0, kHighestCorner * rate); }

// Equiripple phase difference over the prewarped band [wl, wu] with twelve
// real poles: the elliptic-function solution, poles at sn/cn of odd
// twenty-fourths of the quarter period, scaled to the band's geometric centre
// (they pair up symmetrically about it: p[r] p[11 - r] is the same for all r). Sorted, they
// alternate between the chains; the lower of each pair lags, so it goes to
// the surround chain. Sections run from the lowest pole up, as listed.
void preciseNetwork(double rate, float (&front)[6], float (&surround)[6]) {
    const double wl = warp(20.0, rate), wu = warp(networkTop(rate), rate);
    const double kp = wl / wu, m = 1.0 - kp * kp, quarter = ellipticK(m);
    double poles[12];
    for (int r = 0; r < 12; ++r) {
        double sn, cn;
        jacobiSnCn((2 * r + 1) * quarter / 24.0, m, sn, cn);
        poles[r] = sn / cn;
    }
    const double scale = std::sqrt(wl * wu / (poles[0] * poles[11]));
    for (double& p : poles) p *= scale;
    std::sort(poles, poles + 12);
    for (int i = 0; i < 6; ++i) {
        surround[i] = allpassCoefficient(poles[2 * i]);
        front[i] = allpassCoefficient(poles[2 * i + 1]);
    }
}

// At 48 kHz the warping of the bilinear transform narrows the overlap of the
// middle and high bands; with the same corners, the fronts peak 0.3 dB higher
// at 96 kHz and above, and dip 0.3 dB deeper at 32 kHz. The high split's
// corner is therefore the one, within 10 % of 48 kHz's, at which the fronts
// peak as they do at 48 kHz; a higher corner lowers the peak.
FilterSet designFilters(double rate) {
    static const double target = frontPeak(kFilterSets[3], kNominalRates[3]);
    FilterCorners c = kDesignCorners;
    const double lowest = 0.9 * c.highSplit, highest = 1.1 * c.highSplit;
    // Secant steps: the peak falls smoothly as the corner rises.
    const auto excess = [&](double corner) {
        c.highSplit = corner;
        return frontPeak(designFilters(c, rate), rate) - target;
    };
    double x0 = kDesignCorners.highSplit, e0 = excess(x0);
    double x1 = x0 * (e0 > 0.0 ? 1.01 : 0.99), e1 = excess(x1);
    for (int i = 0; i < 8 && std::fabs(e1) > 1e-5 && e1 != e0; ++i) {
        const double x2 = std::min(highest, std::max(lowest, x1 - e1 * (x1 - x0) / (e1 - e0)));
        x0 = x1;
        e0 = e1;
        x1 = x2;
        e1 = excess(x1);
    }
    c.highSplit = x1;
    return designFilters(c, rate);
}

int listedFilterBand(int rate) {
    const int band = filterBandForRate(rate);
    return band == 1 ? -1 : band;
}

FilterSet designSet(int rate, Quadrature quadrature) {
    const int band = listedFilterBand(rate);
    FilterSet set = band >= 0 ? kFilterSets[band] : designFilters(rate);
    if (quadrature == Quadrature::precise)
        preciseNetwork(rate, set.frontAllpass, set.surroundAllpass);
    else if (filterBandForRate(rate) < 0)
        listedNetwork(rate, set.frontAllpass, set.surroundAllpass);
    return set;
}

}  // namespace dsp
