#include "cli/true_peak.h"

#include <algorithm>
#include <cmath>

namespace cli {

// Hann-windowed sinc cut off at the input's Nyquist frequency. Phase 0 is
// the samples themselves (its other taps fall on the sinc's zeros), so only
// the points a quarter, a half and three quarters between them are computed.
TruePeakMeter::TruePeakMeter() : buffer_(kHistory, 0.0) {
    constexpr double kPi = 3.14159265358979323846;
    for (int j = 0; j < kTaps; ++j) {
        const int m = j - (kTaps - 1) / 2;
        const double a = m * kPi / 4.0;
        const double sinc = m == 0 ? 1.0 : m % 4 == 0 ? 0.0 : std::sin(a) / a;
        h_[j] = sinc * 0.5 * (1.0 - std::cos(2.0 * kPi * j / (kTaps - 1)));
    }
}

void TruePeakMeter::add(const float* x, long frames, long stride) {
    buffer_.resize(static_cast<size_t>(kHistory + frames));
    double* b = buffer_.data() + kHistory;
    double found = 0.0;
    for (long i = 0; i < frames; ++i) {
        b[i] = x[i * stride];
        const double a = std::fabs(b[i]);
        found = found < a ? a : found;  // a NaN leaves the peak as it was
    }
    for (int p = 1; p < 4; ++p) {
        double h[kHistory];
        for (int k = 0; k < kHistory; ++k) h[k] = h_[p + 4 * k];
        double peak = found;
        for (long i = 0; i < frames; ++i) {
            double y = 0.0;
            for (int k = 0; k < kHistory; ++k) y += h[k] * b[i - k];
            const double a = std::fabs(y);
            peak = peak < a ? a : peak;
        }
        found = peak;
    }
    peak_ = std::max(peak_, found);
    window_ = std::max(window_, found);
    // The history the next call's first samples need.
    std::copy(buffer_.end() - kHistory, buffer_.end(), buffer_.begin());
}

double TruePeakMeter::takeWindow() {
    const double w = window_;
    window_ = 0.0;
    return w;
}

double TruePeakMeter::finished() const {
    TruePeakMeter copy(*this);
    return copy.finish();
}

double TruePeakMeter::finish() {
    const float silence[kHistory] = {};
    add(silence, kHistory);
    return peak_;
}

}  // namespace cli
