// The editor in a real window: a small host loads the DLL, opens the editor
// through the dispatcher into a frame window of its own, drives it with real
// window messages and compares the window's pixels with what the raster
// layer draws for the same state.
//
//   editor_gui_test --module=PATH.dll --screenshot=PATH.png [gtest flags]
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/panel_input.h"
#include "editor/panel_scale.h"
#include "editor/raster_layer.h"
#include "editor/surround_panner_editor.h"
#include "frame/aeffect.h"
#include "model/surround_panner.h"
#include "resources/resource_ids.h"
#include "tests/gui/png_writer.h"
#include "tests/editor_host/editor_host.h"
#include "tests/host/module_loader.h"
#if defined(VANTREL_VST3_ENCODER)
#include "tests/vst3/vst3_host.h"
#endif

using namespace panel;
using namespace model;
using namespace editor_host;

namespace {

std::string modulePath;
std::string screenshotPath;
std::string userFile;  // the panel's per-user settings, in a folder of the test's own

// What the host knows of one loaded instance and its windows.
struct Instance : HostedInstance {
    HWND frame = nullptr;
    HWND editorWindow = nullptr;
};

LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND makeFrame(int x, int y, Scale s = Scale::k100) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = frameProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "EditorTestFrame";
        RegisterClassA(&wc);
        registered = true;
    }
    RECT r{0, 0, toScreen(s, kPanelWidth), toScreen(s, kPanelHeight)};
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE;
    AdjustWindowRect(&r, style, FALSE);
    return CreateWindowExA(0, "EditorTestFrame", "Vantrel editor test", style, x, y, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Messages for `ms`, with the host's idle calls in between.
void pump(int ms, std::vector<Instance*> idle = {}) {
    const DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        for (Instance* i : idle)
            if (i->editorWindow) i->dispatch(vst::effEditIdle);
        Sleep(5);
    } while (static_cast<int>(end - GetTickCount()) > 0);
}

LPARAM point(int x, int y) { return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y))); }

void post(Instance& in, UINT message, int x, int y) {
    PostMessageA(in.editorWindow, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, point(x, y));
    // Long enough for the mouse move that a slider press's cursor jump causes.
    pump(80, {&in});
}

// Moves the real cursor, or ends a capture, and lets the mouse move that
// follows arrive before the next gesture, which it would otherwise steer.
void settle(Instance& in, bool releaseCapture = false) {
    if (releaseCapture)
        ReleaseCapture();
    else
        SetCursorPos(1500, 1100);
    pump(150, {&in});
}

void click(Instance& in, int x, int y) {
    post(in, WM_LBUTTONDOWN, x, y);
    post(in, WM_LBUTTONUP, x, y);
}

// The module's bitmaps, as the raster layer decodes them.
RasterPlatform::PictureSource resourcesOf(HMODULE module) {
    return [module](const char* name) {
        std::vector<std::uint8_t> bytes;
        HRSRC res = FindResourceA(module, name, MAKEINTRESOURCEA(2));  // RT_BITMAP
        if (!res) return bytes;
        HGLOBAL data = LoadResource(module, res);
        const auto* p = static_cast<const std::uint8_t*>(LockResource(data));
        if (p) bytes.assign(p, p + SizeofResource(module, res));
        return bytes;
    };
}

