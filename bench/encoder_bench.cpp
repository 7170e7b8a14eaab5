// The encoder per stereo sample frame. Each kernel (SSE2: processors without
// AVX2; AVX2; AVX-512VL) through dsp::encode, at rest and with the pad moving
// (a new target every block, so the gains glide every sample); then what a
// host calls, processReplacing, which picks the widest kernel that runs here:
// rest, moving and bypass; and the plain reference loop at rest. The precise
// quadrature network at rest, through processReplacing and with the SSE2
// kernel, to set against rest and sse2_rest of the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/encoder_rig.h"
#include "encoder/encoder.h"
#include "tests/encoder/reference_encoder.h"

namespace {

enum class Path { encode, processReplacing, reference };

struct Case {
    Path path;
    dsp::Kernel kernel;  // for Path::encode
    bool moving = false;
    bool bypass = false;
    int quadrature = 0;  // 1: the precise network
};

void encoder(benchmark::State& state, Case c) {
    const int n = static_cast<int>(state.range(0));
    if (c.path == Path::encode && !dsp::kernelRuns(c.kernel)) {
        state.SkipWithError("this processor does not run the kernel");
        return;
    }
    bench::EncoderRig rig(n, c.bypass, c.quadrature);
    SurroundPanner& fx = rig.fx;
    float** in = rig.in;
    float** out = rig.out;

    int block = 0;
    for (auto _ : state) {
        if (c.moving) fx.setParameter(model::kPadX, (block++ & 1) ? 0.2f : 0.8f);
        switch (c.path) {
            case Path::encode: dsp::encode(fx.engineState(), nullptr, in, out, n, false, c.kernel); break;
            case Path::processReplacing: fx.processReplacing(in, out, n); break;
            case Path::reference: reference::encode(fx.engineState(), nullptr, in, out, n, false); break;
        }
        benchmark::DoNotOptimize(rig.outL.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

using dsp::Kernel;
void sse2_rest(benchmark::State& s) { encoder(s, {Path::encode, Kernel::sse2}); }
void sse2_moving(benchmark::State& s) { encoder(s, {Path::encode, Kernel::sse2, true}); }
void avx2_rest(benchmark::State& s) { encoder(s, {Path::encode, Kernel::avx2}); }
void avx2_moving(benchmark::State& s) { encoder(s, {Path::encode, Kernel::avx2, true}); }
void avx512_rest(benchmark::State& s) { encoder(s, {Path::encode, Kernel::avx512}); }
void avx512_moving(benchmark::State& s) { encoder(s, {Path::encode, Kernel::avx512, true}); }
void rest(benchmark::State& s) { encoder(s, {Path::processReplacing, Kernel::sse2}); }
void moving(benchmark::State& s) { encoder(s, {Path::processReplacing, Kernel::sse2, true}); }
void bypass(benchmark::State& s) { encoder(s, {Path::processReplacing, Kernel::sse2, false, true}); }
void reference_rest(benchmark::State& s) { encoder(s, {Path::reference, Kernel::sse2}); }
void precise_rest(benchmark::State& s) { encoder(s, {Path::processReplacing, Kernel::sse2, false, false, 1}); }
void precise_sse2_rest(benchmark::State& s) { encoder(s, {Path::encode, Kernel::sse2, false, false, 1}); }

// On a shared machine the fastest of several runs is the figure that
// repeats; run with --benchmark_repetitions=N to get it.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

#define VANTREL_ENCODER_BENCH(f) BENCHMARK(f)->Arg(64)->Arg(512)->Arg(4096)->ComputeStatistics("min", fastest)
VANTREL_ENCODER_BENCH(sse2_rest);
VANTREL_ENCODER_BENCH(sse2_moving);
VANTREL_ENCODER_BENCH(avx2_rest);
VANTREL_ENCODER_BENCH(avx2_moving);
VANTREL_ENCODER_BENCH(avx512_rest);
VANTREL_ENCODER_BENCH(avx512_moving);
VANTREL_ENCODER_BENCH(rest);
VANTREL_ENCODER_BENCH(moving);
VANTREL_ENCODER_BENCH(bypass);
VANTREL_ENCODER_BENCH(reference_rest);
VANTREL_ENCODER_BENCH(precise_rest);
VANTREL_ENCODER_BENCH(precise_sse2_rest);

}  // namespace
