// The Linux module's editor in a real X window: a small host loads the module,
// opens the editor as Linux VST hosts do (its own Display, a parent window,
// effEditOpen with the parent's id, effEditGetRect, effEditIdle from its GUI
// thread, effEditClose before destroying the parent), drives it with real
// pointer events through XTest and compares the window's pixels with what
// the raster layer draws for the same state.
//
//   editor_x11_test --module=PATH.so --pictures=DIR [--screenshot=PATH.png]
// GoogleTest before Xlib, whose macros (None, Bool) its headers would meet.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/panel_input.h"
#include "editor/panel_scale.h"
#include "editor/raster_layer.h"
#include "editor/settings_panel.h"
#include "editor/surround_panner_editor.h"
#include "frame/aeffect.h"
#include "model/surround_panner.h"
#include "tests/gui/png_writer.h"
#include "tests/editor_host/editor_host.h"
#include "tests/host/module_loader.h"

using namespace panel;
using namespace model;
using namespace editor_host;

namespace {

std::string modulePath;
std::string picturesDir;
std::string screenshotPath;

// Where the host puts its parent windows on the screen.
constexpr int kFrameX = 100, kFrameY = 100;

Display* hostDisplay = nullptr;
int hostErrors = 0;
int onHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

// What the host knows of one loaded instance and its windows.
struct Instance : HostedInstance {
    ::Window frame = 0;
    ::Window editorWindow = 0;
    int x = kFrameX, y = kFrameY;
};

// The host's GUI loop for `ms`: its own events, and an idle call every `idleMs`.
void pump(int ms, std::vector<Instance*> idle = {}, int idleMs = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        XSync(hostDisplay, False);
        while (XPending(hostDisplay)) {
            XEvent e;
            XNextEvent(hostDisplay, &e);
        }
        for (Instance* i : idle)
            if (i->editorWindow || i->frame) i->dispatch(vst::effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
    } while (std::chrono::steady_clock::now() < end);
}

void moveTo(Instance& in, int x, int y) {
    XTestFakeMotionEvent(hostDisplay, DefaultScreen(hostDisplay), in.x + x, in.y + y, CurrentTime);
    XFlush(hostDisplay);
    pump(40, {&in});
}
void button(Instance& in, unsigned b, bool down) {
    XTestFakeButtonEvent(hostDisplay, b, down ? True : False, CurrentTime);
    XFlush(hostDisplay);
    pump(40, {&in});
}
void press(Instance& in, int x, int y) {
    moveTo(in, x, y);
    button(in, 1, true);
}
void click(Instance& in, int x, int y) {
    press(in, x, y);
    button(in, 1, false);
}

std::vector<::Window> children(::Window w) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    std::vector<::Window> out;
    if (XQueryTree(hostDisplay, w, &root, &parent, &kids, &n)) {
        out.assign(kids, kids + n);
        if (kids) XFree(kids);
    }
    return out;
}

Image capture(::Window w, int width = kPanelWidth, int height = kPanelHeight) {
    Image out;
    XImage* img = XGetImage(hostDisplay, w, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!img) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            auto channel = [&](unsigned long mask) {
                int shift = 0;
                while (mask && !((mask >> shift) & 1)) ++shift;
                return static_cast<std::uint32_t>((p & mask) >> shift) & 255;
            };
            out.pixels[static_cast<std::size_t>(y) * width + x] =
                (channel(img->red_mask) << 16) | (channel(img->green_mask) << 8) | channel(img->blue_mask);
        }
    XDestroyImage(img);
    return out;
}

::testing::AssertionResult samePanel(const Image& window, const Image& reference, Scale s = Scale::k100) {
    return editor_host::samePanel(window, reference, s, WindowSize::ExactlyThePanel);
}

// Whether any pixel of the readout boxes is white: the X font drew there.
bool readoutsHaveText(const Image& window) {
    for (const SliderRow& row : kSliders)
        for (int y = row.readoutY; y < row.readoutY + kReadoutHeight; ++y)
            for (int x = kReadoutLeft; x < kReadoutLeft + kReadoutWidth; ++x)
                if (window.at(x, y) == 0xFFFFFF) return true;
    return false;
}

// The window after an expose and at least one meter tick.
Image repaintAndCapture(Instance& in, Scale s = Scale::k100) {
    XClearArea(hostDisplay, in.editorWindow, 0, 0, 0, 0, True);
    pump(250, {&in});
    return capture(in.editorWindow, toScreen(s, kPanelWidth), toScreen(s, kPanelHeight));
}

