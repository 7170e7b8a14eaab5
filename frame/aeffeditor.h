// Editor base of the interface: the window's life and the posted refresh.
#pragma once

#include <atomic>

#include "frame/aeffect.h"

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor() = default;

    virtual vst::VstInt32 getRect(vst::ERect** rect);
    virtual vst::VstInt32 open(void* ptr);
    virtual void close();
    virtual void idle();
    virtual void update();
    // May run on any thread that sets a parameter.
    virtual void postUpdate();

    bool isUpdatePosted() const { return updateFlag.load(std::memory_order_relaxed) != 0; }

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
    std::atomic<int> updateFlag{0};
};
