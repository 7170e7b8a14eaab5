// Fixtures of the encoder tests: an effect driven straight through the
// encoder entry, an editor that records meter deliveries, and a replayable
// dither state.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "encoder/dither.h"
#include "encoder/encoder.h"
#include "encoder/meter_sink.h"
#include "model/parameters.h"
#include "model/surround_panner.h"
#include "tests/encoder/reference_encoder.h"

namespace encoder_test {

inline vst::VstIntPtr VSTCALLBACK quietHost(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*,
                                            float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

struct Delivery {
    int values[6];
    long long atSample;  // 1-based sample of the block run that delivered
    bool operator==(const Delivery& o) const {
        return atSample == o.atSample && std::memcmp(values, o.values, sizeof values) == 0;
    }
};

// Records deliveries; onDelivery runs inside the audio call, as an editor's
// own code would.
class MeterEditor : public dsp::MeterSink {
public:
    void setMeterValues(int l, int c, int r, int s, int lt, int rt) override {
        deliveries.push_back({{l, c, r, s, lt, rt}, samplesBefore});
        if (onDelivery) onDelivery(static_cast<int>(deliveries.size()));
    }
    std::vector<Delivery> deliveries;
    long long samplesBefore = 0;  // samples of the run before the current block
    std::function<void(int)> onDelivery;
};

enum class Engine { fast, reference };

// An effect whose audio goes through one of the two encoders.
struct Rig {
    explicit Rig(Engine e = Engine::fast, dsp::Kernel k = dsp::bestKernel()) : engine(e), kernel(k), fx(quietHost) {}
    dsp::EngineState& st() { return fx.engineState(); }
    void set(int index, float value) { fx.setParameter(index, value); }

    void run(float** in, float** out, int n, bool accumulate) {
        if (engine == Engine::fast)
            dsp::encode(st(), &editor, in, out, n, accumulate, kernel);
        else
            reference::encode(st(), &editor, in, out, n, accumulate);
        editor.samplesBefore += n;
    }

    // Stereo buffers of one block.
    void runBlock(std::vector<float>& l, std::vector<float>& r, std::vector<float>& outL, std::vector<float>& outR,
                  bool accumulate) {
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {outL.data(), outR.data()};
        run(in, out, static_cast<int>(l.size()), accumulate);
    }

    Engine engine;
    dsp::Kernel kernel;
    SurroundPanner fx;
    MeterEditor editor;
};

// Runs a block with the dither generator at `seed`; returns the state after.
inline std::uint32_t withSeed(std::uint32_t seed, const std::function<void()>& block) {
    dsp::storeDitherState(seed);
    block();
    return dsp::loadDitherState();
}

inline std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace encoder_test
