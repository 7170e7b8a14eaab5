// Fixtures of the decoder tests: sources encoded by our own encoder at a pad
// position, the decoder run over them, and energy measures.
#pragma once

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "decoder/decoder.h"
#include "model/parameters.h"
#include "model/surround_panner.h"

namespace decoder_test {

inline vst::VstIntPtr VSTCALLBACK quietHost(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*,
                                            float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

struct Pad {
    const char* name;
    float x, y;
    int output;  // the 4.0 output the position belongs to: 0 L, 1 R, 2 C, 3 S
};
inline constexpr Pad kPadL{"L", 0.0f, 0.0f, 0}, kPadC{"C", 0.5f, 0.0f, 2}, kPadR{"R", 1.0f, 0.0f, 1},
    kPadS{"S", 0.5f, 1.0f, 3};

struct Stereo {
    std::vector<float> lt, rt;
};

// Band-limited noise as many sines of random phase, log-spaced over the band;
// unit RMS times `rms`.
inline std::vector<float> bandNoise(int n, double rate, double lo, double hi, double rms, std::uint32_t seed = 1) {
    constexpr int kLines = 160;
    std::vector<double> acc(n, 0.0);
    std::uint32_t s = seed;
    for (int k = 0; k < kLines; ++k) {
        s = s * 1664525u + 1013904223u;
        const double phase = (s >> 8) * (6.283185307179586 / 16777216.0);
        const double f = lo * std::pow(hi / lo, (k + 0.5) / kLines);
        const double w = 6.283185307179586 * f / rate;
        for (int i = 0; i < n; ++i) acc[i] += std::sin(w * i + phase);
    }
    std::vector<float> out(n);
    const double scale = rms * std::sqrt(2.0 / kLines);
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(acc[i] * scale);
    return out;
}

inline std::vector<float> tone(int n, double rate, double hz, double peak) {
    std::vector<float> out(n);
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(peak * std::sin(6.283185307179586 * hz * i / rate));
    return out;
}

// Our encoder with the source (mono) at a pad position, in blocks of 512.
inline Stereo encode(const std::vector<float>& source, const Pad& pad, float rate = 48000.0f) {
    SurroundPanner fx(quietHost);
    fx.setSampleRate(rate);
    fx.setParameter(model::kPadX, pad.x);
    fx.setParameter(model::kPadY, pad.y);
    const int n = static_cast<int>(source.size());
    Stereo out{std::vector<float>(n), std::vector<float>(n)};
    for (int at = 0; at < n; at += 512) {
        const int len = n - at < 512 ? n - at : 512;
        float* in[2] = {const_cast<float*>(source.data() + at), const_cast<float*>(source.data() + at)};
        float* o[2] = {out.lt.data() + at, out.rt.data() + at};
        fx.processReplacing(in, o, len);
    }
    return out;
}

inline Stereo mix(const Stereo& a, const Stereo& b) {
    Stereo m = a;
    for (std::size_t i = 0; i < m.lt.size(); ++i) {
        m.lt[i] += b.lt[i];
        m.rt[i] += b.rt[i];
    }
    return m;
}

// Plucked strings: notes at random times, each a sum of decaying harmonics
// (damped two-pole resonators, so the generation costs two products a sample).
// `rate` notes a second on average; notes last a few seconds.
inline std::vector<double> plucks(int n, double sampleRate, double rate, std::uint32_t seed) {
    std::vector<double> out(n, 0.0);
    std::uint32_t s = seed;
    const auto uniform = [&s] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) * (1.0 / 16777216.0);
    };
    static constexpr double kScale[] = {110.0, 130.81, 146.83, 164.81, 196.0, 220.0, 261.63, 293.66, 329.63, 392.0,
                                        440.0, 523.25, 587.33, 659.26, 783.99};
    for (double t = uniform() / rate; t * sampleRate < n; t += -std::log(1.0 - uniform() * 0.999) / rate) {
        const double f0 = kScale[static_cast<int>(uniform() * 15.0) % 15];
        const double level = 0.3 + 0.7 * uniform();
        const int start = static_cast<int>(t * sampleRate);
        for (int h = 1; h <= 12 && f0 * h < 0.4 * sampleRate; ++h) {
            const double w = 6.283185307179586 * f0 * h / sampleRate;
            const double decay = 0.8 / std::pow(h, 0.7);  // seconds, higher harmonics die sooner
            const double r = std::exp(-1.0 / (decay * sampleRate));
            const double a1 = 2.0 * r * std::cos(w), a2 = -r * r;
            double y1 = level / h * std::sin(w * 0.37 * h), y2 = 0.0;  // a struck phase per harmonic
            const int end = std::min(n, start + static_cast<int>(5.0 * decay * sampleRate));
            for (int i = start; i < end; ++i) {
                const double y = a1 * y1 + a2 * y2;
                out[i] += y1;
                y2 = y1;
                y1 = y;
            }
        }
    }
    return out;
}

// Wide stereo: plucks of each side's own plus shared ones, at `correlation`
// between the two channels' signals (shared power over total), both scaled
// to `rms`.
inline Stereo wideStereo(int n, double sampleRate, double correlation, double rms) {
    const std::vector<double> left = plucks(n, sampleRate, 4.0, 3), right = plucks(n, sampleRate, 4.0, 5),
                              shared = plucks(n, sampleRate, 4.0, 9);
    const auto power = [](const std::vector<double>& x) {
        double e = 0.0;
        for (const double v : x) e += v * v;
        return e / x.size();
    };
    const double own = std::sqrt(1.0 / power(left)), ownR = std::sqrt(1.0 / power(right));
    const double common = std::sqrt(correlation / (1.0 - correlation) / power(shared));
    const double scale = rms / std::sqrt(1.0 + correlation / (1.0 - correlation));
    Stereo out{std::vector<float>(n), std::vector<float>(n)};
    for (int i = 0; i < n; ++i) {
        out.lt[i] = static_cast<float>(scale * (own * left[i] + common * shared[i]));
        out.rt[i] = static_cast<float>(scale * (ownR * right[i] + common * shared[i]));
    }
    return out;
}

inline double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

struct Decoded {
    std::vector<float> ch[decoder::kOutputs];
};

// Runs the decoder over the whole signal in blocks of `block`.
inline Decoded decode(decoder::Decoder& d, const Stereo& in, int block = 256) {
    const int n = static_cast<int>(in.lt.size());
    Decoded out;
    for (auto& c : out.ch) c.assign(n, 0.0f);
    for (int at = 0; at < n; at += block) {
        const int len = n - at < block ? n - at : block;
        float* o[decoder::kOutputs];
        for (int c = 0; c < decoder::kOutputs; ++c) o[c] = out.ch[c].data() + at;
        d.process(in.lt.data() + at, in.rt.data() + at, o, len, false);
    }
    return out;
}

inline double energy(const std::vector<float>& x, int from, int to) {
    double e = 0.0;
    for (int i = from; i < to; ++i) e += static_cast<double>(x[i]) * x[i];
    return e;
}

inline double dB(double energyRatio) { return 10.0 * std::log10(energyRatio); }

}  // namespace decoder_test
