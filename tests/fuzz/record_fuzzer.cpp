// Drives one effect record with a host call sequence decoded from the input:
// any dispatcher opcode and argument, any parameter index and float bit
// pattern, audio blocks of any size and content, suspends, rate and program
// changes, and the editor's window messages (on the raster layer) with any
// mouse position. After every audio call the output must be finite and
// within +-1 (or the input itself in bypass); at the end, normal audio must
// come out finite and, after a reset of the settings, as a fresh instance's,
// and no editor may still hold the shared panel resources.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "editor/panel_input.h"
#include "editor/raster_layer.h"
#include "editor/surround_panner_editor.h"
#include "frame/aeffect.h"
#include "model/surround_panner.h"
#include "plugin/editor_factory.h"
#include "tests/fuzz/fuzz_input.h"

using namespace vst;

namespace {

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

panel::RasterPlatform& platform() {
    static panel::RasterPlatform p{panel::pictureFilesIn(VANTREL_PANEL_DIR)};
    return p;
}

// The editor of the instance under test; the effect owns it.
SurroundPannerEditor* editor = nullptr;
int parentWindow = 0;  // what the host hands effEditOpen

// An instance with an editor on the raster layer: no window system here.
AEffect* create() {
    auto* effect = new SurroundPannerEdit(host);
    delete effect->getEditor();
    new SurroundPannerEditor(effect, platform());
    editor = static_cast<SurroundPannerEditor*>(effect->getEditor());
    return effect->getAeffect();
}

// The window procedure's part: any message the editor's window can get.
void windowMessage(fuzz::Input& in) {
    panel::Window* w = editor->getWindow();
    const std::uint8_t what = in.u8();
    if (!w) return;
    // Now and then the message finds no editor in the window's user data.
    SurroundPannerEditor* target = (what & 0x80) ? nullptr : editor;
    const auto coordinate = [&in] {
        const std::uint8_t how = in.u8();
        return how < 200 ? static_cast<int>(static_cast<std::int16_t>(in.u8() * 2 + (how & 1) - 8))
                         : static_cast<int>(in.i32());
    };
    switch (what % 8) {
        case 0: panel::onPlaced(target, *w); break;
        case 1: panel::onPaint(target, *w); break;
        case 2: panel::onTimer(target, *w); break;
        case 3: {
            const int x = coordinate();
            panel::onLeftButtonDown(target, *w, x, coordinate());
            break;
        }
        case 4: {
            const int x = coordinate();
            panel::onMouseMove(target, *w, x, coordinate());
            break;
        }
        case 5: panel::onLeftButtonUp(target, *w); break;
        case 6: panel::onRightButtonDown(target, *w); break;
        case 7: panel::onCaptureLost(target); break;
    }
}

void destroy(AEffect* e) {
    if (e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f) != 1) fuzz::fail("effClose answer");
}

const float kSpecial[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 57.0f / 91.0f, 2.0f, 260.0f / 256.0f, 92.0f / 91.0f, 1e30f, -1e30f,
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::signaling_NaN(), FLT_MIN, 1e-40f, -1.4e-45f, FLT_MAX, -FLT_MAX, 4095.0f,
    4096.0f, 2147483648.0f, -2147483904.0f, 8.0f, 12.0f, 16.0f, 20.0f, 1e-7f, 1.907e-6f, -1.907e-6f, 3.0f,
    0.99999994f, -0.5f, 1e10f};
constexpr int kNumSpecial = sizeof kSpecial / sizeof kSpecial[0];

float pickFloat(fuzz::Input& in) {
    const std::uint8_t how = in.u8();
    if (how < 160) return kSpecial[how % kNumSpecial];
    if (how < 220) return static_cast<float>(in.u8()) / 255.0f;  // ordinary settings
    return in.bits();
}

VstInt32 pickIndex(fuzz::Input& in) {
    const std::uint8_t b = in.u8();
    if (b < 240) return static_cast<VstInt32>(b % 30) - 2;  // -2 .. 27
    return in.i32();
}

