// What Ardour 7 and LMMS 1.2 do with the module, replayed through its record
// in the order the hosts were seen doing it (tests/hosts/vstlog.cpp logged
// them), against the plain order of a command-line host. The real-host runs
// of tools/ci/stage-hosts.sh compare the two, so each difference the hosts
// make must leave the sound alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/aeffect.h"
#include "tests/host/module_loader.h"

namespace {

using vst::AEffect;
using vst::VstInt32;
using vst::VstIntPtr;

VstIntPtr hostVersion = 2400;

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? hostVersion : 0;
}

PluginEntry moduleMain() {
    static LoadedModule module(VANTREL_MODULE_PATH);
    return module.entry("main");
}

struct Stereo {
    std::vector<float> l, r;
};

// One second of noise, a sweep and silence, different in the two channels.
Stereo stimulus(int rate) {
    Stereo s;
    std::mt19937 noise(7);
    const int n = rate;
    for (int i = 0; i < n; ++i) {
        float l = 0.0f, r = 0.0f;
        if (i < rate * 3 / 10) {
            l = 0.3f * (static_cast<float>(noise() >> 8) / 8388608.0f - 1.0f);
            r = 0.3f * (static_cast<float>(noise() >> 8) / 8388608.0f - 1.0f);
        } else if (i < rate * 8 / 10) {
            const double t = static_cast<double>(i - rate * 3 / 10) / rate;
            const double phase = 2.0 * 3.141592653589793 * 40.0 * (std::exp(6.0 * t) - 1.0) / 6.0;
            l = static_cast<float>(0.4 * std::sin(phase));
            r = static_cast<float>(0.4 * std::cos(phase));
        }
        s.l.push_back(l);
        s.r.push_back(r);
    }
    return s;
}

Stereo silence(int frames) { return {std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)}; }

// pad position, one level and the linear pan law: what the host runs set
const std::vector<std::pair<int, float>> kParams = {{0, 0.2f}, {1, 0.65f}, {5, 0.85f}, {21, 1.0f}};

class Instance {
public:
    Instance() {
        PluginEntry entry = moduleMain();
        if (entry) effect = entry(host);
    }
    ~Instance() {
        if (effect) effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool loaded() const { return effect != nullptr; }
    VstIntPtr dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, op, index, value, ptr, opt);
    }
    void set(const std::vector<std::pair<int, float>>& params) {
        for (const auto& p : params) effect->setParameter(effect, p.first, p.second);
    }
    float getParameter(int index) { return effect->getParameter(effect, index); }
    int numParams() const { return effect->numParams; }

    // One block of processReplacing: frames of in from `at` into out.
    void process(const Stereo& in, Stereo& out, std::size_t at, int frames) {
        float* inputs[2] = {const_cast<float*>(&in.l[at]), const_cast<float*>(&in.r[at])};
        float* outputs[2] = {&out.l[at], &out.r[at]};
        effect->processReplacing(effect, inputs, outputs, frames);
    }

    // Runs input in blocks whose sizes cycle through `blocks`; with
    // newThreadPerBlock each block runs on a thread of its own, as it may on
    // a host's process threads.
    Stereo render(const Stereo& in, const std::vector<int>& blocks, bool newThreadPerBlock = false) {
        Stereo out = silence(static_cast<int>(in.l.size()));
        std::size_t done = 0;
        for (std::size_t k = 0; done < in.l.size(); ++k) {
            const int frames = static_cast<int>(std::min<std::size_t>(blocks[k % blocks.size()], in.l.size() - done));
            if (newThreadPerBlock)
                std::thread([&] { process(in, out, done, frames); }).join();
            else
                process(in, out, done, frames);
            done += frames;
        }
        return out;
    }

    // The whole render on one new thread: its dither generator starts afresh,
    // as it does on a command line's main thread.
    Stereo renderOnNewThread(const Stereo& in, const std::vector<int>& blocks) {
        Stereo out;
        std::thread([&] { out = render(in, blocks); }).join();
        return out;
    }

