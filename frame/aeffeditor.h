// Editor base of the interface, extended with the meter values the audio side
// delivers and the clip latches the panel keeps.
#pragma once

#include <atomic>
#include <cstdint>

#include "encoder/meter_sink.h"
#include "frame/aeffect.h"

class AudioEffect;

class AEffEditor : public dsp::MeterSink {
public:
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor() = default;

    virtual vst::VstInt32 getRect(vst::ERect** rect);
    virtual vst::VstInt32 open(void* ptr);
    virtual void close();
    virtual void idle();
    // Called on the audio thread: stores six values, draws nothing.
    void setMeterValues(int l, int c, int r, int s, int lt, int rt) override;
    virtual void update();
    // May run on any thread that sets a parameter.
    virtual void postUpdate();

    int getMeterValue(int channel) const { return meterValue[channel].load(std::memory_order_relaxed); }
    bool isUpdatePosted() const { return updateFlag.load(std::memory_order_relaxed) != 0; }

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
    std::atomic<int> updateFlag{0};
    std::atomic<int> meterValue[6] = {};
    int clipLatch[6] = {};
};