// The client area, or with whole the full window including its frame.
Image capture(HWND hwnd, bool whole = false) {
    Image out;
    RECT r{};
    if (whole)
        GetWindowRect(hwnd, &r);
    else
        GetClientRect(hwnd, &r);
    out.width = r.right - r.left;
    out.height = r.bottom - r.top;
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    HDC window = whole ? GetWindowDC(hwnd) : GetDC(hwnd);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = out.width;
    bi.bmiHeader.biHeight = -out.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(window, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(window);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, out.width, out.height, window, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* px = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = px[i] & 0xFFFFFF;
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(dib);
    ReleaseDC(hwnd, window);
    return out;
}

::testing::AssertionResult samePanel(const Image& window, const Image& reference, Scale s = Scale::k100) {
    return editor_host::samePanel(window, reference, s, WindowSize::AtLeastThePanel);
}

// The DLL's window after a repaint and at least one meter tick.
Image repaintAndCapture(Instance& in) {
    InvalidateRect(in.editorWindow, nullptr, TRUE);
    pump(350, {&in});
    return capture(in.editorWindow);
}

class Module {
public:
    Module() : lib(backslashed(modulePath)) { entry = lib.entry("main"); }
    HMODULE native() const { return lib.native(); }
    bool create(Instance& in) { return createInstance(entry, in); }
    void open(Instance& in, int x, int y, Scale s = Scale::k100) {
        in.frame = makeFrame(x, y, s);
        ASSERT_NE(in.frame, nullptr);
        vst::ERect* rect = nullptr;
        ASSERT_EQ(in.dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, toScreen(s, kPanelWidth));
        EXPECT_EQ(rect->bottom - rect->top, toScreen(s, kPanelHeight));
        EXPECT_EQ(in.dispatch(vst::effEditOpen, 0, 0, in.frame), 1);
        in.editorWindow = FindWindowExA(in.frame, nullptr, "VantrelWindowClass", "Window");
        ASSERT_NE(in.editorWindow, nullptr);
        RECT client{};
        GetClientRect(in.editorWindow, &client);
        EXPECT_EQ(client.right, toScreen(s, kPanelWidth));
        EXPECT_EQ(client.bottom, toScreen(s, kPanelHeight));
        EXPECT_NE(GetWindowLongPtrA(in.editorWindow, GWLP_USERDATA), 0) << "the editor is in the user data";
        pump(300, {&in});
    }
    void closeEditor(Instance& in) {
        in.dispatch(vst::effEditClose);
        EXPECT_FALSE(IsWindow(in.editorWindow)) << "close takes the editor's window with it";
        in.editorWindow = nullptr;
        DestroyWindow(in.frame);
        in.frame = nullptr;
        pump(50);
    }
    bool classRegistered() {
        WNDCLASSA wc{};
        return GetClassInfoA(native(), "VantrelWindowClass", &wc) != 0;
    }

private:
    static std::string backslashed(std::string path) {
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }
    LoadedModule lib;
    PluginEntry entry = nullptr;
};

// Runs on a second thread while the modal dialog is up on the host's thread.
struct DialogDriver {
    Instance* instance = nullptr;
    Image configPicture;
    std::string shotPath;
    std::vector<std::string> failures;
    bool sawConfigDown = false;

    void fail(const std::string& what) { failures.push_back(what); }
    bool checked(HWND d, int id) { return SendMessageA(GetDlgItem(d, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void click(HWND d, int id) { SendMessageA(GetDlgItem(d, id), BM_CLICK, 0, 0); }

    void run() {
        HWND d = nullptr;
        for (int i = 0; i < 250 && !d; ++i) {
            d = FindWindowA(MAKEINTATOM(32770), " The Vantrel for Cubase");
            if (!d) Sleep(20);
        }
        if (!d) return fail("the settings dialog did not appear");
        Sleep(100);
        char text[64];
        const struct {
            int id;
            const char* text;
        } texts[] = {{IDOK, "&OK"}, {IDC_DITHER_8, "8-bit"}, {IDC_DITHER_16, "16bit"}, {IDC_METERS_DISABLED, "Disabled"},
                     {IDC_CURVE_POWER, "C.Power"}, {IDC_CURVE_LINEAR, "Linear"}, {IDC_QUADRATURE_LISTED, "Listed"},
                     {IDC_QUADRATURE_PRECISE, "Precise"}, {IDC_SCALE_AUTO, "Auto"}, {IDC_SCALE_200, "200%"}};
        for (const auto& t : texts) {
            GetWindowTextA(GetDlgItem(d, t.id), text, sizeof text);
            if (std::strcmp(text, t.text) != 0) fail(std::string("control text ") + text + " for " + t.text);
        }
        if (IsWindowEnabled(GetDlgItem(d, IDC_DITHER_8))) fail("8-bit is enabled");
        int dither = IDC_DITHER_NONE;
        switch (static_cast<int>(instance->get(kDitherBits))) {
            case 8: dither = IDC_DITHER_8; break;
            case 12: dither = IDC_DITHER_12; break;
            case 16: dither = IDC_DITHER_16; break;
            case 20: dither = IDC_DITHER_20; break;
            default: break;
        }
        const int initial[] = {dither, IDC_METERS_ENABLED, IDC_CURVE_POWER, IDC_QUADRATURE_LISTED, IDC_SCALE_AUTO};
        for (int id : initial)
            if (!checked(d, id)) fail("initial selection " + std::to_string(id));
        // The panel shows Config pressed while the dialog is up.
        const Image shot = capture(instance->editorWindow);
        sawConfigDown = true;
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 60; ++x)
                if (shot.at(kConfigX + x, kConfigY + y) != configPicture.at(x, y)) sawConfigDown = false;
        if (!shotPath.empty()) writePng(shotPath, capture(d, true));
        // Escape does not close it.
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        Sleep(100);
        if (!IsWindow(d)) return fail("cancel closed the dialog");
        click(d, IDC_CURVE_LINEAR);
        click(d, IDC_METERS_DISABLED);
        click(d, IDC_DITHER_12);
        click(d, IDC_QUADRATURE_PRECISE);
        if (!checked(d, IDC_QUADRATURE_PRECISE) || checked(d, IDC_QUADRATURE_LISTED)) fail("Precise not selected alone");
        if (!checked(d, IDC_CURVE_LINEAR) || checked(d, IDC_CURVE_POWER)) fail("Linear not selected alone");
        if (!checked(d, IDC_METERS_DISABLED) || checked(d, IDC_METERS_ENABLED)) fail("Disabled not selected alone");
        if (!checked(d, IDC_DITHER_12) || checked(d, IDC_DITHER_NONE) || checked(d, IDC_DITHER_16))
            fail("12-bit not selected alone");
        click(d, IDOK);
        for (int i = 0; i < 100 && IsWindow(d); ++i) Sleep(20);
        if (IsWindow(d)) fail("OK did not close the dialog");
    }
    static DWORD WINAPI thread(void* self) {
        static_cast<DialogDriver*>(self)->run();
        return 0;
    }
};

TEST(EditorGui, GesturesButtonsAndDialogInARealWindow) {
    HDC screen = GetDC(nullptr);
    const int depth = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    ASSERT_GE(depth, 24) << "pixel comparison needs a true-colour display";

    Module module;
    ASSERT_NE(module.native(), nullptr) << modulePath;
    Instance a;
    ASSERT_TRUE(module.create(a));
    EXPECT_TRUE(a.effect->flags & vst::effFlagsHasEditor);
    SetCursorPos(1500, 1100);  // out of the way of the posted mouse messages
    module.open(a, 0, 0);
    EXPECT_TRUE(module.classRegistered());
    Reference ref(resourcesOf(module.native()));

    // Pan pad: press, drag (also beyond the window, as a captured mouse
    // reports), release; a move after the release changes nothing.
    post(a, WM_LBUTTONDOWN, 100, 120);
    EXPECT_EQ(GetCapture(), a.editorWindow) << "a drag holds the mouse";
    EXPECT_EQ(a.get(kPadX), 73 / 256.0f);
    EXPECT_EQ(a.get(kPadY), 71 / 256.0f);
    post(a, WM_MOUSEMOVE, -30, 400);
    EXPECT_EQ(a.get(kPadX), 0.0f);
    EXPECT_EQ(a.get(kPadY), 260 / 256.0f);
    post(a, WM_MOUSEMOVE, 150, 200);
    post(a, WM_LBUTTONUP, 150, 200);
    EXPECT_EQ(GetCapture(), nullptr);
    post(a, WM_MOUSEMOVE, 50, 50);
    EXPECT_EQ(a.get(kPadX), 123 / 256.0f);
    EXPECT_EQ(a.get(kPadY), 151 / 256.0f);
    ASSERT_GE(a.automation.size(), 2u);
    EXPECT_EQ(a.automation[a.automation.size() - 2].index, kPadX);
    EXPECT_EQ(a.automation.back().index, kPadY);
    EXPECT_EQ(a.automation.back().value, 151 / 256.0f);

    // Slider L: the press puts the cursor on the bar; a drag past the end
    // sends 92; the right button resets to 0 dB and ends the drag.
    post(a, WM_LBUTTONDOWN, 360, 165);
    pump(100, {&a});
    POINT cursor{}, expected{360, 168};
    GetCursorPos(&cursor);
    ClientToScreen(a.editorWindow, &expected);
    EXPECT_EQ(cursor.x, expected.x);
    EXPECT_EQ(cursor.y, expected.y);
    EXPECT_EQ(steps(a.get(kLevelL), 91.0f), 28.0f);
    post(a, WM_MOUSEMOVE, 700, 165);
    EXPECT_EQ(a.get(kLevelL), 92 / 91.0f);
    post(a, WM_RBUTTONDOWN, 700, 165);
    EXPECT_EQ(a.get(kLevelL), 57 / 91.0f);
    ASSERT_NE(a.lastAutomation(), nullptr);
    EXPECT_EQ(a.lastAutomation()->index, kLevelL);
    EXPECT_EQ(a.lastAutomation()->value, 57 / 91.0f);
    post(a, WM_MOUSEMOVE, 400, 165);
    EXPECT_EQ(a.get(kLevelL), 57 / 91.0f);
    post(a, WM_LBUTTONUP, 400, 165);
    settle(a);

    // Another window taking the mouse ends the drag.
    post(a, WM_LBUTTONDOWN, 350, 290);
    EXPECT_EQ(steps(a.get(kLevelRt), 91.0f), 18.0f);
    SetCapture(a.frame);
    pump(50, {&a});
    post(a, WM_MOUSEMOVE, 420, 290);
    EXPECT_EQ(steps(a.get(kLevelRt), 91.0f), 18.0f);
    settle(a, true);
    settle(a);

    // Lt to its top, loud enough to clip; surround limit to 45/91 so the
    // limit line crosses the pad.
    click(a, 400, 270);
    EXPECT_EQ(steps(a.get(kLevelLt), 91.0f), 68.0f);
    settle(a);
    click(a, 470, 270);
    EXPECT_EQ(a.get(kLevelLt), 92 / 91.0f);
    settle(a);
    click(a, 377, 330);
    EXPECT_EQ(steps(a.get(kSurroundLimit), 91.0f), 45.0f);
    settle(a);

    // Audio lights the meters; the panel must match the raster rendering.
    Signal signal;
    processBoth(a, ref, signal, 40);
    const Image lit = repaintAndCapture(a);
    EXPECT_TRUE(samePanel(lit, ref.render(a)));
    if (!screenshotPath.empty()) {
        EXPECT_TRUE(writePng(screenshotPath, lit)) << screenshotPath;
    }

    // Bypass on: the audio side sends zeros; clip reset clears the latches.
    click(a, 450, 110);
    EXPECT_EQ(a.get(kBypass), 1.0f);
    ASSERT_NE(a.lastAutomation(), nullptr);
    EXPECT_EQ(a.lastAutomation()->index, kBypass);
    EXPECT_EQ(a.lastAutomation()->value, 2.0f);
    processBoth(a, ref, signal, 20);
    pump(250, {&a});
    click(a, 380, 20);
    ref.press(380, 20);
    EXPECT_EQ(a.get(kClipReset), 0.0f) << "the refresh clears the request";
    EXPECT_TRUE(samePanel(repaintAndCapture(a), ref.render(a)));

    // The settings dialog, driven from a second thread.
    DialogDriver driver;
    driver.instance = &a;
    driver.configPicture = ref.platform.pictures().images[static_cast<int>(Picture::ConfigDown)];
    driver.shotPath = shotPath(screenshotPath, "-settings");
    HANDLE t = CreateThread(nullptr, 0, DialogDriver::thread, &driver, 0, nullptr);
    post(a, WM_LBUTTONDOWN, 440, 30);  // returns when the dialog has closed
    post(a, WM_LBUTTONUP, 440, 30);
    WaitForSingleObject(t, 10000);
    CloseHandle(t);
    for (const std::string& f : driver.failures) ADD_FAILURE() << f;
    EXPECT_TRUE(driver.sawConfigDown);
    EXPECT_EQ(a.get(kDitherBits), 12.0f);
    EXPECT_EQ(a.get(kMetersDisabled), 1.0f);
    EXPECT_EQ(a.get(kPanCurve), 1.0f);
    EXPECT_EQ(a.get(kQuadrature), 1.0f);
    EXPECT_TRUE(a.automated(kDitherBits));
    EXPECT_TRUE(samePanel(repaintAndCapture(a), ref.render(a)));

    // Only gestures were reported: no meter tick, request or switch.
    for (int quiet : {kRedrawRequest, kMeterTick, kMetersDisabled, kPanCurve, kQuadrature, kClipReset, kEditorWindow})
        EXPECT_FALSE(a.automated(quiet)) << quiet;

    module.closeEditor(a);
    ASSERT_NE(a.lastAutomation(), nullptr);
    EXPECT_EQ(a.lastAutomation()->index, kEditorWindow);
    EXPECT_EQ(a.lastAutomation()->value, 0.0f);
    EXPECT_FALSE(module.classRegistered());
    a.dispatch(vst::effClose);
}

TEST(EditorGui, TwoInstancesShareThePanelResources) {
    Module module;
    ASSERT_NE(module.native(), nullptr) << modulePath;
    Instance a, b;
    ASSERT_TRUE(module.create(a));
    ASSERT_TRUE(module.create(b));
    SetCursorPos(1500, 1100);
    module.open(a, 0, 0);
    module.open(b, 0, 440);
    Reference ref(resourcesOf(module.native()));
    click(b, 200, 100);
    EXPECT_TRUE(samePanel(repaintAndCapture(b), ref.render(b)));

    module.closeEditor(a);
    EXPECT_TRUE(module.classRegistered());
    EXPECT_TRUE(samePanel(repaintAndCapture(b), ref.render(b))) << "closing the other editor left this one drawn";

    module.closeEditor(b);
    EXPECT_FALSE(module.classRegistered());

    // Opening again brings everything back.
    module.open(b, 0, 440);
    EXPECT_TRUE(module.classRegistered());
    EXPECT_TRUE(samePanel(repaintAndCapture(b), ref.render(b)));
    module.closeEditor(b);
    a.dispatch(vst::effClose);
    b.dispatch(vst::effClose);
}

}  // namespace

void postAt(Instance& in, UINT message, WPARAM keys, int x, int y) {
    PostMessageA(in.editorWindow, message, keys, point(x, y));
    pump(80, {&in});
}

// A wheel notch (120ths, positive away from the user) at a client point;
// the message carries screen coordinates.
void wheel(Instance& in, int x, int y, int delta, bool horizontal = false, bool shift = false) {
    POINT p{x, y};
    ClientToScreen(in.editorWindow, &p);
    const WPARAM w = MAKEWPARAM(shift ? MK_SHIFT : 0, static_cast<WORD>(static_cast<short>(delta)));
    PostMessageA(in.editorWindow, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, w, point(p.x, p.y));
    pump(80, {&in});
}

// The tooltip control with tools on the editor window, and the text it has
// for a client point.
HWND tooltipControlOf(HWND editor) {
    HWND tip = nullptr;
    while ((tip = FindWindowExA(nullptr, tip, TOOLTIPS_CLASSA, nullptr)) != nullptr) {
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        if (SendMessageA(tip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&ti)) && ti.hwnd == editor) return tip;
    }
    return nullptr;
}
std::string tooltipAt(HWND editor, int x, int y, int* tools = nullptr) {
    HWND tip = tooltipControlOf(editor);
    if (!tip) return "(no tooltip control)";
    if (tools) *tools = static_cast<int>(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
    char text[512] = {};
    TTHITTESTINFOA hit{};
    hit.hwnd = editor;
    hit.pt = {x, y};
    hit.ti.cbSize = sizeof hit.ti;
    hit.ti.lpszText = text;
    if (!SendMessageA(tip, TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&hit))) return {};
    // The hit test answers which tool; its text comes with TTM_GETTEXT.
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = editor;
    ti.uId = hit.ti.uId;
    ti.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
    return text;
}

void writeUserScale(const char* line) {
    CreateDirectoryA(userFile.substr(0, userFile.rfind('\\')).c_str(), nullptr);
    if (FILE* f = std::fopen(userFile.c_str(), "wb")) {
        std::fputs(line, f);
        std::fclose(f);
    }
}

// Wheel, Shift-drag, double-click and tooltips at 1x and at 2x (the user's
// choice in the per-user file), the messages at screen pixels of the scale;
// then the window against the raster rendering at the same scale.
TEST(EditorGui, GesturesAtEachScale) {
    // The setting is the per-user file's line.
    const ScaleCase cases[] = {{"scale=auto\n", Scale::k100, 1.0, "-1x"}, {"scale=200\n", Scale::k200, 2.0, "-2x"}};
    Module module;
    ASSERT_NE(module.native(), nullptr) << modulePath;
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.shot);
        writeUserScale(c.setting);
        Instance a;
        ASSERT_TRUE(module.create(a));
        SetCursorPos(1500, 1100);
        module.open(a, 0, 0, c.scale);
        auto at = [&](int v) { return toScreen(c.scale, v); };

        wheel(a, at(400), at(165), 120);
        EXPECT_EQ(a.get(kLevelL), 58 / 91.0f);
        wheel(a, at(400), at(165), -240);
        EXPECT_EQ(a.get(kLevelL), 56 / 91.0f);
        wheel(a, at(400), at(165), 120, false, true);
        EXPECT_FLOAT_EQ(a.get(kLevelL) * 91.0f, 56.125f) << "Shift: an eighth of a step";
        wheel(a, at(150), at(200), -120);
        EXPECT_EQ(a.get(kPadY), 4 / 256.0f);
        wheel(a, at(150), at(200), 120, true);
        EXPECT_EQ(a.get(kPadX), 132 / 256.0f);
        ASSERT_NE(a.lastAutomation(), nullptr);
        EXPECT_EQ(a.lastAutomation()->index, kPadX);

        // Shift while dragging Rt: sixteen panel pixels are two steps.
        postAt(a, WM_LBUTTONDOWN, MK_LBUTTON, at(400), at(300));
        ASSERT_EQ(steps(a.get(kLevelRt), 91.0f), 68.0f);
        postAt(a, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, at(402), at(300));
        postAt(a, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, at(418), at(300));
        EXPECT_FLOAT_EQ(a.get(kLevelRt) * 91.0f, 70.0f);
        postAt(a, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, at(406), at(300));
        EXPECT_FLOAT_EQ(a.get(kLevelRt) * 91.0f, 68.5f);
        postAt(a, WM_MOUSEMOVE, MK_LBUTTON, at(300), at(300));
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(a.editorWindow, &cursor);
        EXPECT_EQ(cursor.x, at(kSliderClampLeft + 69)) << "Shift up: the cursor to the knob";
        EXPECT_EQ(cursor.y, at(kSliders[5].cursorY));
        postAt(a, WM_LBUTTONUP, 0, at(300), at(300));
        settle(a);

        // Double-click: the second press of the pair is its own message.
        post(a, WM_LBUTTONDOWN, at(350), at(232));
        post(a, WM_LBUTTONUP, at(350), at(232));
        EXPECT_EQ(steps(a.get(kLevelS), 91.0f), 18.0f);
        postAt(a, WM_LBUTTONDBLCLK, MK_LBUTTON, at(350), at(232));
        post(a, WM_LBUTTONUP, at(350), at(232));
        EXPECT_EQ(a.get(kLevelS), 57 / 91.0f);
        settle(a);
        postAt(a, WM_LBUTTONDBLCLK, MK_LBUTTON, at(60), at(250));
        post(a, WM_LBUTTONUP, at(60), at(250));
        EXPECT_EQ(a.get(kPadX), 0.5f);
        EXPECT_EQ(a.get(kPadY), 0.0f);
        settle(a);
        WNDCLASSA wc{};
        ASSERT_TRUE(GetClassInfoA(module.native(), "VantrelWindowClass", &wc));
        EXPECT_TRUE(wc.style & CS_DBLCLKS) << "Windows sends double-clicks only to a class that asks";

        // Tooltips: a tool per control at the scale's pixels, each with its
        // text (as far as TTM_GETTEXT gives it: Wine's stops at 79 characters).
        auto start = [](const std::string& text) { return text.substr(0, 79); };
        int tools = 0;
        EXPECT_EQ(start(tooltipAt(a.editorWindow, at(450), at(30), &tools)), start(kConfigDescription));
        EXPECT_EQ(tools, static_cast<int>(sizeof kTooltipBoxes / sizeof kTooltipBoxes[0]));
        EXPECT_EQ(start(tooltipAt(a.editorWindow, at(400), at(340))), start(kParameters[kSurroundLimit].description));
        EXPECT_EQ(start(tooltipAt(a.editorWindow, at(150), at(200))), start(describeControlAt(150, 200)));
        EXPECT_EQ(start(tooltipAt(a.editorWindow, at(450), at(110))), start(kParameters[kBypass].description));
        EXPECT_EQ(tooltipAt(a.editorWindow, at(400), at(252)), "");

        Reference ref(resourcesOf(module.native()), c.factor);
        Signal signal;
        processBoth(a, ref, signal, 40);
        const Image shown = repaintAndCapture(a);
        EXPECT_TRUE(samePanel(shown, ref.render(a), c.scale));
        if (const std::string shot = shotPath(screenshotPath, c.shot); !shot.empty()) {
            EXPECT_TRUE(writePng(shot, shown));
        }
        // The tooltips go with the panel, not with the host's window that owns them.
        const HWND editorWindow = a.editorWindow;
        a.dispatch(vst::effEditClose);
        EXPECT_EQ(tooltipControlOf(editorWindow), nullptr) << "the tooltips outlived the panel";
        DestroyWindow(a.frame);
        pump(50);
        a.dispatch(vst::effClose);
    }
    writeUserScale("scale=auto\n");
}

