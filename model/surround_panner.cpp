#include "model/surround_panner.h"

#include <cmath>
#include <cstring>
#include <new>

#include "encoder/coefficient_design.h"
#include "encoder/encoder.h"
#include "frame/aeffeditor.h"

using namespace vst;
using namespace model;

namespace {

constexpr std::size_t kProgramNameSize = sizeof(PanProgram::name);

void writeText(char* dst, const char* src) {
    if (!dst) return;
    std::strcpy(dst, src ? src : "");
}

}  // namespace

PanProgram::PanProgram() {
    for (int i = 0; i < kNumProgramSlots; ++i) values[i].store(kProgramDefaults[i], std::memory_order_relaxed);
    std::memset(name, 0, sizeof name);
    std::strcpy(name, "Init");
}

SurroundPanner::SurroundPanner(audioMasterCallback audioMaster)
    : AudioEffect(audioMaster, kNumPrograms, kNumParams), programs(nullptr) {
    const int rate = truncateToInt(sampleRate);
    selectCoefficients(rate);
    engine.panDirty.store(1, std::memory_order_relaxed);
    engine.notePanWrite();
    programs = new (std::nothrow) PanProgram[kNumPrograms];
    vuValue.store(0.0f, std::memory_order_relaxed);
    engine.editorWindow.store(0, std::memory_order_relaxed);
    engine.gainL.store(1.0f, std::memory_order_relaxed);
    engine.gainC.store(1.0f, std::memory_order_relaxed);
    engine.gainR.store(1.0f, std::memory_order_relaxed);
    engine.gainS.store(1.0f, std::memory_order_relaxed);
    engine.gainLt.store(1.0f, std::memory_order_relaxed);
    engine.gainRt.store(1.0f, std::memory_order_relaxed);
    for (auto& v : levelValue) v.store(kUnityLevel, std::memory_order_relaxed);
    surroundLimitValue.store(0.0f, std::memory_order_relaxed);
    engine.padX.store(0.5f, std::memory_order_relaxed);
    engine.padY.store(0.0f, std::memory_order_relaxed);
    engine.notePanWrite();
    clipResetValue.store(0.0f, std::memory_order_relaxed);
    bypassValue.store(0.0f, std::memory_order_relaxed);
    engine.bypass.store(0, std::memory_order_relaxed);
    ditherBitsValue.store(0.0f, std::memory_order_relaxed);
    engine.ditherValue = 0.0000009537f;
    engine.ditherAmplitude.store(0.0000009537f, std::memory_order_relaxed);
    engine.activePanTable.store(&dsp::constantPowerTable, std::memory_order_relaxed);
    redrawRequest.store(1.0f, std::memory_order_relaxed);
    meterTick.store(0.0f, std::memory_order_relaxed);
    metersDisabledValue.store(0.0f, std::memory_order_relaxed);
    panCurveValue.store(0.0f, std::memory_order_relaxed);
    ditherBits.store(16, std::memory_order_relaxed);
    panCurveLinear.store(0, std::memory_order_relaxed);
    engine.meterDecay = 10;
    engine.meterInterval.store(rate / 10, std::memory_order_relaxed);
    engine.meterCounter = 0;
    for (auto& m : engine.meter) m = dsp::MeterState{};
    engine.historyIndex = 0;
    engine.panDirty.store(1, std::memory_order_relaxed);
    engine.notePanWrite();
    engine.panRampLeft = 1000;
    std::memset(engine.allpassState, 0, sizeof engine.allpassState);
    std::memset(engine.biquadState, 0, sizeof engine.biquadState);
    if (programs) setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    hasVu(true);
    canProcessReplacing(true);
    setUniqueID(fourCC('V', 'n', 'T', 'r'));
    suspend();
}

SurroundPanner::~SurroundPanner() { delete[] programs; }

