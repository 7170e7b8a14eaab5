// The summary's loudness meter per stereo frame, against libebur128 (MODE_I,
// the meter it replaces) on the same 10 s of noise at 44.1 kHz, fed in the
// chunks `vantrel encode` hands over.
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cli/loudness.h"

namespace {

constexpr long kRate = 44100;
constexpr long kFrames = 10 * kRate;
constexpr long kChunk = 16384;

const std::vector<float>& noise() {
    static const std::vector<float> x = [] {
        std::vector<float> v(2 * kFrames);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (float& s : v) s = u(rng);
        return v;
    }();
    return x;
}

void perFrame(benchmark::State& state) {
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void loudness_meter(benchmark::State& state) {
    const float* x = noise().data();
    for (auto _ : state) {
        cli::LoudnessMeter meter(kRate);
        for (long i = 0; i < kFrames; i += kChunk) meter.add(x + 2 * i, std::min(kChunk, kFrames - i));
        benchmark::DoNotOptimize(meter.integrated());
    }
    perFrame(state);
}

void libebur128(benchmark::State& state) {
    const float* x = noise().data();
    for (auto _ : state) {
        ebur128_state* m = ebur128_init(2, kRate, EBUR128_MODE_I);
        for (long i = 0; i < kFrames; i += kChunk)
            ebur128_add_frames_float(m, x + 2 * i, static_cast<size_t>(std::min(kChunk, kFrames - i)));
        double lufs = 0;
        ebur128_loudness_global(m, &lufs);
        benchmark::DoNotOptimize(lufs);
        ebur128_destroy(&m);
    }
    perFrame(state);
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(loudness_meter)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(libebur128)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

}  // namespace