private:
    AEffect* effect = nullptr;
};

// The command line's order: rate, block size, start, parameters, audio.
Stereo commandLineRender(const Stereo& in, int rate) {
    Instance i;
    if (!i.loaded()) return {};
    i.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    i.dispatch(vst::effSetBlockSize, 0, 512);
    i.dispatch(vst::effMainsChanged, 0, 1);
    i.set(kParams);
    return i.renderOnNewThread(in, {512});
}

double rms(const Stereo& s) {
    double sum = 0.0;
    for (std::size_t i = 0; i < s.l.size(); ++i) sum += double(s.l[i]) * s.l[i] + double(s.r[i]) * s.r[i];
    return s.l.empty() ? 0.0 : std::sqrt(sum / (2.0 * s.l.size()));
}

double maxDifference(const Stereo& a, const Stereo& b) {
    if (a.l.size() != b.l.size()) return INFINITY;
    double m = 0.0;
    for (std::size_t i = 0; i < a.l.size(); ++i)
        m = std::max({m, std::fabs(double(a.l[i]) - b.l[i]), std::fabs(double(a.r[i]) - b.r[i])});
    return m;
}

bool identical(const Stereo& a, const Stereo& b) {
    return a.l.size() == b.l.size() && std::memcmp(a.l.data(), b.l.data(), a.l.size() * sizeof(float)) == 0 &&
           std::memcmp(a.r.data(), b.r.data(), a.r.size() * sizeof(float)) == 0;
}

TEST(HostSequences, ModuleLoads) {
    Instance i;
    ASSERT_TRUE(i.loaded()) << "cannot load " << VANTREL_MODULE_PATH;
}

// Ardour's scanner opens an instance, asks names and capabilities with later
// opcodes and suspends it without ever having started it; LMMS asks for the
// names in another order, with the vendor version between them.
TEST(HostSequences, ScannerQuestions) {
    hostVersion = 2400;
    Instance i;
    ASSERT_TRUE(i.loaded());
    char name[32], vendor[64], product[64];
    std::memset(name, '#', sizeof name);
    std::memset(vendor, '#', sizeof vendor);
    std::memset(product, '#', sizeof product);
    char receive[] = "receiveVstEvents", midi[] = "receiveVstMidiEvent", bypass[] = "bypass";
    EXPECT_EQ(i.dispatch(vst::effOpen), 0);
    EXPECT_EQ(i.dispatch(58), 0);  // interface version: 0, a plug-in of the first version
    EXPECT_EQ(i.dispatch(vst::effGetEffectName, 0, 0, name), 1);
    EXPECT_EQ(i.dispatch(vst::effGetVendorVersion), 1);
    EXPECT_EQ(i.dispatch(vst::effGetVendorString, 0, 0, vendor), 1);
    EXPECT_EQ(i.dispatch(vst::effGetProductString, 0, 0, product), 1);
    EXPECT_STREQ(name, "Vantrel");
    EXPECT_STREQ(vendor, "Brennick");
    EXPECT_STREQ(product, "Vantrel");
    EXPECT_EQ(name[31], '#') << "wrote past the name";
    EXPECT_EQ(i.dispatch(35), 0);  // category
    for (char* can : {receive, midi, bypass}) EXPECT_EQ(i.dispatch(51, 0, 0, can), 0) << can;
    for (int p = 0; p < i.numParams(); ++p) EXPECT_EQ(i.dispatch(26, p), 0) << p;  // can be automated
    unsigned char properties[256];
    std::memset(properties, 0xA5, sizeof properties);
    EXPECT_EQ(i.dispatch(56, 0, 0, properties), 0);
    for (unsigned char b : properties) ASSERT_EQ(b, 0xA5) << "parameter properties written";
    EXPECT_EQ(i.dispatch(vst::effMainsChanged, 0, 0), 0);
}

