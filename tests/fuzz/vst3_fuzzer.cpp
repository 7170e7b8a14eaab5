// Drives the VST3 wrapper as a host would, with a sequence decoded from the
// input, over either effect: setups at any rate and block size (64-bit
// samples too), activation in any order, bus arrangements offered or not,
// process calls of any length (past the set-up largest block, and of none)
// whose parameter-change queues hold any ids, any number of points at any
// offsets, in any order, with any values (non-finite ones included), silence
// flags on any channel, and state chunks whole, damaged or made up. After
// every call the output must be finite (the encoder's within +-1 unless
// bypassed); a state refused must leave the state as it was, and one taken
// must read back the same.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

#include "model/matrix_decoder.h"
#include "model/surround_panner.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/vst3/vst3_host.h"
#include "vst3/effects.h"

using namespace vst3host;

namespace {

AudioEffect* makeEncoder(vst::audioMasterCallback host) { return new SurroundPanner(host); }
AudioEffect* makeDecoder(vst::audioMasterCallback host) { return new MatrixDecoder(host); }

const double kSpecial[] = {0.0, 1.0, 0.5, -0.0, -1.0, 2.0, 1e300, 0.25, 0.75, 0.999999, 1e-310,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
constexpr int kNumSpecial = sizeof kSpecial / sizeof kSpecial[0];

double pickValue(fuzz::Input& in) {
    const std::uint8_t how = in.u8();
    if (how < 100) return kSpecial[how % kNumSpecial];
    if (how < 230) return in.u8() / 255.0;
    return static_cast<double>(in.bits());
}

int pickFrames(fuzz::Input& in) {
    static const int sizes[] = {0, 1, 2, 3, 31, 32, 33, 64, 255, 256, 257, 512, 1000, 4096, 5000};
    const std::uint8_t b = in.u8();
    if (b < 220) return sizes[b % (sizeof sizes / sizeof sizes[0])];
    return static_cast<int>(in.u32() % 9000);
}

const SpeakerArrangement kArrangements[] = {kStereo, kMono, k51, k40Cine, kEmpty,
                                            kSpeakerL | kSpeakerR | kSpeakerLs | kSpeakerRs, ~SpeakerArrangement{0}};

int channels(SpeakerArrangement a) {
    int n = 0;
    for (; a; a &= a - 1) ++n;
    return n;
}

std::vector<unsigned char> stateOf(IComponent* c) {
    MemoryStream s;
    c->getState(&s);
    return s.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const bool encoder = (in.u8() & 1) == 0;
    const vst3wrap::Description& d =
        encoder ? vst3wrap::encoderDescription(makeEncoder) : vst3wrap::decoderDescription(makeDecoder);
    auto* plugin = new vst3wrap::Plugin(d);
    HostApplication host;
    plugin->initialize(&host);
    IComponent* component = plugin;
    IAudioProcessor* processor = plugin;
    IEditController* controller = plugin;
    bool active = false;

    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.u8() % 7) {
            case 0: {
                ProcessSetup s{kRealtime, (in.u8() % 7) == 0 ? kSample64 : kSample32, pickFrames(in),
                               static_cast<double>(in.u8() < 200 ? 44100 + 100 * in.u8() : in.bits())};
                processor->setupProcessing(s);
                break;
            }
            case 1:
                active = !active;
                component->setActive(active ? 1 : 0);
                break;
            case 2: {
                SpeakerArrangement before[2], after[2];
                processor->getBusArrangement(kInput, 0, before[0]);
                processor->getBusArrangement(kOutput, 0, before[1]);
                SpeakerArrangement a = kArrangements[in.u8() % 7], b = kArrangements[in.u8() % 7];
                const tresult r = processor->setBusArrangements(&a, 1, &b, 1);
                processor->getBusArrangement(kInput, 0, after[0]);
                processor->getBusArrangement(kOutput, 0, after[1]);
                if (r != kResultTrue && (after[0] != before[0] || after[1] != before[1])) __builtin_trap();
                break;
            }
            case 3: {
                SpeakerArrangement ia, oa;
                processor->getBusArrangement(kInput, 0, ia);
                processor->getBusArrangement(kOutput, 0, oa);
                const int frames = pickFrames(in);
                const int ic = channels(ia), oc = channels(oa);
                std::vector<std::vector<float>> ins(ic, std::vector<float>(frames + 1)), outs(oc, std::vector<float>(frames + 1));
                const float level = in.u8() / 255.0f;
                std::uint32_t s = in.u32() | 1u;
                for (auto& ch : ins)
                    for (float& x : ch) {
                        s ^= s << 13;
                        s ^= s >> 17;
                        s ^= s << 5;
                        x = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
                    }
                Changes changes;
                const int queues = in.u8() % 8;
                for (int q = 0; q < queues; ++q) {
                    const ParamID id = in.u8() < 220 ? in.u8() % 26 : in.u32();
                    const int points = in.u8() % 6;
                    for (int k = 0; k < points; ++k) {
                        const std::uint8_t o = in.u8();
                        const int32 offset = o < 200 ? static_cast<int32>(o % (frames + 1)) : in.i32();
                        changes.add(id, offset, pickValue(in));
                    }
                }
                std::vector<float*> ip, op;
                for (auto& c : ins) ip.push_back(c.data());
                for (auto& c : outs) op.push_back(c.data());
                const uint64 silence = in.u8() & 3;
                const bool withChanges = in.u8() < 240;
                ProcessCall call(ip, op, frames, withChanges ? &changes : nullptr, silence);
                processor->process(call.data);
                const bool bypassed = encoder && plugin->effect()->getParameter(model::kBypass) == 1.0f;
                for (auto& ch : outs)
                    for (int i = 0; i < frames; ++i) {
                        const float v = ch[static_cast<std::size_t>(i)];
                        if (!std::isfinite(v) || (encoder && !bypassed && std::fabs(v) > 1.0f)) __builtin_trap();
                    }
                break;
            }
            case 4: {
                // A chunk: the current one damaged, or bytes made up.
                std::vector<unsigned char> chunk = stateOf(component);
                const std::vector<unsigned char> before = chunk;
                if (in.u8() & 1) {
                    chunk.resize(in.u8());
                    for (auto& b : chunk) b = in.u8();
                } else {
                    const int edits = in.u8() % 4;
                    for (int e = 0; e < edits && !chunk.empty(); ++e) chunk[in.u8() % chunk.size()] = in.u8();
                    if (in.u8() < 30) chunk.resize(chunk.size() + in.u8() % 3 - 1);
                }
                MemoryStream st(chunk);
                const bool taken = component->setState(&st) == kResultOk;
                const std::vector<unsigned char> after = stateOf(component);
                if (!taken && after != before) __builtin_trap();
                if (taken) {
                    MemoryStream again(after);
                    if (component->setState(&again) != kResultOk || stateOf(component) != after) __builtin_trap();
                }
                break;
            }
            case 5: {
                const ParamID id = in.u8() % 26;
                const double v = pickValue(in);
                controller->setParamNormalized(id, v);
                String128 text{};
                if (controller->getParamStringByValue(id, v, text) == kResultOk) {
                    ParamValue back = -1;
                    String128 again{};
                    if (controller->getParamValueByString(id, text, back) != kResultOk ||
                        controller->getParamStringByValue(id, back, again) != kResultOk ||
                        std::memcmp(text, again, sizeof text) != 0)
                        __builtin_trap();
                }
                break;
            }
            case 6: {
                String128 typed{};
                for (int i = 0; i < 20; ++i) typed[i] = static_cast<char16>(in.u8() < 200 ? in.u8() % 128 : in.u32());
                ParamValue v = 0;
                if (controller->getParamValueByString(in.u8() % 26, typed, v) == kResultOk && !(v >= 0.0 && v <= 1.0))
                    __builtin_trap();
                break;
            }
        }
    }
    if (active) component->setActive(0);
    plugin->terminate();
    plugin->release();
    return 0;
}