class Module {
public:
    explicit Module(const std::string& path = modulePath) : lib(path) {
        if (!lib.loaded()) std::fprintf(stderr, "%s\n", lib.error.c_str());
        entry = lib.entry("VSTPluginMain");
    }
    bool loaded() const { return lib.loaded(); }
    bool create(Instance& in) { return createInstance(entry, in); }
    // As Ardour's LXVST window: parent made first, rect asked, parent sized.
    void open(Instance& in, int x = kFrameX, int y = kFrameY, Scale s = Scale::k100) {
        in.x = x;
        in.y = y;
        in.frame = XCreateSimpleWindow(hostDisplay, DefaultRootWindow(hostDisplay), x, y, 100, 100, 0, 0, 0x202020);
        XSelectInput(hostDisplay, in.frame, StructureNotifyMask);
        XMapWindow(hostDisplay, in.frame);
        XSync(hostDisplay, False);
        EXPECT_EQ(in.dispatch(vst::effEditOpen, 0, reinterpret_cast<vst::VstIntPtr>(hostDisplay),
                              reinterpret_cast<void*>(static_cast<std::uintptr_t>(in.frame))),
                  1);
        vst::ERect* rect = nullptr;
        ASSERT_EQ(in.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, toScreen(s, kPanelWidth));
        EXPECT_EQ(rect->bottom - rect->top, toScreen(s, kPanelHeight));
        XResizeWindow(hostDisplay, in.frame, rect->right - rect->left, rect->bottom - rect->top);
        pump(150, {&in});
        const std::vector<::Window> kids = children(in.frame);
        ASSERT_EQ(kids.size(), 1u) << "one editor window inside the parent";
        in.editorWindow = kids[0];
        XWindowAttributes a{};
        XGetWindowAttributes(hostDisplay, in.editorWindow, &a);
        EXPECT_EQ(a.width, toScreen(s, kPanelWidth));
        EXPECT_EQ(a.height, toScreen(s, kPanelHeight));
        EXPECT_EQ(a.map_state, IsViewable);
    }
    void closeEditor(Instance& in) {
        in.dispatch(vst::effEditClose);
        XSync(hostDisplay, False);
        EXPECT_TRUE(children(in.frame).empty()) << "close takes the editor's window with it";
        in.editorWindow = 0;
        XDestroyWindow(hostDisplay, in.frame);
        in.frame = 0;
        pump(20);
    }

private:
    LoadedModule lib;
    PluginEntry entry = nullptr;
};

void pointerAt(int& x, int& y) {
    ::Window root, child;
    int wx, wy;
    unsigned mask;
    XQueryPointer(hostDisplay, DefaultRootWindow(hostDisplay), &root, &child, &x, &y, &wx, &wy, &mask);
}