#if defined(VANTREL_VST3_ENCODER)
// The VST3 bundle's view on a host's HWND: the same panel as a child of the
// host's window, drawn as the raster layer draws it, edits reaching the
// host's component handler, and removed() taking the window away.
TEST(EditorGui, Vst3ViewAttachedToAHostWindow) {
    const std::string path = vst3host::nativePath(VANTREL_VST3_ENCODER);
    vst3host::Module bundle(path);
    ASSERT_TRUE(bundle.entered) << path;
    vst3host::HostApplication host;
    vst3host::Instance plugin(bundle.factory(), host);
    ASSERT_TRUE(plugin.ok);
    vst3host::Handler handler;
    ASSERT_EQ(plugin.controller->setComponentHandler(&handler), vst3::kResultOk);
    vst3::IPlugView* view = plugin.controller->createView("editor");
    ASSERT_NE(view, nullptr);

    SetCursorPos(1500, 1100);
    const HWND frame = makeFrame(0, 0);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(view->attached(frame, vst3::kPlatformTypeHWND), vst3::kResultOk);
    const HWND panel = FindWindowExA(frame, nullptr, "VantrelWindowClass", "Window");
    ASSERT_NE(panel, nullptr) << "no panel window in the host's window";
    EXPECT_EQ(GetParent(panel), frame);
    EXPECT_TRUE(GetWindowLongA(panel, GWL_STYLE) & WS_CHILD);
    RECT client{};
    GetClientRect(panel, &client);
    EXPECT_EQ(client.right, kPanelWidth);
    EXPECT_EQ(client.bottom, kPanelHeight);

    Reference ref(resourcesOf(GetModuleHandleA(path.c_str())));
    InvalidateRect(panel, nullptr, TRUE);
    pump(350);
    EXPECT_TRUE(samePanel(capture(panel), ref.render()));

    // A pad press at the same point as the VST 1.0 test's: the host hears
    // the edit in normalized form and the controller shows it.
    PostMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, point(100, 120));
    pump(80);
    PostMessageA(panel, WM_LBUTTONUP, 0, point(100, 120));
    pump(80);
    bool performed = false;
    for (const vst3host::Handler::Edit& e : handler.edits)
        if (e.kind == 'p' && e.id == static_cast<vst3::ParamID>(kPadX)) performed = e.value == 73 / 256.0;
    EXPECT_TRUE(performed) << handler.edits.size() << " edits";
    EXPECT_EQ(plugin.controller->getParamNormalized(kPadX), 73 / 256.0);
    ref.press(100, 120);
    InvalidateRect(panel, nullptr, TRUE);
    pump(350);
    EXPECT_TRUE(samePanel(capture(panel), ref.render())) << "after the pad press";

    EXPECT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_FALSE(IsWindow(panel)) << "removed() takes the panel's window with it";
    EXPECT_TRUE(IsWindow(frame));
    view->release();
    DestroyWindow(frame);
    pump(50);
}
#endif

int main(int argc, char** argv) {
    // A crash ends the run at once instead of waiting in a debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--module=", 0) == 0) modulePath = arg.substr(9);
        if (arg.rfind("--screenshot=", 0) == 0) screenshotPath = arg.substr(13);
    }
    if (modulePath.empty()) {
        std::fprintf(stderr, "usage: editor_gui_test --module=PATH.dll [--screenshot=PATH.png]\n");
        return 2;
    }
    // The panel's per-user file where the tests put it, never the user's own.
    char temp[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n > MAX_PATH - 40) return 2;
    const std::string appData = std::string(temp) + "vantrel-gui-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(appData.c_str(), nullptr);
    SetEnvironmentVariableA("APPDATA", appData.c_str());
    userFile = appData + "\\Vantrel\\panel.conf";
    const int result = RUN_ALL_TESTS();
    DeleteFileA(userFile.c_str());
    RemoveDirectoryA((appData + "\\Vantrel").c_str());
    RemoveDirectoryA(appData.c_str());
    return result;
}
