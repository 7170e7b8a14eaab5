#include "tests/encoder/reference_encoder.h"

#include <cstdint>
#include <limits>

#include "encoder/dither.h"
#include "encoder/lanes.h"
#include "encoder/meter_sink.h"

namespace reference {

namespace {

using dsp::EngineState;
using dsp::FilterCoeffs;
constexpr auto relaxed = std::memory_order_relaxed;

bool finite(float x) { return x == x && x != std::numeric_limits<float>::infinity() && x != -std::numeric_limits<float>::infinity(); }

float floorInput(float x) {
    if (!finite(x)) return -1.907e-6f;
    if (-1.907e-6f < x && x < 1.907e-6f) return -1.907e-6f;
    return x;
}

int coordinate(float v, double scale) {
    const double p = static_cast<double>(v) * scale;
    if (p != p) return 0;
    if (p >= 67108864.0) return 67108864;
    if (p <= -67108864.0) return -67108864;
    return static_cast<int>(p);
}

int limitIndex(std::int64_t i) {
    if (i > 4095) i = 4095;
    if (i < 0) i = 0;
    return static_cast<int>(i);
}

void panUpdate(EngineState& st) {
    const int xt = coordinate(st.padX.load(relaxed), 8191.0);
    const int yt = coordinate(st.padY.load(relaxed), 4095.0);
    const int dirty = st.panDirty.load(relaxed);
    bool first = false;
    if (!st.panStarted) {
        st.panStarted = true;
        st.padXTarget = xt;
        st.padYTarget = yt;
        first = true;
    }
    if (first || dirty != 0 || xt != st.padXTarget || yt != st.padYTarget) {
        if (dirty != 0) st.panDirty.store(0, relaxed);
        st.panRampLeft = 1000;
        st.padXStep = static_cast<double>(xt - st.padXTarget) / 1000.0;
        st.padYStep = static_cast<double>(yt - st.padYTarget) / 1000.0;
        st.padXNow = st.padXTarget;
        st.padYNow = st.padYTarget;
        st.padXTarget = xt;
        st.padYTarget = yt;
    }
    if (st.panRampLeft > 0) {
        if (st.panRampLeft == 1) {  // the last step lands on the target exactly
            st.padXNow = st.padXTarget;
            st.padYNow = st.padYTarget;
        } else {
            st.padXNow += st.padXStep;
            st.padYNow += st.padYStep;
        }
        const std::int64_t x = static_cast<int>(st.padXNow);
        std::int64_t y = static_cast<int>(st.padYNow);
        std::int64_t wL, wC, wR;
        if (x >= 4096) {
            wL = 0;
            wC = 8191 - x;
            wR = x - 4096;
        } else {
            wL = 4095 - x;
            wC = x;
            wR = 0;
        }
        const int limit = st.surroundLimit.load(relaxed);
        if (y > limit) y = limit;
        const std::int64_t front = 4095 - y;
        const int iL = limitIndex(front * wL / 4096);
        const int iC = limitIndex(front * wC / 4096);
        const int iR = limitIndex(front * wR / 4096);
        const int iS = limitIndex(y);
        const dsp::PanTable& table = *st.activePanTable.load(relaxed);
        st.panGain[0] = table[iL] / 4096.0f;
        st.panGain[1] = table[iC] / 4096.0f;
        st.panGain[2] = table[iR] / 4096.0f;
        st.panGain[3] = table[iS] / 4096.0f;
        --st.panRampLeft;
    }
}

float dither(EngineState& st, std::uint32_t& gen, float amplitude) {
    const int r = dsp::ditherDraw(gen);
    st.ditherValue = r <= 16384 ? -amplitude : amplitude;
    return st.ditherValue;
}

float section(EngineState& st, int row, float a1, float a2, bool highPass, bool increment, float x) {
    float* w = st.biquadState[row];
    const int h = st.historyIndex, h1 = st.historyIndex1, h2 = st.historyIndex2;
    if (!increment) {
        w[h] = x - a1 * w[h1] - a2 * w[h2];
        return w[h] + (highPass ? -2.0f : 2.0f) * w[h1] + w[h2];
    }
    // Histories w[n-1] at h1 and u[n-1] at h2; u goes where the next sample
    // finds the history two back.
    const float u = x - dsp::lanes::incrementCoefficient(a1, a2) * w[h1] - (-a2) * w[h2];
    const float y = u + (highPass ? 0.0f : 4.0f) * w[h1] + -w[h2];
    w[h] = u + w[h1];
    w[h1] = u;
    return y;
}

float fourthOrder(EngineState& st, int row, const FilterCoeffs& c, bool highPass, bool increment, float x) {
    const float y = section(st, row, c.a1, c.a2, highPass, increment, x);
    return section(st, row + 1, c.a1b, c.a2b, highPass, increment, y) * c.gain;
}

float frontPath(EngineState& st, const dsp::FilterSet& f, int lowRow, int bandHighRow, int bandLowRow, int highRow,
                float x) {
    const bool inc = f.incrementForm != 0;
    const float low = fourthOrder(st, lowRow, f.lowSplit, false, inc, x);
    const float mid = fourthOrder(st, bandLowRow, f.bandLowPass, false, inc,
                                  fourthOrder(st, bandHighRow, f.bandHighPass, true, inc, x));
    const float high = fourthOrder(st, highRow, f.highSplit, true, inc, x);
    return (high + mid) + low;
}

float allpassChain(EngineState& st, int first, const float* a, float x) {
    for (int k = 0; k < 6; ++k) {
        float& s = st.allpassState[first + k];
        const float y = s - a[k] * x;
        s = x + a[k] * y;
        x = y;
    }
    return x;
}

int level(float x) {
    const double p = static_cast<double>(x) * 98.0;
    if (!(p < 2147483647.0 && p > -2147483647.0)) return 2147483647;
    const int t = static_cast<int>(p);
    return t < 0 ? -t : t;
}

bool tick(EngineState& st, bool window, int interval) {
    if (st.meterCounter <= interval) st.meterCounter = st.meterCounter + 1;
    if (st.meterCounter > interval && window) {
        st.meterCounter = 0;
        return true;
    }
    return false;
}

float limit(float x) {
    if (x != x) return 0.0f;
    if (x > 1.0f) return 1.0f;
    if (x < -1.0f) return -1.0f;
    return x;
}

}  // namespace

void encode(EngineState& st, dsp::MeterSink* editor, float** inputs, float** outputs, int n, bool accumulate) {
    if (n <= 0) return;
    if (st.bypass.load(relaxed) == 1) {
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                if (accumulate)
                    outputs[c][i] += inputs[c][i];
                else
                    outputs[c][i] = inputs[c][i];
            }
            const bool window = st.editorWindow.load(relaxed) != 0;
            if (tick(st, window, st.meterInterval.load(relaxed)) && editor) editor->setMeterValues(0, 0, 0, 0, 0, 0);
        }
        return;
    }

    std::uint32_t gen = dsp::loadDitherState();
    for (int i = 0; i < n; ++i) {
        // 1-3: inputs, floor, mono
        float left = inputs[0][i];
        float right = inputs[1][i];
        left = floorInput(left);
        right = floorInput(right);
        const float mono = (right + left) * 0.5f;

        // 4: pan
        panUpdate(st);

        // 5: feeds
        float L = mono * st.gainL.load(relaxed) * st.panGain[0];
        float C = mono * st.gainC.load(relaxed) * st.panGain[1] * 0.71f;
        float R = mono * st.gainR.load(relaxed) * st.panGain[2];
        float S = mono * st.gainS.load(relaxed) * st.panGain[3];

        // 6: dither
        const float amplitude = st.ditherAmplitude.load(relaxed);
        L = L + dither(st, gen, amplitude);
        C = C + dither(st, gen, amplitude);
        R = R + dither(st, gen, amplitude);
        S = S + dither(st, gen, amplitude);

        // 7: feed levels
        st.meter[0].level = level(L);
        st.meter[1].level = level(C);
        st.meter[2].level = level(R);
        st.meter[3].level = level(S);

        // 8: front sums
        const float leftSum = L + C;
        const float rightSum = R + C;

        // 9: filters
        const dsp::FilterSet& f = *st.filterCoefficients.load(std::memory_order_acquire);
        st.historyIndex1 = st.historyIndex - 1;
        if (st.historyIndex1 < 0) st.historyIndex1 += 3;
        st.historyIndex2 = st.historyIndex - 2;
        if (st.historyIndex2 < 0) st.historyIndex2 += 3;
        const float leftPath = frontPath(st, f, dsp::kLeftLowSplit, dsp::kLeftBandHighPass, dsp::kLeftBandLowPass,
                                         dsp::kLeftHighSplit, leftSum);
        const float rightPath = frontPath(st, f, dsp::kRightLowSplit, dsp::kRightBandHighPass, dsp::kRightBandLowPass,
                                          dsp::kRightHighSplit, rightSum);
        const float band = fourthOrder(st, dsp::kSurroundBandLowPass, f.bandLowPass, false, f.incrementForm != 0,
                                       fourthOrder(st, dsp::kSurroundBandHighPass, f.bandHighPass, true,
                                                   f.incrementForm != 0, S));
        st.historyIndex = st.historyIndex + 1;
        if (st.historyIndex > 2) st.historyIndex = 0;

        // 10: quadrature network and fold
        const float fl = allpassChain(st, dsp::kLeftChain, f.frontAllpass, leftPath);
        const float fr = allpassChain(st, dsp::kRightChain, f.frontAllpass, rightPath);
        const float sq = allpassChain(st, dsp::kSurroundChain, f.surroundAllpass, band);
        if (!finite(fl) || !finite(fr) || !finite(sq)) st.clearHistories();
        const float sm = 0.71f * sq;
        float lt = (fl - sm) * st.gainLt.load(relaxed);
        float rt = (fr + sm) * st.gainRt.load(relaxed);

        // 11: output meters and editor feed
        if (st.metersDisabled.load(relaxed) == 0) {
            st.meter[4].level = level(lt);
            st.meter[5].level = level(rt);
            for (auto& m : st.meter) {
                if (m.level > m.hold) {
                    m.hold = m.level > 98 ? 98 : m.level;
                    m.fresh = 1;
                    m.shown = m.hold;
                }
            }
            const bool window = st.editorWindow.load(relaxed) != 0;
            if (tick(st, window, st.meterInterval.load(relaxed))) {
                for (auto& m : st.meter) {
                    if (m.fresh == 0)
                        m.shown = m.hold;
                    else
                        m.fresh = 0;
                }
                for (auto& m : st.meter) {
                    m.hold = m.hold - st.meterDecay;
                    if (m.hold < 0) m.hold = 0;
                }
                if (editor)
                    editor->setMeterValues(st.meter[0].shown, st.meter[1].shown, st.meter[2].shown, st.meter[3].shown,
                                           st.meter[4].shown, st.meter[5].shown);
            }
        }

        // 12-13: limit, write
        lt = limit(lt);
        rt = limit(rt);
        if (accumulate) {
            outputs[0][i] += lt;
            outputs[1][i] += rt;
        } else {
            outputs[0][i] = lt;
            outputs[1][i] = rt;
        }
    }
    dsp::storeDitherState(gen);
}

}  // namespace reference
