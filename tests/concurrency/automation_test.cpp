// Automation from several threads while audio runs: one thread processes
// continuously, writer threads set every parameter, another switches programs,
// a user-interface thread runs the open editor (timer, paint, idle) and reads
// values back. Built under
// ThreadSanitizer by the linux-tsan preset; in every build it checks that the
// output stays finite and that, once the threads stop, the state and the sound
// are what the last writes say.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "frame/aeffeditor.h"
#include "model/surround_panner.h"
#include "plugin/editor_factory.h"
#if !defined(_WIN32)
#include "editor/panel_input.h"
#include "editor/raster_layer.h"
#include "editor/surround_panner_editor.h"
#endif

using namespace vst;
using namespace model;

namespace {

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 op, VstInt32, VstIntPtr, void*, float) {
    return op == audioMasterVersion ? 2400 : 0;
}


bool same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A value a host or the editor would send for parameter p.
float valueFor(int p, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.02f);
    switch (p) {
        case kBypass: return static_cast<float>(rng() % 3);  // off, on, toggle
        case kEditorWindow: return (rng() & 1) ? static_cast<float>(0x10000 + rng() % 4096) : 0.0f;
        case kDitherBits: {
            const float bits[] = {0.0f, 8.0f, 12.0f, 16.0f, 20.0f};
            return bits[rng() % 5];
        }
        case kRedrawRequest:
        case kMeterTick:
        case kMetersDisabled:
        case kPanCurve:
        case kClipReset: return static_cast<float>(rng() & 1);
        default: return unit(rng);
    }
}

void noise(std::vector<float>& l, std::vector<float>& r, std::uint32_t& seed) {
    for (std::size_t i = 0; i < l.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        l[i] = static_cast<float>(seed >> 9) / 16777216.0f - 0.25f;
        seed = seed * 1664525u + 1013904223u;
        r[i] = static_cast<float>(seed >> 9) / 16777216.0f - 0.25f;
    }
}

// Renders frames of a fixed stimulus after a suspend, in 512-sample blocks.
std::vector<float> render(AEffect* e, int frames) {
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    std::vector<float> l(512), r(512), outL(512), outR(512), all;
    std::uint32_t seed = 4242;
    for (int done = 0; done < frames; done += 512) {
        noise(l, r, seed);
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {outL.data(), outR.data()};
        e->processReplacing(e, ins, outs, 512);
        for (int i = 0; i < 512; ++i) {
            all.push_back(outL[i]);
            all.push_back(outR[i]);
        }
    }
    return all;
}

constexpr int kWriters = 4;

TEST(ConcurrentAutomation, AudioStaysFiniteAndLastWritesWin) {
    auto* effect = new SurroundPannerEdit(host);
    AEffect* e = effect->getAeffect();
#if !defined(_WIN32)
    // No X server here: the editor logic runs on the raster layer in place of
    // the module's own, window open, so its timer, paint and update race the rest.
    panel::RasterPlatform platform{panel::pictureFilesIn(VANTREL_PANEL_DIR)};
    delete effect->getEditor();
    auto* editor = new SurroundPannerEditor(effect, platform);  // the effect owns it
    int parent = 0;
    ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, &parent, 0.0f), 1);
    panel::onPlaced(editor, *editor->getWindow());
    panel::onPaint(editor, *editor->getWindow());
