// Hundreds of instances made and destroyed in random order, editors opened,
// painted, ticked and closed on the raster layer in between, each instance's
// audio on a thread of its own (as each host track would be; the dither
// generator is per thread). Each instance must sound exactly as it does alone,
// the shared editor resources must live exactly while some editor is open,
// and under LeakSanitizer nothing may be left over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "editor/panel_input.h"
#include "editor/raster_layer.h"
#include "editor/surround_panner_editor.h"
#include "model/surround_panner.h"
#include "plugin/editor_factory.h"

#include "tests/instances/instances_support.h"

using namespace vst;

namespace {

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 op, VstInt32, VstIntPtr, void*, float) {
    return op == audioMasterVersion ? 2400 : 0;
}

using instances_test::processBlock;
using instances_test::Worker;

// What one instance is set to and fed: all from its seed.
struct Script {
    explicit Script(std::uint32_t seed) : seed(seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        settings = {{model::kPadX, unit(rng)},     {model::kPadY, unit(rng)},
                    {model::kLevelL, unit(rng)},   {model::kLevelS, unit(rng)},
                    {model::kLevelLt, unit(rng)},  {model::kSurroundLimit, unit(rng) * 0.5f},
                    {model::kPanCurve, static_cast<float>(rng() & 1)},
                    {model::kDitherBits, static_cast<float>((rng() % 3) * 4 + 8)},
                    {model::kMetersDisabled, static_cast<float>(rng() % 4 == 0)}};
        program = static_cast<int>(rng() & 1);
        for (int i = 0; i < 12; ++i) blocks.push_back(1 + static_cast<int>(rng() % 1024));
    }
    // The block's input: a tone and noise of the instance's own.
    void input(int block, std::vector<float>& l, std::vector<float>& r) const {
        std::uint32_t s = seed * 2654435761u + static_cast<std::uint32_t>(block);
        for (std::size_t i = 0; i < l.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            l[i] = 0.3f * std::sin(0.002f * static_cast<float>(seed % 97 + 1) * static_cast<float>(i));
            r[i] = static_cast<float>(s >> 9) / 16777216.0f - 0.25f;
        }
    }
    std::uint32_t seed;
    std::vector<std::pair<int, float>> settings;
    int program;
    std::vector<int> blocks;
};

void configure(AEffect* e, const Script& s) {
    e->dispatcher(e, effSetProgram, 0, s.program, nullptr, 0.0f);
    for (const auto& [index, value] : s.settings) e->setParameter(e, index, value);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
}

// The same instance alone on a fresh thread, with no editor.
std::vector<float> solo(const Script& s, int blocks) {
    std::vector<float> out;
    std::thread t([&] {
        auto* effect = new SurroundPannerEdit(host);
        AEffect* e = effect->getAeffect();
        configure(e, s);
        for (int b = 0; b < blocks; ++b) processBlock(e, s, b, out);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    });
    t.join();
    return out;
}

struct Live {
    explicit Live(std::uint32_t seed) : script(seed), worker(std::make_unique<Worker>()) {}
    Script script;
    std::unique_ptr<Worker> worker;
    AEffect* effect = nullptr;
    SurroundPannerEditor* editor = nullptr;
    bool open = false;
    int blocksDone = 0;
    std::vector<float> out;
    int parent = 0;  // stands for the host's parent window
};

