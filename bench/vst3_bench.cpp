// What the VST3 wrapper costs over the VST 1.0 module: both binaries loaded
// as hosts load them, the same stereo noise rendered block by block at
// 48 kHz, the VST3 process calls carrying one parameter change per block (a
// host's automation). Each iteration times one block of each, interleaved,
// so the ratio comes from one run on one core's conditions.
// vst3_over_vst1 is the ratio of the fastest block of each; the wrapper
// should stay within 1.05.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "tests/render/render_support.h"
#include "tests/vst3/vst3_host.h"

using namespace vst3host;

namespace {

struct Bundle {
    const char* vst3;
    const char* vst1;
    int outputs;
    ParamID automated;  // moved a little every block
    int layoutParam;    // the module's output layout, set to the bundle's 5.1 (or -1)
};
const Bundle kEncoder = {VANTREL_VST3_ENCODER, VANTREL_VST1_ENCODER, 2, 0, -1};
const Bundle kDecoder = {VANTREL_VST3_DECODER, VANTREL_VST1_DECODER, 6, 3, 1};

void wrapperCost(benchmark::State& state, const Bundle& b) {
    const int n = static_cast<int>(state.range(0));
    const int frames = 48000;
    std::vector<std::vector<float>> in(2, std::vector<float>(frames));
    render::Noise noise{5};
    for (int i = 0; i < frames; ++i)
        for (auto& c : in) c[static_cast<std::size_t>(i)] = 0.5f * noise.next();
    std::vector<std::vector<float>> out(static_cast<std::size_t>(b.outputs), std::vector<float>(static_cast<std::size_t>(n)));

    vst::AEffect* e = nullptr;
    if (render::Entry entry = render::loadEntry(nativePath(b.vst1).c_str())) e = entry(render::host);
    HostApplication host;
    Module module(b.vst3);
    Instance plugin(module.factory(), host);
    if (!e || !plugin.ok) {
        state.SkipWithError("a binary did not load");
        return;
    }
    e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    e->dispatcher(e, vst::effSetBlockSize, 0, n, nullptr, 0.0f);
    e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    if (b.layoutParam >= 0) e->setParameter(e, b.layoutParam, 1.0f / 3.0f);  // 5.1
    ProcessSetup setup{kRealtime, kSample32, n, 48000.0};
    plugin.processor->setupProcessing(setup);
    plugin.component->setActive(1);
    plugin.processor->setProcessing(1);

    using Clock = std::chrono::steady_clock;
    Clock::duration t1{}, t3{}, fastest1 = Clock::duration::max(), fastest3 = Clock::duration::max();
    int at = 0, block = 0;
    std::vector<float*> ins(2), outs(static_cast<std::size_t>(b.outputs));
    for (auto _ : state) {
        if (at + n > frames) at = 0;
        for (int c = 0; c < 2; ++c) ins[static_cast<std::size_t>(c)] = in[static_cast<std::size_t>(c)].data() + at;
        for (int c = 0; c < b.outputs; ++c) outs[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(c)].data();
        const float v = 0.4f + 0.001f * static_cast<float>(block++ % 100);

        // The host's side of the call is made before either is timed.
        Changes changes;
        changes.add(b.automated, 0, v);
        ProcessCall call(ins, outs, n, &changes);
        const auto a = Clock::now();
        e->setParameter(e, static_cast<vst::VstInt32>(b.automated), v);
        e->processReplacing(e, ins.data(), outs.data(), n);
        const auto m = Clock::now();
        plugin.processor->process(call.data);
        const auto z = Clock::now();
        t1 += m - a;
        t3 += z - m;
        fastest1 = std::min(fastest1, m - a);
        fastest3 = std::min(fastest3, z - m);
        at += n;
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    const double framesDone = static_cast<double>(state.iterations()) * n;
    state.counters["vst1_ns_per_frame"] = std::chrono::duration<double, std::nano>(t1).count() / framesDone;
    state.counters["vst3_ns_per_frame"] = std::chrono::duration<double, std::nano>(t3).count() / framesDone;
    // The fastest block of each: what other work on a shared machine adds
    // to some blocks stays out of the ratio.
    state.counters["vst3_over_vst1"] =
        std::chrono::duration<double>(fastest3).count() / std::chrono::duration<double>(fastest1).count();
    plugin.processor->setProcessing(0);
    plugin.component->setActive(0);
    e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
}

void encoder(benchmark::State& s) { wrapperCost(s, kEncoder); }
void decoder(benchmark::State& s) { wrapperCost(s, kDecoder); }

BENCHMARK(encoder)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(decoder)->Arg(64)->Arg(512)->Arg(4096);

}  // namespace