// Ardour starts the instance as the session loads and runs it on silence for
// seconds before the export, on the thread that will run the export; it
// suspends and resumes it when the export is over. The pre-roll moves only
// the dither generator: the export equals the command line's render of the
// same silence followed by the input, bit for bit.
TEST(HostSequences, ArdourRunsSilenceBeforeTheExport) {
    hostVersion = 2400;
    const int rate = 48000;
    const int preRoll = 40 * 1024;
    const Stereo in = stimulus(rate);
    Stereo withPreRoll = silence(preRoll);
    withPreRoll.l.insert(withPreRoll.l.end(), in.l.begin(), in.l.end());
    withPreRoll.r.insert(withPreRoll.r.end(), in.r.begin(), in.r.end());
    Stereo reference = commandLineRender(withPreRoll, rate);
    ASSERT_GT(rms(reference), 1e-3) << "the module renders silence";
    reference.l.erase(reference.l.begin(), reference.l.begin() + preRoll);
    reference.r.erase(reference.r.begin(), reference.r.begin() + preRoll);

    Instance i;
    ASSERT_TRUE(i.loaded());
    i.dispatch(vst::effOpen);
    i.dispatch(58);
    i.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    i.dispatch(vst::effSetBlockSize, 0, 1024);
    for (int p = 0; p < i.numParams(); ++p) i.dispatch(26, p);
    i.dispatch(vst::effMainsChanged, 0, 1);
    i.set(kParams);
    Stereo out;
    std::thread([&] {
        i.render(silence(preRoll), {1024});
        out = i.render(in, {1024});
        i.dispatch(vst::effMainsChanged, 0, 0);
        i.dispatch(vst::effMainsChanged, 0, 1);
    }).join();
    EXPECT_TRUE(identical(out, reference)) << "largest difference " << maxDifference(out, reference);
}

// Loading a session, Ardour makes each instance, starts it, then sets every
// parameter, 0 to 24 in order, to the value getParameter gave when the
// session was saved, the editor's signals (16, 17, 19, 22) and the settings
// included, and starts it once more. The restored instance must sound as the
// saved one did.
TEST(HostSequences, ArdourRestoresEveryParameter) {
    hostVersion = 2400;
    const int rate = 44100;
    const Stereo in = stimulus(rate);
    const std::vector<std::pair<int, float>> state = {
        {0, 0.9f}, {1, 0.4f}, {3, 0.3f}, {4, 0.8f}, {6, 0.7f}, {8, 0.5f}, {9, 0.25f}, {18, 16.0f}, {21, 1.0f}};

    std::vector<float> saved;
    Stereo original;
    {
        Instance i;
        ASSERT_TRUE(i.loaded());
        i.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        i.dispatch(vst::effMainsChanged, 0, 1);
        i.set(state);
        i.set({{10, 2.0f}, {10, 2.0f}});  // bypass toggled on and off again
        for (int p = 0; p < i.numParams(); ++p) saved.push_back(i.getParameter(p));
        original = i.renderOnNewThread(in, {1024});
    }
    ASSERT_GT(rms(original), 1e-3) << "the module renders silence";

    Instance restored;
    ASSERT_TRUE(restored.loaded());
    restored.dispatch(vst::effOpen);
    restored.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    restored.dispatch(vst::effSetBlockSize, 0, 1024);
    restored.dispatch(vst::effMainsChanged, 0, 1);
    for (int p = 0; p < restored.numParams(); ++p) restored.set({{p, saved[p]}});
    restored.dispatch(vst::effMainsChanged, 0, 1);
    const Stereo out = restored.renderOnNewThread(in, {1024});
    EXPECT_TRUE(identical(out, original)) << "largest difference " << maxDifference(out, original);
}

