// Engine state of one effect instance. Fields that a parameter change writes
// and the audio thread reads are relaxed atomics: hosts automate from threads
// of their own, and each value is read whole. Everything else belongs to the
// audio thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/filters.h"
#include "dsp/pan_law.h"

class AEffEditor;

namespace dsp {

struct MeterState {
    int level = 0;  // latest |trunc(x * 98)|, not limited
    int shown = 0;  // value for the next delivery
    int hold = 0;   // held peak, at most 98
    int fresh = 0;  // 1 when hold was raised since the last delivery
};

struct EngineState {
    // --- written by parameter changes (any thread), read by the audio thread
    std::atomic<float> padX{0.5f};
    std::atomic<float> padY{0.0f};
    std::atomic<std::intptr_t> editorWindow{0};
    std::atomic<int> panDirty{1};
    std::atomic<float> gainL{1.0f}, gainC{1.0f}, gainR{1.0f}, gainS{1.0f};
    std::atomic<float> gainLt{1.0f}, gainRt{1.0f};
    std::atomic<int> surroundLimit{4095};
    std::atomic<int> bypass{0};
    std::atomic<float> ditherAmplitude{0.0000009537f};
    std::atomic<int> metersDisabled{0};
    // Switched whole between the two read-only laws; never rewritten in place.
    std::atomic<const PanTable*> activePanTable{&constantPowerTable};
    // The instance's coefficient set, one of the read-only sets per rate band.
    std::atomic<const FilterSet*> filterCoefficients{&kFilterSets[kBandAtLoad]};

    // --- audio thread only
    int historyIndex1 = 0;
    int historyIndex2 = 0;
    int historyIndex = 0;
    float sectionOut[10] = {};
    float allpassState[18] = {};
    float biquadState[20][4] = {};

    bool panStarted = false;  // targets are taken from the first sample read
    double padXNow = 0.0;
    double padYNow = 0.0;
    int padXTarget = 0;
    int padYTarget = 0;
    int panRampLeft = 1000;
    double padXStep = 0.0;
    double padYStep = 0.0;
    float panGain[4] = {};

    int meterDecay = 10;
    int meterCounter = 0;
    std::atomic<int> meterInterval{4410};  // rate / 10, set with the sample rate
    MeterState meter[6];
    float ditherValue = 0.0000009537f;

    // Clears the filter and all-pass histories and restarts the pan ramp.
    void suspend();
};

}  // namespace dsp