// Bytes the allocator holds for the program: the sanitizer's count where it
// runs, else glibc's.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
std::size_t heapInUse() {
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// A settings control's centre, in editor window pixels.
void settingsPoint(int id, int& x, int& y) {
    for (const SettingsControl& c : kSettingsControls)
        if (c.id == id) {
            x = kSettingsX + (c.box.left + c.box.right) / 2;
            y = kSettingsY + (c.box.top + c.box.bottom) / 2;
        }
}
void clickSetting(Instance& in, int id) {
    int x = 0, y = 0;
    settingsPoint(id, x, y);
    click(in, x, y);
}

TEST(EditorX11, GesturesButtonsAndSettingsInARealWindow) {
    ASSERT_GE(DefaultDepth(hostDisplay, DefaultScreen(hostDisplay)), 24) << "pixel comparison needs true colour";
    Module module;
    ASSERT_TRUE(module.loaded()) << modulePath;
    Instance a;
    ASSERT_TRUE(module.create(a));
    EXPECT_EQ(a.effect->flags, 21) << "editor, VU, replacing";
    module.open(a);
    Reference ref(pictureFilesIn(picturesDir));
    EXPECT_TRUE(samePanel(capture(a.editorWindow), ref.render(a))) << "the first paint";

    // Pan pad: press, drag beyond the window (the grab reports it), release;
    // a move after the release changes nothing.
    press(a, 100, 120);
    EXPECT_EQ(XGrabPointer(hostDisplay, a.frame, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
              AlreadyGrabbed)
        << "a drag holds the pointer";
    EXPECT_EQ(a.get(kPadX), 73 / 256.0f);
    EXPECT_EQ(a.get(kPadY), 71 / 256.0f);
    moveTo(a, -30, 400);
    EXPECT_EQ(a.get(kPadX), 0.0f);
    EXPECT_EQ(a.get(kPadY), 260 / 256.0f);
    moveTo(a, 150, 200);
    button(a, 1, false);
    moveTo(a, 50, 50);
    EXPECT_EQ(a.get(kPadX), 123 / 256.0f);
    EXPECT_EQ(a.get(kPadY), 151 / 256.0f);
    ASSERT_GE(a.automation.size(), 2u);
    EXPECT_EQ(a.automation[a.automation.size() - 2].index, kPadX);
    EXPECT_EQ(a.automation.back().index, kPadY);
    EXPECT_EQ(a.automation.back().value, 151 / 256.0f);
    EXPECT_EQ(XGrabPointer(hostDisplay, a.frame, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
              GrabSuccess)
        << "the release let the pointer go";
    XUngrabPointer(hostDisplay, CurrentTime);

    // Slider L: the press puts the pointer on the bar; a drag past the end
    // sends 92; the right button resets to 0 dB and ends the drag.
    press(a, 360, 165);
    int px = 0, py = 0;
    pointerAt(px, py);
    EXPECT_EQ(px, a.x + 360);
    EXPECT_EQ(py, a.y + 168);
    EXPECT_EQ(steps(a.get(kLevelL), 91.0f), 28.0f);
    moveTo(a, 700, 165);
    EXPECT_EQ(a.get(kLevelL), 92 / 91.0f);
    button(a, 3, true);
    button(a, 3, false);
    EXPECT_EQ(a.get(kLevelL), 57 / 91.0f);
    ASSERT_NE(a.lastAutomation(), nullptr);
    EXPECT_EQ(a.lastAutomation()->index, kLevelL);
    EXPECT_EQ(a.lastAutomation()->value, 57 / 91.0f);
    moveTo(a, 400, 165);
    EXPECT_EQ(a.get(kLevelL), 57 / 91.0f);
    button(a, 1, false);

    // Lt to its top, loud enough to clip; the surround limit to 45/91.
    click(a, 400, 270);
    EXPECT_EQ(steps(a.get(kLevelLt), 91.0f), 68.0f);
    click(a, 470, 270);
    EXPECT_EQ(a.get(kLevelLt), 92 / 91.0f);
    click(a, 377, 330);
    EXPECT_EQ(steps(a.get(kSurroundLimit), 91.0f), 45.0f);

    // Audio lights the meters; the panel must match the raster rendering.
    Signal signal;
    processBoth(a, ref, signal, 40);
    const Image lit = repaintAndCapture(a);
    EXPECT_TRUE(samePanel(lit, ref.render(a)));
    EXPECT_TRUE(readoutsHaveText(lit)) << "the readouts show their text";
    if (!screenshotPath.empty()) {
        EXPECT_TRUE(writePng(screenshotPath, lit)) << screenshotPath;
    }

    // Bypass on: zeros from the audio side; clip reset clears the latches.
    click(a, 450, 110);
    EXPECT_EQ(a.get(kBypass), 1.0f);
    ASSERT_NE(a.lastAutomation(), nullptr);
    EXPECT_EQ(a.lastAutomation()->index, kBypass);
    processBoth(a, ref, signal, 20);
    pump(150, {&a});
    click(a, 380, 20);
    ref.press(380, 20);
    EXPECT_EQ(a.get(kClipReset), 0.0f) << "the refresh clears the request";
    EXPECT_TRUE(samePanel(repaintAndCapture(a), ref.render(a)));

    // Settings: a panel of our own over the editor; Config shows pressed
    // and the editor takes no input while it is up.
    click(a, 440, 30);
    ASSERT_EQ(children(a.editorWindow).size(), 1u) << "the settings panel";
    const Image down = capture(a.editorWindow);
    const Image& configDown = ref.platform.pictures().images[static_cast<int>(Picture::ConfigDown)];
    bool sawConfigDown = true;
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 60; ++x)
            if (down.at(kConfigX + x, kConfigY + y) != configDown.at(x, y)) sawConfigDown = false;
    EXPECT_TRUE(sawConfigDown);
    if (screenshotPath.size() > 4) {
        writePng(screenshotPath.substr(0, screenshotPath.size() - 4) + "-settings.png", down);
    }
    click(a, 100, 120);  // on the pad, outside the settings panel
    EXPECT_EQ(a.get(kPadX), 123 / 256.0f) << "the pad took a press while the settings were up";
    clickSetting(a, IDC_DITHER_8);  // shown disabled
    clickSetting(a, IDC_CURVE_LINEAR);
    clickSetting(a, IDC_METERS_DISABLED);
    clickSetting(a, IDC_DITHER_12);
    // Reading the three parameters here would put their values back into
    // the settings, as a host's read does: the panel's buttons show them.
    clickSetting(a, kSettingsOk);
    EXPECT_TRUE(children(a.editorWindow).empty()) << "OK closed the settings";
    EXPECT_EQ(a.get(kDitherBits), 12.0f);
    EXPECT_EQ(a.get(kMetersDisabled), 1.0f);
    EXPECT_EQ(a.get(kPanCurve), 1.0f);
    EXPECT_TRUE(a.automated(kDitherBits));
    EXPECT_TRUE(samePanel(repaintAndCapture(a), ref.render(a)));

    // Cancel puts back what the panel opened with, and still sends all three.
    click(a, 440, 30);
    clickSetting(a, IDC_CURVE_POWER);
    clickSetting(a, IDC_METERS_ENABLED);
    clickSetting(a, IDC_DITHER_NONE);
    const std::size_t before = a.automation.size();
    clickSetting(a, kSettingsCancel);
    EXPECT_TRUE(children(a.editorWindow).empty()) << "Cancel closed the settings";
    EXPECT_EQ(a.get(kDitherBits), 12.0f);
    EXPECT_EQ(a.get(kMetersDisabled), 1.0f);
    EXPECT_EQ(a.get(kPanCurve), 1.0f);
    ASSERT_GT(a.automation.size(), before);
    EXPECT_EQ(a.automation.back().index, kDitherBits);
    EXPECT_EQ(a.automation.back().value, 12.0f);

    // Only gestures were reported: no meter tick, request or switch.
    for (int quiet : {kRedrawRequest, kMeterTick, kMetersDisabled, kPanCurve, kClipReset, kEditorWindow})
        EXPECT_FALSE(a.automated(quiet)) << quiet;

    module.closeEditor(a);
    ASSERT_NE(a.lastAutomation(), nullptr);
    EXPECT_EQ(a.lastAutomation()->index, kEditorWindow);
    EXPECT_EQ(a.lastAutomation()->value, 0.0f);
    a.dispatch(vst::effClose);
    EXPECT_EQ(hostErrors, 0);
}

TEST(EditorX11, TwoEditorsAtOnce) {
    Module module;
    ASSERT_TRUE(module.loaded());
    Instance a, b;
    ASSERT_TRUE(module.create(a));
    ASSERT_TRUE(module.create(b));
    module.open(a, 10, 10);
    module.open(b, 10, 390);
    Reference ref(pictureFilesIn(picturesDir));
    click(b, 200, 100);
    EXPECT_NE(a.get(kPadX), b.get(kPadX)) << "the press reached the other editor";
    EXPECT_TRUE(samePanel(repaintAndCapture(b), ref.render(b)));
    module.closeEditor(a);
    EXPECT_TRUE(samePanel(repaintAndCapture(b), ref.render(b))) << "closing the other editor left this one drawn";
    click(b, 60, 60);
    EXPECT_EQ(b.get(kPadX), 33 / 256.0f);
    module.closeEditor(b);
    module.open(b, 10, 390);
    EXPECT_TRUE(samePanel(repaintAndCapture(b), ref.render(b))) << "reopened";
    module.closeEditor(b);
    a.dispatch(vst::effClose);
    b.dispatch(vst::effClose);
    EXPECT_EQ(hostErrors, 0);
}

// Windows, connections and memory (the last under LeakSanitizer) all go back.
TEST(EditorX11, OpenCloseReopenManyTimes) {
    Module module;
    ASSERT_TRUE(module.loaded());
    Instance a;
    ASSERT_TRUE(module.create(a));
    const ::Window frame = XCreateSimpleWindow(hostDisplay, DefaultRootWindow(hostDisplay), 0, 0, kPanelWidth,
                                               kPanelHeight, 0, 0, 0);
    XMapWindow(hostDisplay, frame);
    XSync(hostDisplay, False);
    auto openClose = [&] {
        a.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(frame)));
        a.dispatch(vst::effEditIdle);
        a.dispatch(vst::effEditClose);
    };
    for (int i = 0; i < 5; ++i) openClose();  // first-use allocations of Xlib and the pictures
    const int fds = openDescriptors();
    const std::size_t heap = heapInUse();
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(a.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(frame))), 1);
        a.editorWindow = 1;
        for (int k = 0; k < 3; ++k) a.dispatch(vst::effEditIdle);
        if (i % 50 == 0) {
            XSync(hostDisplay, False);
            ASSERT_EQ(children(frame).size(), 1u) << "open " << i;
        }
        a.dispatch(vst::effEditClose);
        if (i % 50 == 0) {
            XSync(hostDisplay, False);
            ASSERT_TRUE(children(frame).empty()) << "close " << i;
        }
    }
    EXPECT_EQ(openDescriptors(), fds) << "a display connection was left open";
    const long grown = static_cast<long>(heapInUse()) - static_cast<long>(heap);
    std::printf("heap in use after 200 opens and closes: %+ld bytes\n", grown);
    EXPECT_LT(grown, 16 * 1024) << "memory kept per open";
    XDestroyWindow(hostDisplay, frame);
    a.dispatch(vst::effClose);
    EXPECT_EQ(hostErrors, 0);
}