#endif

    std::atomic<bool> stopUi{false}, stopWriters{false}, stopAudio{false};
    std::atomic<long> audioBlocks{0}, audioSamples{0}, badSamples{0}, processCalls{0};
    std::atomic<long> setCalls{0}, programSwitches{0}, readBacks{0}, idles{0};
    std::atomic<long> perParameter[kNumParams] = {};

    std::thread audio([&] {
        std::mt19937 rng(1);
        std::vector<float> l(8192), r(8192), outL(8192), outR(8192);
        std::uint32_t seed = 1;
        while (!stopAudio.load()) {
            const int sizes[] = {1, 7, 64, 256, 511, 512, 4096, 8192};
            const int n = sizes[rng() % 8];
            l.resize(n), r.resize(n);
            noise(l, r, seed);
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {outL.data(), outR.data()};
            const bool replacing = rng() % 4 != 0;
            if (!replacing) {
                std::fill(outL.begin(), outL.begin() + n, 0.0f);
                std::fill(outR.begin(), outR.begin() + n, 0.0f);
                e->process(e, ins, outs, n);
                ++processCalls;
            } else {
                e->processReplacing(e, ins, outs, n);
            }
            for (int i = 0; i < n; ++i)
                if (!(std::fabs(outL[i]) <= 1.0f && std::fabs(outR[i]) <= 1.0f)) ++badSamples;
            ++audioBlocks;
            audioSamples += n;
        }
    });

    // Each writer owns the parameters p with p % kWriters == its number, so
    // "the last write" of every parameter is well defined.
    float lastWrite[kNumParams] = {};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            std::mt19937 rng(100 + w);
            std::vector<int> mine;
            for (int p = w; p < kNumParams; p += kWriters) mine.push_back(p);
            while (!stopWriters.load()) {
                const int p = mine[rng() % mine.size()];
                e->setParameter(e, p, valueFor(p, rng));
                ++setCalls, ++perParameter[p];
            }
            // The final word on each parameter, with the other threads quiet
            // but audio still running. The settings stay where a comparison
            // of the sound is meaningful: dither at most 16 bits deep.
            for (const int p : mine) {
                float v = valueFor(p, rng);
                if (p == kDitherBits) v = (rng() & 1) ? 16.0f : 20.0f;
                if (p == kBypass) v = 0.0f;
                e->setParameter(e, p, v);
                ++setCalls, ++perParameter[p];
                lastWrite[p] = v;
            }
        });
    }

    std::thread programs([&] {
        std::mt19937 rng(7);
        while (!stopUi.load()) {
            e->dispatcher(e, effSetProgram, 0, static_cast<VstIntPtr>(rng() % 2), nullptr, 0.0f);
            ++programSwitches;
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
        }
    });

    std::thread ui([&] {
        float sink = 0.0f;
        while (!stopUi.load()) {
#if !defined(_WIN32)
            panel::onTimer(editor, *editor->getWindow());
            if (idles % 16 == 0) panel::onPaint(editor, *editor->getWindow());
#endif
            e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
            ++idles;
            for (int p = 0; p < kNumParams; ++p) sink += e->getParameter(e, p);
            readBacks += kNumParams;
        }
        (void)sink;
    });

    std::this_thread::sleep_for(std::chrono::seconds(3));
    stopUi = true;
    programs.join();
    ui.join();
    stopWriters = true;
    for (auto& t : writers) t.join();
    stopAudio = true;
    audio.join();

    std::printf("concurrency: %ld audio blocks (%ld samples, %ld through process), %ld setParameter, "
                "%ld program switches, %ld getParameter, %ld editor idles\n",
                audioBlocks.load(), audioSamples.load(), processCalls.load(), setCalls.load(),
                programSwitches.load(), readBacks.load(), idles.load());
    EXPECT_EQ(badSamples.load(), 0);
    EXPECT_GT(programSwitches.load(), 100);
    EXPECT_GT(audioBlocks.load(), 100);
    for (int p = 0; p < kNumParams; ++p) EXPECT_GT(perParameter[p].load(), 100) << "parameter " << p;

    // The state is what the last writes say.
    const dsp::EngineState& s = effect->engineState();
    const PanProgram& prog = effect->program(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f));
    for (int p = 0; p < kNumParams; ++p) {
        const float v = lastWrite[p];
        const bool readsBack = (p <= kQuadrature) || (p >= kRedrawRequest && p <= kClipReset);
        EXPECT_TRUE(same(e->getParameter(e, p), readsBack ? v : 0.0f)) << "parameter " << p;
        const int slot = kParameters[p].programSlot;
        if (slot != kNoSlot) {
            EXPECT_TRUE(same(prog.values[slot].load(), v)) << "program slot of " << p;
        }
    }
    const std::atomic<float>* gains[6] = {&s.gainL, &s.gainC, &s.gainR, &s.gainS, &s.gainLt, &s.gainRt};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(same(gains[i]->load(), levelGain(lastWrite[kLevelL + i]))) << i;
    EXPECT_EQ(s.surroundLimit.load(), truncateToInt(4095.0f - lastWrite[kSurroundLimit] * 4095.0f));
    EXPECT_EQ(s.bypass.load(), 0);
    EXPECT_EQ(s.editorWindow.load(), truncateToInt(lastWrite[kEditorWindow]));
    EXPECT_TRUE(same(s.ditherAmplitude.load(), ditherAmplitudeForBits(truncateToInt(lastWrite[kDitherBits]))));
    EXPECT_EQ(s.metersDisabled.load(), truncateToInt(lastWrite[kMetersDisabled]));
    EXPECT_EQ(s.activePanTable.load(),
              truncateToInt(lastWrite[kPanCurve]) == 0 ? &dsp::constantPowerTable : &dsp::linearPanTable);

    // And it sounds like a fresh instance given the same values (the dither
    // draws differ: one generator per thread serves both instances).
    auto* fresh = new SurroundPannerEdit(host);
    AEffect* f = fresh->getAeffect();
    for (const int p : kProgramReplayOrder) f->setParameter(f, p, lastWrite[p]);
    e->setParameter(e, kEditorWindow, 0.0f);
    const std::vector<float> got = render(e, 16384);
    const std::vector<float> want = render(f, 16384);
    float worst = 0.0f;
    for (std::size_t i = 12288; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - want[i]));
    EXPECT_LE(worst, 1e-3f);

    f->dispatcher(f, effClose, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
