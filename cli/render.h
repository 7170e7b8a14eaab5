// Encoding jobs: input files through one or more instances to one Lt/Rt file.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/interrupt.h"
#include "cli/loudness.h"
#include "cli/options.h"
#include "cli/pad_path.h"
#include "encoder/coefficient_design.h"

namespace cli {

// Whether the plug-in designs coefficients for this rate; at any other it
// keeps the set it has.
constexpr bool rateHasCoefficients(int rate) { return dsp::rateIsDesigned(rate); }

class Instance;
class Module;

struct EncodeJob {
    enum Kind { kFile, kStems, kLayout };
    Kind kind = kFile;
    // kFile and kLayout: one path. kStems: four, L C R S, empty for none.
    std::vector<std::string> inputs;
    std::string layout;  // kLayout: one letter of LCRS- per channel, or 5.0, 5.1, 7.1
    std::optional<double> lfeDb;  // 5.1 and 7.1: LFE into L and R at this level; unset drops it
    bool sides = false;           // 5.0, 5.1, 7.1: left and right surrounds kept apart, not one S
    std::string output;
    std::shared_ptr<const PadPath> path;  // kFile: a moving source instead of --pad
    // Linear, on every input sample before the encoder: encode --loudness's
    // second pass. 1 leaves the samples as they are.
    float gain = 1.0f;
};

struct JobSettings {
    const Module* module = nullptr;
    InstanceOptions options;
    int block = 512;
    SampleFormat format = SampleFormat::kKeep;
    int type = 0;  // output container (libsndfile major format) from --type; 0 by OUT's name
    // Peak, limit hits and loudness for the summary, on a second thread when
    // there is a core for it. They cost a fraction of the encoding (the
    // loudness meter about 2 ns a frame), yet a run nobody reads the summary
    // of skips them.
    bool measure = true;
    bool metadata = true;  // carry the input's (the first stem's) metadata
    // The first pass of encode --loudness: everything but the writing, and measured.
    bool measureOnly = false;
};

struct JobResult {
    int code = -1;  // kExitOk when written; -1 not run
    std::string error;
    int rate = 0;
    int inChannels = 0;
    int inFormat = 0;
    long long frames = 0;
    int outFormat = 0;
    double peak[2] = {0, 0};
    std::uint64_t clipped[2] = {0, 0};
    std::uint64_t nonFinite[2] = {0, 0};  // NaN or infinite output samples
    // Of the output as written: integrated, range, maxima, true peaks (what
    // bext's loudness fields take). NaN when not measured.
    LoudnessFigures loudness;
    double seconds = 0;
    std::vector<std::string> routing;  // surround layouts: what became of each input channel
    std::string formatNote;                // why the sample format is not the input's
    std::vector<std::string> warnings;     // metadata left out as bad
    std::vector<std::string> carried, left;  // metadata kept, and what the output could not hold
};

// Pad positions of the four speakers, in L C R S order.
extern const Pad kSpeakerPads[4];

// Runs on the calling thread. progress gains every frame as it is written.
JobResult runJob(const EncodeJob& job, const JobSettings& settings, std::atomic<long long>& progress);

// Each job on a fresh thread (the plug-in's dither sequence is per thread),
// at most jobs at once; results in input order. While running, reportProgress
// is called about ten times a second with the frames written so far.
std::vector<JobResult> runJobs(const std::vector<EncodeJob>& jobs, const JobSettings& settings, int parallel,
                               void (*reportProgress)(long long framesDone, void* context), void* context);

// A mono signal in memory through one fresh instance on a fresh thread (so
// the dither sequence starts afresh). automation, when given, moves the
// source as encode --pad-path does: blocks split at its rows.
void renderMono(const Module& module, const InstanceOptions& options, const Pad* pad, int wordDitherBits, int block,
                int rate, const std::vector<float>& mono, std::vector<float>& lt, std::vector<float>& rt,
                PathAutomation* automation = nullptr);

}  // namespace cli
