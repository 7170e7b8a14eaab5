// The reference the command line's encodings are held to: the module driven
// directly through its record, as a host drives it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "frame/aeffect.h"
#include "tests/host/module_loader.h"

// VANTREL_MODULE: the encoder module, defined by each test target.
namespace clitest {

inline vst::VstIntPtr VSTCALLBACK referenceHost(vst::AEffect*, vst::VstInt32 op, vst::VstInt32, vst::VstIntPtr, void*,
                                                float) {
    return op == vst::audioMasterVersion ? 2400 : 0;
}

// Parameter values a host sends before the block that starts at a frame.
using Automation = std::map<long, std::vector<std::pair<int, float>>>;

// What a host gets from the module for input x (interleaved, 1 or 2 channels)
// with the given program and parameter values, in blocks of `block`; run on
// a fresh thread so the dither sequence starts at its beginning. automation's
// values at frame 0 are sent before the module starts; a block that holds
// one of its frames is split there.
inline std::vector<float> referenceRender(const std::vector<float>& x, int channels, int rate, int block, int program,
                                          const std::vector<std::pair<int, float>>& params,
                                          const Automation& automation = {}) {
    std::vector<float> out;
    std::thread t([&] {
        const LoadedModule lib(VANTREL_MODULE);
        ASSERT_TRUE(lib.loaded()) << lib.error;
        const PluginEntry entry = lib.pluginEntry();
        ASSERT_NE(entry, nullptr);
        vst::AEffect* e = entry(referenceHost);
        ASSERT_NE(e, nullptr);
        e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        e->dispatcher(e, vst::effSetBlockSize, 0, block, nullptr, 0.0f);
        if (program >= 0) e->dispatcher(e, vst::effSetProgram, 0, program, nullptr, 0.0f);
        for (const auto& p : params) e->setParameter(e, p.first, p.second);
        auto send = [&](long frame) {
            const auto it = automation.find(frame);
            if (it != automation.end())
                for (const auto& p : it->second) e->setParameter(e, p.first, p.second);
        };
        send(0);
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
        const long frames = static_cast<long>(x.size()) / channels;
        std::vector<float> l(block), r(block), lt(block), rt(block);
        out.resize(static_cast<size_t>(frames) * 2);
        for (long b = 0, m; b < frames; b += m) {
            long end = std::min(frames, (b / block + 1) * block);
            const auto next = automation.upper_bound(b);
            if (next != automation.end()) end = std::min(end, next->first);
            m = end - b;
            send(b);
            for (long i = 0; i < m; ++i) {
                l[i] = x[static_cast<size_t>((b + i) * channels)];
                r[i] = x[static_cast<size_t>((b + i) * channels + channels - 1)];
            }
            float* in[2] = {l.data(), r.data()};
            float* o[2] = {lt.data(), rt.data()};
            e->processReplacing(e, in, o, static_cast<vst::VstInt32>(m));
            for (long i = 0; i < m; ++i) {
                out[static_cast<size_t>(2 * (b + i))] = lt[i];
                out[static_cast<size_t>(2 * (b + i) + 1)] = rt[i];
            }
        }
        e->dispatcher(e, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    });
    t.join();
    return out;
}

}  // namespace clitest
