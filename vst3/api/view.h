// The plug-in's window inside the host's: the view, the host's frame around
// it, and on Linux the host's run loop, which gives the view timers and calls
// it back when the display connection has input.
#pragma once

#include "vst3/api/base.h"

namespace vst3 {

struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};
static_assert(offsetof(ViewRect, right) == 8 && sizeof(ViewRect) == 16);

// attached()'s parent types.
constexpr const char* kPlatformTypeHWND = "HWND";
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult VST3_API isPlatformTypeSupported(FIDString type) = 0;           // slot 3
    virtual tresult VST3_API attached(void* parent, FIDString type) = 0;            // slot 4
    virtual tresult VST3_API removed() = 0;                                         // slot 5
    virtual tresult VST3_API onWheel(float distance) = 0;                           // slot 6
    virtual tresult VST3_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;  // slot 7
    virtual tresult VST3_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;    // slot 8
    virtual tresult VST3_API getSize(ViewRect* size) = 0;                           // slot 9
    virtual tresult VST3_API onSize(ViewRect* newSize) = 0;                         // slot 10
    virtual tresult VST3_API onFocus(TBool state) = 0;                              // slot 11
    virtual tresult VST3_API setFrame(IPlugFrame* frame) = 0;                       // slot 12
    virtual tresult VST3_API canResize() = 0;                                       // slot 13
    virtual tresult VST3_API checkSizeConstraint(ViewRect* rect) = 0;               // slot 14
    static constexpr Uid iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

protected:
    ~IPlugView() = default;
};

class IPlugFrame : public FUnknown {
public:
    virtual tresult VST3_API resizeView(IPlugView* view, ViewRect* newSize) = 0;  // slot 3
    static constexpr Uid iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

protected:
    ~IPlugFrame() = default;
};

// Linux only in practice: hosts offer the run loop through the frame's
// queryInterface.
using FileDescriptor = int;
using TimerInterval = uint64;  // milliseconds

class IEventHandler : public FUnknown {
public:
    virtual void VST3_API onFDIsSet(FileDescriptor fd) = 0;  // slot 3
    static constexpr Uid iid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

protected:
    ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown {
public:
    virtual void VST3_API onTimer() = 0;  // slot 3
    static constexpr Uid iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

protected:
    ~ITimerHandler() = default;
};

class IRunLoop : public FUnknown {
public:
    virtual tresult VST3_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;  // slot 3
    virtual tresult VST3_API unregisterEventHandler(IEventHandler* handler) = 0;                   // slot 4
    virtual tresult VST3_API registerTimer(ITimerHandler* handler, TimerInterval ms) = 0;          // slot 5
    virtual tresult VST3_API unregisterTimer(ITimerHandler* handler) = 0;                          // slot 6
    static constexpr Uid iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

protected:
    ~IRunLoop() = default;
};

}  // namespace vst3
