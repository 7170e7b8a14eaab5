#include "editor/gdi_layer.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/panel_input.h"
#include "editor/settings_dialog.h"
#include "editor/surround_panner_editor.h"
#include "editor/windows_help.h"
#include "frame/module_instance.h"

namespace panel {

namespace {

// Pictures and font by scale, loaded with the first window at that scale.
struct SharedResources {
    HBITMAP pictures[kScaleCount][kPictureCount] = {};
    HFONT panelFont[kScaleCount] = {};
    HBRUSH limitBrush = nullptr;
};

SharedResources shared;
bool sharedLive = false;

void loadScale(Scale s) {
    const int k = scaleIndex(s);
    if (shared.panelFont[k]) return;
    for (int i = 0; i < kPictureCount; ++i) {
        char name[64];
        wsprintfA(name, "%s%s", kPictures[i].name, pictureSuffix(s));
        shared.pictures[k][i] = LoadBitmapA(moduleInstance, name);
    }
    shared.panelFont[k] = CreateFontA(toScreen(s, 12), toScreen(s, 5), 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                      ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_ROMAN,
                                      "Arial");
}

// The scale a window was made at, kept with the window itself: the window
// procedure meets it before any editor is attached and after it has gone.
constexpr char kScaleProperty[] = "VantrelScale";
constexpr char kTooltipProperty[] = "VantrelTooltips";
Scale scaleOf(HWND hwnd) {
    const auto h = reinterpret_cast<std::intptr_t>(GetPropA(hwnd, kScaleProperty));
    return h == halves(Scale::k150) ? Scale::k150 : h == halves(Scale::k200) ? Scale::k200 : Scale::k100;
}

// A target device context; layers own theirs and their bitmap. Coordinates
// come in panel pixels and go out at the context's scale.
class GdiCanvas : public Canvas {
public:
    GdiCanvas(HDC dc, Scale scale) : dc(dc), scale(scale) {}

    void drawPicture(Picture picture, int x, int y, int w, int h, int sx, int sy) override {
        HBITMAP bitmap = shared.pictures[scaleIndex(scale)][static_cast<int>(picture)];
        if (!bitmap || !dc) return;
        // Only the part of the block inside the picture is copied.
        const PictureInfo& size = info(picture);
        int left = sx < 0 ? -sx : 0, top = sy < 0 ? -sy : 0;
        int right = w, bottom = h;
        if (sx + right > size.width) right = size.width - sx;
        if (sy + bottom > size.height) bottom = size.height - sy;
        if (right <= left || bottom <= top) return;
        HDC memory = CreateCompatibleDC(dc);
        if (!memory) return;
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(dc, toScreen(scale, x + left), toScreen(scale, y + top), screenSpan(scale, x + left, right - left),
               screenSpan(scale, y + top, bottom - top), memory, toScreen(scale, sx + left), toScreen(scale, sy + top),
               SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }

    void drawLayer(Canvas& layer, int x, int y, int w, int h) override {
        BitBlt(dc, toScreen(scale, x), toScreen(scale, y), screenSpan(scale, x, w), screenSpan(scale, y, h),
               static_cast<GdiCanvas&>(layer).dc, 0, 0, SRCCOPY);
    }

    void drawText(int x, int y, const char* text) override {
        HGDIOBJ old = SelectObject(dc, shared.panelFont[scaleIndex(scale)]);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOutA(dc, toScreen(scale, x), toScreen(scale, y), text, lstrlenA(text));
        SelectObject(dc, old);
    }

    // A panel pixel thick at every scale.
    void drawLimitLine(int x0, int x1, int y) override {
        const RECT r{toScreen(scale, x0), toScreen(scale, y), toScreen(scale, x1), toScreen(scale, y + 1)};
        if (shared.limitBrush) FillRect(dc, &r, shared.limitBrush);
    }

    std::unique_ptr<Canvas> createLayer(int w, int h) override;

protected:
    HDC dc;
    Scale scale;
};

// An off-screen bitmap in its own memory context, both deleted with it.
class GdiLayer : public GdiCanvas {
public:
    GdiLayer(HDC memory, HBITMAP bitmap, Scale scale)
        : GdiCanvas(memory, scale), bitmap(bitmap), old(SelectObject(memory, bitmap)) {}
    ~GdiLayer() override {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }

private:
    HBITMAP bitmap;
    HGDIOBJ old;
};

std::unique_ptr<Canvas> GdiCanvas::createLayer(int w, int h) {
    if (!dc) return nullptr;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, toScreen(scale, w), toScreen(scale, h));
    HDC memory = CreateCompatibleDC(dc);
    if (!bitmap || !memory) {
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        return nullptr;
    }
    return std::make_unique<GdiLayer>(memory, bitmap, scale);
}

class WindowCanvas : public GdiCanvas {
public:
    explicit WindowCanvas(HWND hwnd) : GdiCanvas(GetDC(hwnd), scaleOf(hwnd)), hwnd(hwnd) {}
    ~WindowCanvas() override {
        if (dc) ReleaseDC(hwnd, dc);
    }

private:
    HWND hwnd;
};

class PaintCanvas : public GdiCanvas {
public:
    explicit PaintCanvas(HWND hwnd) : GdiCanvas(nullptr, scaleOf(hwnd)), hwnd(hwnd) { dc = BeginPaint(hwnd, &paint); }
    ~PaintCanvas() override { EndPaint(hwnd, &paint); }

private:
    HWND hwnd;
    PAINTSTRUCT paint{};
};

class GdiWindow : public Window {
public:
    explicit GdiWindow(HWND hwnd) : hwnd(hwnd) {}

