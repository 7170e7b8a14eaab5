// An Lt/Rt programme measured in 100 ms steps: the figures a delivery asks
// for, the whole-file figures check prints, the series the QC report plots
// and the warnings in time, each with its start and end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/delivery.h"
#include "cli/loudness.h"
#include "cli/true_peak.h"

namespace cli {

struct Warning {
    std::string kind;   // correlation, clipping, true-peak, surround, short-term
    double start, end;  // seconds
    std::string text;
};

// Flagged stretches of time; one that starts at most mergeGap after the last
// one ended joins it, so a sound that clips every few milliseconds is one
// stretch, not hundreds.
class Stretches {
public:
    struct Stretch {
        double start, end;
        double worst;  // the largest value added to it
        long long count;
    };
    explicit Stretches(double mergeGap) : gap_(mergeGap) {}
    void add(double start, double end, double value, long long count = 1);
    const std::vector<Stretch>& list() const { return list_; }

private:
    double gap_;
    std::vector<Stretch> list_;
};

// Stretches closer than this are one: the time a listener would hear them as one event.
constexpr double kMergeGapSeconds = 0.5;

// What check measures; every series has one value per step.
struct Programme {
    int rate = 0;
    long long frames = 0;
    double seconds = 0;
    double step = LoudnessMeter::kStepSeconds;
    LoudnessFigures loudness;
    double peak[2] = {0, 0};  // sample peaks, linear
    unsigned long long nonFinite[2] = {0, 0};  // NaN or infinite samples, measured as 0
    double minCorrelation = NAN, medianCorrelation = NAN;
    double monoLossDb = NAN, surroundShare = NAN;
    bool silent = true;  // no energy in either channel
    double steering[4] = {0, 0, 0, 0};  // L C R S shares of the whole file
    std::vector<double> momentary, shortTerm;  // LUFS
    std::vector<double> truePeak[2];           // dBTP, the step's own peak
    std::vector<double> correlation;           // of the 400 ms ending at the step; NaN where silent
    std::vector<double> steeringShare[4];      // of the 400 ms ending at the step
    std::vector<Warning> warnings;             // in order of start
};

class ProgrammeMeter {
public:
    // clipLevel: the magnitude a sample of the file's word has at full scale.
    ProgrammeMeter(int rate, double clipLevel);
    int rate() const { return rate_; }
    // Frames until the open step closes: a caller that splits its decoder
    // blocks there gets each block's steering into one step.
    long framesLeftInStep() const { return stepFrames_ - open_.frames; }
    // NaN and infinite samples of the frames about to be added: counted,
    // their times kept for the warnings, and made 0, so that no figure (nor
    // the decoder, given the same frames) sees them.
    void screen(float* interleaved, long frames);
    void add(const float* interleaved, long frames);
    // The decoder's L C R S output energy for frames just added (within one step).
    void addSteering(const double energy[4]);
    // ceiling: true peaks over it warn (dBTP); standard: its short-term limit, if any, warns.
    Programme finish(double ceiling, const DeliveryStandard* standard);

private:
    struct Step {
        double ll = 0, rr = 0, lr = 0;
        double steering[4] = {0, 0, 0, 0};
        double truePeak[2] = {0, 0};
        long frames = 0;
    };
    void closeStep();

    int rate_;
    double clipLevel_;
    long stepFrames_;
    long long frames_ = 0;
    LoudnessMeter loudness_;
    TruePeakMeter truePeak_[2];
    double peak_[2] = {0, 0};
    Step open_;
    std::vector<Step> steps_;
    // Clipped samples, exact to the frame; merged as they come.
    Stretches clips_{kMergeGapSeconds};
    std::vector<int> clipChannelsOf_;  // per stretch: 1 Lt, 2 Rt, 3 both
    Stretches nonFinite_{kMergeGapSeconds};
    std::vector<int> nonFiniteChannelsOf_;
    unsigned long long nonFiniteCount_[2] = {0, 0};
};

}  // namespace cli