VstInt32 pickBlock(fuzz::Input& in) {
    static const VstInt32 sizes[] = {0, 1, 2, 3, 7, 63, 64, 511, 512, 1000, 4097, 8192, -1, -8192};
    const std::uint8_t b = in.u8();
    if (b < 200) return sizes[b % (sizeof sizes / sizeof sizes[0])];
    return static_cast<VstInt32>(in.u32() % 8193);
}

// Fills a block from a mode and a seed: silence, noise at any level, special
// values, raw bit patterns, full-scale tones, DC.
void fillBlock(fuzz::Input& in, float* left, float* right, int n) {
    const std::uint8_t mode = in.u8() % 7;
    const float level = pickFloat(in);
    std::uint32_t s = in.u32() | 1u;
    const auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    for (int i = 0; i < n; ++i) {
        for (float* ch : {left, right}) {
            float v = 0.0f;
            switch (mode) {
                case 0: v = 0.0f; break;
                case 1: v = level * (static_cast<float>(next() >> 8) / 8388608.0f - 1.0f); break;
                case 2: v = kSpecial[next() % kNumSpecial]; break;
                case 3: {
                    const std::uint32_t b = next();
                    std::memcpy(&v, &b, sizeof v);
                    break;
                }
                case 4: v = std::sin(static_cast<float>(i) * 0.05f) * (ch == left ? 1.0f : -1.0f); break;
                case 5: v = level; break;
                case 6: v = (i % 97 == 0) ? level : 0.0f; break;
            }
            ch[i] = v;
        }
    }
}

bool inRange(float v) { return std::isfinite(v) && v >= -1.0f && v <= 1.0f; }

struct Block {
    std::unique_ptr<float[]> in[2], out[2];
    std::unique_ptr<float[]> before[2];  // what the output held before the call
    int size;
    explicit Block(int n) : size(n) {
        const int alloc = n > 0 ? n : 1;  // exact sizes: ASan sees any overrun
        for (int c = 0; c < 2; ++c) {
            in[c].reset(new float[alloc]);
            out[c].reset(new float[alloc]);
            before[c].reset(new float[alloc]);
        }
    }
};

// One audio call and the checks on its result; answers the frames it took.
int audioCall(AEffect* e, fuzz::Input& in, bool replacing) {
    const VstInt32 frames = pickBlock(in);
    const bool inPlace = in.u8() & 1;
    Block b(frames);
    const int n = frames > 0 ? frames : 1;
    fillBlock(in, b.in[0].get(), b.in[1].get(), n);
    for (int c = 0; c < 2; ++c) {
        if (inPlace) continue;
        // Replacing overwrites whatever was there; accumulating adds to silence.
        for (int i = 0; i < n; ++i) b.out[c][i] = replacing ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
    }
    float* ins[2] = {b.in[0].get(), b.in[1].get()};
    float* outs[2] = {inPlace ? b.in[0].get() : b.out[0].get(), inPlace ? b.in[1].get() : b.out[1].get()};
    for (int c = 0; c < 2; ++c) std::memcpy(b.before[c].get(), ins[c], sizeof(float) * n);
    float outBefore[2][1] = {{outs[0][0]}, {outs[1][0]}};

    const bool bypassed = e->getParameter(e, model::kBypass) == 1.0f;
    (replacing ? e->processReplacing : e->process)(e, ins, outs, frames);

    if (frames <= 0) {
        for (int c = 0; c < 2; ++c)
            if (std::memcmp(&outs[c][0], outBefore[c], sizeof(float)) != 0) fuzz::fail("count <= 0 wrote", frames);
        return 1;
    }
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < frames; ++i) {
            const float x = b.before[c][i];
            const float y = outs[c][i];
            if (bypassed) {
                // Bypass passes the input through, bit for bit, or adds it.
                const float want = (replacing || inPlace) ? (replacing ? x : x + x) : 0.0f + x;
                if (std::memcmp(&y, &want, sizeof y) != 0 && !(std::isnan(y) && std::isnan(want)))
                    fuzz::fail("bypass output", i, y);
            } else if (replacing || !inPlace) {
                if (!inRange(y)) fuzz::fail(replacing ? "processReplacing output" : "process output", i, y);
            } else if (std::isfinite(x)) {
                const double added = static_cast<double>(y) - static_cast<double>(x);
                // Lt is within +-1; the float sum rounds by half an ulp of the larger.
                if (!(std::fabs(added) <= 1.0 + (std::fabs(static_cast<double>(x)) + 1.0) * 1.2e-7))
                    fuzz::fail("process added beyond +-1", i, added);
            }
        }
    }
    return frames;
}