// effEditOpen with nothing to open in: a parent id that names no window,
// and no display at all. Each answers 0 and leaves no window or connection.
TEST(EditorX11, OpenWithoutAWindowAnswersZero) {
    Module module;
    ASSERT_TRUE(module.loaded());
    Instance a;
    ASSERT_TRUE(module.create(a));
    const int fds = openDescriptors();
    const ::Window bogus = 0x3ffffff;  // past any id the server has given
    EXPECT_EQ(a.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(bogus))), 0);
    a.dispatch(vst::effEditIdle);
    a.dispatch(vst::effEditClose);
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    const ::Window root = DefaultRootWindow(hostDisplay);
    EXPECT_EQ(a.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(root))), 0);
    setenv("DISPLAY", display.c_str(), 1);
    a.dispatch(vst::effEditClose);
    EXPECT_EQ(openDescriptors(), fds) << "a display connection was left open";
    // And a real parent still works after both.
    const ::Window frame = XCreateSimpleWindow(hostDisplay, root, 0, 0, kPanelWidth, kPanelHeight, 0, 0, 0);
    XMapWindow(hostDisplay, frame);
    XSync(hostDisplay, False);
    EXPECT_EQ(a.dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(frame))), 1);
    a.dispatch(vst::effEditClose);
    XDestroyWindow(hostDisplay, frame);
    a.dispatch(vst::effClose);
}

