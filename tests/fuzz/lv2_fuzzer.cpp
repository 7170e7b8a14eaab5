// Drives the LV2 plug-in as a host would, with a sequence decoded from the
// input: any sample rate, control ports at any float (non-finite ones and
// values far outside their ranges included), blocks of any size and content,
// shared or separate buffers, meter outputs connected or not, and
// deactivate/activate. After every run the audio must be finite and within
// +-1, or the input itself while the host's bypass holds; meters must read
// whole numbers 0..98 and clip lights 0 or 1.
#include <lv2/core/lv2.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "lv2/ports.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

using namespace lv2port;

namespace {

const float kSpecial[] = {0.0f,
                          -0.0f,
                          1.0f,
                          -1.0f,
                          0.5f,
                          100.0f,
                          5.92f,
                          -9.93f,
                          16.0f,
                          20.0f,
                          1e30f,
                          -1e30f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          FLT_MIN,
                          1e-40f,
                          FLT_MAX,
                          -FLT_MAX,
                          0.99999994f};
constexpr int kNumSpecial = sizeof kSpecial / sizeof kSpecial[0];

float pickFloat(fuzz::Input& in) {
    const std::uint8_t how = in.u8();
    if (how < 120) return kSpecial[how % kNumSpecial];
    if (how < 220) return static_cast<float>(static_cast<std::int8_t>(in.u8())) / 4.0f;  // ordinary settings
    return in.bits();
}

double pickRate(fuzz::Input& in) {
    static const double rates[] = {44100, 48000, 96000, 22050, 32000, 192000, 8000, 1, 0, 1e9, 44999.5};
    const std::uint8_t b = in.u8();
    if (b < 230) return rates[b % (sizeof rates / sizeof rates[0])];
    return static_cast<double>(in.bits());
}

std::uint32_t pickBlock(fuzz::Input& in) {
    static const std::uint32_t sizes[] = {0, 1, 2, 3, 7, 64, 255, 256, 257, 1000, 4096, 4411, 8192};
    const std::uint8_t b = in.u8();
    if (b < 200) return sizes[b % (sizeof sizes / sizeof sizes[0])];
    return in.u32() % 16385;
}

void fill(fuzz::Input& in, float* x, std::uint32_t n) {
    const std::uint8_t mode = in.u8() % 5;
    const float level = pickFloat(in);
    std::uint32_t s = in.u32() | 1u;
    for (std::uint32_t i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        switch (mode) {
            case 0: x[i] = 0.0f; break;
            case 1: x[i] = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f); break;
            case 2: x[i] = kSpecial[s % kNumSpecial]; break;
            case 3: std::memcpy(&x[i], &s, sizeof s); break;
            case 4: x[i] = level; break;
        }
    }
}

bool inRange(float v) { return std::isfinite(v) && v >= -1.0f && v <= 1.0f; }

void session(fuzz::Input& in) {
    const LV2_Descriptor* d = lv2_descriptor(0);
    if (!d || lv2_descriptor(1) != nullptr) fuzz::fail("descriptor");
    LV2_Handle h = d->instantiate(d, pickRate(in), "/nonexistent/vantrel.lv2/", nullptr);
    if (!h) fuzz::fail("instantiate");
    float controls[model::kNumUserControls];
    for (int i = 0; i < model::kNumUserControls; ++i) {
        const model::UserControl& c = model::kUserControls[i];
        controls[i] =
            static_cast<float>(model::userFromValue(c, model::kProgramDefaults[model::kParameters[c.id].programSlot]));
        d->connect_port(h, kFirstControl + i, &controls[i]);
    }
    float meters[2 * kMeterCount] = {};  // a port left unconnected keeps 0
    for (int k = 0; k < 2 * kMeterCount; ++k) d->connect_port(h, kFirstMeter + k, &meters[k]);
    // Out-of-range port numbers must be ignored.
    d->connect_port(h, kNumPorts, &meters[0]);
    d->connect_port(h, 0xffffffffu, nullptr);
    const int enabledPort = controlPort(model::kBypass) - kFirstControl;
    float enabled = controls[enabledPort];  // the last value the plug-in can have read
    bool active = false;

    for (int steps = 0; steps < 64 && !in.empty(); ++steps) {
        const std::uint8_t what = in.u8();
        switch (what % 8) {
            case 0:
            case 1:
            case 2: {
                const int i = in.u8() % model::kNumUserControls;
                controls[i] = pickFloat(in);
                break;
            }
            case 3:
                if (active) d->deactivate(h);
                d->activate(h);
                active = true;
                break;
            case 4: {
                const int k = in.u8() % (2 * kMeterCount);
                d->connect_port(h, kFirstMeter + k, (in.u8() & 1) ? nullptr : &meters[k]);
                break;
            }
            default: {
                if (!active) {
                    d->activate(h);
                    active = true;
                }
                const std::uint32_t n = pickBlock(in);
                const bool inPlace = in.u8() & 1;
                const std::uint32_t alloc = n > 0 ? n : 1;  // exact sizes: ASan sees any overrun
                std::unique_ptr<float[]> a(new float[alloc]), b(new float[alloc]);
                std::unique_ptr<float[]> lt(new float[alloc]), rt(new float[alloc]);
                std::unique_ptr<float[]> keepA(new float[alloc]), keepB(new float[alloc]);
                fill(in, a.get(), n);
                fill(in, b.get(), n);
                std::memcpy(keepA.get(), a.get(), sizeof(float) * n);
                std::memcpy(keepB.get(), b.get(), sizeof(float) * n);
                float* outL = inPlace ? a.get() : lt.get();
                float* outR = inPlace ? b.get() : rt.get();
                d->connect_port(h, kInputLeft, a.get());
                d->connect_port(h, kInputRight, b.get());
                d->connect_port(h, kOutputLt, outL);
                d->connect_port(h, kOutputRt, outR);
                if (controls[enabledPort] == controls[enabledPort]) enabled = controls[enabledPort];
                const bool bypassed = !(enabled > 0.0f);
                d->run(h, n);
                for (std::uint32_t i = 0; i < n; ++i) {
                    if (bypassed) {
                        if (std::memcmp(&outL[i], &keepA[i], sizeof(float)) != 0 ||
                            std::memcmp(&outR[i], &keepB[i], sizeof(float)) != 0)
                            fuzz::fail("bypass output", static_cast<long>(i), outL[i]);
                    } else if (!inRange(outL[i]) || !inRange(outR[i])) {
                        fuzz::fail("run output", static_cast<long>(i), inRange(outL[i]) ? outR[i] : outL[i]);
                    }
                }
                for (int k = 0; k < kMeterCount; ++k) {
                    const float m = meters[k], c = meters[kMeterCount + k];
                    if (!(m >= kMeterFloorDb && m <= kMeterTopDb) || meterDb(meterLights(m)) != m) fuzz::fail("meter output", k, m);
                    if (c != 0.0f && c != 1.0f) fuzz::fail("clip output", k, c);
                }
                break;
            }
        }
    }
    if (active) d->deactivate(h);
    d->cleanup(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    session(in);
    return 0;
}
