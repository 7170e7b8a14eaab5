// Engine state of one effect instance. Fields that a parameter change writes
// and the audio thread reads are relaxed atomics: hosts automate from threads
// of their own, and each value is read whole. Everything else belongs to the
// audio thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "encoder/filters.h"
#include "encoder/pan_law.h"

namespace dsp {

struct MeterState {
    int level = 0;  // latest |trunc(x * 98)|, not limited (saturates at INT_MAX)
    int shown = 0;  // value for the next delivery
    int hold = 0;   // held peak, at most 98
    int fresh = 0;  // 1 when hold was raised since the last delivery
};

// Rows of biquadState: eight per front sum, then the surround band.
enum BiquadRow : int {
    kLeftLowSplit = 0,  // + 1 for the second section
    kLeftBandHighPass = 2,
    kLeftBandLowPass = 4,
    kLeftHighSplit = 6,
    kRightLowSplit = 8,
    kRightBandHighPass = 10,
    kRightBandLowPass = 12,
    kRightHighSplit = 14,
    kSurroundBandHighPass = 16,
    kSurroundBandLowPass = 18,
};

// allpassState: six sections per chain, left front, right front, surround.
enum AllpassChain : int { kLeftChain = 0, kRightChain = 6, kSurroundChain = 12 };

// Samples the encoder works at a time.
constexpr int kEncoderChunk = 256;

// The encoder's buffers between its passes, four floats per sample where the
// pass works in lanes. Kept with the instance so that the audio thread's stack
// stays small and never has to grow. 32-bit Windows allocators align to 8
// bytes only, so the encoder aligns its view of the storage itself.
struct EncoderScratch {
    static constexpr int kFloats = kEncoderChunk * (1 + 4 * 4 + 2);
    float storage[kFloats + 3];
};

struct EngineState {
    // --- written by parameter changes (any thread), read by the audio thread
    std::atomic<float> padX{0.5f};
    std::atomic<float> padY{0.0f};
    std::atomic<std::intptr_t> editorWindow{0};
    std::atomic<int> panDirty{1};
    // Counts the writes that set padX, padY or panDirty: at rest the audio
    // thread reads this one word each sample instead of all three.
    std::atomic<std::uint32_t> panWrites{0};
    void notePanWrite() { panWrites.fetch_add(1, std::memory_order_release); }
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
    std::atomic<int> meterInterval{4410};  // rate / 10, set with the sample rate

    // --- audio thread only
    // Filter histories rotate through three slots: historyIndex takes the
    // current sample, historyIndex1 and historyIndex2 hold one and two back.
    int historyIndex1 = 2;
    int historyIndex2 = 1;
    int historyIndex = 0;
    float allpassState[18] = {};
    float biquadState[20][4] = {};  // slots 0..2 of each row are used

    // The first processed sample sets the ramp targets to its own position,
    // so audio starts where the pad is instead of gliding in from elsewhere.
    bool panStarted = false;
    std::uint32_t padXSeen = 0;  // bits of padX and padY as the last sample read them
    std::uint32_t padYSeen = 0;
    double padXNow = 0.0;
    double padYNow = 0.0;
    int padXTarget = 0;
    int padYTarget = 0;
    int panRampLeft = 1000;
    double padXStep = 0.0;
    double padYStep = 0.0;
    float panGain[4] = {};

    int meterDecay = 10;
    int meterCounter = 0;  // stops at meterInterval + 1 while no window exists
    MeterState meter[6];
    float ditherValue = 0.0000009537f;
    EncoderScratch scratch;  // contents never outlive a block

    // Clears the filter and all-pass histories and restarts the pan ramp.
    void suspend();
    // The history part of suspend, also run when a history turns non-finite.
    void clearHistories();
};

}  // namespace dsp