    std::intptr_t handleNumber() const override { return reinterpret_cast<std::intptr_t>(hwnd); }

    // A whole pointer, also on 64-bit.
    void attachEditor(SurroundPannerEditor* editor) override {
        if (IsWindow(hwnd)) SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
    }

    void destroy() override {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }

    void startTimer(unsigned id, unsigned periodMs) override { SetTimer(hwnd, id, periodMs, nullptr); }
    std::unique_ptr<Canvas> beginDraw() override { return std::make_unique<WindowCanvas>(hwnd); }
    std::unique_ptr<Canvas> beginPaint() override { return std::make_unique<PaintCanvas>(hwnd); }

    void invalidate(int left, int top, int right, int bottom) override {
        const Scale s = scaleOf(hwnd);
        const RECT r{toScreen(s, left), toScreen(s, top), toScreen(s, right), toScreen(s, bottom)};
        InvalidateRect(hwnd, &r, TRUE);
    }

    void moveCursorTo(int clientX, int clientY) override {
        const Scale s = scaleOf(hwnd);
        POINT p{toScreen(s, clientX), toScreen(s, clientY)};
        ClientToScreen(hwnd, &p);
        SetCursorPos(p.x, p.y);
    }

    void captureMouse() override { SetCapture(hwnd); }
    void releaseMouse() override {
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    void releaseCursorClip() override { ClipCursor(nullptr); }

    bool runSettingsDialog(SettingsDialog& dialog) override {
        DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(IDD_SETTINGS), hwnd, settingsDialogProc,
                        reinterpret_cast<LPARAM>(&dialog));
        return true;
    }