// LMMS starts the instance at 44.1 kHz with 256-frame blocks, sets the
// parameters, then stops it, sends the render rate and starts it again.
// The instance must run at the last rate it was given.
TEST(HostSequences, LmmsSendsTheRenderRateAfterStarting) {
    hostVersion = 2300;
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        const Stereo in = stimulus(rate);
        const Stereo reference = commandLineRender(in, rate);
        ASSERT_GT(rms(reference), 1e-3) << "the module renders silence";

        Instance i;
        ASSERT_TRUE(i.loaded());
        char text[64];
        i.dispatch(vst::effOpen);
        i.dispatch(vst::effSetBlockSize, 0, 256);
        i.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        i.dispatch(vst::effMainsChanged, 0, 1);
        for (VstInt32 op : {vst::effGetEffectName, vst::effGetVendorVersion, vst::effGetVendorString,
                            vst::effGetProductString})
            i.dispatch(op, 0, 0, text);
        i.set(kParams);
        for (int p = 0; p < i.numParams(); ++p) i.dispatch(vst::effGetParamName, p, 0, text);
        i.dispatch(vst::effMainsChanged, 0, 0);
        i.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        i.dispatch(vst::effMainsChanged, 0, 1);
        const Stereo out = i.renderOnNewThread(in, {256});
        EXPECT_TRUE(identical(out, reference)) << "largest difference " << maxDifference(out, reference);
    }
    // and the rate matters: the 44.1 kHz filters do not give the 48 kHz sound
    const Stereo in = stimulus(48000);
    EXPECT_GT(maxDifference(commandLineRender(in, 48000), commandLineRender(in, 44100)), 1e-3);
}

// Hosts choose their block size (LMMS 256, Ardour 1024 or its buffer size,
// Audacity 8192 with a short last block, the command line 512) and may send
// more frames than they announced. The sound must not depend on it.
TEST(HostSequences, BlockSizesDoNotChangeTheSound) {
    const int rate = 44100;
    const Stereo in = stimulus(rate);
    Stereo first;
    const std::vector<std::vector<int>> patterns = {{512}, {256}, {1024}, {8192}, {1}, {7, 333, 1, 4096, 64}};
    for (const auto& blocks : patterns) {
        Instance i;
        ASSERT_TRUE(i.loaded());
        i.dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        i.dispatch(vst::effSetBlockSize, 0, 256);  // smaller than most blocks sent
        i.dispatch(vst::effMainsChanged, 0, 1);
        i.set(kParams);
        const Stereo out = i.renderOnNewThread(in, blocks);
        if (first.l.empty()) {
            first = out;
            ASSERT_GT(rms(first), 1e-3) << "the module renders silence";
        } else {
            EXPECT_TRUE(identical(out, first)) << "blocks of " << blocks[0] << "...: largest difference "
                                               << maxDifference(out, first);
        }
    }
}

// With several process threads Ardour hands each instance to whichever
// thread is free, so one instance's blocks land on different threads and
// draw from different dither generators. The rest of the sound must not
// follow the thread. A different dither sequence alone moves the output by a
// few 1e-4 at most (the low band's single-precision rounding magnifies it on
// bass); state lost or mixed up between threads would move it by far more.
TEST(HostSequences, ProcessThreadsMayChangeBetweenBlocks) {
    const int rate = 48000;
    const Stereo in = stimulus(rate);
    const Stereo reference = commandLineRender(in, rate);
    ASSERT_GT(rms(reference), 1e-3) << "the module renders silence";
    Instance a, b;
    ASSERT_TRUE(a.loaded() && b.loaded());
    for (Instance* i : {&a, &b}) {
        i->dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        i->dispatch(vst::effSetBlockSize, 0, 1024);
        i->dispatch(vst::effMainsChanged, 0, 1);
        i->set(kParams);
    }
    // every block on a new thread, a's and then b's, as a process thread
    // would take two instances in turn
    std::vector<Stereo> outs(2, silence(static_cast<int>(in.l.size())));
    for (std::size_t at = 0; at < in.l.size(); at += 1024) {
        const int frames = static_cast<int>(std::min<std::size_t>(1024, in.l.size() - at));
        std::thread([&] {
            a.process(in, outs[0], at, frames);
            b.process(in, outs[1], at, frames);
        }).join();
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LT(maxDifference(outs[k], reference), 1e-3);
    }
}

}  // namespace