TEST(ManyInstances, EachSoundsAsAloneAndEditorResourcesFollowTheOpenCount) {
    panel::RasterPlatform platform{panel::pictureFilesIn(VANTREL_PANEL_DIR)};
    std::mt19937 rng(2024);
    std::vector<std::unique_ptr<Live>> live;
    int created = 0, destroyed = 0, opens = 0, closes = 0, compared = 0, maxLive = 0;
    constexpr int kInstances = 300;

    const auto openEditors = [&] {
        int n = 0;
        for (const auto& i : live) n += i->open;
        return n;
    };
    const auto destroy = [&](std::size_t k) {
        Live& i = *live[k];
        i.effect->dispatcher(i.effect, effClose, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(i.out, solo(i.script, i.blocksDone)) << "instance with seed " << i.script.seed;
        ++compared;
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        ++destroyed;
    };

    while (created < kInstances || !live.empty()) {
        const unsigned action = rng() % 10;
        if (created < kInstances && (live.empty() || action < 3)) {
            auto inst = std::make_unique<Live>(1000u + static_cast<std::uint32_t>(created));
            Live& i = *inst;
            // Made and closed on this, the user-interface thread, as hosts do;
            // only the audio runs on the instance's own thread.
            auto* effect = new SurroundPannerEdit(host);
            // The raster panel in place of the module's own: the effect owns it.
            delete effect->getEditor();
            new SurroundPannerEditor(effect, platform);
            i.effect = effect->getAeffect();
            i.editor = static_cast<SurroundPannerEditor*>(effect->getEditor());
            configure(i.effect, i.script);
            live.push_back(std::move(inst));
            ++created;
            maxLive = std::max<int>(maxLive, static_cast<int>(live.size()));
        } else if (live.empty()) {
            continue;
        } else {
            const std::size_t k = rng() % live.size();
            Live& i = *live[k];
            if (action < 6 && i.blocksDone < static_cast<int>(i.script.blocks.size())) {
                i.worker->run([&] { processBlock(i.effect, i.script, i.blocksDone, i.out); });
                ++i.blocksDone;
            } else if (action < 8) {
                // The user-interface side: open or close, or paint and tick an open one.
                if (!i.open) {
                    ERect* rect = nullptr;
                    EXPECT_EQ(i.effect->dispatcher(i.effect, effEditGetRect, 0, 0, &rect, 0.0f), 1);
                    EXPECT_EQ(i.effect->dispatcher(i.effect, effEditOpen, 0, 0, &i.parent, 0.0f), 1);
                    ASSERT_NE(i.editor->getWindow(), nullptr);
                    panel::onPlaced(i.editor, *i.editor->getWindow());
                    panel::onPaint(i.editor, *i.editor->getWindow());
                    i.open = true;
                    ++opens;
                } else if (rng() & 1) {
                    panel::onTimer(i.editor, *i.editor->getWindow());
                    i.effect->dispatcher(i.effect, effEditIdle, 0, 0, nullptr, 0.0f);
                } else {
                    i.effect->dispatcher(i.effect, effEditClose, 0, 0, nullptr, 0.0f);
                    i.open = false;
                    ++closes;
                }
            } else {
                // Hosts mostly close the editor first; when one does not, the
                // editor's end must give up its window and its share of the panel.
                if (i.open && (rng() & 1)) {
                    i.effect->dispatcher(i.effect, effEditClose, 0, 0, nullptr, 0.0f);
                    ++closes;
                }
                i.open = false;
                destroy(k);
            }
        }
        const int open = openEditors();
        ASSERT_EQ(SurroundPannerEditor::openEditorCount(), open);
        ASSERT_EQ(platform.hasSharedResources(), open > 0);
        ASSERT_EQ(platform.creations() - platform.releases(), open > 0 ? 1 : 0);
        // Windows whose editor has let go are the host's to destroy.
        auto& windows = platform.windows();
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [](const auto& w) { return w->editor == nullptr; }),
                      windows.end());
    }
    std::printf("instances: %d created, %d destroyed (at most %d at once), %d editor opens, %d closes, "
                "%d compared with a solo run, shared resources made %d times\n",
                created, destroyed, maxLive, opens, closes, compared, platform.creations());
    EXPECT_EQ(compared, kInstances);
    EXPECT_GT(opens, 100);
    EXPECT_GT(platform.creations(), 1);  // the last close released them, a later open made them again
    EXPECT_FALSE(platform.hasSharedResources());
    EXPECT_EQ(SurroundPannerEditor::openEditorCount(), 0);
}

}  // namespace