// The host destroys the parent before closing the editor, and an instance
// goes with its editor open; the host's error handler stays its own.
TEST(EditorX11, ParentDestroyedFirstAndEffectClosedWhileOpen) {
    Module module;
    ASSERT_TRUE(module.loaded());
    Instance a, b;
    ASSERT_TRUE(module.create(a));
    ASSERT_TRUE(module.create(b));
    module.open(a);
    module.open(b, 10, 390);
    XDestroyWindow(hostDisplay, a.frame);
    XSync(hostDisplay, False);
    a.frame = 0;
    pump(150, {&a, &b});
    a.dispatch(vst::effEditClose);
    a.editorWindow = 0;
    const int fds = openDescriptors();
    b.dispatch(vst::effClose);  // editor still open
    b.editorWindow = 0;
    XSync(hostDisplay, False);
    EXPECT_TRUE(children(b.frame).empty()) << "the instance took its window";
    EXPECT_EQ(openDescriptors(), fds - 1) << "and its display connection";
    XDestroyWindow(hostDisplay, b.frame);
    a.dispatch(vst::effClose);

    // Closed straight after the parent went, before any idle saw it.
    Instance c;
    ASSERT_TRUE(module.create(c));
    module.open(c);
    XDestroyWindow(hostDisplay, c.frame);
    XSync(hostDisplay, False);
    c.dispatch(vst::effEditClose);
    c.dispatch(vst::effClose);
    EXPECT_EQ(XSetErrorHandler(onHostError), &onHostError) << "the host's handler was put back";
    EXPECT_EQ(hostErrors, 0) << "our errors reached the host";
}

// A host that idles rarely, or not at all for a while, still gets the whole
// panel and current meters at its next idle; a meter refresh per idle at
// most, at the timer's rate when idles come faster.
TEST(EditorX11, IdleRateSetsTheMeterRate) {
    Module module;
    ASSERT_TRUE(module.loaded());
    Instance a;
    ASSERT_TRUE(module.create(a));
    module.open(a);
    Reference ref(pictureFilesIn(picturesDir));
    Signal signal;
    processBoth(a, ref, signal, 40);
    XClearArea(hostDisplay, a.editorWindow, 0, 0, 0, 0, True);
    pump(600);  // no idle
    a.dispatch(vst::effEditIdle);
    XSync(hostDisplay, False);
    EXPECT_TRUE(samePanel(capture(a.editorWindow), ref.render(a))) << "one idle after a long gap";

    // A level that rises at every idle: each meter refresh shows a new one
    // on the C column.
    auto refreshesPerSecond = [&](int idleMs) {
        const auto start = std::chrono::steady_clock::now();
        int refreshes = 0, step = 0;
        std::uint32_t last = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
            const float level = 0.05f + 0.02f * static_cast<float>(step++);
            for (int i = 0; i < Signal::kFrames; ++i) signal.left[i] = signal.right[i] = level;
            for (int b = 0; b < 9; ++b)  // a delivery between idles
                a.effect->processReplacing(a.effect, signal.in, signal.out, Signal::kFrames);
            a.dispatch(vst::effEditIdle);
            XSync(hostDisplay, False);
            XImage* img = XGetImage(hostDisplay, a.editorWindow, kMeterX[1] + kMeterWidth / 2, kMeterTop, 1, kMeterRows, AllPlanes, ZPixmap);
            std::uint32_t hash = 0;
            for (int y = 0; y < kMeterRows; ++y) hash = hash * 31 + static_cast<std::uint32_t>(XGetPixel(img, 0, y));
            XDestroyImage(img);
            if (hash != last) ++refreshes;
            last = hash;
            std::this_thread::sleep_for(std::chrono::milliseconds(idleMs));
        }
        return refreshes / 1.5;
    };
    const double fast = refreshesPerSecond(40);
    const double rare = refreshesPerSecond(400);
    std::printf("meter refreshes per second: idle every 40 ms %.1f, every 400 ms %.1f\n", fast, rare);
    EXPECT_GE(fast, 6.0);
    EXPECT_LE(fast, 11.0) << "faster than the 100 ms timer";
    EXPECT_LE(rare, 1000.0 / 400 + 0.7) << "more than one refresh per idle";
    EXPECT_GE(rare, 1.0);
    module.closeEditor(a);
    a.dispatch(vst::effClose);
}

