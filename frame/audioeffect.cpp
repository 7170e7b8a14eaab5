#include "frame/audioeffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/aeffeditor.h"

using namespace vst;

namespace {

AudioEffect* objectOf(AEffect* e) { return static_cast<AudioEffect*>(e->object); }

VstIntPtr VSTCALLBACK dispatchEntry(AEffect* e, VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt) {
    AudioEffect* effect = objectOf(e);
    if (opCode == effClose) {
        effect->dispatcher(opCode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opCode, index, value, ptr, opt);
}

void VSTCALLBACK processEntry(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    objectOf(e)->process(inputs, outputs, sampleFrames);
}

void VSTCALLBACK processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
    objectOf(e)->processReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK setParameterEntry(AEffect* e, VstInt32 index, float value) {
    objectOf(e)->setParameter(index, value);
}

float VSTCALLBACK getParameterEntry(AEffect* e, VstInt32 index) { return objectOf(e)->getParameter(index); }

void writeString(char* dst, const char* src, std::size_t capacity) {
    if (!dst) return;
    std::snprintf(dst, capacity, "%s", src);
}

// Eight-character value texts of the interface's text tools.
constexpr std::size_t kValueTextSize = 9;

void fitValueText(double value, char* text, bool integral) {
    if (!text) return;
    char buffer[64];
    if (integral)
        std::snprintf(buffer, sizeof buffer, "%8.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%8.3f", value);
    if (std::strlen(buffer) > 8) {
        writeString(text, " Huge!  ", kValueTextSize);
        return;
    }
    writeString(text, buffer, kValueTextSize);
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : sampleRate(44100.0f),
      editor(nullptr),
      audioMaster(audioMaster),
      numPrograms(numPrograms),
      numParams(numParams),
      curProgram(0),
      blockSize(1024) {
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCC('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
}

AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    if (editor)
        cEffect.flags |= effFlagsHasEditor;
    else
        cEffect.flags &= ~effFlagsHasEditor;
}

void AudioEffect::setParameter(VstInt32, float) {}
float AudioEffect::getParameter(VstInt32) { return 0.0f; }

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    if (audioMaster) audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::processReplacing(float**, float**, VstInt32) {}

VstIntPtr AudioEffect::dispatcher(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opCode) {
        case effOpen: open(); return 0;
        case effClose: close(); return 0;
        case effSetProgram:
            if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
            return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName:
            if (ptr) setProgramName(static_cast<char*>(ptr));
            return 0;
        case effGetProgramName:
            if (ptr) getProgramName(static_cast<char*>(ptr));
            return 0;
        case effGetParamLabel:
            if (ptr) getParameterLabel(index, static_cast<char*>(ptr));
            return 0;
        case effGetParamDisplay:
            if (ptr) getParameterDisplay(index, static_cast<char*>(ptr));
            return 0;
        case effGetParamName:
            if (ptr) getParameterName(index, static_cast<char*>(ptr));
            return 0;
        case effGetVu: return truncateToInt(static_cast<double>(getVu() * 32767.0f));
        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
        case effMainsChanged:
            if (value == 0)
                suspend();
            else
                resume();
            return 0;
        case effEditGetRect:
            // A null ptr has nowhere to take the rectangle.
            return (editor && ptr) ? editor->getRect(static_cast<ERect**>(ptr)) : 0;
        case effEditOpen: return editor ? editor->open(ptr) : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effEditDraw:
        case effEditMouse:
        case effEditKey:
        case effEditTop:
        case effEditSleep: return 0;
        case effIdentify: return kIdentifyAnswer;
        case effGetChunk: getChunk(static_cast<void**>(ptr), index != 0); return 0;
        case effSetChunk: setChunk(ptr, static_cast<VstInt32>(value), index != 0); return 0;
        default: return 0;
    }
}

void AudioEffect::open() {}
void AudioEffect::close() {}
VstInt32 AudioEffect::getProgram() { return curProgram; }
void AudioEffect::setProgram(VstInt32 program) { curProgram = program; }
void AudioEffect::setProgramName(char* name) {
    if (name) *name = '\0';
}
void AudioEffect::getProgramName(char* name) {
    if (name) *name = '\0';
}
void AudioEffect::getParameterLabel(VstInt32, char* label) {
    if (label) *label = '\0';
}
void AudioEffect::getParameterDisplay(VstInt32, char* text) {
    if (text) *text = '\0';
}
void AudioEffect::getParameterName(VstInt32, char* text) {
    if (text) *text = '\0';
}
float AudioEffect::getVu() { return 0.0f; }
VstInt32 AudioEffect::getChunk(void**, bool) { return 0; }
VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) { return 0; }
void AudioEffect::setSampleRate(float rate) { sampleRate = rate; }
void AudioEffect::setBlockSize(VstInt32 size) { blockSize = size; }
void AudioEffect::suspend() {}
void AudioEffect::resume() {}
void AudioEffect::setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
void AudioEffect::setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
void AudioEffect::setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }

