// Integrated loudness of a two-channel signal (ITU-R BS.1770-4, EBU R128):
// K-weighting, mean square per 400 ms block stepping by 100 ms, blocks below
// -70 LUFS dropped, then those more than 10 LU below the mean of the rest.
#pragma once

#include <vector>

namespace cli {

class LoudnessMeter {
public:
    // Not measured: rates up to twice the shelf's corner (3363 Hz and below),
    // where the filter design breaks down, and above 2 822 400 Hz, as
    // libebur128 refuses them.
    explicit LoudnessMeter(long rate);

    bool measures() const { return measures_; }

    // Two channels interleaved, weight 1 each; any number of frames a call,
    // the figures are those of one call with all of them.
    void add(const float* interleaved, long frames);

    // LUFS; -inf when no block passes the gates (or none is complete yet),
    // NaN when the rate is not measured.
    double integrated() const;

private:
    // One second-order section, y = (b0 x + b1 x' + b2 x'') - a2 y'' - a1 y'.
    struct Section {
        double b0, b1, b2, a1, a2;
    };
    void closeSubBlock();

    bool measures_ = false;
    Section shelf_{}, highPass_{};
    long subFrames_ = 0;  // frames in 100 ms, rounded
    long fill_ = 0;       // frames in the open sub-block
    // Lanes are the two channels; each pair is {channel 0, channel 1}.
    // x: input history, u: shelf output (the high-pass's input) history,
    // w: high-pass output history, energy: sum of squares of the open sub-block.
    alignas(16) double x1_[2] = {}, x2_[2] = {}, u1_[2] = {}, u2_[2] = {}, w1_[2] = {}, w2_[2] = {};
    alignas(16) double energy_[2] = {};
    double subBlocks_[4] = {};  // the last four sub-blocks' sums, both channels
    long long subBlockCount_ = 0;
    std::vector<double> blocks_;  // mean square of each block above the absolute gate
};

}  // namespace cli