void SurroundPanner::setParameter(VstInt32 index, float value) {
    // A NaN or infinity would be stored, saved with the host's project and,
    // on a level, silence its feed; the parameter keeps its value instead.
    if (!std::isfinite(value)) return;
    PanProgram* p = programs ? &programs[curProgram.load(std::memory_order_relaxed)] : nullptr;
    const auto storeSlot = [p](int slot, float v) {
        if (p) p->values[slot].store(v, std::memory_order_relaxed);
    };
    constexpr auto relaxed = std::memory_order_relaxed;

    switch (index) {
        case kPadX:
            storeSlot(0, value);
            engine.padX.store(value, relaxed);
            engine.notePanWrite();
            break;
        case kPadY:
            storeSlot(1, value);
            engine.padY.store(value, relaxed);
            engine.notePanWrite();
            break;
        case kSpareLevel:
            storeSlot(2, value);
            levelValue[0].store(value, relaxed);
            engine.panDirty.store(1, relaxed);
            engine.notePanWrite();
            break;
        case kLevelL:
        case kLevelC:
        case kLevelR:
        case kLevelS:
        case kLevelLt:
        case kLevelRt: {
            storeSlot(index, value);
            levelValue[index - 2].store(value, relaxed);
            std::atomic<float>* const gains[6] = {&engine.gainL, &engine.gainC,  &engine.gainR,
                                                  &engine.gainS, &engine.gainLt, &engine.gainRt};
            gains[index - kLevelL]->store(levelGain(value), relaxed);
            engine.panDirty.store(1, relaxed);
            engine.notePanWrite();
            break;
        }
        case kSurroundLimit:
            storeSlot(9, value);
            surroundLimitValue.store(value, relaxed);
            engine.surroundLimit.store(truncateToInt(4095.0f - value * 4095.0f), relaxed);
            engine.panDirty.store(1, relaxed);
            engine.notePanWrite();
            break;
        case kBypass: {
            int b = truncateToInt(value);
            if (b == 2) {
                const float stored = p ? p->values[13].load(relaxed) : bypassValue.load(relaxed);
                b = truncateToInt(stored) == 1 ? 0 : 1;
            }
            storeSlot(13, static_cast<float>(b));
            bypassValue.store(static_cast<float>(b), relaxed);
            engine.bypass.store(b, relaxed);
            break;
        }
        case kQuadrature:
            storeSlot(15, value);
            quadratureValue.store(value, relaxed);
            setQuadrature(truncateToInt(value) == 0 ? 0 : 1);
            break;
        case kEditorWindow:
            engine.editorWindow.store(truncateToInt(value), relaxed);
            break;
        case kRedrawRequest:
            storeSlot(17, value);
            redrawRequest.store(value, relaxed);
            break;
        case kDitherBits: {
            storeSlot(10, value);
            ditherBitsValue.store(value, relaxed);
            const int bits = truncateToInt(value);
            ditherBits.store(bits, relaxed);
            engine.ditherAmplitude.store(ditherAmplitudeForBits(bits), relaxed);
            break;
        }
        case kMeterTick: meterTick.store(value, relaxed); break;
        case kMetersDisabled:
            storeSlot(11, value);
            metersDisabledValue.store(value, relaxed);
            engine.metersDisabled.store(truncateToInt(value), relaxed);
            break;
        case kPanCurve:
            storeSlot(12, value);
            panCurveValue.store(value, relaxed);
            setPanCurveLinear(truncateToInt(value) == 0 ? 0 : 1);
            break;
        case kClipReset:
            storeSlot(14, value);
            clipResetValue.store(value, relaxed);
            break;
        default: break;
    }
    if (editor) editor->postUpdate();
}

void SurroundPanner::setPanCurveLinear(int linear) {
    panCurveLinear.store(linear, std::memory_order_relaxed);
    engine.activePanTable.store(linear ? &dsp::linearPanTable : &dsp::constantPowerTable, std::memory_order_relaxed);
}

void SurroundPanner::setQuadrature(int precise) {
    quadrature.store(precise, std::memory_order_relaxed);
    engine.filterCoefficients.store(rateSets[precise != 0].load(std::memory_order_relaxed), std::memory_order_release);
}

float SurroundPanner::getParameter(VstInt32 index) {
    constexpr auto relaxed = std::memory_order_relaxed;
    switch (index) {
        case kPadX: return engine.padX.load(relaxed);
        case kPadY: return engine.padY.load(relaxed);
        case kSpareLevel:
        case kLevelL:
        case kLevelC:
        case kLevelR:
        case kLevelS:
        case kLevelLt:
        case kLevelRt: return levelValue[index - 2].load(relaxed);
        case kSurroundLimit: return surroundLimitValue.load(relaxed);
        case kBypass: return bypassValue.load(relaxed);
        case kQuadrature: return quadratureValue.load(relaxed);
        case kRedrawRequest: return redrawRequest.load(relaxed);
        case kDitherBits: {
            const float v = ditherBitsValue.load(relaxed);
            ditherBits.store(truncateToInt(v), relaxed);
            return v;
        }
        case kMeterTick: return meterTick.load(relaxed);
        case kMetersDisabled: {
            const float v = metersDisabledValue.load(relaxed);
            engine.metersDisabled.store(truncateToInt(v), relaxed);
            return v;
        }
        case kPanCurve: {
            const float v = panCurveValue.load(relaxed);
            panCurveLinear.store(truncateToInt(v), relaxed);
            return v;
        }
        case kClipReset: return clipResetValue.load(relaxed);
        default: return 0.0f;
    }
}

