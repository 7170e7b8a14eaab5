// The summary's figures of an Lt/Rt output: peak and limit hits per channel,
// loudness; measured on the encoding's thread or on one of their own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "cli/loudness.h"
#include "cli/true_peak.h"

namespace cli {

// Running totals of one output: peak, true peak and limit hits per channel,
// loudness.
class OutputStats {
public:
    // At a rate the meter cannot filter the loudness is NaN; the encode goes on.
    explicit OutputStats(int rate) : meter_(rate) {}
    OutputStats(const OutputStats&) = delete;
    OutputStats& operator=(const OutputStats&) = delete;
    void add(const float* interleavedLtRt, long frames);
    // One block, also written interleaved to `interleaved` on the way.
    void add(const float* lt, const float* rt, long frames, float* interleaved);
    double peak(int channel) const { return peak_[channel]; }
    std::uint64_t clipped(int channel) const { return clipped_[channel]; }
    // Integrated, LUFS; -inf when all of it is gated away, NaN if unmeasured.
    double loudness() const { return meter_.integrated(); }
    // Integrated, range, maxima and true peaks; the loudness NaN if unmeasured.
    LoudnessFigures figures() const;

private:
    double peak_[2] = {0.0, 0.0};
    std::uint64_t clipped_[2] = {0, 0};
    LoudnessMeter meter_;
    TruePeakMeter truePeak_[2];
};

// The summary's measuring on a thread of its own: on a machine with a core to
// spare it then costs no time. Chunks are handed over, not copied: the job
// takes a free buffer, fills it, writes it to the file and passes it on.
class StatsThread {
public:
    StatsThread(int rate, size_t samplesPerChunk);
    ~StatsThread() { finish(); }
    StatsThread(const StatsThread&) = delete;
    StatsThread& operator=(const StatsThread&) = delete;

    // A free buffer of samplesPerChunk interleaved samples; waits for one.
    float* acquire();
    // The buffer acquire() gave, holding frames frames, to be measured.
    void submit(long frames);
    // Measures what is left, then answers the totals.
    const OutputStats& finish();

private:
    void run();

    static constexpr int kBuffers = 4;
    OutputStats stats_;
    std::vector<float> buffers_[kBuffers];
    std::deque<int> free_;
    std::deque<std::pair<int, long>> full_;
    int current_ = -1;
    bool done_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace cli
