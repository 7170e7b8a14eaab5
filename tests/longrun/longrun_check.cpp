// Processes more than 2^31 samples with no editor window, then opens one: the
// first meter tick delivers at once, the next 4411 samples later, and no
// counter or level has overflowed on the way.
//   longrun_check [samples before the window]   (default 2^31 + 10^6)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/surround_panner.h"

using namespace vst;

namespace {

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 op, VstInt32, VstIntPtr, void*, float) {
    return op == audioMasterVersion ? 2400 : 0;
}

int failures = 0;
void check(bool ok, const char* what, long long a = 0) {
    if (ok) return;
    std::printf("FAIL: %s (%lld)\n", what, a);
    ++failures;
}

void checkCounters(const dsp::EngineState& s, const char* when) {
    const int interval = s.meterInterval.load();
    std::printf("%s: meterCounter %d, meterInterval %d, hold L %d Lt %d\n", when, s.meterCounter, interval,
                s.meter[0].hold, s.meter[4].hold);
    check(s.meterCounter >= 0 && s.meterCounter <= interval + 1, "meterCounter out of range", s.meterCounter);
    for (const auto& m : s.meter) check(m.hold >= 0 && m.hold <= 98 && m.shown >= 0 && m.shown <= 98, "meter range");
    check(s.historyIndex >= 0 && s.historyIndex <= 2, "historyIndex", s.historyIndex);
}

}  // namespace

int main(int argc, char** argv) {
    const long long total = argc > 1 ? std::atoll(argv[1]) : (1LL << 31) + 1000000LL;
    constexpr int kBlock = 4096;

    SurroundPanner effect(host);
    const dsp::MeterMailbox& meters = effect.meters();
    AEffect* e = effect.getAeffect();
    e->setParameter(e, model::kEditorWindow, 0.0f);

    // A noise block at about -12 dBFS, reused.
    std::vector<float> l(kBlock), r(kBlock), outL(kBlock), outR(kBlock);
    std::uint32_t seed = 1;
    for (int i = 0; i < kBlock; ++i) {
        seed = seed * 1664525u + 1013904223u;
        l[i] = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.5f;
        r[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
    }
    float* ins[2] = {l.data(), r.data()};
    float* outs[2] = {outL.data(), outR.data()};

    const auto start = std::chrono::steady_clock::now();
    long long done = 0;
    long bad = 0;
    while (done < total) {
        const int n = total - done < kBlock ? static_cast<int>(total - done) : kBlock;
        e->processReplacing(e, ins, outs, n);
        for (int i = 0; i < n; i += 61)
            if (!(std::fabs(outL[i]) <= 1.0f && std::fabs(outR[i]) <= 1.0f)) ++bad;
        done += n;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("processed %lld samples without a window in %.1f s (%.2f ns per sample)\n", done, seconds,
                seconds * 1e9 / static_cast<double>(done));
    check(bad == 0, "output not finite or beyond +-1", bad);
    check(meters.deliveries() == 0, "meter values delivered without a window", meters.deliveries());
    checkCounters(effect.engineState(), "before the window");

    // Full scale, then the window opens: the very next sample delivers.
    for (int i = 0; i < kBlock; ++i) l[i] = r[i] = (i & 1) ? 1.0f : -1.0f;
    e->processReplacing(e, ins, outs, kBlock);
    check(meters.deliveries() == 0, "delivery before the window opened", meters.deliveries());
    e->setParameter(e, model::kEditorWindow, 4660.0f);
    e->processReplacing(e, ins, outs, 1);
    check(meters.deliveries() == 1, "first tick with a window did not deliver", meters.deliveries());
    int last[6];
    for (int k = 0; k < 6; ++k) last[k] = meters.level(k);
    for (int v : last) check(v >= 0 && v <= 98, "delivered level out of range", v);
    // The pad rests at the centre front: the full-scale source lights C and both outputs.
    check(last[1] > 0 && last[4] > 0 && last[5] > 0, "meters show nothing after full scale");
    std::printf("first delivery: L %d C %d R %d S %d Lt %d Rt %d\n", last[0], last[1], last[2], last[3], last[4],
                last[5]);

    const int interval = effect.engineState().meterInterval.load();
    long long sinceFirst = 0;
    while (meters.deliveries() == 1 && sinceFirst < 3LL * interval) {
        e->processReplacing(e, ins, outs, 1);
        ++sinceFirst;
    }
    check(sinceFirst == interval + 1, "second delivery not one interval + 1 later", sinceFirst);
    checkCounters(effect.engineState(), "after the window opened");

    std::printf(failures ? "longrun: FAILED\n" : "longrun: ok\n");
    return failures ? 1 : 0;
}
