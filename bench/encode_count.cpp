// A fixed run of processReplacing at rest, for instruction counts:
//   valgrind --tool=callgrind --toggle-collect=measure vantrel_encode_count [block] [blocks]
// instructions per sample = the collected Ir / (block * blocks).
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

// Only this is counted: the warm-up past the first glide is not.
extern "C" __attribute__((noinline)) void measure(SurroundPanner& fx, float** in, float** out, int n, int blocks) {
    for (int b = 0; b < blocks; ++b) fx.processReplacing(in, out, n);
}

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 512;
    const int blocks = argc > 2 ? std::atoi(argv[2]) : 400;
    if (n <= 0 || blocks <= 0) return 2;
    SurroundPanner fx(host);
    fx.setParameter(model::kEditorWindow, 1.0f);  // meters delivered as with an open editor
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> l(n), r(n), outL(n), outR(n);
    for (int i = 0; i < n; ++i) {
        l[i] = u(rng);
        r[i] = u(rng);
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (int i = 0; i < 2000 / n + 1; ++i) fx.processReplacing(in, out, n);
    measure(fx, in, out, n, blocks);
    std::printf("%d samples measured\n", n * blocks);
    return 0;
}
