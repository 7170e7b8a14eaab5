// The effect's editor as a VST3 view: the same panel the VST 1.0 module
// opens, in the host's window. On Linux every X call runs on the host's UI
// thread from the host's run loop: its timer drives the editor's idle as
// effEditIdle does, and the panel's display connection, registered with it,
// calls idle as soon as events wait. On Windows the panel's window runs its
// own timer.
#pragma once

#include <atomic>

#include "vst3/api/view.h"

class AEffEditor;

namespace vst3wrap {

class Plugin;

class View final : public vst3::IPlugView, public vst3::ITimerHandler, public vst3::IEventHandler {
public:
    // Holds a reference to the plug-in, whose effect owns the editor.
    View(Plugin& plugin, AEffEditor& editor);

    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 VST3_API addRef() override;
    vst3::uint32 VST3_API release() override;

    vst3::tresult VST3_API isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult VST3_API attached(void* parent, vst3::FIDString type) override;
    vst3::tresult VST3_API removed() override;
    vst3::tresult VST3_API onWheel(float) override { return vst3::kResultFalse; }
    vst3::tresult VST3_API onKeyDown(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
    vst3::tresult VST3_API onKeyUp(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
    vst3::tresult VST3_API getSize(vst3::ViewRect* size) override;
    vst3::tresult VST3_API onSize(vst3::ViewRect* newSize) override;
    vst3::tresult VST3_API onFocus(vst3::TBool) override { return vst3::kResultOk; }
    vst3::tresult VST3_API setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult VST3_API canResize() override { return vst3::kResultFalse; }
    vst3::tresult VST3_API checkSizeConstraint(vst3::ViewRect* rect) override;

    void VST3_API onTimer() override;
    // The panel's display connection has input: handled at once, not at the next tick.
    void VST3_API onFDIsSet(vst3::FileDescriptor fd) override;

    // The editor's idle period, as hosts send effEditIdle.
    static constexpr vst3::TimerInterval kIdleMs = 40;

    View(const View&) = delete;
    View& operator=(const View&) = delete;

private:
    ~View();
    bool size(vst3::ViewRect& r) const;

    Plugin& plugin_;
    AEffEditor& editor_;
    std::atomic<vst3::uint32> refs_{1};
    vst3::IPlugFrame* frame_ = nullptr;
    vst3::IRunLoop* runLoop_ = nullptr;
    bool open_ = false;
    bool watching_ = false;  // the display connection registered with the run loop
};

}  // namespace vst3wrap
