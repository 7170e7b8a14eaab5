// Many instances of the DLL as a Windows host makes them: loaded once through
// LoadLibrary, hundreds of instances made and closed in random order, editors
// opened into real parent windows, painted, ticked and closed in between, each
// instance's audio on a thread of its own. Each must sound exactly as it does
// alone; the editor's window class is registered exactly while some editor is
// open. (Wine reports no GDI or USER object counts, so leaks are LSan's to
// find, in the Linux build of the same test.)
//   many_instances_win --module=PATH.dll [gtest flags]
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/aeffect.h"
#include "model/parameters.h"

#include "tests/host/module_loader.h"
#include "tests/instances/instances_support.h"

using namespace vst;

namespace {

std::string modulePath;
int instanceCount = 200;
LoadedModule* dll = nullptr;
PluginEntry entry = nullptr;

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 op, VstInt32, VstIntPtr, void*, float) {
    return op == audioMasterVersion ? 2400 : 0;
}

using instances_test::processBlock;
using instances_test::Worker;

struct Script {
    explicit Script(std::uint32_t seed) : seed(seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        settings = {{model::kPadX, unit(rng)},      {model::kPadY, unit(rng)},
                    {model::kLevelC, unit(rng)},    {model::kLevelRt, unit(rng)},
                    {model::kSurroundLimit, unit(rng) * 0.5f},
                    {model::kPanCurve, static_cast<float>(rng() & 1)},
                    {model::kDitherBits, static_cast<float>((rng() % 3) * 4 + 8)},
                    {model::kMetersDisabled, static_cast<float>(rng() % 4 == 0)}};
        for (int i = 0; i < 8; ++i) blocks.push_back(1 + static_cast<int>(rng() % 1024));
    }
    void input(int block, std::vector<float>& l, std::vector<float>& r) const {
        std::uint32_t s = seed * 2654435761u + static_cast<std::uint32_t>(block);
        for (std::size_t i = 0; i < l.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            l[i] = 0.3f * std::sin(0.003f * static_cast<float>(seed % 89 + 1) * static_cast<float>(i));
            r[i] = static_cast<float>(s >> 9) / 16777216.0f - 0.25f;
        }
    }
    std::uint32_t seed;
    std::vector<std::pair<int, float>> settings;
    std::vector<int> blocks;
};

void configure(AEffect* e, const Script& s) {
    for (const auto& [index, value] : s.settings) e->setParameter(e, index, value);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
}

std::vector<float> solo(const Script& s, int blocks) {
    std::vector<float> out;
    std::thread t([&] {
        AEffect* e = entry(host);
        configure(e, s);
        for (int b = 0; b < blocks; ++b) processBlock(e, s, b, out);
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    });
    t.join();
    return out;
}

