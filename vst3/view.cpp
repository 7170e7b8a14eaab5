/*
 * Presents the effect's editor to the host as a reference-counted view. Outside Windows setFrame
 * must come before attached, because it obtains the run loop that attached requires. While the
 * view is open, timer ticks and descriptor events both lead to the editor's idle, and removed ends
 * that before closing the editor. The panel's size is fixed, so the size methods report it,
 * compare with it or impose it.
 */
#include "vst3/view.h"

#include <cstring>

#include "frame/aeffeditor.h"
#include "vst3/plugin.h"

using namespace vst3;

namespace vst3wrap {

namespace {

#if defined(_WIN32)
constexpr const char* kNativeType = kPlatformTypeHWND;
#else
constexpr const char* kNativeType = kPlatformTypeX11EmbedWindowID;
#endif

}  // namespace

View::View(Plugin& plugin, AEffEditor& editor) : plugin_(plugin), editor_(editor) { plugin_.addRef(); }

View::~View() {
    // Closing comes first because it still uses the run loop and the editor; the plug-in goes last
    // because its effect owns that editor.
    if (open_) removed();
    if (runLoop_) runLoop_->release();
    if (frame_) frame_->release();
    plugin_.release();
}

tresult View::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPlugView::iid))
        *obj = static_cast<IPlugView*>(this);
    else if (sameUid(iid, ITimerHandler::iid))
        *obj = static_cast<ITimerHandler*>(this);
    else if (sameUid(iid, IEventHandler::iid))
        *obj = static_cast<IEventHandler*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 View::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 View::release() {
    // The count is kept in a local because no member may be touched after the delete.
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult View::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kNativeType) == 0 ? kResultTrue : kResultFalse;
}

tresult View::attached(void* parent, FIDString type) {
    if (open_ || !parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
#if !defined(_WIN32)
    // Without the host's run loop nothing would ever read the panel's events.
    if (!runLoop_) return kResultFalse;
#endif
    if (editor_.open(parent) == 0) return kResultFalse;
    open_ = true;
#if !defined(_WIN32)
    runLoop_->registerTimer(this, kIdleMs);
    const int fd = editor_.eventDescriptor();
    // If the descriptor is negative or refused, the timer alone drives idle and removed skips the
    // handler.
    watching_ = fd >= 0 && runLoop_->registerEventHandler(this, fd) == kResultOk;
#endif
    return kResultOk;
}

tresult View::removed() {
    if (!open_) return kResultFalse;
#if !defined(_WIN32)
    if (runLoop_) {
        runLoop_->unregisterTimer(this);
        if (watching_) runLoop_->unregisterEventHandler(this);
    }
    watching_ = false;
#endif
    editor_.close();
    open_ = false;
    return kResultOk;
}

bool View::size(ViewRect& r) const {
    vst::ERect* rect = nullptr;
    if (editor_.getRect(&rect) == 0 || !rect) return false;
    r.left = 0;
    r.top = 0;
    // Moved to the origin, so right and bottom double as width and height for the callers: 10 to
    // 410 becomes 0 to 400.
    r.right = rect->right - rect->left;
    r.bottom = rect->bottom - rect->top;
    return true;
}

tresult View::getSize(ViewRect* out) {
    if (!out) return kInvalidArgument;
    ViewRect r;
    if (!size(r)) return kResultFalse;
    *out = r;
    return kResultOk;
}

tresult View::onSize(ViewRect* newSize) {
    ViewRect r;
    if (!newSize || !size(r)) return kInvalidArgument;
    return newSize->right - newSize->left == r.right && newSize->bottom - newSize->top == r.bottom ? kResultOk
                                                                                                  : kResultFalse;
}

tresult View::checkSizeConstraint(ViewRect* rect) {
    ViewRect r;
    if (!rect || !size(r)) return kInvalidArgument;
    // Keeps the proposed corner and replaces the extent: left 100 with a panel 400 wide gives
    // right 500.
    rect->right = rect->left + r.right;
    rect->bottom = rect->top + r.bottom;
    return kResultOk;
}

tresult View::setFrame(IPlugFrame* frame) {
    // Taking the new reference first keeps the frame alive when the host passes the one already
    // held.
    if (frame) frame->addRef();
    if (frame_) frame_->release();
    frame_ = frame;
    if (runLoop_) runLoop_->release();
    runLoop_ = nullptr;
    if (frame_) {
        void* loop = nullptr;
        // The reference gained here is held until the next setFrame or the destructor.
        if (frame_->queryInterface(IRunLoop::iid.bytes, &loop) == kResultOk) runLoop_ = static_cast<IRunLoop*>(loop);
    }
    return kResultOk;
}

void View::onTimer() {
    if (open_) editor_.idle();
}

void View::onFDIsSet(FileDescriptor) {
    if (open_) editor_.idle();
}

}  // namespace vst3wrap