static void setFlag(AEffect& e, VstInt32 flag, bool state) {
    if (state)
        e.flags |= flag;
    else
        e.flags &= ~flag;
}

void AudioEffect::hasVu(bool state) { setFlag(cEffect, effFlagsHasVu, state); }
void AudioEffect::hasClip(bool state) { setFlag(cEffect, effFlagsHasClip, state); }
void AudioEffect::canMono(bool state) { setFlag(cEffect, effFlagsCanMono, state); }
void AudioEffect::canProcessReplacing(bool state) { setFlag(cEffect, effFlagsCanReplacing, state); }
void AudioEffect::programsAreChunks(bool state) { setFlag(cEffect, effFlagsProgramChunks, state); }
void AudioEffect::setRealtimeQualities(VstInt32 qualities) { cEffect.realQualities = qualities; }
void AudioEffect::setOfflineQualities(VstInt32 qualities) { cEffect.offQualities = qualities; }
void AudioEffect::setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
float AudioEffect::getSampleRate() { return sampleRate; }
VstInt32 AudioEffect::getBlockSize() { return blockSize; }

VstInt32 AudioEffect::getMasterVersion() {
    if (!audioMaster) return 1;
    const VstIntPtr version = audioMaster(&cEffect, audioMasterVersion, 0, 0, nullptr, 0.0f);
    return version == 0 ? 1 : static_cast<VstInt32>(version);
}

VstInt32 AudioEffect::getCurrentUniqueId() {
    return audioMaster ? static_cast<VstInt32>(audioMaster(&cEffect, audioMasterCurrentId, 0, 0, nullptr, 0.0f)) : 0;
}

void AudioEffect::masterIdle() {
    if (audioMaster) audioMaster(&cEffect, audioMasterIdle, 0, 0, nullptr, 0.0f);
}

bool AudioEffect::isInputConnected(VstInt32 input) {
    return audioMaster ? audioMaster(&cEffect, audioMasterPinConnected, input, 0, nullptr, 0.0f) == 0 : true;
}

bool AudioEffect::isOutputConnected(VstInt32 output) {
    return audioMaster ? audioMaster(&cEffect, audioMasterPinConnected, output, 1, nullptr, 0.0f) == 0 : true;
}

void AudioEffect::dB2string(float value, char* text) {
    if (value <= 0.0f) {
        writeString(text, "  -oo   ", kValueTextSize);
        return;
    }
    fitValueText(20.0 * std::log10(static_cast<double>(value)), text, false);
}

void AudioEffect::Hz2string(float samples, char* text) {
    if (samples == 0.0f) {
        writeString(text, "   0    ", kValueTextSize);
        return;
    }
    fitValueText(static_cast<double>(sampleRate) / samples, text, true);
}

void AudioEffect::ms2string(float samples, char* text) {
    fitValueText(static_cast<double>(samples) * 1000.0 / sampleRate, text, false);
}

void AudioEffect::float2string(float value, char* text) { fitValueText(value, text, false); }

void AudioEffect::long2string(long value, char* text) { fitValueText(static_cast<double>(value), text, true); }
