// The decoder module under automation: one thread processes continuously,
// two writers set every parameter, a host thread changes the rate and
// suspends and resumes, a meter thread reads the readout and the displays.
// Under ThreadSanitizer (linux-tsan) any unsynchronised access fails; in
// every build the output stays finite and, once the threads stop, the
// instance sounds exactly as a fresh one given the same last settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "model/matrix_decoder.h"

using namespace vst;
namespace dp = model::decoder_params;

namespace {

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 op, VstInt32, VstIntPtr, void*, float) {
    return op == audioMasterVersion ? 2400 : 0;
}

void render(AEffect* fx, std::vector<float> (&out)[6], int n, std::uint32_t seed) {
    std::vector<float> lt(n), rt(n);
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float s = std::sin(static_cast<float>(i) * 0.05f) * 0.5f;
        lt[i] = (i / 300 % 3 == 1 ? 0.0f : s) + static_cast<float>(seed >> 9) / 8388608.0f * 0.05f;
        rt[i] = i / 300 % 3 == 0 ? 0.0f : i / 300 % 3 == 1 ? s : -s;
    }
    float* in[2] = {lt.data(), rt.data()};
    float* o[6];
    for (int c = 0; c < 6; ++c) {
        out[c].assign(n, 0.0f);
        o[c] = out[c].data();
    }
    fx->processReplacing(fx, in, o, n);
}

TEST(DecoderConcurrency, AutomationRateChangesAndSuspendsWhileAudioRuns) {
    auto* effect = new MatrixDecoder(host);
    AEffect* fx = effect->getAeffect();
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};

    std::thread audio([&] {
        std::vector<float> out[6];
        std::uint32_t seed = 1;
        while (!stop.load()) {
            render(fx, out, 256, seed++);
            for (const auto& c : out)
                for (const float v : c)
                    if (!std::isfinite(v)) finite.store(false);
            blocks.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            std::mt19937 rng(w + 7);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            while (!stop.load()) fx->setParameter(fx, static_cast<VstInt32>(rng() % dp::kNumParams), unit(rng));
        });
    std::thread hostThread([&] {
        const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f};
        for (int i = 0; !stop.load(); ++i) {
            fx->dispatcher(fx, effSetSampleRate, 0, 0, nullptr, rates[i % 4]);
            fx->dispatcher(fx, effMainsChanged, 0, i % 2, nullptr, 0.0f);
            std::this_thread::yield();
        }
    });
    std::thread meters([&] {
        char text[64];
        float sink = 0.0f;
        while (!stop.load()) {
            const decoder::Readout r = effect->engine().readout();
            sink += r.x + r.outputDb[0];
            for (int p = 0; p < dp::kNumParams; ++p) fx->dispatcher(fx, effGetParamDisplay, p, 0, text, 0.0f);
        }
        volatile float keep = sink;  // the reads are what TSan checks; keep them from being dropped
        (void)keep;
    });

    while (blocks.load() < 2000) std::this_thread::yield();
    stop.store(true);
    audio.join();
    for (auto& t : writers) t.join();
    hostThread.join();
    meters.join();
    EXPECT_TRUE(finite.load());

    // Settled: the same last settings, a suspend, and the same bits as a fresh instance.
    auto* fresh = new MatrixDecoder(host);
    AEffect* f = fresh->getAeffect();
    const float last[dp::kNumParams] = {1.0f, 1.0f / 3.0f, 0.5f, 0.8f, 0.7f};
    for (AEffect* x : {fx, f}) {
        for (int p = 0; p < dp::kNumParams; ++p) x->setParameter(x, p, last[p]);
        x->dispatcher(x, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        x->dispatcher(x, effMainsChanged, 0, 0, nullptr, 0.0f);
        x->dispatcher(x, effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    for (int p = 0; p < dp::kNumParams; ++p) EXPECT_EQ(fx->getParameter(fx, p), last[p]);
    std::vector<float> a[6], b[6];
    render(fx, a, 4096, 99);
    render(f, b, 4096, 99);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(std::memcmp(a[c].data(), b[c].data(), 4096 * sizeof(float)), 0) << c;
    fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f);
    f->dispatcher(f, effClose, 0, 0, nullptr, 0.0f);
}

// The hostile host of the rate: it changes the rate again and again while
// the audio thread runs, never suspending, as writers set every parameter.
// Each change starts the decoder's histories afresh, so a 0.5 tone stays
// within the module's +-4 whatever the rate and level; under ThreadSanitizer
// the rate's hand-over to the audio thread is checked as well.
TEST(DecoderConcurrency, RateChangesWithoutASuspendStayWithinTheLimit) {
    auto* effect = new MatrixDecoder(host);
    AEffect* fx = effect->getAeffect();
    fx->dispatcher(fx, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, rateChanges{0}, writes{0};
    std::atomic<float> worst{0.0f};

    std::thread audio([&] {
        constexpr int n = 512;
        std::vector<float> lt(n), rt(n), out[6];
        float* o[6];
        for (int c = 0; c < 6; ++c) {
            out[c].assign(n, 0.0f);
            o[c] = out[c].data();
        }
        float* in[2] = {lt.data(), rt.data()};
        long t = 0;
        while (!stop.load()) {
            // The tone moves between S (Lt = -Rt), L and C every 20 blocks.
            const long place = blocks.load() / 20 % 3;
            for (int i = 0; i < n; ++i, ++t) {
                const float x = 0.5f * std::sin(0.05f * static_cast<float>(t % 100000));
                lt[i] = place == 0 ? -x : x;
                rt[i] = place == 1 ? 0.0f : x;
            }
            fx->processReplacing(fx, in, o, n);
            float peak = 0.0f;
            for (const auto& c : out)
                for (const float v : c) peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : 1e30f;
            if (peak > worst.load()) worst.store(peak);
            blocks.fetch_add(1);
        }
    });
    std::thread writer([&] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        while (!stop.load()) {
            fx->setParameter(fx, static_cast<VstInt32>(rng() % dp::kNumParams), unit(rng));
            writes.fetch_add(1);
        }
    });
    std::thread hostThread([&] {
        const float rates[] = {8000.0f, 384000.0f, 44100.0f, 1536000.0f, 1000.0f, 96000.0f, 22050.0f, 192000.0f};
        for (int i = 0; !stop.load(); ++i) {
            fx->dispatcher(fx, effSetSampleRate, 0, 0, nullptr, rates[i % 8]);
            rateChanges.fetch_add(1);
            // A change every block or so, each one heard while the tone runs.
            const long seen = blocks.load();
            while (!stop.load() && blocks.load() < seen + 1 + i % 3) std::this_thread::yield();
        }
    });

    while (blocks.load() < 3000 || rateChanges.load() < 400) std::this_thread::yield();
    stop.store(true);
    audio.join();
    writer.join();
    hostThread.join();
    std::printf("concurrency: decoder, %ld audio blocks, %ld rate changes without a suspend, %ld setParameter, "
                "largest output %.3f\n",
                blocks.load(), rateChanges.load(), writes.load(), static_cast<double>(worst.load()));
    EXPECT_LE(worst.load(), 4.0f);
    fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
