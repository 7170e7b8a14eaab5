/*
 * Measures stereo output block by block: sample peak, count of samples at or above 1.0, loudness
 * and true peak, which figures() brings together. StatsThread does this on a second thread. Its
 * caller repeats acquire, fill and submit, then calls finish once for the result. Buffer indices
 * travel between a free and a full queue under one mutex, so a slow measurement holds the caller
 * back instead of growing memory.
 */
#include "cli/output_stats.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace cli {
namespace {

// Four samples' magnitudes into lanes: the maximum, and how many reach the
// limit. A float's magnitude and the maximum are exact, so the figures are
// those of a plain loop in double. A NaN sample leaves the peak as it was and
// is not counted at the limit.
inline void takeFour(__m128 x, __m128& peak, __m128i& clips) {
    // -0.0f has only its sign bit set, so and-not clears the sign and leaves the magnitude.
    const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    peak = _mm_max_ps(a, peak);  // a NaN in a gives peak
    // A true comparison is all ones, which is -1 as an integer, so subtracting it counts one up.
    clips = _mm_sub_epi32(clips, _mm_castps_si128(_mm_cmpge_ps(a, _mm_set1_ps(1.0f))));
}

// takeFour over x while four are left; returns how many samples it took.
long scanPeaks(const float* x, long n, __m128& peak, __m128i& clips) {
    long i = 0;
    for (; i + 4 <= n; i += 4) takeFour(_mm_loadu_ps(x + i), peak, clips);
    return i;
}

// The argument order matters: max returns its first argument when the comparison with a NaN fails,
// so the peak survives as in the lanes.
void addSample(float x, double& peak, std::uint64_t& clipped) {
    const double a = std::fabs(x);
    peak = std::max(peak, a);
    clipped += a >= 1.0;
}

}  // namespace

void OutputStats::add(const float* x, long frames) {
    // Lanes L R L R.
    __m128 peak = _mm_setzero_ps();
    __m128i clips = _mm_setzero_si128();
    // scanPeaks counts samples, this counts frames. For 7 frames, 12 of 14 samples go through the
    // lanes, done is 6, and the last frame is left to addSample.
    const long done = scanPeaks(x, 2 * frames, peak, clips) / 2;
    alignas(16) float p[4];
    alignas(16) std::uint32_t c[4];
    _mm_store_ps(p, peak);
    _mm_store_si128(reinterpret_cast<__m128i*>(c), clips);
    for (int ch = 0; ch < 2; ++ch) {
        peak_[ch] = std::max({peak_[ch], double(p[ch]), double(p[ch + 2])});
        // Widened before adding, so the sum of two 32-bit lanes cannot wrap.
        clipped_[ch] += std::uint64_t{c[ch]} + c[ch + 2];
        for (long i = done; i < frames; ++i) addSample(x[2 * i + ch], peak_[ch], clipped_[ch]);
    }
    meter_.add(x, frames);
    truePeak_[0].add(x, frames, 2);
    truePeak_[1].add(x + 1, frames, 2);
}

// Also writes the interleaved copy, which needs room for 2 * frames floats and must not overlap lt
// or rt, as both are read again by the meters below.
void OutputStats::add(const float* lt, const float* rt, long frames, float* interleaved) {
    __m128 peaks[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
    __m128i clips[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    long i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 l = _mm_loadu_ps(lt + i), r = _mm_loadu_ps(rt + i);
        // The low half gives L0 R0 L1 R1, the high half L2 R2 L3 R3.
        _mm_storeu_ps(interleaved + 2 * i, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(interleaved + 2 * i + 4, _mm_unpackhi_ps(l, r));
        takeFour(l, peaks[0], clips[0]);
        takeFour(r, peaks[1], clips[1]);
    }
    const float* channel[2] = {lt, rt};
    for (int ch = 0; ch < 2; ++ch) {
        alignas(16) float p[4];
        alignas(16) std::uint32_t c[4];
        _mm_store_ps(p, peaks[ch]);
        _mm_store_si128(reinterpret_cast<__m128i*>(c), clips[ch]);
        peak_[ch] = std::max({peak_[ch], double(p[0]), double(p[1]), double(p[2]), double(p[3])});
        clipped_[ch] += std::uint64_t{c[0]} + c[1] + c[2] + c[3];
        for (long k = i; k < frames; ++k) {
            interleaved[2 * k + ch] = channel[ch][k];
            addSample(channel[ch][k], peak_[ch], clipped_[ch]);
        }
    }
    meter_.add(lt, rt, frames);
    truePeak_[0].add(lt, frames);
    truePeak_[1].add(rt, frames);
}

LoudnessFigures OutputStats::figures() const {
    LoudnessFigures f = meter_.figures();
    for (int c = 0; c < 2; ++c) {
        // The true peak is never reported below the sample peak. A linear 0.5 becomes about -6.02
        // dB, and silence becomes minus infinity instead of a logarithm of 0.
        const double tp = std::max(truePeak_[c].finished(), peak_[c]);
        f.truePeak[c] = tp > 0 ? 20.0 * std::log10(tp) : -INFINITY;
    }
    return f;
}

StatsThread::StatsThread(int rate, size_t samplesPerChunk) : stats_(rate) {
    for (int i = 0; i < kBuffers; ++i) {
        buffers_[i].resize(samplesPerChunk);
        free_.push_back(i);
    }
    // Started last, once the buffers and the free queue that run() uses are filled.
    thread_ = std::thread([this] { run(); });
}

// Blocks while no buffer is free. current_ remembers a single buffer, so each acquire needs its
// submit before the next one.
float* StatsThread::acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !free_.empty(); });
    current_ = free_.front();
    free_.pop_front();
    return buffers_[current_].data();
}

void StatsThread::submit(long frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    full_.emplace_back(current_, frames);
    changed_.notify_all();
}

const OutputStats& StatsThread::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        done_ = true;
        changed_.notify_all();
    }
    // After the join no other thread touches stats_, so the reference can be read without the
    // lock. A second call finds nothing to join.
    if (thread_.joinable()) thread_.join();
    return stats_;
}

void StatsThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return done_ || !full_.empty(); });
        // Reached with an empty queue only once done_ is set, so blocks already submitted are
        // measured before the thread ends.
        if (full_.empty()) return;
        const auto [buffer, frames] = full_.front();
        full_.pop_front();
        // Measuring runs unlocked so the caller can go on filling. The buffer is in neither queue
        // meanwhile, so acquire cannot hand it out.
        lock.unlock();
        stats_.add(buffers_[buffer].data(), frames);
        lock.lock();
        free_.push_back(buffer);
        changed_.notify_all();
    }
}

}  // namespace cli
