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

// e^x for |x| <= 1 by its series.
double expSmall(double x) {
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 24; ++k) {
        term = term * x / k;
        sum += term;
    }
    return sum;
}

// atan2 from atan, by quadrant.
double atan2(double y, double x) {
    if (x > 0.0) return atan(y / x);
    if (x < 0.0) return y >= 0.0 ? atan(y / x) + kPi : atan(y / x) - kPi;
    return y > 0.0 ? kPi / 2.0 : (y < 0.0 ? -kPi / 2.0 : 0.0);
}

// atan by a table of atan(k/8) and the series of the remainder, whose
// argument is then below 1/15: for the network design's many evaluations.
double atanQuick(double x) {
    if (x < 0.0) return -atanQuick(-x);
    if (x > 1.0) return kPi / 2.0 - atanQuick(1.0 / x);
    static const struct Table {
        double v[9];
        Table() {
            for (int k = 0; k <= 8; ++k) v[k] = atan(k / 8.0);
        }
    } table;
    const int k = static_cast<int>(x * 8.0 + 0.5);
    const double c = k / 8.0, t = (x - c) / (1.0 + x * c), t2 = t * t;
    double term = t, sum = t;
    for (int n = 1; n <= 7; ++n) {
        term = -term * t2;
        sum += term / (2.0 * n + 1.0);
    }
    return table.v[k] + sum;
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

namespace {

// The elliptic-function solution for n real poles whose alternate chains
// differ by an equiripple 90 degrees over the prewarped band [wl, wu]: sn/cn
// at odd multiples of the quarter period over 2n, scaled to the band's
// geometric centre. Sorted ascending.
void ellipticPoles(int n, double wl, double wu, double* poles) {
    const double kp = wl / wu, m = 1.0 - kp * kp, quarter = ellipticK(m);
    for (int r = 0; r < n; ++r) {
        double sn, cn;
        jacobiSnCn((2 * r + 1) * quarter / (2.0 * n), m, sn, cn);
        poles[r] = sn / cn;
    }
    const double scale = std::sqrt(wl * wu / (poles[0] * poles[n - 1]));
    for (int r = 0; r < n; ++r) poles[r] *= scale;
    std::sort(poles, poles + n);
}

// Complex arithmetic written out, so that every build rounds it alike.
struct Cx {
    double re, im;
};
Cx mul(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Cx div(Cx a, Cx b) {
    const double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// One stored filter at z^-1 = zi.
Cx filterAt(const FilterCoeffs& c, bool highPass, Cx zi) {
    const double k = highPass ? -2.0 : 2.0;
    const Cx zi2 = mul(zi, zi);
    const Cx num{1.0 + k * zi.re + zi2.re, k * zi.im + zi2.im};
    const Cx d1{1.0 + static_cast<double>(c.a1) * zi.re + static_cast<double>(c.a2) * zi2.re,
                static_cast<double>(c.a1) * zi.im + static_cast<double>(c.a2) * zi2.im};
    const Cx d2{1.0 + static_cast<double>(c.a1b) * zi.re + static_cast<double>(c.a2b) * zi2.re,
                static_cast<double>(c.a1b) * zi.im + static_cast<double>(c.a2b) * zi2.im};
    const Cx h = div(mul(num, num), mul(d1, d2));
    return {h.re * static_cast<double>(c.gain), h.im * static_cast<double>(c.gain)};
}

// The phase the filters give S against C in Lt at hz: arg(-S path / front path).
double filtersPhase(const FilterSet& f, double hz, double rate) {
    double sn, cs;
    exact::sinCos(-2.0 * kPi * hz / rate, sn, cs);
    const Cx zi{cs, sn};
    const Cx mid = mul(filterAt(f.bandHighPass, true, zi), filterAt(f.bandLowPass, false, zi));
    const Cx low = filterAt(f.lowSplit, false, zi), high = filterAt(f.highSplit, true, zi);
    const Cx frontPath{low.re + mid.re + high.re, low.im + mid.im + high.im};
    const Cx ratio = div({-mid.re, -mid.im}, frontPath);
    return exact::atan2(ratio.im, ratio.re);
}

double wrapPhase(double x) {
    const double turns = x / (2.0 * kPi);
    const double q = turns < 0.0 ? -static_cast<double>(static_cast<long long>(-turns + 0.5))
                                 : static_cast<double>(static_cast<long long>(turns + 0.5));
    return x - q * (2.0 * kPi);
}

// Solves a x = b (n unknowns, a row-major) by elimination with partial pivoting.
void solveLinear(int n, double* a, double* b, double* x) {
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
        if (pivot != c) {
            for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[pivot * n + k]);
            std::swap(b[c], b[pivot]);
        }
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] / a[c * n + c];
            for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    for (int c = n - 1; c >= 0; --c) {
        double v = b[c];
        for (int k = c + 1; k < n; ++k) v -= a[c * n + k] * x[k];
        x[c] = v / a[c * n + c];
    }
}

// The precise network's design: S against C in Lt, through the filters and
// the network, at 90 degrees from kPhaseLow to phaseTop(rate).
constexpr double kPhaseLow = 100.0, kPhaseHigh = 7000.0;
constexpr int kPhasePoints = 129;  // 2^7 + 1, filled by geometric midpoints
constexpr int kPoles = 12;
constexpr int kIterations = 60;
// The surround band's high-pass leads the fronts by up to 360 degrees at the
// bottom of the band, so the surround chain takes 180 degrees more lag there
// than an equiripple pair gives: its lowest pole sits at this corner, far
// below the band, and the other eleven alternate between the chains.
constexpr double kTurnPoleHz = 2.0;

}  // namespace

double phaseTop(double rate) { return std::min(kPhaseHigh, 0.87 * surroundTop(rate)); }

// Starts from the equiripple network for the band with the surround chain's
// extra pole, then moves the eleven other poles by damped Gauss-Newton steps
// on the phase error, with Lawson's reweighting towards the smallest largest
// error; the best network seen is kept.
void preciseNetwork(const FilterSet& filters, double rate, float (&front)[6], float (&surround)[6]) {
    double hz[kPhasePoints], om[kPhasePoints], phi[kPhasePoints];
    hz[0] = kPhaseLow;
    hz[kPhasePoints - 1] = phaseTop(rate);
    for (int step = kPhasePoints - 1; step > 1; step /= 2)
        for (int i = step / 2; i < kPhasePoints; i += step) hz[i] = std::sqrt(hz[i - step / 2] * hz[i + step / 2]);
    for (int i = 0; i < kPhasePoints; ++i) {
        om[i] = warp(hz[i], rate);
        phi[i] = filtersPhase(filters, hz[i], rate);
    }

    double p[kPoles], sign[kPoles];
    p[0] = warp(kTurnPoleHz, rate);
    sign[0] = -2.0;  // a surround pole lags: its phase counts negative
    ellipticPoles(kPoles - 1, om[0], om[kPhasePoints - 1], p + 1);
    for (int j = 1; j < kPoles; ++j) sign[j] = (j - 1) % 2 == 0 ? 2.0 : -2.0;
    const double lowest = p[0], highest = 1000.0;

    constexpr int kFree = kPoles - 1;  // the turn pole stays where it is
    double r[kPhasePoints], weight[kPhasePoints], jac[kPhasePoints][kFree];
    const auto residuals = [&](const double* q, bool withJacobian) {
        double worst = 0.0;
        for (int i = 0; i < kPhasePoints; ++i) {
            double sum = phi[i] - kPi / 2.0;
            for (int j = 0; j < kPoles; ++j) {
                const double u = om[i] / q[j];
                sum += sign[j] * exact::atanQuick(u);
                if (withJacobian && j > 0) jac[i][j - 1] = -sign[j] * u / (1.0 + u * u);
            }
            r[i] = wrapPhase(sum);
            worst = std::max(worst, std::fabs(r[i]));
        }
        return worst;
    };
    const auto cost = [&] {
        double c = 0.0;
        for (int i = 0; i < kPhasePoints; ++i) c += weight[i] * weight[i] * r[i] * r[i];
        return c;
    };
    for (double& w : weight) w = 1.0;
    double best[kPoles];
    std::copy(p, p + kPoles, best);
    double bestWorst = residuals(p, false);
    double damping = 1e-3;
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        residuals(p, true);
        const double before = cost();
        double a[kFree * kFree] = {}, g[kFree] = {};
        for (int i = 0; i < kPhasePoints; ++i) {
            const double w2 = weight[i] * weight[i];
            for (int j = 0; j < kFree; ++j) {
                g[j] += w2 * jac[i][j] * r[i];
                for (int k = 0; k < kFree; ++k) a[j * kFree + k] += w2 * jac[i][j] * jac[i][k];
            }
        }
        while (damping < 1e10) {
            double m[kFree * kFree], rhs[kFree], d[kFree], q[kPoles];
            std::copy(a, a + kFree * kFree, m);
            for (int j = 0; j < kFree; ++j) {
                m[j * kFree + j] += damping * a[j * kFree + j];
                rhs[j] = -g[j];
            }
            solveLinear(kFree, m, rhs, d);
            q[0] = p[0];
            for (int j = 0; j < kFree; ++j) {
                const double step = std::min(0.3, std::max(-0.3, d[j]));
                q[j + 1] = std::min(highest, std::max(lowest, p[j + 1] * exact::expSmall(step)));
            }
            residuals(q, false);
            if (cost() < before) {
                damping *= 0.3;
                std::copy(q, q + kPoles, p);
                break;
            }
            damping *= 10.0;
        }
        const double worst = residuals(p, false);
        if (worst < bestWorst) {
            bestWorst = worst;
            std::copy(p, p + kPoles, best);
        }
        if (iteration >= 20) {
            double mean = 0.0;
            for (int i = 0; i < kPhasePoints; ++i) {
                weight[i] *= std::sqrt(std::fabs(r[i]) / worst + 0.05);
                mean += weight[i];
            }
            mean /= kPhasePoints;
            for (double& w : weight) w /= mean;
        }
    }

    double s[6], f[6];
    int ns = 0, nf = 0;
    for (int j = 0; j < kPoles; ++j) (sign[j] < 0.0 ? s[ns++] : f[nf++]) = best[j];
    std::sort(s, s + 6);
    std::sort(f, f + 6);
    for (int i = 0; i < 6; ++i) {
        surround[i] = allpassCoefficient(s[i]);
        front[i] = allpassCoefficient(f[i]);
    }
}

