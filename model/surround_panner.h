// The effect: parameters, programs and the engine state they drive.
#pragma once

#include <atomic>

#include "encoder/engine_state.h"
#include "encoder/meter_mailbox.h"
#include "frame/audioeffect.h"
#include "model/parameters.h"

// The audio thread reads these while any thread may write them; they must be
// plain loads and stores, never a hidden lock.
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<const dsp::PanTable*>::is_always_lock_free);

namespace model {

// One stored program: values by slot and a zero-terminated name.
struct PanProgram {
    PanProgram();
    std::atomic<float> values[kNumProgramSlots];
    char name[24];
};

}  // namespace model

class SurroundPanner : public AudioEffect {
public:
    explicit SurroundPanner(vst::audioMasterCallback audioMaster);
    ~SurroundPanner() override;

    void setParameter(vst::VstInt32 index, float value) override;
    float getParameter(vst::VstInt32 index) override;
    void process(float** inputs, float** outputs, vst::VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames) override;
    void setProgram(vst::VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(vst::VstInt32 index, char* label) override;
    void getParameterDisplay(vst::VstInt32 index, char* text) override;
    void getParameterName(vst::VstInt32 index, char* text) override;
    float getVu() override;
    void setSampleRate(float rate) override;
    void suspend() override;

    // Chooses this instance's coefficients for an integer rate, both kinds of
    // network, designing them where the rate has no listed set; rates outside
    // 8 to 384 kHz keep the set in place. Not for the audio thread.
    virtual void selectCoefficients(int rate);

    // Answers the name queries of later interface versions, then the base.
    vst::VstIntPtr dispatcher(vst::VstInt32 opCode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                              float opt) override;

    // Settings the dialog shows and edits; per instance.
    int getDitherBits() const { return ditherBits.load(std::memory_order_relaxed); }
    int getMetersDisabled() const { return engine.metersDisabled.load(std::memory_order_relaxed); }
    int getPanCurveLinear() const { return panCurveLinear.load(std::memory_order_relaxed); }
    void setDitherBits(int bits) { ditherBits.store(bits, std::memory_order_relaxed); }
    void setMetersDisabled(int disabled) { engine.setMetersDisabled(disabled); }
    // Switches the pan law at once, as the settings dialog does.
    void setPanCurveLinear(int linear);
    // 0 the listed quadrature network, 1 the precise one; switches at once.
    int getQuadrature() const { return quadrature.load(std::memory_order_relaxed); }
    void setQuadrature(int precise);

    // Read access for tests and tools.
    const dsp::EngineState& engineState() const { return engine; }
    dsp::EngineState& engineState() { return engine; }
    const model::PanProgram& program(int i) const { return programs[i]; }

    // The meter values the audio side delivers while a window exists, for
    // whoever shows them.
    dsp::MeterMailbox& meters() { return meterBox; }
    const dsp::MeterMailbox& meters() const { return meterBox; }

protected:
    // What setParameter hands the engine for each parameter, through its setters.
    void applyToEngine(int index, float value);

    model::PanProgram* programs;

    // The value each parameter last took, as getParameter answers it, for
    // those the effect holds (heldHere); the pad's position is the engine's.
    std::atomic<float> held[model::kNumParams] = {};
    std::atomic<float> vuValue{0.0f};
    std::atomic<int> ditherBits{16};
    std::atomic<int> panCurveLinear{0};
    std::atomic<int> quadrature{0};

    // Sets designed for the rate, by kind of network, in a ring: the audio
    // thread copies a set within one chunk of reading its address, and a
    // slot is written again only after two more rate changes.
    static constexpr int kDesignSlots = 3;
    dsp::FilterSet designed[kDesignSlots][2];
    int nextDesign = 0;
    int designedRate = 0;  // the rate rateSets are for
    // The last few rates' designs, copied into the ring when a rate returns.
    struct RateDesign {
        int rate = 0;
        dsp::FilterSet sets[2];
    };
    static constexpr int kRecentDesigns = 8;
    RateDesign recentDesigns[kRecentDesigns];
    int nextRecent = 0;
    // The current rate's set for each kind of network.
    std::atomic<const dsp::FilterSet*> rateSets[2] = {&dsp::kFilterSets[dsp::kBandAtLoad],
                                                      &dsp::kFilterSets[dsp::kBandAtLoad]};

    dsp::EngineState engine;
    dsp::MeterMailbox meterBox;
};
