// True peak (ITU-R BS.1770-4 Annex 2): the signal interpolated to four times
// its rate and the largest magnitude taken, so peaks between samples count.
#pragma once

#include <vector>

namespace cli {

class TruePeakMeter {
public:
    TruePeakMeter();
    // frames samples, stride apart (2 for one channel of an interleaved pair).
    void add(const float* x, long frames, long stride = 1);
    // Feeds the interpolator's length of silence, so the last samples' own
    // ringing is measured; then the largest magnitude seen (linear).
    double finish();
    // What finish() would answer, leaving the meter as it is.
    double finished() const;
    // The largest magnitude since the last call (linear), for peaks in time:
    // the interpolated points of a call count in it, ringing of its last
    // samples included only as the next call computes it.
    double takeWindow();

private:
    static constexpr int kTaps = 49;  // 12 input samples per phase, 13 for the one through the samples
    static constexpr int kHistory = 12;
    double h_[kTaps];
    std::vector<double> buffer_;  // the last kHistory samples, then those of the call
    double peak_ = 0.0;
    double window_ = 0.0;
};

}  // namespace cli
