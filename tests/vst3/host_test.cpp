// The VST3 bundles in our own host, held to the parameter table and to the
// VST 1.0 modules: every render must equal the module's fed the same input
// and the same changes at the same samples, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/decoder_parameters.h"
#include "model/parameters.h"
#include "tests/render/render_support.h"
#include "tests/vst3/vst3_host.h"

using namespace vst3host;
namespace dp = model::decoder_params;

namespace {

using Channels = std::vector<std::vector<float>>;

constexpr double kRate = 48000.0;
// The block both renders default to, and also the maximum the tests pass to setup(), so no process
// call may carry more frames than this.
constexpr int kBlock = 512;

struct Bundle {
    const char* vst3;  // the bundle's binary
    const char* vst1;  // the VST 1.0 module of the same effect
    const char* name;
    const char* subCategories;
};
const Bundle kEncoder = {VANTREL_VST3_ENCODER, VANTREL_VST1_ENCODER, "Vantrel", "Fx|Spatial"};
const Bundle kDecoder = {VANTREL_VST3_DECODER, VANTREL_VST1_DECODER, "Vantrel Decoder", "Fx|Surround"};

// A change at a sample of the whole render: the VST3 side sends `normalized`,
// the VST 1.0 side sets `value`.
struct Change {
    int at;
    int id;
    // The two values name one setting, each on its own scale: the dither change below with
    // `normalized` 0.5 has `value` 12.0f. A mismatched pair would make the two renders differ for
    // no fault of the plug-in.
    double normalized;
    float value;
};
// For parameters whose VST 1.0 value already runs from 0 to 1. The float is widened to double,
// which is exact, so both sides start from the same number. List parameters with other units are
// written out as {at, id, normalized, value}.
Change change(int at, int id, float value) { return {at, id, value, value}; }

// Samples are drawn frame by frame across the channels, so a mono signal is not the first channel
// of a stereo one made from the same seed. The same three arguments give the same signal again.
Channels noise(int channels, int frames, std::uint32_t seed) {
    render::Noise n{seed};
    Channels c(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (int i = 0; i < frames; ++i)
        for (auto& ch : c) ch[static_cast<std::size_t>(i)] = 0.5f * n.next();
    return c;
}

// A byte comparison is stricter than ==: 0.0f and -0.0f count as different, and two NaNs with the
// same bits count as equal. The sizes are compared first, so memcmp stays inside both buffers.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Frames where two channels differ, for the failure message.
std::string firstDifference(const Channels& a, const Channels& b) {
    // Channels are scanned one after the other, so the frame reported is the first in the lowest
    // differing channel, not necessarily the earliest in time. std::to_string prints six decimals,
    // so a difference in the last bits can show two equal numbers.
    for (std::size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (std::size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + ": " +
                       std::to_string(a[c][i]) + " vs " + std::to_string(b[c][i]);
    return a.size() == b.size() ? "none" : "channel counts differ";
}

// The ASSERT macros return from this helper only: the first differing channel ends the comparison
// and fails the test, but the calling test goes on with its next line.
void expectSame(const Channels& a, const Channels& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t c = 0; c < a.size(); ++c) ASSERT_TRUE(sameBits(a[c], b[c])) << firstDifference(a, b);
}

class Plugin {
public:
    explicit Plugin(const Bundle& b) : module(b.vst3), instance(module.factory(), host) {}
    bool ok() const { return module.entered && instance.ok; }
    IComponent* component() const { return instance.component; }
    IAudioProcessor* processor() const { return instance.processor; }
    IEditController* controller() const { return instance.controller; }

    // The interface takes arrays of arrangements with their counts. The addresses of the two
    // parameters serve as arrays of length one, since these plug-ins have one audio bus on each
    // side.
    tresult arrange(SpeakerArrangement in, SpeakerArrangement out) {
        return processor()->setBusArrangements(&in, 1, &out, 1);
    }
    // VST3 expects this while the component is inactive, so call it before start() or after
    // stop(). The block given here is an upper limit: shorter calls, such as the last one of a
    // render, are allowed.
    tresult setup(double rate, int block, int32 size = kSample32) {
        ProcessSetup s{kOffline, size, block, rate};
        return processor()->setupProcessing(s);
    }
    // Activation comes before processing is switched on, and stop() undoes the two in the opposite
    // order, as the VST3 call sequence demands.
    void start() {
        component()->setActive(1);
        processor()->setProcessing(1);
    }
    void stop() {
        processor()->setProcessing(0);
        component()->setActive(0);
    }
    // One process call; in and out are the buses' channels from `at`.
    tresult process(Channels& in, Channels& out, int at, int frames, Changes* changes, uint64 inSilence = 0,
                    uint64* outSilence = nullptr) {
        // The pointers lead straight into the caller's vectors, moved on by `at`, so the plug-in
        // writes its output in place. Each channel must hold at least `at` + `frames` samples;
        // with zero frames the pointers are still valid.
        std::vector<float*> ins, outs;
        for (auto& c : in) ins.push_back(c.data() + at);
        for (auto& c : out) outs.push_back(c.data() + at);
        ProcessCall call(ins, outs, frames, changes, inSilence);
        const tresult r = processor()->process(call.data);
        // The plug-in reports output silence by writing to the bus structure during the call, so
        // the flags can be read only afterwards and before `call` goes out of scope.
        if (outSilence) *outSilence = call.outBus.silenceFlags;
        return r;
    }
    // The whole input in blocks, each block's changes as queue points.
    Channels render(Channels in, int outChannels, const std::vector<Change>& changes, int block = kBlock) {
        // The length is taken from the first channel, so the input needs at least one channel and
        // all of them must be equally long.
        const int frames = static_cast<int>(in[0].size());
        Channels out(static_cast<std::size_t>(outChannels), std::vector<float>(static_cast<std::size_t>(frames)));
        for (int at = 0; at < frames; at += block) {
            // The last block is cut to what is left: 12000 frames in blocks of 512 give 23 full
            // blocks and one of 224.
            const int n = std::min(block, frames - at);
            // A new queue for each block, with offsets counted from the block's start: a change at
            // sample 522 goes to the block starting at 512 as offset 10. The range is half open,
            // so a change on a boundary is sent once, with the later block. Points enter in list
            // order, so the list must be in time order.
            Changes q;
            for (const Change& c : changes)
                if (c.at >= at && c.at < at + n) q.add(static_cast<ParamID>(c.id), c.at - at, c.normalized);
            EXPECT_EQ(process(in, out, at, n, &q), kResultOk);
        }
        return out;
    }
    std::vector<unsigned char> state() {
        MemoryStream s;
        EXPECT_EQ(component()->getState(&s), kResultOk);
        return s.data;
    }

    // Members are built in this order and destroyed in reverse. The instance is made from the
    // module's factory and is handed the host, so both must exist before it and outlive it.
    // Reordering these declarations would break construction or leave the instance released after
    // its binary is gone.
    HostApplication host;
    Module module;
    Instance instance;
};

// The VST 1.0 module of the same effect, driven the same way.
class Vst1 {
public:
    explicit Vst1(const Bundle& b, double rate = kRate, int block = kBlock) {
        // If the binary does not load or its entry returns null, `e` stays null and the
        // constructor stops. render() and restart() use `e` unchecked, so a test has to make sure
        // it is set before calling them.
        if (render::Entry entry = render::loadEntry(nativePath(b.vst1).c_str())) e = entry(render::host);
        if (!e) return;
        e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        e->dispatcher(e, vst::effSetBlockSize, 0, block, nullptr, 0.0f);
        // Rate and block size are set before the effect is switched on, the order VST hosts
        // follow, so that it starts with its final settings.
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    ~Vst1() {
        if (e) e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    }
    // The counterpart of stop(), setup() and start() on the VST3 side: the rate changes only while
    // the effect is switched off. Parameters are not touched here.
    void restart(double rate) {
        e->dispatcher(e, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    // Blocks as the VST3 render's, split at each change's sample. A mono
    // input feeds both of the effect's inputs.
    Channels render(const Channels& input, const std::vector<Change>& changes, int block = kBlock) {
        // A copy, both because the effect wants non-const sample pointers and because a mono input
        // gets a second, identical channel.
        Channels in = input;
        if (in.size() == 1) in.push_back(in[0]);
        const int frames = static_cast<int>(in[0].size());
        // Sized by the effect's own output count, which does not follow the chosen layout. Where
        // the layout uses fewer channels, the caller trims the result with firstChannels().
        Channels out(static_cast<std::size_t>(e->numOutputs), std::vector<float>(static_cast<std::size_t>(frames)));
        std::size_t next = 0;
        for (int at = 0; at < frames;) {
            // The end of the block grid cell that holds `at`, not `at` + `block`. After a split at
            // 522 the block still ends at (522 / 512 + 1) * 512 = 1024, so the later boundaries
            // stay where the VST3 render has them.
            const int blockEnd = std::min((at / block + 1) * block, frames);
            // Applies everything due by now, in list order. Only the front of the list is looked
            // at, so `changes` must be sorted by `at`; an entry out of order would hold back those
            // behind it.
            while (next < changes.size() && changes[next].at <= at) {
                e->setParameter(e, changes[next].id, changes[next].value);
                ++next;
            }
            // Stops at the next change if it lies inside this block. From 512 with a change due at
            // 522, the effect gets 10 frames, then the change, then the rest up to 1024. The loop
            // above has used up all changes due at `at`, so `end` is always greater than `at` and
            // no call is empty.
            const int end = next < changes.size() && changes[next].at < blockEnd ? changes[next].at : blockEnd;
            std::vector<float*> ins, outs;
            for (auto& c : in) ins.push_back(c.data() + at);
            for (auto& c : out) outs.push_back(c.data() + at);
            e->processReplacing(e, ins.data(), outs.data(), end - at);
            at = end;
        }
        return out;
    }
    // Set to null before the constructor body runs, so the destructor can tell a failed load from
    // an open effect.
    vst::AEffect* e = nullptr;
};

// Each audio thread has one dither generator per binary, starting from the
// same seed: two renders compared each run on a thread of their own, so both
// draw the same sequence whatever ran before.
template <class F>
auto fresh(F f) -> decltype(f()) {
    // The result is default-constructed here and assigned on the other thread, so `f` must return
    // a value. Joining before the return keeps the captured references valid and means two fresh()
    // arguments of one call never run at the same time, whichever is evaluated first.
    decltype(f()) result;
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

// Drops the outputs a smaller layout does not use, so the channel counts match. `n` should not
// exceed the channels present, as resize would add empty ones.
Channels firstChannels(Channels c, int n) {
    c.resize(static_cast<std::size_t>(n));
    return c;
}

// --- factory and class

TEST(Vst3Bundles, FactoryAndClassInfo) {
    for (const Bundle* b : {&kEncoder, &kDecoder}) {
        SCOPED_TRACE(b->name);
        Module m(b->vst3);
        ASSERT_TRUE(m.entered);
        IPluginFactory* f = m.factory();
        ASSERT_NE(f, nullptr);
        PFactoryInfo fi{};
        ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
        EXPECT_STREQ(fi.vendor, "Brennick");
        ASSERT_EQ(f->countClasses(), 1);
        void* obj = nullptr;
        ASSERT_EQ(f->queryInterface(IPluginFactory2::iid.bytes, &obj), kResultOk);
        auto* f2 = static_cast<IPluginFactory2*>(obj);
        PClassInfo2 ci{};
        ASSERT_EQ(f2->getClassInfo2(0, &ci), kResultOk);
        EXPECT_STREQ(ci.category, "Audio Module Class");
        EXPECT_STREQ(ci.name, b->name);
        EXPECT_STREQ(ci.subCategories, b->subCategories);
        EXPECT_STREQ(ci.vendor, "Brennick");
        EXPECT_STREQ(ci.version, VANTREL_PROJECT_VERSION);
        EXPECT_STREQ(ci.sdkVersion, "VST 3.7.2");
        EXPECT_EQ(ci.cardinality, kManyInstances);
        // Index 1 is one past the only class, so it must fail rather than describe something.
        EXPECT_NE(f2->getClassInfo2(1, &ci), kResultOk);
        // Asked for another class, or an interface it has not, it makes nothing.
        char other[16] = {1, 2, 3};
        // Starts as a non-null pointer so that the null check after the call proves the factory
        // cleared it, and did not merely leave it alone.
        obj = reinterpret_cast<void*>(1);
        EXPECT_NE(f->createInstance(other, IComponent::iid.bytes, &obj), kResultOk);
        EXPECT_EQ(obj, nullptr);
        // The real class id is needed here, so that the refusal can come only from the interface
        // asked for.
        PClassInfo c1{};
        ASSERT_EQ(f->getClassInfo(0, &c1), kResultOk);
        EXPECT_NE(f->createInstance(c1.cid, IPlugView::iid.bytes, &obj), kResultOk);
        EXPECT_EQ(obj, nullptr);
    }
}

TEST(Vst3Bundles, OneObjectIsComponentProcessorAndController) {
    Plugin p(kEncoder);
    ASSERT_TRUE(p.ok());
    TUID cid;
    // There is no separate controller class to name. A host then asks the component itself for the
    // controller interface.
    EXPECT_EQ(p.component()->getControllerClassId(cid), kResultFalse);
    EXPECT_EQ(p.processor()->getLatencySamples(), 0u);
    EXPECT_EQ(p.processor()->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(p.processor()->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_NE(p.setup(kRate, kBlock, kSample64), kResultOk);
    EXPECT_EQ(p.component()->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(p.component()->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(p.component()->getBusCount(kAudio, kOutput), 1);
}

// --- buses

struct Arrangement {
    const Bundle* bundle;
    SpeakerArrangement in, out;
    // The expected answer: true if the plug-in must accept the pair and report it, false if it
    // must refuse it and keep what it had.
    bool taken;
};

TEST(Vst3Bundles, BusArrangementsTakenOrRefused) {
    const Arrangement cases[] = {
        {&kEncoder, kStereo, kStereo, true},  {&kEncoder, kMono, kStereo, true},
        {&kEncoder, kStereo, kMono, false},   {&kEncoder, k51, kStereo, false},
        {&kEncoder, kStereo, k51, false},     {&kEncoder, kEmpty, kStereo, false},
        {&kDecoder, kStereo, k51, true},      {&kDecoder, kStereo, k40Cine, true},
        {&kDecoder, kStereo, kStereo, true},  {&kDecoder, kMono, k51, false},
        {&kDecoder, kStereo, kMono, false},   {&kDecoder, kStereo, kSpeakerL | kSpeakerR | kSpeakerLs | kSpeakerRs, false},
        {&kDecoder, kStereo, k51 | kSpeakerCs, false},
    };
    for (const Arrangement& c : cases) {
        SCOPED_TRACE(std::string(c.bundle->name) + " in " + std::to_string(c.in) + " out " + std::to_string(c.out));
        Plugin p(*c.bundle);
        ASSERT_TRUE(p.ok());
        // Every case has a new instance, so these are the initial arrangements. A refusal must
        // leave both sides as they were, even when just one of the two was unsuitable.
        SpeakerArrangement before[2];
        p.processor()->getBusArrangement(kInput, 0, before[0]);
        p.processor()->getBusArrangement(kOutput, 0, before[1]);
        EXPECT_EQ(p.arrange(c.in, c.out), c.taken ? kResultTrue : kResultFalse);
        SpeakerArrangement now[2];
        p.processor()->getBusArrangement(kInput, 0, now[0]);
        p.processor()->getBusArrangement(kOutput, 0, now[1]);
        EXPECT_EQ(now[0], c.taken ? c.in : before[0]);
        EXPECT_EQ(now[1], c.taken ? c.out : before[1]);
        BusInfo bus{};
        ASSERT_EQ(p.component()->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
        int bits = 0;
        // Each speaker is one bit, and a &= a - 1 clears the lowest bit set, so the loop counts
        // speakers: six for 5.1, two for stereo. The bus must report that many channels.
        for (SpeakerArrangement a = now[1]; a; a &= a - 1) ++bits;
        EXPECT_EQ(bus.channelCount, bits);
    }
    // Two buses on a side are refused too, and the current ones keep working.
    Plugin p(kDecoder);
    ASSERT_TRUE(p.ok());
    SpeakerArrangement ins[2] = {kStereo, kStereo}, out = k51;
    EXPECT_EQ(p.processor()->setBusArrangements(ins, 2, &out, 1), kResultFalse);
    ASSERT_EQ(p.setup(kRate, kBlock), kResultOk);
    p.start();
    Vst1 ref(kDecoder);
    // This instance has taken no arrangement, so the six channels rendered below are its initial
    // 5.1 output. The module is set to the same layout through its parameter, index 1.
    ref.e->setParameter(ref.e, dp::kOutput, dp::valueForLayout(1));
    const Channels in = noise(2, 2048, 7);
    expectSame(fresh([&] { return p.render(in, 6, {}); }), fresh([&] { return ref.render(in, {}); }));
}

// --- parameters against the table

std::string title(IEditController* c, int index, vst3::ParameterInfo& info) {
    EXPECT_EQ(c->getParameterInfo(index, info), kResultOk);
    std::string s;
    // Keeps the low byte of each UTF-16 unit, which is right for ASCII titles. A title with other
    // characters would fail the comparison with the table.
    for (int i = 0; info.title[i]; ++i) s += static_cast<char>(info.title[i]);
    return s;
}

// A null name gives an empty string. For a text of blanks only, the first erase removes everything
// and the second starts at npos + 1, which wraps to 0, so the result is empty too.
std::string trimmed(const char* s) {
    std::string t = s ? s : "";
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

TEST(Vst3Bundles, EncoderParametersAreTheUserControls) {
    Plugin p(kEncoder);
    ASSERT_TRUE(p.ok());
    int n = 0;
    for (const model::UserControl& c : model::kUserControls) {
        if (c.scale == model::UserScale::kTrigger) continue;  // the clip reset is the editor's
        SCOPED_TRACE(c.symbol);
        vst3::ParameterInfo info{};
        // `n` advances only for controls that are parameters, so this also checks that the
        // controller lists them in table order without gaps. The count is compared once more after
        // the loop to catch extra ones.
        const std::string t = title(p.controller(), n++, info);
        EXPECT_EQ(info.id, static_cast<ParamID>(c.id));
        // A control without a name of its own, or one that is on at zero, goes by the name in the
        // VST 1.0 table; the rest use the name in the user control table.
        EXPECT_EQ(t, trimmed(c.scale == model::UserScale::kOnIsZero || !c.name ? model::kParameters[c.id].name : c.name));
        EXPECT_TRUE(info.flags & vst3::ParameterInfo::kCanAutomate);
        EXPECT_EQ(info.flags & vst3::ParameterInfo::kIsBypass ? 1 : 0, c.id == model::kBypass ? 1 : 0);
        const bool list = c.scale == model::UserScale::kChoice || c.scale == model::UserScale::kSwitch ||
                          c.scale == model::UserScale::kOnIsZero;
        EXPECT_EQ(info.flags & vst3::ParameterInfo::kIsList ? 1 : 0, list ? 1 : 0);
        // A step count is one less than the number of values: a choice with five points has 4
        // steps, a switch has 1, and 0 marks a continuous control.
        EXPECT_EQ(info.stepCount, c.scale == model::UserScale::kChoice ? c.numPoints - 1 : list ? 1 : 0);
        // The default is program 0's value, and the controller starts there.
        const float def = model::kProgramDefaults[model::kParameters[c.id].programSlot];
        EXPECT_EQ(p.controller()->getParamNormalized(info.id), info.defaultNormalizedValue);
        // List defaults are left out because their normalized value need not be the table's
        // number; 12 dither bits, for instance, are 0.5 here.
        if (!list) {
            EXPECT_EQ(info.defaultNormalizedValue, static_cast<double>(def));
        }
        if (c.scale == model::UserScale::kLevelDb) {
            EXPECT_EQ(info.units[0], u'd');
        }
    }
    EXPECT_EQ(p.controller()->getParameterCount(), n);
    // None of the editor's signals.
    for (int id : {static_cast<int>(model::kEditorWindow), static_cast<int>(model::kRedrawRequest),
                   static_cast<int>(model::kMeterTick), static_cast<int>(model::kClipReset),
                   static_cast<int>(model::kSpareLevel)}) {
        String128 s;
        EXPECT_EQ(p.controller()->getParamStringByValue(static_cast<ParamID>(id), 0.5, s), kInvalidArgument) << id;
    }
}

TEST(Vst3Bundles, DecoderParametersAreTheTablesButTheLayout) {
    Plugin p(kDecoder);
    ASSERT_TRUE(p.ok());
    // In the order the controller must list them. dp::kOutput is absent because the output bus
    // arrangement chooses the layout on the VST3 side.
    const int ids[] = {dp::kMode, dp::kSurroundDelay, dp::kSteeringSpeed, dp::kOutputLevel};
    ASSERT_EQ(p.controller()->getParameterCount(), 4);
    for (int i = 0; i < 4; ++i) {
        vst3::ParameterInfo info{};
        EXPECT_EQ(title(p.controller(), i, info), trimmed(dp::kParameters[ids[i]].name));
        EXPECT_EQ(info.id, static_cast<ParamID>(ids[i]));
        // Compared as plain values, so that two normalized values standing for the same setting
        // count as equal. The mode is expected to start at 1.0 whatever the table says.
        EXPECT_EQ(p.controller()->normalizedParamToPlain(info.id, info.defaultNormalizedValue),
                  p.controller()->normalizedParamToPlain(info.id, ids[i] == dp::kMode ? 1.0 : dp::kParameters[ids[i]].defaultValue));
    }
}

// --- text and units

std::string text(IEditController* c, ParamID id, double v) {
    String128 s{};
    EXPECT_EQ(c->getParamStringByValue(id, v, s), kResultOk);
    std::string t;
    for (int i = 0; s[i]; ++i) t += static_cast<char>(s[i]);
    return t;
}

bool valueOf(IEditController* c, ParamID id, const std::u16string& typed, double& v) {
    // A copy, because the interface takes the text through a non-const pointer.
    std::u16string t = typed;
    return c->getParamValueByString(id, t.data(), v) == kResultOk;
}

TEST(Vst3Bundles, ValuesAndTextRoundTrip) {
    for (const Bundle* b : {&kEncoder, &kDecoder}) {
        Plugin p(*b);
        ASSERT_TRUE(p.ok());
        IEditController* c = p.controller();
        for (int i = 0; i < c->getParameterCount(); ++i) {
            vst3::ParameterInfo info{};
            const std::string name = title(c, i, info);
            for (double v : {0.0, 0.1, 0.25, 0.5, 0.626, 0.75, 0.9, 1.0}) {
                SCOPED_TRACE(name + " at " + std::to_string(v));
                const std::string shown = text(c, info.id, v);
                ASSERT_FALSE(shown.empty());
                double back = -1.0;
                // The trip is judged by text, not by number, because the display rounds: the value
                // read back may differ slightly from `v`, but it must show the same text again.
                ASSERT_TRUE(valueOf(c, info.id, std::u16string(shown.begin(), shown.end()), back)) << shown;
                EXPECT_EQ(text(c, info.id, back), shown);
                // With the unit typed after it, the same value.
                std::string units;
                for (int k = 0; info.units[k]; ++k) units += static_cast<char>(info.units[k]);
                if (!units.empty()) {
                    const std::string typed = shown + " " + units;
                    double withUnit = -1.0;
                    ASSERT_TRUE(valueOf(c, info.id, std::u16string(typed.begin(), typed.end()), withUnit));
                    EXPECT_EQ(withUnit, back);
                }
                // Plain and normalized, both ways; list values land on their choice.
                const double plain = c->normalizedParamToPlain(info.id, v);
                const double again = c->plainParamToNormalized(info.id, plain);
                EXPECT_EQ(text(c, info.id, again), shown);
                // Only continuous parameters must come back to `v`. A list value such as 0.626
                // moves to one of the choices, so for lists the text comparison above is the whole
                // check.
                if (info.stepCount == 0) {
                    EXPECT_NEAR(again, v, 1e-6);
                }
            }
            double ignored;
            EXPECT_FALSE(valueOf(c, info.id, u"not a value", ignored)) << name;
        }
    }
    // Levels as users type them, the minus sign included.
    Plugin p(kEncoder);
    ASSERT_TRUE(p.ok());
    double ascii = 0, sign = 0, bare = 0;
    ASSERT_TRUE(valueOf(p.controller(), model::kLevelL, u"-3 dB", ascii));
    ASSERT_TRUE(valueOf(p.controller(), model::kLevelL, u"\u22123 dB", sign));
    ASSERT_TRUE(valueOf(p.controller(), model::kLevelL, u"-3", bare));
    // The table function yields a float, so the typed level must be exactly that float widened to
    // double. The value is what a render or a saved state would use, not a nearby double.
    EXPECT_EQ(ascii, static_cast<double>(model::levelValueForDb(-3.0f)));
    EXPECT_EQ(sign, ascii);
    EXPECT_EQ(bare, ascii);
    EXPECT_EQ(text(p.controller(), model::kLevelL, model::kUnityLevel), "+0.0");
    // The dither choices as these tests use them: "none" at 0, 12 at 0.5, 16 at 0.75 and 20 at 1.
    EXPECT_EQ(text(p.controller(), model::kDitherBits, 0.75), "16");
    double bits = 0;
    ASSERT_TRUE(valueOf(p.controller(), model::kDitherBits, u"none", bits));
    EXPECT_EQ(bits, 0.0);
    ASSERT_TRUE(valueOf(p.controller(), model::kQuadrature, u"Precise", bits));
    EXPECT_EQ(bits, 1.0);
}

// --- renders against the VST 1.0 modules

TEST(Vst3Bundles, EncoderRendersEqualTheModule) {
    const int frames = 12000;
    const std::vector<Change> settings = {change(0, model::kPadX, 0.3f), change(0, model::kPadY, 0.7f),
                                          change(0, model::kLevelS, 0.8f), change(0, model::kSurroundLimit, 0.4f)};
    for (SpeakerArrangement in : {kStereo, kMono}) {
        SCOPED_TRACE(in == kMono ? "mono" : "stereo");
        Plugin p(kEncoder);
        ASSERT_TRUE(p.ok());
        // The arrangement has to be settled before setup and activation. For mono the VST3 side
        // gets one channel, while the module's render() doubles it.
        ASSERT_EQ(p.arrange(in, kStereo), kResultTrue);
        ASSERT_EQ(p.setup(kRate, kBlock), kResultOk);
        p.start();
        Vst1 ref(kEncoder);
        ASSERT_NE(ref.e, nullptr);
        const Channels input = noise(in == kMono ? 1 : 2, frames, 11);
        expectSame(fresh([&] { return p.render(input, 2, settings); }), fresh([&] { return ref.render(input, settings); }));
    }
}

TEST(Vst3Bundles, DecoderRendersEqualTheModuleInEveryLayout) {
    const int frames = 12000;
    struct Layout {
        SpeakerArrangement arr;
        int layout, channels;
    };
    for (const Layout& l : {Layout{k51, 1, 6}, Layout{k40Cine, 0, 4}, Layout{kStereo, 2, 2}}) {
        SCOPED_TRACE(l.channels);
        Plugin p(kDecoder);
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(p.arrange(kStereo, l.arr), kResultTrue);
        ASSERT_EQ(p.setup(kRate, kBlock), kResultOk);
        p.start();
        Vst1 ref(kDecoder);
        ASSERT_NE(ref.e, nullptr);
        // The module learns the layout from a parameter, the plug-in from its bus arrangement. It
        // is set before the render and so is in force from the first sample.
        ref.e->setParameter(ref.e, dp::kOutput, dp::valueForLayout(l.layout));
        const Channels input = noise(2, frames, 5);
        const std::vector<Change> settings = {change(0, dp::kSteeringSpeed, 0.8f), change(0, dp::kSurroundDelay, 0.5f)};
        expectSame(fresh([&] { return p.render(input, l.channels, settings); }), firstChannels(fresh([&] { return ref.render(input, settings); }), l.channels));
    }
}

// Changes land on their sample: several points per block, points on the
// block's first and last sample, two parameters at one sample, a pad glide
// starting mid-block. The module, its blocks split at the same samples, must
// give the same bits.
TEST(Vst3Bundles, ChangesTakeEffectAtTheirSample) {
    const int frames = 6 * kBlock;
    std::vector<Change> changes;
    // Points 97 samples apart, from 37 to 2268, so a block holds about five of them at offsets
    // that shift from block to block: 37 in the first, 522 - 512 = 10 in the second.
    for (int k = 0; k < 24; ++k) changes.push_back(change(37 + k * 97, model::kPadX, 0.04f * static_cast<float>(k)));
    // The block number wraps after six, so these come out of time order: k = 0 gives sample 0, k =
    // 5 gives 2825 and k = 6 goes back to 318. The sort below puts them right.
    for (int k = 0; k < 10; ++k) changes.push_back(change(kBlock * (k % 6) + (k * 53) % kBlock, model::kLevelL, 0.1f * k));
    changes.push_back(change(kBlock - 1, model::kPadY, 0.9f));
    changes.push_back(change(2 * kBlock, model::kPadY, 0.2f));
    changes.push_back(change(2 * kBlock, model::kLevelLt, 0.3f));
    changes.push_back({3 * kBlock + 200, model::kQuadrature, 1.0, 1.0f});
    changes.push_back({4 * kBlock + 10, model::kDitherBits, 0.5, 12.0f});
    changes.push_back({5 * kBlock + 1, model::kBypass, 1.0, 1.0f});
    // Vst1::render() needs time order. A stable sort also keeps changes at the same sample, such
    // as the two at 1024, in the order they were added, so both sides see them alike.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.at < b.at; });

    Plugin p(kEncoder);
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.setup(kRate, kBlock), kResultOk);
    p.start();
    Vst1 ref(kEncoder);
    const Channels input = noise(2, frames, 3);
    const Channels out = fresh([&] { return p.render(input, 2, changes); });
    expectSame(out, fresh([&] { return ref.render(input, changes); }));
    // And not what block-start changes would have given.
    std::vector<Change> atStart = changes;
    // Rounds each change down to its block's start: 522 becomes 512 and 511 becomes 0. Rounding
    // down keeps the list sorted, so it needs no second sort.
    for (Change& c : atStart) c.at -= c.at % kBlock;
    // A new instance, since `ref` has already rendered and holds the settings and signal memory
    // left by that run.
    Vst1 coarse(kEncoder);
    EXPECT_FALSE(sameBits(out[0], fresh([&] { return coarse.render(input, atStart); })[0]));

    // The decoder too.
    Plugin d(kDecoder);
    ASSERT_TRUE(d.ok());
    ASSERT_EQ(d.setup(kRate, kBlock), kResultOk);
    d.start();
    Vst1 dref(kDecoder);
    dref.e->setParameter(dref.e, dp::kOutput, dp::valueForLayout(1));
    std::vector<Change> dc;
    for (int k = 0; k < 12; ++k) dc.push_back(change(11 + k * 251, dp::kOutputLevel, 0.05f * k + 0.3f));
    // The mode goes off at 1000 and on again at 2000, both inside a block, so switching is tested
    // between the level changes as well.
    dc.push_back({1000, dp::kMode, 0.0, 0.0f});
    dc.push_back({2000, dp::kMode, 1.0, 1.0f});
    std::stable_sort(dc.begin(), dc.end(), [](const Change& a, const Change& b) { return a.at < b.at; });
    const Channels dIn = noise(2, frames, 9);
    expectSame(fresh([&] { return d.render(dIn, 6, dc); }), fresh([&] { return dref.render(dIn, dc); }));
}

// A call with no frames carries changes only; a NaN or infinity names no value.
TEST(Vst3Bundles, EmptyCallsAndNonFiniteValues) {
    const int frames = 4 * kBlock;
    Plugin p(kEncoder);
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.setup(kRate, kBlock), kResultOk);
    p.start();
    Channels in = noise(2, frames, 21), out(2, std::vector<float>(static_cast<std::size_t>(frames)));
    Changes flush;
    flush.add(model::kPadX, 0, 0.8);
    flush.add(model::kLevelC, 0, std::nan(""));
    flush.add(model::kLevelR, 0, HUGE_VAL);
    flush.add(model::kLevelR, 0, -HUGE_VAL);
    ASSERT_EQ(p.process(in, out, 0, 0, &flush), kResultOk);
    const Channels got = fresh([&] { return p.render(in, 2, {}); });
    Vst1 ref(kEncoder);
    // The module gets the pad change alone, so the render matches only if the NaN and both
    // infinities left their levels untouched. The flushed 0.8 is a double; as a float it is the
    // same number as 0.8f.
    expectSame(got, fresh([&] { return ref.render(in, {change(0, model::kPadX, 0.8f)}); }));
    // The controller keeps its value too.
    const double before = p.controller()->getParamNormalized(model::kLevelC);
    EXPECT_NE(p.controller()->setParamNormalized(model::kLevelC, std::nan("")), kResultOk);
    EXPECT_EQ(p.controller()->getParamNormalized(model::kLevelC), before);
}

// Rates as hosts set them, one instance through several, with activation cycles.
TEST(Vst3Bundles, RateChangesAndActivationCycles) {
    const int frames = 3000;
    for (const Bundle* b : {&kEncoder, &kDecoder}) {
        SCOPED_TRACE(b->name);
        Plugin p(*b);
        ASSERT_TRUE(p.ok());
        Vst1 ref(*b, 44100.0);
        if (b == &kDecoder) ref.e->setParameter(ref.e, dp::kOutput, dp::valueForLayout(1));
        const int channels = b == &kDecoder ? 6 : 2;
        // The rate goes up and down, and 44100 comes twice at the end to cover a restart without a
        // rate change. One instance on each side runs through the whole list, so signal left over
        // from an earlier rate would show as a difference.
        for (double rate : {44100.0, 96000.0, 22050.0, 192000.0, 44100.0, 44100.0}) {
            SCOPED_TRACE(rate);
            ASSERT_EQ(p.setup(rate, kBlock), kResultOk);
            p.start();
            ref.restart(rate);
            const Channels in = noise(2, frames, static_cast<std::uint32_t>(rate));
            expectSame(fresh([&] { return p.render(in, channels, {}); }), fresh([&] { return ref.render(in, {}); }));
            // Leaves the plug-in inactive, as the setup() at the top of the next round requires.
            p.stop();
        }
    }
}

// --- state

TEST(Vst3Bundles, StateMovesToASecondInstance) {
    Plugin a(kEncoder);
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(a.setup(kRate, kBlock), kResultOk);
    a.start();
    const std::vector<Change> settings = {change(0, model::kPadX, 0.25f), change(0, model::kLevelRt, 0.9f),
                                          {0, model::kDitherBits, 1.0, 20.0f}, {0, model::kPanCurve, 1.0, 1.0f},
                                          {0, model::kQuadrature, 1.0, 1.0f}};
    const Channels in = noise(2, 2048, 17);
    // Only the effect on the state matters here, so the output is dropped. The settings reach the
    // plug-in through processing, and the saved state must contain them.
    a.render(in, 2, settings);
    const std::vector<unsigned char> saved = a.state();
    ASSERT_FALSE(saved.empty());

    Plugin b(kEncoder);
    ASSERT_TRUE(b.ok());
    MemoryStream s(saved);
    ASSERT_EQ(b.component()->setState(&s), kResultOk);
    // Reading moves a stream's position, so the controller gets a stream of its own instead of one
    // already read to the end.
    MemoryStream c(saved);
    ASSERT_EQ(b.controller()->setComponentState(&c), kResultOk);
    EXPECT_EQ(b.state(), saved);
    EXPECT_EQ(b.controller()->getParamNormalized(model::kPadX), static_cast<double>(0.25f));
    EXPECT_EQ(b.controller()->getParamNormalized(model::kDitherBits), 1.0);
    EXPECT_EQ(b.controller()->getParamNormalized(model::kQuadrature), 1.0);
    // Both render the same from here.
    ASSERT_EQ(b.setup(kRate, kBlock), kResultOk);
    b.start();
    // The module receives the settings as changes at sample 0, while `b` gets none in its render.
    // Equal output shows that loading a state works like making those changes.
    Vst1 ref(kEncoder);
    const Channels next = noise(2, 2048, 19);
    expectSame(fresh([&] { return b.render(next, 2, {}); }), fresh([&] { return ref.render(next, settings); }));
}

TEST(Vst3Bundles, DamagedStateIsRefusedAndNothingChanges) {
    Plugin p(kEncoder);
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.setup(kRate, kBlock), kResultOk);
    p.start();
    Channels in = noise(2, kBlock, 1);
    p.render(in, 2, {change(0, model::kPadY, 0.6f)});
    // The controller is told separately, because a render's changes go only to the processor here.
    // This gives it a known value to check after the refused loads.
    ASSERT_EQ(p.controller()->setParamNormalized(model::kPadY, 0.6), kResultOk);
    const std::vector<unsigned char> good = p.state();
    // The layout the damage below relies on: a 12-byte header, then 8 bytes for each parameter, a
    // 4-byte id followed by a 4-byte float.
    ASSERT_EQ(good.size(), 12u + 8u * static_cast<std::size_t>(p.controller()->getParameterCount()));
    const auto withValue = [&](int entry, float v) {
        std::vector<unsigned char> b = good;
        // Skips the header, the earlier entries and this entry's id: the value of entry 2 starts
        // at byte 12 + 16 + 4 = 32.
        std::memcpy(b.data() + 12 + 8 * entry + 4, &v, 4);
        return b;
    };
    const auto withId = [&](int entry, std::uint32_t id) {
        std::vector<unsigned char> b = good;
        // Ids are stored low byte first, so id 16 becomes the bytes 16, 0, 0, 0 on any machine.
        for (int k = 0; k < 4; ++k) b[static_cast<std::size_t>(12 + 8 * entry + k)] = static_cast<unsigned char>(id >> (8 * k));
        return b;
    };
    struct Damage {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Damage> cases = {
        {"empty", {}},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 12)},
        {"one byte short", std::vector<unsigned char>(good.begin(), good.end() - 1)},
        {"one byte over", good},
        {"wrong magic", good},
        {"next version", good},
        {"count one less", good},
        {"unknown id", withId(0, 16)},
        {"id twice", withId(1, model::kPadX)},
        {"NaN level", withValue(2, std::nanf(""))},
        {"level past 1", withValue(2, 1.5f)},
        {"dither bits not a choice", withValue(11, 7.0f)},
    };
    // The next four lines damage the plain copies of `good` by their index in the list above, so
    // adding or moving a case there means changing these numbers.
    cases[3].bytes.push_back(0);
    cases[4].bytes[0] = 'X';
    cases[5].bytes[4] = 2;
    // Lowers the count but keeps all the entries, so count and length disagree.
    cases[6].bytes[8] -= 1;
    for (const Damage& d : cases) {
        MemoryStream s(d.bytes);
        EXPECT_NE(p.component()->setState(&s), kResultOk) << d.what;
        MemoryStream c(d.bytes);
        EXPECT_NE(p.controller()->setComponentState(&c), kResultOk) << d.what;
        // The state is read again after every case, so a load that applied some entries before
        // meeting the bad one would be caught.
        EXPECT_EQ(p.state(), good) << d.what;
    }
    EXPECT_EQ(p.controller()->getParamNormalized(model::kPadY), 0.6);
    // The good chunk still loads.
    MemoryStream s(good);
    EXPECT_EQ(p.component()->setState(&s), kResultOk);
}

// --- silence, tail

TEST(Vst3Bundles, SilenceFlagsAndTail) {
    for (const Bundle* b : {&kEncoder, &kDecoder}) {
        SCOPED_TRACE(b->name);
        const int channels = b == &kDecoder ? 6 : 2;
        Plugin p(*b);
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(p.setup(kRate, kBlock), kResultOk);
        p.start();
        // An impulse, then silence for the tail the plug-in states.
        const int tail = static_cast<int>(p.processor()->getTailSamples());
        ASSERT_GT(tail, 0);
        // Whole blocks that run past the tail by more than one block and at most two: a tail of
        // 1000 gives (1 + 2) * 512 = 1536 frames, leaving 536 to check.
        const int frames = (tail / kBlock + 2) * kBlock;
        Channels in(2, std::vector<float>(static_cast<std::size_t>(frames))), out = Channels(
            static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
        in[0][0] = in[1][0] = 1.0f;
        for (int at = 0; at < frames; at += kBlock) ASSERT_EQ(p.process(in, out, at, kBlock, nullptr), kResultOk);
        float after = 0.0f;
        for (auto& ch : out)
            for (int i = tail; i < frames; ++i) after = std::max(after, std::fabs(ch[static_cast<std::size_t>(i)]));
        // The limit is 100 dB below the impulse, not zero, so a decaying remainder of that size is
        // accepted.
        EXPECT_LT(after, 1e-5f) << "still ringing after " << tail << " samples";

        // Channels the host marks silent are read as silence whatever they hold.
        Plugin q(*b), r(*b);
        ASSERT_TRUE(q.ok() && r.ok());
        for (Plugin* x : {&q, &r}) {
            ASSERT_EQ(x->setup(kRate, kBlock), kResultOk);
            x->start();
        }
        Channels garbage = noise(2, kBlock, 2), zeros(2, std::vector<float>(kBlock));
        Channels o1(static_cast<std::size_t>(channels), std::vector<float>(kBlock)), o2 = o1;
        uint64 flags = 0;
        // The silence mask 3 has bits 0 and 1 set, marking both input channels. The second
        // instance gets real zeros without flags, and each call runs on a new thread so that the
        // dither matches.
        ASSERT_EQ(fresh([&] { return q.process(garbage, o1, 0, kBlock, nullptr, 3, &flags); }), kResultOk);
        ASSERT_EQ(fresh([&] { return r.process(zeros, o2, 0, kBlock, nullptr); }), kResultOk);
        expectSame(o1, o2);
        for (int c = 0; c < channels; ++c) {
            const bool silent = std::all_of(o1[static_cast<std::size_t>(c)].begin(), o1[static_cast<std::size_t>(c)].end(),
                                            [](float v) { return v == 0.0f; });
            // The flag must agree with the samples in both directions: set for a channel of zeros,
            // clear for one with any other value. A channel wrongly marked silent could be skipped
            // by the host.
            EXPECT_EQ((flags >> c) & 1, silent ? 1u : 0u) << "channel " << c;
        }
    }
}

// --- the view

TEST(Vst3Bundles, EditorViewOnTheEncoderOnly) {
    Plugin p(kEncoder);
    ASSERT_TRUE(p.ok());
    IPlugView* v = p.controller()->createView("editor");
    ASSERT_NE(v, nullptr);
    ViewRect r{};
    ASSERT_EQ(v->getSize(&r), kResultOk);
    EXPECT_EQ(r.right - r.left, 493);
    EXPECT_EQ(r.bottom - r.top, 362);
    EXPECT_EQ(v->canResize(), kResultFalse);
#if defined(_WIN32)
    EXPECT_EQ(v->isPlatformTypeSupported("HWND"), kResultTrue);
    EXPECT_EQ(v->isPlatformTypeSupported("X11EmbedWindowID"), kResultFalse);
#else
    EXPECT_EQ(v->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(v->isPlatformTypeSupported("HWND"), kResultFalse);
    // No run loop from the host: no window, since nothing would pump it.
    EXPECT_EQ(v->attached(reinterpret_cast<void*>(1), "X11EmbedWindowID"), kResultFalse);
#endif
    EXPECT_EQ(p.controller()->createView("other"), nullptr);
    // createView() hands over a reference, which the caller must release. This is done while the
    // plug-in is still alive, since `p` is destroyed only at the end of the test.
    v->release();
    Plugin d(kDecoder);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.controller()->createView("editor"), nullptr);
}

}  // namespace