void SurroundPanner::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    dsp::encode(engine, &meterBox, inputs, outputs, sampleFrames, true);
}

void SurroundPanner::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    dsp::encode(engine, &meterBox, inputs, outputs, sampleFrames, false);
}

void SurroundPanner::setProgram(VstInt32 program) {
    if (!programs || program < 0 || program >= kNumPrograms) return;
    curProgram.store(program, std::memory_order_relaxed);
    const PanProgram& p = programs[program];
    for (const int id : kProgramReplayOrder)
        setParameter(id, p.values[kParameters[id].programSlot].load(std::memory_order_relaxed));
}

void SurroundPanner::setProgramName(char* name) {
    if (!programs || !name) return;
    char* dst = programs[curProgram.load(std::memory_order_relaxed)].name;
    std::strncpy(dst, name, kProgramNameSize - 1);
    dst[kProgramNameSize - 1] = '\0';
}

void SurroundPanner::getProgramName(char* name) {
    if (!name) return;
    writeText(name, programs ? programs[curProgram.load(std::memory_order_relaxed)].name : "");
}

void SurroundPanner::getParameterLabel(VstInt32 index, char* label) {
    writeText(label, index >= 0 && index < kNumParams ? kParameters[index].label : nullptr);
}

void SurroundPanner::getParameterName(VstInt32 index, char* text) {
    writeText(text, index >= 0 && index < kNumParams ? kParameters[index].name : nullptr);
}

void SurroundPanner::getParameterDisplay(VstInt32 index, char* text) {
    if (!text) return;
    // The stored values, without the copy into the module-wide settings that
    // getParameter makes for 18, 20 and 21: a host polling displays must not
    // change what the settings dialog shows.
    constexpr auto relaxed = std::memory_order_relaxed;
    float v;
    switch (index) {
        case kDitherBits: v = ditherBitsValue.load(relaxed); break;
        case kMetersDisabled: v = metersDisabledValue.load(relaxed); break;
        case kPanCurve: v = panCurveValue.load(relaxed); break;
        default: v = getParameter(index); break;
    }
    // A bounded write: the longest display, "Constant Power", takes 15 bytes.
    formatDisplay(index, v, text, 24);
}

float SurroundPanner::getVu() { return vuValue.exchange(0.0f, std::memory_order_relaxed); }

void SurroundPanner::setSampleRate(float rate) {
    AudioEffect::setSampleRate(rate);
    const int integral = truncateToInt(rate);
    selectCoefficients(integral);
    // Meters stay at about 100 ms; a rate too low for that keeps the interval.
    if (integral / 10 > 0) engine.meterInterval.store(integral / 10, std::memory_order_relaxed);
}

void SurroundPanner::selectCoefficients(int rate) {
    if (!dsp::rateIsDesigned(rate) || rate == designedRate) return;
    designedRate = rate;
    dsp::FilterSet(&slot)[2] = designed[nextDesign];
    nextDesign = (nextDesign + 1) % kDesignSlots;
    // A host that moves between a few rates finds their sets made already:
    // the precise network's design takes milliseconds.
    RateDesign* known = nullptr;
    for (RateDesign& d : recentDesigns)
        if (d.rate == rate) known = &d;
    if (!known) {
        known = &recentDesigns[nextRecent];
        nextRecent = (nextRecent + 1) % kRecentDesigns;
        known->rate = rate;
        known->sets[0] = dsp::designSet(rate, dsp::Quadrature::listed);
        known->sets[1] = dsp::designSet(rate, dsp::Quadrature::precise);
    }
    slot[0] = known->sets[0];
    slot[1] = known->sets[1];
    const dsp::FilterSet* sets[2] = {&slot[0], &slot[1]};
    const int band = dsp::listedFilterBand(rate);
    if (band >= 0) sets[0] = &dsp::kFilterSets[band];  // as listed, bit for bit
    // Release: the audio thread that sees an address sees the set behind it.
    for (int k = 0; k < 2; ++k) rateSets[k].store(sets[k], std::memory_order_release);
    engine.filterCoefficients.store(sets[quadrature.load(std::memory_order_relaxed) != 0],
                                    std::memory_order_release);
}

void SurroundPanner::suspend() { engine.suspend(); }

VstIntPtr SurroundPanner::dispatcher(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opCode) {
        case effGetEffectName:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "Vantrel");
            return ptr ? 1 : 0;
        case effGetVendorString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "Brennick");
            return ptr ? 1 : 0;
        case effGetProductString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "Vantrel");
            return ptr ? 1 : 0;
        case effGetVendorVersion: return 1;
        default: return AudioEffect::dispatcher(opCode, index, value, ptr, opt);
    }
}