LRESULT CALLBACK parentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The host's main window, and one docked pane in it per open editor (a
// top-level window per editor would cost a window-manager round trip under
// Wine on every close).
HWND makeParent() {
    static HWND frame = nullptr;
    if (!frame) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = parentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ManyInstancesParent";
        RegisterClassA(&wc);
        frame = CreateWindowExA(0, "ManyInstancesParent", "host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                0, 0, 1200, 900, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    static int next = 0;
    const int x = (next % 2) * 500, y = (next / 2 % 2) * 380;
    ++next;
    return CreateWindowExA(0, "ManyInstancesParent", "pane", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, x, y, 493, 362,
                           frame, nullptr, GetModuleHandleA(nullptr), nullptr);
}

void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool classRegistered() {
    WNDCLASSA wc;
    return GetClassInfoA(dll->native(), "VantrelWindowClass", &wc) != 0;
}

struct Live {
    explicit Live(std::uint32_t seed) : script(seed), worker(std::make_unique<Worker>()) {}
    Script script;
    std::unique_ptr<Worker> worker;
    AEffect* effect = nullptr;
    HWND parent = nullptr;
    int blocksDone = 0;
    std::vector<float> out;
};

TEST(ManyInstances, EachSoundsAsAloneAndTheWindowClassFollowsTheOpenEditors) {
    ASSERT_NE(entry, nullptr) << "no entry in " << modulePath;
    std::mt19937 rng(77);
    std::vector<std::unique_ptr<Live>> live;
    int created = 0, opens = 0, closes = 0, compared = 0, maxLive = 0;
    const int kInstances = instanceCount;

    while (created < kInstances || !live.empty()) {
        const unsigned action = rng() % 10;
        if (created < kInstances && (live.empty() || action < 3)) {
            auto inst = std::make_unique<Live>(500u + static_cast<std::uint32_t>(created));
            Live& i = *inst;
            // Made and closed on this, the user-interface thread, as hosts do;
            // only the audio runs on the instance's own thread.
            i.effect = entry(host);
            configure(i.effect, i.script);
            ASSERT_NE(i.effect, nullptr);
            ASSERT_TRUE(i.effect->flags & effFlagsHasEditor);
            live.push_back(std::move(inst));
            ++created;
            maxLive = std::max<int>(maxLive, static_cast<int>(live.size()));
        } else if (!live.empty()) {
            const std::size_t k = rng() % live.size();
            Live& i = *live[k];
            if (action < 6 && i.blocksDone < static_cast<int>(i.script.blocks.size())) {
                i.worker->run([&] { processBlock(i.effect, i.script, i.blocksDone, i.out); });
                ++i.blocksDone;
            } else if (action < 8) {
                if (!i.parent) {
                    i.parent = makeParent();
                    ASSERT_NE(i.parent, nullptr);
                    ERect* rect = nullptr;
                    EXPECT_EQ(i.effect->dispatcher(i.effect, effEditGetRect, 0, 0, &rect, 0.0f), 1);
                    EXPECT_EQ(i.effect->dispatcher(i.effect, effEditOpen, 0, 0, i.parent, 0.0f), 1);
                    ++opens;
                } else {
                    i.effect->dispatcher(i.effect, effEditIdle, 0, 0, nullptr, 0.0f);
                    if (rng() & 1) {
                        // The host closes the editor, then destroys its window.
                        i.effect->dispatcher(i.effect, effEditClose, 0, 0, nullptr, 0.0f);
                        DestroyWindow(i.parent);
                        i.parent = nullptr;
                        ++closes;
                    }
                }
                pump();
            } else {
                // Hosts mostly close the editor first; when one does not, the
                // editor's end must take its window and its share of the class.
                const bool closeFirst = rng() & 1;
                if (i.parent && closeFirst) {
                    i.effect->dispatcher(i.effect, effEditClose, 0, 0, nullptr, 0.0f);
                    ++closes;
                }
                i.effect->dispatcher(i.effect, effClose, 0, 0, nullptr, 0.0f);
                if (i.parent) DestroyWindow(i.parent);
                i.parent = nullptr;
                EXPECT_EQ(i.out, solo(i.script, i.blocksDone)) << "instance with seed " << i.script.seed;
                ++compared;
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
                pump();
            }
        }
        int open = 0;
        for (const auto& i : live) open += i->parent != nullptr;
        ASSERT_EQ(classRegistered(), open > 0) << open << " editors open";
        if (rng() % 50 == 0) {
            Sleep(110);  // a meter timer period
            pump();
        }
    }
    pump();
    std::printf("instances: %d created and closed (at most %d at once), %d editor opens, %d closes, %d compared "
                "with a solo run\n",
                created, maxLive, opens, closes, compared);
    EXPECT_EQ(compared, kInstances);
    EXPECT_GT(opens, kInstances / 4);
    EXPECT_FALSE(classRegistered());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--module=", 9) == 0) modulePath = argv[i] + 9;
        else if (std::strncmp(argv[i], "--instances=", 12) == 0) instanceCount = std::atoi(argv[i] + 12);
    LoadedModule module(modulePath);
    dll = &module;
    entry = module.entry("main");
    return RUN_ALL_TESTS();
}