// Help opens the manual beside an installed module with xdg-open, and does
// nothing harmful without a manual or without xdg-open.
TEST(EditorX11, HelpOpensTheManualWithXdgOpen) {
    char dirTemplate[] = "/tmp/vantrel-help-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string root = dirTemplate;
    for (const char* d : {"/lib", "/lib/lxvst", "/share", "/share/doc", "/share/doc/vantrel", "/bin"})
        mkdir((root + d).c_str(), 0755);
    {
        std::ifstream src(modulePath, std::ios::binary);
        std::ofstream dst(root + "/lib/lxvst/vantrel.so", std::ios::binary);
        dst << src.rdbuf();
    }
    const std::string manual = root + "/share/doc/vantrel/vantrel.html";
    std::ofstream(manual) << "<html></html>\n";
    const std::string log = root + "/opened";
    {
        std::ofstream script(root + "/bin/xdg-open");
        // Also notes whether a descriptor of the host's came along.
        script << "#!/bin/sh\nls /proc/$$/fd > " << root << "/fds\necho \"$1\" >> " << log << "\n";
    }
    chmod((root + "/bin/xdg-open").c_str(), 0755);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";

    Module module(root + "/lib/lxvst/vantrel.so");
    ASSERT_TRUE(module.loaded());
    Instance a;
    ASSERT_TRUE(module.create(a));
    module.open(a);
    auto readLog = [&] {
        std::ifstream f(log);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };

    // A descriptor of the host's, open across exec.
    const int hostFd = dup2(open("/dev/null", O_RDONLY), 77);
    setenv("PATH", (root + "/bin:" + oldPath).c_str(), 1);
    click(a, 450, 60);
    pump(300, {&a});
    EXPECT_EQ(readLog(), root + "/lib/lxvst/../../share/doc/vantrel/vantrel.html\n");
    {
        std::ifstream f(root + "/fds");
        std::vector<std::string> fds;
        std::string fd;
        while (f >> fd) fds.push_back(fd);
        EXPECT_GE(fds.size(), 3u);
        for (int host : {ConnectionNumber(hostDisplay), hostFd})
            EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(host)), 0) << "the viewer inherited fd " << host;
    }

    unlink(manual.c_str());
    click(a, 450, 60);
    pump(200, {&a});
    EXPECT_EQ(readLog(), root + "/lib/lxvst/../../share/doc/vantrel/vantrel.html\n") << "opened a missing manual";

    std::ofstream(manual) << "<html></html>\n";
    setenv("PATH", (root + "/lib").c_str(), 1);  // no xdg-open
    click(a, 450, 60);
    pump(200, {&a});
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(a.get(kPadX), 0.5f) << "the Help press reached the pad";
    module.closeEditor(a);
    a.dispatch(vst::effClose);

    // A module in its build folder finds the manual built beside it.
    mkdir((root + "/build").c_str(), 0755);
    mkdir((root + "/build/manual").c_str(), 0755);
    {
        std::ifstream src(modulePath, std::ios::binary);
        std::ofstream dst(root + "/build/vantrel.so", std::ios::binary);
        dst << src.rdbuf();
    }
    std::ofstream(root + "/build/manual/vantrel.html") << "<html></html>\n";
    unlink(log.c_str());
    {
        Module built(root + "/build/vantrel.so");
        ASSERT_TRUE(built.loaded());
        Instance b;
        ASSERT_TRUE(built.create(b));
        built.open(b);
        setenv("PATH", (root + "/bin:" + oldPath).c_str(), 1);
        click(b, 450, 60);
        pump(300, {&b});
        setenv("PATH", oldPath.c_str(), 1);
        EXPECT_EQ(readLog(), root + "/build/manual/vantrel.html\n");
        built.closeEditor(b);
        b.dispatch(vst::effClose);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// Xft.dpi as a desktop sets it for its scale, in the server's resources
// that every new connection reads; empty takes it away.
void setServerDpi(const char* dpi) {
    const ::Window root = DefaultRootWindow(hostDisplay);
    if (!*dpi) {
        XDeleteProperty(hostDisplay, root, XA_RESOURCE_MANAGER);
    } else {
        const std::string text = std::string("Xft.dpi:\t") + dpi + "\n";
        XChangeProperty(hostDisplay, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    }
    XSync(hostDisplay, False);
}

std::string userFile() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/vantrel/panel.conf"; }

void shift(Instance& in, bool down) {
    XTestFakeKeyEvent(hostDisplay, XKeysymToKeycode(hostDisplay, XK_Shift_L), down ? True : False, CurrentTime);
    XFlush(hostDisplay);
    pump(40, {&in});
}

// The tooltip child of the editor window, by the name it carries; empty if none.
std::string tooltipOf(Instance& in) {
    for (::Window w : children(in.editorWindow)) {
        char* name = nullptr;
        if (XFetchName(hostDisplay, w, &name) && name) {
            std::string text = name;
            XFree(name);
            return text;
        }
    }
    return {};
}

// The gestures at 1x, 1.5x and 2x, the scale chosen from the server's Xft.dpi
// as a desktop sets it, every point given in screen pixels at that scale;
// then the window against the raster rendering at the same scale.
TEST(EditorX11, GesturesAtEachScale) {
    // The setting is the server's Xft.dpi.
    const ScaleCase cases[] = {
        {"", Scale::k100, 1.0, "-1x"}, {"144", Scale::k150, 1.5, "-1.5x"}, {"192", Scale::k200, 2.0, "-2x"}};
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.shot);
        setServerDpi(c.setting);
        Module module;
        ASSERT_TRUE(module.loaded());
        Instance a;
        ASSERT_TRUE(module.create(a));
        module.open(a, 10, 10, c.scale);
        auto at = [&](int v) { return toScreen(c.scale, v); };
        auto wheelAt = [&](int x, int y, unsigned b) {
            moveTo(a, at(x), at(y));
            button(a, b, true);
            button(a, b, false);
        };
        // Wheel: a step on a slider, four pad units on the pad, both ways.
        wheelAt(400, 165, 4);
        EXPECT_EQ(a.get(kLevelL), 58 / 91.0f);
        wheelAt(400, 165, 5);
        wheelAt(400, 165, 5);
        EXPECT_EQ(a.get(kLevelL), 56 / 91.0f);
        wheelAt(150, 200, 5);
        EXPECT_EQ(a.get(kPadY), 4 / 256.0f) << "toward the surround";
        wheelAt(150, 200, 7);
        EXPECT_EQ(a.get(kPadX), 132 / 256.0f) << "the horizontal wheel to the right";
        ASSERT_NE(a.lastAutomation(), nullptr);
        EXPECT_EQ(a.lastAutomation()->index, kPadX);

        // Shift while dragging: 16 panel pixels are two steps.
        press(a, at(400), at(300));
        ASSERT_EQ(steps(a.get(kLevelRt), 91.0f), 68.0f);
        shift(a, true);
        moveTo(a, at(402), at(300));  // the fine drag takes hold here
        moveTo(a, at(418), at(300));
        EXPECT_FLOAT_EQ(a.get(kLevelRt) * 91.0f, 70.0f);
        moveTo(a, at(406), at(300));
        EXPECT_FLOAT_EQ(a.get(kLevelRt) * 91.0f, 68.5f);
        shift(a, false);
        moveTo(a, at(300), at(300));  // the first move after Shift: the pointer goes to the knob
        int px = 0, py = 0;
        pointerAt(px, py);
        EXPECT_EQ(px, a.x + at(kSliderClampLeft + 69)) << "68.5 rounds to step 69";
        EXPECT_EQ(py, a.y + at(kSliders[5].cursorY));
        EXPECT_EQ(a.get(kLevelRt), 69 / 91.0f) << "the drag goes on from the knob's step";
        button(a, 1, false);

        // Double-click: the slider to 0 dB, the pad to C at the front.
        click(a, at(350), at(232));
        click(a, at(350), at(232));
        EXPECT_EQ(a.get(kLevelS), 57 / 91.0f);
        click(a, at(60), at(250));
        click(a, at(60), at(250));
        EXPECT_EQ(a.get(kPadX), 0.5f);
        EXPECT_EQ(a.get(kPadY), 0.0f);
        // Two clicks apart are two presses.
        click(a, at(350), at(232));
        pump(450, {&a});
        click(a, at(350), at(232));
        EXPECT_EQ(steps(a.get(kLevelS), 91.0f), 18.0f);

        // Tooltips: after a rest on a control, its description; none while moving on.
        moveTo(a, at(450), at(30));
        pump(700, {&a});
        EXPECT_EQ(tooltipOf(a), kConfigDescription);
        moveTo(a, at(400), at(340));
        EXPECT_EQ(tooltipOf(a), "") << "moved to another control";
        pump(700, {&a});
        EXPECT_EQ(tooltipOf(a), kParameters[kSurroundLimit].description);
        moveTo(a, at(400), at(252));  // between two slider groups
        pump(700, {&a});
        EXPECT_EQ(tooltipOf(a), "");

        // The window against the raster layer at the same scale, lit meters and all.
        Reference ref(pictureFilesIn(picturesDir), c.factor);
        Signal signal;
        processBoth(a, ref, signal, 40);
        const Image shown = repaintAndCapture(a, c.scale);
        EXPECT_TRUE(samePanel(shown, ref.render(a), c.scale));
        if (const std::string shot = shotPath(screenshotPath, c.shot); !shot.empty()) {
            EXPECT_TRUE(writePng(shot, shown));
        }

        // The settings panel at the scale: Quadrature and Cancel.
        click(a, at(440), at(30));
        auto clickSettingAt = [&](int id) {
            for (const SettingsControl& k : kSettingsControls)
                if (k.id == id) click(a, at(kSettingsX + (k.box.left + k.box.right) / 2), at(kSettingsY + (k.box.top + k.box.bottom) / 2));
        };
        clickSettingAt(IDC_QUADRATURE_PRECISE);
        if (screenshotPath.size() > 4 && c.scale == Scale::k200) {
            writePng(screenshotPath.substr(0, screenshotPath.size() - 4) + "-settings-2x.png",
                     capture(a.editorWindow, at(kPanelWidth), at(kPanelHeight)));
        }
        // The network switched at the click; Cancel puts the one it opened
        // with back and sends it with the other three.
        clickSettingAt(kSettingsCancel);
        EXPECT_TRUE(children(a.editorWindow).empty()) << "Cancel closed the settings";
        EXPECT_EQ(a.get(kQuadrature), 0.0f) << "Cancel put it back";
        EXPECT_TRUE(a.automated(kDitherBits));
        click(a, at(440), at(30));
        clickSettingAt(IDC_QUADRATURE_PRECISE);
        clickSettingAt(kSettingsOk);
        EXPECT_EQ(a.get(kQuadrature), 1.0f);
        module.closeEditor(a);
        a.dispatch(vst::effClose);
    }

    // The user's choice in the Config panel goes before the screen's.
    setServerDpi("192");
    Module module;
    Instance a;
    ASSERT_TRUE(module.create(a));
    module.open(a, 10, 10, Scale::k200);
    click(a, toScreen(Scale::k200, 440), toScreen(Scale::k200, 30));
    for (const SettingsControl& k : kSettingsControls)
        if (k.id == IDC_SCALE_150 || k.id == kSettingsOk)
            click(a, toScreen(Scale::k200, kSettingsX + (k.box.left + k.box.right) / 2),
                  toScreen(Scale::k200, kSettingsY + (k.box.top + k.box.bottom) / 2));
    EXPECT_EQ(readScaleChoice(userFile()), ScaleChoice::k150);
    module.closeEditor(a);
    module.open(a, 10, 10, Scale::k150);
    click(a, toScreen(Scale::k150, 400), toScreen(Scale::k150, 165));
    EXPECT_EQ(steps(a.get(kLevelL), 91.0f), 68.0f) << "a press at 1.5x";
    module.closeEditor(a);
    a.dispatch(vst::effClose);
    unlink(userFile().c_str());
    setServerDpi("");
    EXPECT_EQ(hostErrors, 0);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--module=", 0) == 0) modulePath = arg.substr(9);
        if (arg.rfind("--pictures=", 0) == 0) picturesDir = arg.substr(11);
        if (arg.rfind("--screenshot=", 0) == 0) screenshotPath = arg.substr(13);
    }
    if (modulePath.empty() || picturesDir.empty()) {
        std::fprintf(stderr, "usage: editor_x11_test --module=PATH.so --pictures=DIR [--screenshot=PATH.png]\n");
        return 2;
    }
    // The panel's per-user file where the tests put it, never the user's own.
    char config[] = "/tmp/vantrel-x11-config-XXXXXX";
    if (!mkdtemp(config)) return 2;
    setenv("XDG_CONFIG_HOME", config, 1);
    hostDisplay = XOpenDisplay(nullptr);
    if (!hostDisplay) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    int ev, er, major, minor;
    if (!XTestQueryExtension(hostDisplay, &ev, &er, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTEST\n");
        return 2;
    }
    XSetErrorHandler(onHostError);
    const int result = RUN_ALL_TESTS();
    XCloseDisplay(hostDisplay);
    if (std::system((std::string("rm -rf ") + config).c_str()) != 0) std::fprintf(stderr, "left %s\n", config);
    return result;
}