    // Nothing installs the .hlp file and current Windows has no viewer for
    // one: where it is missing, the HTML manual beside the DLL opens instead.
    void openHelp() override {
        char directory[kPathCapacity] = {};
        char path[kPathCapacity];
        if (!helpPathFromWindowsDirectory(directory, GetWindowsDirectoryA(directory, kPathCapacity), path)) return;
        char module[MAX_PATH + 1], manual[MAX_PATH + 1];
        const DWORD n = GetModuleFileNameA(moduleInstance, module, sizeof module);
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES && n > 0 && n < sizeof module &&
            buildManualPath(module, manual, sizeof manual) && GetFileAttributesA(manual) != INVALID_FILE_ATTRIBUTES) {
            ShellExecuteA(hwnd, "open", manual, nullptr, nullptr, SW_SHOWNORMAL);
            return;
        }
        WinHelpA(hwnd, path, HELP_CONTENTS, 0);
    }

private:
    HWND hwnd;
};

class GdiPlatform : public Platform {
public:
    void createSharedResources() override {
        InitCommonControls();
        sharedLive = true;
        shared.limitBrush = CreateSolidBrush(RGB(255, 0, 0));
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = editorWindowProc;
        wc.hInstance = moduleInstance;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kEditorWindowClass;
        RegisterClassA(&wc);
    }

    // Handles are cleared too, so a window painted after the last close
    // draws nothing rather than selecting deleted bitmaps.
    void releaseSharedResources() override {
        sharedLive = false;
        for (auto& set : shared.pictures)
            for (HBITMAP& b : set) {
                if (b) DeleteObject(b);
                b = nullptr;
            }
        if (shared.limitBrush) DeleteObject(shared.limitBrush);
        shared.limitBrush = nullptr;
        for (HFONT& f : shared.panelFont) {
            if (f) DeleteObject(f);
            f = nullptr;
        }
        UnregisterClassA(kEditorWindowClass, moduleInstance);
    }

    // The monitor's DPI where Windows gives it per window (10 and later),
    // else the screen's; a host that is not DPI aware is told 96 and has
    // Windows enlarge its windows itself.
    Scale preferredScale(double hostFactor) override {
        return resolveScale(readScaleChoice(userSettingsPath()), hostFactor, screenFactor());
    }

    std::unique_ptr<Window> createEditorWindow(void* parent, Scale scale) override {
        if (sharedLive) loadScale(scale);
        HWND hwnd = CreateWindowExA(0, kEditorWindowClass, "Window", WS_CHILD | WS_VISIBLE, 0, 0,
                                    toScreen(scale, kPanelWidth), toScreen(scale, kPanelHeight),
                                    static_cast<HWND>(parent), nullptr, moduleInstance, nullptr);
        if (!hwnd) return nullptr;
        SetPropA(hwnd, kScaleProperty, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(halves(scale))));
        addTooltips(hwnd, scale);
        return std::make_unique<GdiWindow>(hwnd);
    }

    // %APPDATA%\Vantrel\panel.conf
    std::string userSettingsPath() override {
        char folder[MAX_PATH + 1];
        const DWORD n = GetEnvironmentVariableA("APPDATA", folder, sizeof folder);
        if (n == 0 || n >= sizeof folder) return {};
        return std::string(folder) + "\\Vantrel\\panel.conf";
    }

private:
    static double screenFactor() {
        using DpiForSystem = UINT(WINAPI*)();
        HMODULE user = GetModuleHandleA("user32.dll");
        const auto forSystem =
            user ? reinterpret_cast<DpiForSystem>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForSystem")))
                 : nullptr;
        if (forSystem) return forSystem() / 96.0;
        HDC screen = GetDC(nullptr);
        const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
        if (screen) ReleaseDC(nullptr, screen);
        return dpi / 96.0;
    }

    // A tooltip per control, in the order a press tests them; the control
    // itself follows the mouse over the window.
    static void addTooltips(HWND hwnd, Scale s) {
        HWND tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, moduleInstance, nullptr);
        if (!tips) return;
        // Windows makes the panel's top-level window its owner; it goes
        // with the panel instead (WM_DESTROY).
        SetPropA(hwnd, kTooltipProperty, tips);
        SendMessageA(tips, TTM_SETMAXTIPWIDTH, 0, toScreen(s, 300));
        // Made once: every window's control keeps pointers to them.
        static const std::vector<std::string> texts = [] {
            std::vector<std::string> t;
            for (const Box& b : kTooltipBoxes) t.push_back(describeControlAt(b.left, b.top));
            return t;
        }();
        int i = 0;
        for (const Box& b : kTooltipBoxes) {
            TOOLINFOA tool{};
            tool.cbSize = sizeof tool;
            tool.uFlags = TTF_SUBCLASS;
            tool.hwnd = hwnd;
            tool.uId = static_cast<UINT_PTR>(i);
            tool.rect = {toScreen(s, b.left), toScreen(s, b.top), toScreen(s, b.right + 1), toScreen(s, b.bottom + 1)};
            tool.lpszText = const_cast<char*>(texts[i].c_str());
            SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
            ++i;
        }
    }
};

}  // namespace

