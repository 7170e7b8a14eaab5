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
    // A descriptor that turns readable when the open window has events for
    // idle() to handle, for hosts that watch it; -1 where there is none.
    virtual int eventDescriptor() const { return -1; }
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
