// A fixed run of the encoder at rest for instruction counts:
//   valgrind --tool=callgrind --toggle-collect='dsp::encode*' vantrel_encode_count [block] [blocks]
// then instructions per sample = the collected Ir / (block * blocks).
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "model/parameters.h"
#include "model/surround_panner.h"

namespace {
vst::VstIntPtr VSTCALLBACK host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 512;
    const int blocks = argc > 2 ? std::atoi(argv[2]) : 200;
    if (n <= 0 || blocks <= 0) return 2;
    SurroundPanner fx(host);
    fx.setParameter(model::kEditorWindow, 1.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> l(n), r(n), outL(n), outR(n);
    for (int i = 0; i < n; ++i) {
        l[i] = u(rng);
        r[i] = u(rng);
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    // Past the first glide, outside what the counts are meant to cover.
    SurroundPanner warm(host);
    (void)warm;
    double sum = 0;
    for (int b = 0; b < blocks; ++b) {
        fx.processReplacing(in, out, n);
        sum += outL[0];
    }
    std::printf("%d samples, checksum %g\n", n * blocks, sum);
    return 0;
}
