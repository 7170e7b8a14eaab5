// Base class of an effect: owns the host record and gives every operation of
// the interface its default behaviour. The record's entry points only
// translate; the effect's logic lives in the derived classes.
#pragma once

#include <atomic>

#include "frame/aeffect.h"

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(vst::audioMasterCallback audioMaster, vst::VstInt32 numPrograms, vst::VstInt32 numParams);
    virtual ~AudioEffect();

    virtual void setParameter(vst::VstInt32 index, float value);
    virtual float getParameter(vst::VstInt32 index);
    virtual void setParameterAutomated(vst::VstInt32 index, float value);

    virtual void process(float** inputs, float** outputs, vst::VstInt32 sampleFrames) = 0;
    virtual void processReplacing(float** inputs, float** outputs, vst::VstInt32 sampleFrames);

    virtual vst::VstIntPtr dispatcher(vst::VstInt32 opCode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                      float opt);

    virtual void open();
    virtual void close();

    virtual vst::VstInt32 getProgram();
    virtual void setProgram(vst::VstInt32 program);
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);

    virtual void getParameterLabel(vst::VstInt32 index, char* label);
    virtual void getParameterDisplay(vst::VstInt32 index, char* text);
    virtual void getParameterName(vst::VstInt32 index, char* text);

    virtual float getVu();
    virtual vst::VstInt32 getChunk(void** data, bool isPreset);
    virtual vst::VstInt32 setChunk(void* data, vst::VstInt32 byteSize, bool isPreset);

    virtual void setSampleRate(float sampleRate);
    virtual void setBlockSize(vst::VstInt32 blockSize);
    virtual void suspend();
    virtual void resume();

    virtual void setUniqueID(vst::VstInt32 id);
    virtual void setNumInputs(vst::VstInt32 inputs);
    virtual void setNumOutputs(vst::VstInt32 outputs);
    virtual void hasVu(bool state);
    virtual void hasClip(bool state);
    virtual void canMono(bool state);
    virtual void canProcessReplacing(bool state);
    virtual void programsAreChunks(bool state);
    virtual void setRealtimeQualities(vst::VstInt32 qualities);
    virtual void setOfflineQualities(vst::VstInt32 qualities);
    virtual void setInitialDelay(vst::VstInt32 delay);

    virtual float getSampleRate();
    virtual vst::VstInt32 getBlockSize();

    virtual vst::VstInt32 getMasterVersion();
    virtual vst::VstInt32 getCurrentUniqueId();
    virtual void masterIdle();
    virtual bool isInputConnected(vst::VstInt32 input);
    virtual bool isOutputConnected(vst::VstInt32 output);

    virtual void dB2string(float value, char* text);
    virtual void Hz2string(float samples, char* text);
    virtual void ms2string(float samples, char* text);
    virtual void float2string(float value, char* text);
    virtual void long2string(long value, char* text);

    // Not virtual: the editor's constructor attaches itself here.
    void setEditor(AEffEditor* editor);
    AEffEditor* getEditor() const { return editor; }
    vst::AEffect* getAeffect() { return &cEffect; }

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

protected:
    float sampleRate;
    AEffEditor* editor;
    vst::audioMasterCallback audioMaster;
    vst::VstInt32 numPrograms;
    vst::VstInt32 numParams;
    std::atomic<vst::VstInt32> curProgram;  // read by parameter changes on any thread
    vst::VstInt32 blockSize;
    vst::AEffect cEffect;
};

// Converts a host-supplied float to an integer by truncation toward zero,
// defined for every float: NaN gives 0, values beyond the int range saturate.
inline vst::VstInt32 truncateToInt(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return static_cast<vst::VstInt32>(-2147483647 - 1);
    return static_cast<vst::VstInt32>(value);
}