Platform& gdiPlatform() {
    static GdiPlatform platform;
    return platform;
}

}  // namespace panel

LRESULT CALLBACK editorWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* editor = reinterpret_cast<SurroundPannerEditor*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    panel::GdiWindow window(hwnd);
    const panel::Scale scale = panel::scaleOf(hwnd);
    const int x = panel::toPanel(scale, GET_X_LPARAM(lParam));
    const int y = panel::toPanel(scale, GET_Y_LPARAM(lParam));
    bool passOn = true;
    switch (message) {
        case WM_CREATE:
        case WM_MOVE:
        case WM_SIZE: panel::onPlaced(editor, window); break;
        case WM_PAINT: panel::onPaint(editor, window); return 0;
        case WM_TIMER: panel::onTimer(editor, window); break;
        case WM_LBUTTONDOWN: passOn = panel::onLeftButtonDown(editor, window, x, y); break;
        case WM_LBUTTONDBLCLK: passOn = panel::onDoubleClick(editor, window, x, y); break;
        case WM_MOUSEMOVE: passOn = panel::onMouseMove(editor, window, x, y, (wParam & MK_SHIFT) != 0); break;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            // Screen coordinates, and a turn in 120ths of a notch.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(hwnd, &p);
            const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
            const int notches = delta / WHEEL_DELTA != 0 ? delta / WHEEL_DELTA : (delta > 0) - (delta < 0);
            passOn = panel::onWheel(editor, window, panel::toPanel(scale, p.x), panel::toPanel(scale, p.y), notches,
                                    message == WM_MOUSEHWHEEL, (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0);
            break;
        }
        case WM_DESTROY:
            if (HWND tips = static_cast<HWND>(RemovePropA(hwnd, panel::kTooltipProperty))) DestroyWindow(tips);
            RemovePropA(hwnd, panel::kScaleProperty);
            break;
        case WM_LBUTTONUP: passOn = panel::onLeftButtonUp(editor, window); break;
        case WM_RBUTTONDOWN: passOn = panel::onRightButtonDown(editor, window); break;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lParam) != hwnd) panel::onCaptureLost(editor);
            break;
        default: break;
    }
    return passOn ? DefWindowProcA(hwnd, message, wParam, lParam) : 0;
}

// Answers TRUE only for OK; the default dialog handling does the rest.
INT_PTR CALLBACK settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* settings = reinterpret_cast<panel::SettingsDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            settings = reinterpret_cast<panel::SettingsDialog*>(lParam);
            if (!settings) return FALSE;
            const panel::SettingsDialog::Selection s = settings->initialSelection();
            CheckRadioButton(dialog, IDC_DITHER_8, IDC_DITHER_NONE, s.dither);
            CheckRadioButton(dialog, IDC_METERS_ENABLED, IDC_METERS_DISABLED, s.meters);
            CheckRadioButton(dialog, IDC_CURVE_POWER, IDC_CURVE_LINEAR, s.panCurve);
            CheckRadioButton(dialog, IDC_QUADRATURE_LISTED, IDC_QUADRATURE_PRECISE, s.quadrature);
            CheckRadioButton(dialog, IDC_SCALE_AUTO, IDC_SCALE_200, s.scale);
            return FALSE;  // no control takes the focus
        }
        case WM_COMMAND:
            if (settings && settings->command(LOWORD(wParam))) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}
