// Loudness of a two-channel signal (ITU-R BS.1770-4, EBU R128): K-weighting,
// then mean squares per 100 ms. Integrated: 400 ms blocks stepping by 100 ms,
// blocks below -70 LUFS dropped, then those more than 10 LU below the mean of
// the rest. Momentary and short-term: 400 ms and 3 s windows ending at each
// 100 ms, silence before the start. Loudness range (EBU Tech 3342): the
// short-term windows that lie wholly in the signal, gated at -70 LUFS and
// then at 20 LU below their mean, 95th percentile less the 10th.
#pragma once

#include <cmath>
#include <vector>

namespace cli {

// What a delivery asks of a programme, and what bext's loudness fields hold.
// NaN where nothing was measured; -inf LUFS where everything was gated away
// or the signal holds no whole 400 ms block.
struct LoudnessFigures {
    double integrated = NAN;    // LUFS
    bool tooShort = false;      // under one 400 ms block: integrated is -inf, not for the gate
    double range = NAN;         // LU
    double maxMomentary = NAN;  // LUFS
    double maxShortTerm = NAN;  // LUFS
    double truePeak[2] = {NAN, NAN};  // dBTP, Lt and Rt
    double maxTruePeak() const { return std::fmax(truePeak[0], truePeak[1]); }
};

// Why the integrated loudness is not a number, to follow "loudness" in a
// report: the rate, a file under one block, or the gate.
const char* unmeasuredLoudness(const LoudnessFigures& figures);

// A mean square as LUFS (BS.1770's -0.691 offset); -inf for 0.
inline double lufsOf(double meanSquare) { return meanSquare > 0 ? 10.0 * std::log10(meanSquare) - 0.691 : -INFINITY; }

class LoudnessMeter {
public:
    // Not measured: rates up to twice the shelf's corner (3363 Hz and below),
    // where the filter design breaks down, and above 2 822 400 Hz, as
    // libebur128 refuses them.
    // The baseline build of the filter runs on any x86-64; the best one is
    // AVX2 where the processor has it. Both give the same figures.
    enum class Instructions { best, baseline };
    explicit LoudnessMeter(long rate, Instructions instructions = Instructions::best);

    bool measures() const { return measures_; }

    // Two channels, weight 1 each, interleaved or one array each; any number
    // of frames a call, the figures are those of one call with all of them.
    void add(const float* interleaved, long frames) {
        if (frames > 0) add(interleaved, interleaved + 1, 2, frames);  // an empty buffer may have no address
    }
    void add(const float* left, const float* right, long frames) { add(left, right, 1, frames); }

    // LUFS; -inf when no block passes the gates (or none is complete yet),
    // NaN when the rate is not measured.
    double integrated() const;

    // Integrated, range and the maxima together (the true peaks are not the
    // meter's); the same figures as asking for each.
    LoudnessFigures figures() const;

    // Momentary and short-term loudness (LUFS) of the windows ending at each
    // 100 ms from the start; a trailing part of 100 ms is in none.
    std::vector<double> momentary() const;
    std::vector<double> shortTerm() const;
    static constexpr double kStepSeconds = 0.1;

    // Both sections of both channels run as four lanes: shelf L, shelf R,
    // high-pass L, high-pass R. The high-pass lanes take the shelf's output
    // of four frames before, so a frame's lanes do not wait on each other.
    // Each section is y = sum of d[j] x[n-j] (j = 0..4) - r2 y[n-2] - r4 y[n-4]:
    // its recursion multiplied through by A(-z), which leaves the poles'
    // magnitudes and makes a step depend on the output two frames back, not
    // one, halving the chain that limits a one-at-a-time filter.
    struct Lanes {
        alignas(32) double d[5][4];
        alignas(32) double r2[4], r4[4];
        alignas(32) double x[4][4];  // inputs one to four frames back
        alignas(32) double y[4][4];  // outputs one to four frames back
        alignas(32) double energy[2][4];  // sums of squares in the open sub-block, even and odd steps
        bool odd = false;
    };

private:
    // The lag of the high-pass lanes: steps before the first frame's output.
    static constexpr int kLag = 4;
    void add(const float* left, const float* right, long stride, long frames);
    void closeSubBlock();
    LoudnessMeter flushed() const;
    double gatedIntegrated() const;
    double range() const;

    bool measures_ = false;
    bool avx2_ = false;
    long subFrames_ = 0;  // frames in 100 ms, rounded
    long left_ = 0;       // steps until the open sub-block's last frame leaves the high-pass
    Lanes lanes_{};
    static constexpr int kShortTermSubBlocks = 30;
    double subBlocks_[kShortTermSubBlocks] = {};  // the last 30 sub-blocks' sums, both channels
    long long subBlockCount_ = 0;
    std::vector<double> blocks_;  // mean square of each block above the absolute gate
    std::vector<double> momentary_, shortTerm_;  // mean squares of the windows ending at each sub-block
};

}  // namespace cli
