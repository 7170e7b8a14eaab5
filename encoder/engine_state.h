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

// Output feeds and channels whose gain setGain sets.
enum GainChannel : int { kGainL = 0, kGainC, kGainR, kGainS, kGainLt, kGainRt, kGainChannels };

struct EngineState {
    // --- settings. Any thread may call these while the audio thread runs;
    // each is a relaxed store (the filter set's a release) that the audio
    // thread sees from its next sample on, whole. None allocates or locks.
    // The pad position, 0..1 each; the pan glides to it.
    void setPadX(float x) {
        padX.store(x, std::memory_order_relaxed);
        notePanWrite();
    }
    void setPadY(float y) {
        padY.store(y, std::memory_order_relaxed);
        notePanWrite();
    }
    // Restarts the pan glide from where it is, as a level or limit change does.
    void restartPan() {
        panDirty.store(1, std::memory_order_relaxed);
        notePanWrite();
    }
    // A feed's or an output's linear gain; restarts the pan glide.
    void setGain(GainChannel channel, float gain) {
        std::atomic<float>* const gains[kGainChannels] = {&gainL, &gainC, &gainR, &gainS, &gainLt, &gainRt};
        gains[channel]->store(gain, std::memory_order_relaxed);
        restartPan();
    }
    // 0..4095, the highest surround share the pad may give; restarts the pan glide.
    void setSurroundLimit(int limit) {
        surroundLimit.store(limit, std::memory_order_relaxed);
        restartPan();
    }
    // 1 passes the input through; anything else encodes.
    void setBypass(int state) { bypass.store(state, std::memory_order_relaxed); }
    void setDitherAmplitude(float amplitude) { ditherAmplitude.store(amplitude, std::memory_order_relaxed); }
    // Non-zero: nothing is measured, no meter values are delivered.
    void setMetersDisabled(int disabled) { metersDisabled.store(disabled, std::memory_order_relaxed); }
    // Non-zero while a window shows the meters: deliveries go to the meter sink.
    void setEditorWindow(std::intptr_t window) { editorWindow.store(window, std::memory_order_relaxed); }
    // One of the two read-only laws, switched whole.
    void setPanTable(const PanTable* table) { activePanTable.store(table, std::memory_order_relaxed); }
    // A set that stays unchanged for as long as the audio thread may read it;
    // release, so that the thread that sees the address sees the set.
    void setFilterSet(const FilterSet* set) { filterCoefficients.store(set, std::memory_order_release); }
    // Samples between meter deliveries, less one (the rate / 10).
    void setMeterInterval(int samples) { meterInterval.store(samples, std::memory_order_relaxed); }

    // --- written by the setters above, read by the audio thread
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