void dispatcherCall(AEffect*& e, fuzz::Input& in) {
    const std::uint8_t pick = in.u8();
    const VstInt32 opcode = pick < 220 ? static_cast<VstInt32>(pick % 64) - 4 : in.i32();
    const VstInt32 index = in.u8() < 200 ? pickIndex(in) : in.i32();
    const VstIntPtr value = in.u8() < 200 ? static_cast<VstIntPtr>(static_cast<std::int8_t>(in.u8())) : in.i32();
    const float opt = pickFloat(in);
    const bool nullPtr = in.u8() < 20;

    if (opcode == effClose) {
        destroy(e);
        e = create();
        return;
    }
    // Buffers at the sizes hosts give for each request, exactly, so that ASan
    // catches a write past them.
    std::size_t size = 256;
    switch (opcode) {
        case effSetProgramName: size = 512; break;
        case effGetProgramName: size = 24; break;
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName: size = 64; break;
        case effGetEffectName: size = 32; break;
        case effGetVendorString:
        case effGetProductString: size = 64; break;
        case effEditGetRect:
        case effGetChunk: size = sizeof(void*); break;
        default: break;
    }
    std::unique_ptr<char[]> buffer(new char[size]);
    std::memset(buffer.get(), 0x5a, size);
    if (opcode == effSetProgramName || opcode >= effNumOpcodes || opcode < 0) in.text(buffer.get(), size - 1);
    else if (size >= sizeof(void*) && (opcode == effEditGetRect || opcode == effGetChunk))
        std::memset(buffer.get(), 0, size);
    void* ptr = nullPtr ? nullptr : buffer.get();
    if (opcode == effEditOpen && ptr) ptr = &parentWindow;

    const VstIntPtr answer = e->dispatcher(e, opcode, index, value, ptr, opt);
    // Windows the editor has let go of are the host's to destroy.
    auto& windows = platform().windows();
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](const auto& w) { return w->editor == nullptr; }),
                  windows.end());

    const bool named = opcode == effGetEffectName || opcode == effGetVendorString || opcode == effGetProductString ||
                       opcode == effGetVendorVersion;
    if ((opcode < 0 || opcode >= effNumOpcodes) && !named && answer != 0) fuzz::fail("unknown opcode answered", opcode);
    if (opcode == effIdentify && answer != kIdentifyAnswer) fuzz::fail("effIdentify answer", answer);
    if (opcode == effGetChunk && (answer != 0 || (ptr && *static_cast<void**>(ptr) != nullptr)))
        fuzz::fail("effGetChunk answered a chunk");
    if (opcode == effGetProgram && (answer < 0 || answer >= e->numPrograms)) fuzz::fail("program out of range", answer);
    if (ptr && (opcode == effGetProgramName || opcode == effGetParamLabel || opcode == effGetParamDisplay ||
                opcode == effGetParamName || (named && opcode != effGetVendorVersion))) {
        if (::strnlen(buffer.get(), size) == size) fuzz::fail("name not terminated in its buffer", opcode);
    }
    if (opcode == effEditGetRect && answer != 0 && ptr) {
        const ERect* r = *static_cast<ERect**>(ptr);
        if (!r) fuzz::fail("effEditGetRect answered without a rectangle");
        volatile int width = r->right - r->left;  // must be readable
        (void)width;
    }
}

// Settings a user would have, the same for the instance and its reference.
void normalSettings(AEffect* e) {
    const float values[][2] = {{0, 0.3f},  {1, 0.6f},         {2, 0.5f},         {3, model::kUnityLevel},
                               {4, 0.7f},  {5, 0.55f},        {6, 0.6f},         {7, 0.62f},
                               {8, 0.5f},  {9, 0.25f},        {10, 0.0f},        {11, 0.0f},        {16, 0.0f},
                               {18, 20.0f}, {20, 0.0f},       {21, 0.0f},        {22, 0.0f}};
    for (const auto& v : values) e->setParameter(e, static_cast<VstInt32>(v[0]), v[1]);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
}

