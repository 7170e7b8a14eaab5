// processReplacing per stereo sample frame: at rest, with the pad moving (a new
// target every block, so the pan gains are recomputed every sample) and in
// bypass; and the plain reference loop at rest for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/parameters.h"
#include "model/surround_panner.h"
#include "tests/dsp/reference_encoder.h"

namespace {

vst::VstIntPtr VSTCALLBACK host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

enum class Mode { rest, moving, bypass, reference };

void encoder(benchmark::State& state, Mode mode) {
    const int n = static_cast<int>(state.range(0));
    SurroundPanner fx(host);
    fx.setParameter(model::kEditorWindow, 1.0f);  // meters delivered as with an open editor
    if (mode == Mode::bypass) fx.setParameter(model::kBypass, 1.0f);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> l(n), r(n), outL(n), outR(n);
    for (int i = 0; i < n; ++i) {
        l[i] = u(rng);
        r[i] = u(rng);
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (int i = 0; i < 2000 / n + 1; ++i) fx.processReplacing(in, out, n);  // past the first glide

    int block = 0;
    for (auto _ : state) {
        if (mode == Mode::moving) fx.setParameter(model::kPadX, (block++ & 1) ? 0.2f : 0.8f);
        if (mode == Mode::reference)
            reference::encode(fx.engineState(), nullptr, in, out, n, false);
        else
            fx.processReplacing(in, out, n);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void rest(benchmark::State& s) { encoder(s, Mode::rest); }
void moving(benchmark::State& s) { encoder(s, Mode::moving); }
void bypass(benchmark::State& s) { encoder(s, Mode::bypass); }
void reference_rest(benchmark::State& s) { encoder(s, Mode::reference); }

// On a shared machine the fastest of several runs is the figure that
// repeats; run with --benchmark_repetitions=N to get it.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define VANTREL_ENCODER_BENCH(f) BENCHMARK(f)->Arg(64)->Arg(512)->Arg(4096)->ComputeStatistics("min", fastest)
VANTREL_ENCODER_BENCH(rest);
VANTREL_ENCODER_BENCH(moving);
VANTREL_ENCODER_BENCH(bypass);
VANTREL_ENCODER_BENCH(reference_rest);

}  // namespace
