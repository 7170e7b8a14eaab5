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

// Parameters whose value the effect holds for getParameter: those a program
// stores, and the editor's meter tick; the pad's position lives in the engine.
constexpr bool heldHere(int index) {
    return index >= 0 && index < kNumParams && index != kPadX && index != kPadY &&
           (kParameters[index].programSlot != kNoSlot || index == kMeterTick);
}

SurroundPanner::SurroundPanner(audioMasterCallback audioMaster)
    : AudioEffect(audioMaster, kNumPrograms, kNumParams), programs(nullptr) {
    // The engine starts at its defaults: pad at the centre front, unity gains,
    // the constant-power law, meters every 100 ms at 44.1 kHz.
    selectCoefficients(truncateToInt(sampleRate));
    programs = new (std::nothrow) PanProgram[kNumPrograms];
    for (int id = kSpareLevel; id <= kLevelRt; ++id) held[id].store(kUnityLevel, std::memory_order_relaxed);
    held[kRedrawRequest].store(1.0f, std::memory_order_relaxed);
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
    constexpr auto relaxed = std::memory_order_relaxed;
    PanProgram* p = programs ? &programs[curProgram.load(relaxed)] : nullptr;
    if (index >= 0 && index < kNumParams) {
        const int slot = kParameters[index].programSlot;
        if (index == kBypass) {
            // 2 toggles what the program (or, without one, the effect) holds.
            int b = truncateToInt(value);
            if (b == 2) b = truncateToInt(p ? p->values[slot].load(relaxed) : held[kBypass].load(relaxed)) == 1 ? 0 : 1;
            value = static_cast<float>(b);
        }
        if (p && slot != kNoSlot) p->values[slot].store(value, relaxed);
        if (heldHere(index)) held[index].store(value, relaxed);
        applyToEngine(index, value);
    }
    if (editor) editor->postUpdate();
}

void SurroundPanner::applyToEngine(int index, float value) {
    switch (index) {
        case kPadX: engine.setPadX(value); break;
        case kPadY: engine.setPadY(value); break;
        case kSpareLevel: engine.restartPan(); break;
        case kLevelL:
        case kLevelC:
        case kLevelR:
        case kLevelS:
        case kLevelLt:
        case kLevelRt: engine.setGain(static_cast<dsp::GainChannel>(index - kLevelL), levelGain(value)); break;
        case kSurroundLimit: engine.setSurroundLimit(truncateToInt(4095.0f - value * 4095.0f)); break;
        case kBypass: engine.setBypass(truncateToInt(value)); break;
        case kQuadrature: setQuadrature(truncateToInt(value) == 0 ? 0 : 1); break;
        case kEditorWindow: engine.setEditorWindow(truncateToInt(value)); break;
        case kDitherBits: {
            const int bits = truncateToInt(value);
            ditherBits.store(bits, std::memory_order_relaxed);
            engine.setDitherAmplitude(ditherAmplitudeForBits(bits));
            break;
        }
        case kMetersDisabled: engine.setMetersDisabled(truncateToInt(value)); break;
        case kPanCurve: setPanCurveLinear(truncateToInt(value) == 0 ? 0 : 1); break;
        default: break;  // held for the editor only, or unused
    }
}

void SurroundPanner::setPanCurveLinear(int linear) {
    panCurveLinear.store(linear, std::memory_order_relaxed);
    engine.setPanTable(linear ? &dsp::linearPanTable : &dsp::constantPowerTable);
}

void SurroundPanner::setQuadrature(int precise) {
    quadrature.store(precise, std::memory_order_relaxed);
    engine.setFilterSet(rateSets[precise != 0].load(std::memory_order_relaxed));
}

float SurroundPanner::getParameter(VstInt32 index) {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (index == kPadX) return engine.padX.load(relaxed);
    if (index == kPadY) return engine.padY.load(relaxed);
    if (!heldHere(index)) return 0.0f;
    const float v = held[index].load(relaxed);
    // Reading three of the settings copies them into the instance's settings.
    switch (index) {
        case kDitherBits: ditherBits.store(truncateToInt(v), relaxed); break;
        case kMetersDisabled: engine.setMetersDisabled(truncateToInt(v)); break;
        case kPanCurve: panCurveLinear.store(truncateToInt(v), relaxed); break;
        default: break;
    }
    return v;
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
    // The stored values, without the copy into the instance's settings that
    // getParameter makes for 18, 20 and 21: a host polling displays must not
    // change what the settings dialog shows.
    constexpr auto relaxed = std::memory_order_relaxed;
    float v;
    switch (index) {
        case kDitherBits:
        case kMetersDisabled:
        case kPanCurve: v = held[index].load(relaxed); break;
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
    if (integral / 10 > 0) engine.setMeterInterval(integral / 10);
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