void normalAudio(AEffect* e, float* out[2], int frames, std::uint32_t seed) {
    std::vector<float> l(frames), r(frames);
    for (int i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        l[i] = static_cast<float>(seed >> 9) / 8388608.0f - 0.5f;
        r[i] = 0.4f * std::sin(static_cast<float>(i) * 0.031f);
    }
    float* ins[2] = {l.data(), r.data()};
    for (int done = 0; done < frames; done += 512) {
        float* ins2[2] = {ins[0] + done, ins[1] + done};
        float* outs2[2] = {out[0] + done, out[1] + done};
        e->processReplacing(e, ins2, outs2, frames - done < 512 ? frames - done : 512);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    AEffect* e = create();
    long samples = 0;
    for (int step = 0; step < 4000 && !in.empty() && samples < (1L << 15); ++step) {
        switch (in.u8() % 11) {
            case 0: dispatcherCall(e, in); break;
            case 1:
            case 2: {
                const VstInt32 index = pickIndex(in);
                e->setParameter(e, index, pickFloat(in));
                break;
            }
            case 3: {
                const VstInt32 index = pickIndex(in);
                const float v = e->getParameter(e, index);
                if ((index < 0 || index >= model::kNumParams) && v != 0.0f) fuzz::fail("unknown parameter read", index);
                break;
            }
            case 4:
            case 5: samples += audioCall(e, in, true); break;
            case 6: samples += audioCall(e, in, false); break;
            case 7: e->dispatcher(e, effMainsChanged, 0, in.u8() & 1, nullptr, 0.0f); break;
            case 8: e->dispatcher(e, effSetProgram, 0, static_cast<std::int8_t>(in.u8()) % 4, nullptr, 0.0f); break;
            case 9: e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, pickFloat(in)); break;
            case 10: windowMessage(in); break;
        }
    }

    // Whatever came before, normal audio comes out finite and limited.
    constexpr int kFrames = 1024;
    std::vector<float> a(kFrames), b(kFrames);
    float* outs[2] = {a.data(), b.data()};
    const bool bypassed = e->getParameter(e, model::kBypass) == 1.0f;
    normalAudio(e, outs, kFrames, 7);
    for (int i = 0; i < kFrames; ++i)
        if (!(bypassed ? std::isfinite(a[i]) && std::isfinite(b[i]) : inRange(a[i]) && inRange(b[i])))
            fuzz::fail("normal audio after the sequence", i, a[i]);

    // With user settings back it sounds exactly as a fresh instance: the
    // glide from wherever the sequence left the pad runs out, a suspend clears
    // the histories, and from there both render the same bits, each on a
    // fresh thread so that both draw the same dither sequence (the generator
    // is per thread).
    AEffect* fresh = create();
    constexpr int kGlide = 1024;  // a pan glide takes 1000 samples
    constexpr int kCompare = 2048;
    std::vector<float> la(kCompare), ra(kCompare), lb(kCompare), rb(kCompare);
    float* outA[2] = {la.data(), ra.data()};
    float* outB[2] = {lb.data(), rb.data()};
    for (AEffect* x : {e, fresh}) {
        normalSettings(x);
        normalAudio(x, outA, kGlide, 5);
        x->dispatcher(x, effMainsChanged, 0, 0, nullptr, 0.0f);
    }
    std::thread([&] { normalAudio(e, outA, kCompare, 99); }).join();
    std::thread([&] { normalAudio(fresh, outB, kCompare, 99); }).join();
    for (int i = 0; i < kCompare; ++i) {
        if (std::memcmp(&la[i], &lb[i], sizeof(float)) != 0 || std::memcmp(&ra[i], &rb[i], sizeof(float)) != 0)
            fuzz::fail("instance did not recover", i, la[i] - lb[i]);
    }
    destroy(fresh);
    destroy(e);
    // Closed or not, no editor of a destroyed instance keeps the panel.
    if (SurroundPannerEditor::openEditorCount() != 0 || platform().hasSharedResources())
        fuzz::fail("panel resources outlive their editors", SurroundPannerEditor::openEditorCount());
    platform().windows().clear();
    return 0;
}