double surroundTop(double rate) {
    return std::min(kDesignCorners.bandLowPass, kLowRateEdge * kHighestCorner * rate);
}

// At 48 kHz the warping of the bilinear transform narrows the overlap of the
// middle and high bands; with the same corners, the fronts peak 0.3 dB higher
// at 96 kHz and above, and dip 0.3 dB deeper at 32 kHz. The high split's
// corner is therefore the one, from the band's upper edge to 10 % above
// 48 kHz's ratio to it, at which the fronts peak as they do at 48 kHz; a
// higher corner lowers the peak. Below 18.4 kHz the edge is held under
// 0.45 x rate (surroundTop) and the split with it, so that both fit.
FilterSet designFilters(double rate) {
    static const double target = frontPeak(kFilterSets[3], kNominalRates[3]);
    FilterCorners c = kDesignCorners;
    c.bandLowPass = surroundTop(rate);
    const double top = kHighestCorner * rate;
    const double start = std::min(top, kDesignCorners.highSplit * (c.bandLowPass / kDesignCorners.bandLowPass));
    const double lowest = c.bandLowPass, highest = std::min(top, 1.1 * start);
    // Secant steps: the peak falls smoothly as the corner rises.
    const auto excess = [&](double corner) {
        c.highSplit = corner;
        return frontPeak(designFilters(c, rate), rate) - target;
    };
    double x0 = start, e0 = excess(x0);
    double x1 = std::min(highest, x0 * (e0 > 0.0 ? 1.01 : 0.99)), e1 = excess(x1);
    for (int i = 0; i < 8 && std::fabs(e1) > 1e-5 && e1 != e0; ++i) {
        const double x2 = std::min(highest, std::max(lowest, x1 - e1 * (x1 - x0) / (e1 - e0)));
        x0 = x1;
        e0 = e1;
        x1 = x2;
        e1 = excess(x1);
    }
    c.highSplit = x1;
    FilterSet set = designFilters(c, rate);
    set.incrementForm = 1;
    return set;
}

// 44.1 and 48 kHz keep their listed filters; the 22.05 and 32 kHz sets put
// the high split below the band's low-pass and lift the fronts by 2.5 and
// 3.8 dB, so those rates are designed as all others are.
int listedFilterBand(int rate) {
    if (rate == static_cast<int>(kNominalRates[2])) return 2;
    if (rate == static_cast<int>(kNominalRates[3])) return 3;
    return -1;
}

bool listedNetworkRate(int rate) {
    for (const double nominal : kNominalRates)
        if (rate == static_cast<int>(nominal)) return true;
    return false;
}

FilterSet designSet(int rate, Quadrature quadrature) {
    const int band = listedFilterBand(rate);
    FilterSet set = band >= 0 ? kFilterSets[band] : designFilters(rate);
    if (quadrature == Quadrature::precise)
        preciseNetwork(set, rate, set.frontAllpass, set.surroundAllpass);
    else if (!listedNetworkRate(rate))
        listedNetwork(rate, set.frontAllpass, set.surroundAllpass);
    return set;
}

}  // namespace dsp
