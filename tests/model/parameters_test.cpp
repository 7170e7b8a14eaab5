#include <gtest/gtest.h>

#include "model/surround_panner.h"

namespace {

vst::VstIntPtr VSTCALLBACK host(vst::AEffect*, vst::VstInt32 op, vst::VstInt32, vst::VstIntPtr, void*, float) {
    return op == vst::audioMasterVersion ? 2400 : 0;
}

TEST(LevelLaw, UnityAndEnds) {
    SurroundPanner p(host);
    p.setParameter(model::kLevelL, 57.0f / 91.0f);
    EXPECT_EQ(p.engineState().gainL.load(), 1.0f);
    p.setParameter(model::kLevelL, 0.0f);
    EXPECT_NEAR(p.engineState().gainL.load(), 0.31886f, 1e-5f);
    p.setParameter(model::kLevelL, 1.0f);
    EXPECT_NEAR(p.engineState().gainL.load(), 1.97742f, 1e-5f);
}

}  // namespace
