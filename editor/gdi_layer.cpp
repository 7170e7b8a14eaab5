#include "editor/gdi_layer.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include "editor/panel_input.h"
#include "editor/settings_dialog.h"
#include "editor/surround_panner_editor.h"
#include "editor/windows_help.h"
#include "frame/module_instance.h"

namespace panel {

namespace {

struct SharedResources {
    HBITMAP pictures[kPictureCount] = {};
    HFONT panelFont = nullptr;
    HPEN limitPen = nullptr;
};

SharedResources shared;

// A target device context; layers own theirs and their bitmap.
class GdiCanvas : public Canvas {
public:
    explicit GdiCanvas(HDC dc) : dc(dc) {}

    void drawPicture(Picture picture, int x, int y, int w, int h, int sx, int sy) override {
        HBITMAP bitmap = shared.pictures[static_cast<int>(picture)];
        if (!bitmap || !dc) return;
        BITMAP size{};
        if (!GetObjectA(bitmap, sizeof size, &size)) return;
        // Only the part of the block inside the picture is copied.
        int left = sx < 0 ? -sx : 0, top = sy < 0 ? -sy : 0;
        int right = w, bottom = h;
        if (sx + right > size.bmWidth) right = size.bmWidth - sx;
        if (sy + bottom > size.bmHeight) bottom = size.bmHeight - sy;
        if (right <= left || bottom <= top) return;
        HDC memory = CreateCompatibleDC(dc);
        if (!memory) return;
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(dc, x + left, y + top, right - left, bottom - top, memory, sx + left, sy + top, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }

    void drawLayer(Canvas& layer, int x, int y, int w, int h) override {
        BitBlt(dc, x, y, w, h, static_cast<GdiCanvas&>(layer).dc, 0, 0, SRCCOPY);
    }

    void drawText(int x, int y, const char* text) override {
        HGDIOBJ old = SelectObject(dc, shared.panelFont);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOutA(dc, x, y, text, lstrlenA(text));
        SelectObject(dc, old);
    }

    void drawLimitLine(int x0, int x1, int y) override {
        HGDIOBJ old = SelectObject(dc, shared.limitPen);
        MoveToEx(dc, x0, y, nullptr);
        LineTo(dc, x1, y);
        SelectObject(dc, old);
    }

    std::unique_ptr<Canvas> createLayer(int w, int h) override;

protected:
    HDC dc;
};

// An off-screen bitmap in its own memory context, both deleted with it.
class GdiLayer : public GdiCanvas {
public:
    GdiLayer(HDC memory, HBITMAP bitmap) : GdiCanvas(memory), bitmap(bitmap), old(SelectObject(memory, bitmap)) {}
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
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HDC memory = CreateCompatibleDC(dc);
    if (!bitmap || !memory) {
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        return nullptr;
    }
    return std::make_unique<GdiLayer>(memory, bitmap);
}

class WindowCanvas : public GdiCanvas {
public:
    explicit WindowCanvas(HWND hwnd) : GdiCanvas(GetDC(hwnd)), hwnd(hwnd) {}
    ~WindowCanvas() override {
        if (dc) ReleaseDC(hwnd, dc);
    }

private:
    HWND hwnd;
};

class PaintCanvas : public GdiCanvas {
public:
    explicit PaintCanvas(HWND hwnd) : GdiCanvas(nullptr), hwnd(hwnd) { dc = BeginPaint(hwnd, &paint); }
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
        const RECT r{left, top, right, bottom};
        InvalidateRect(hwnd, &r, TRUE);
    }

    void moveCursorTo(int clientX, int clientY) override {
        POINT p{clientX, clientY};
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
        for (int i = 0; i < kPictureCount; ++i) shared.pictures[i] = LoadBitmapA(moduleInstance, kPictures[i].name);
        shared.panelFont = CreateFontA(12, 5, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_ROMAN, "Arial");
        shared.limitPen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        WNDCLASSA wc{};
        wc.style = 0;
        wc.lpfnWndProc = editorWindowProc;
        wc.hInstance = moduleInstance;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kEditorWindowClass;
        RegisterClassA(&wc);
    }

    // Handles are cleared too, so a window painted after the last close
    // draws nothing rather than selecting deleted bitmaps.
    void releaseSharedResources() override {
        for (HBITMAP& b : shared.pictures) {
            if (b) DeleteObject(b);
            b = nullptr;
        }
        if (shared.limitPen) DeleteObject(shared.limitPen);
        shared.limitPen = nullptr;
        if (shared.panelFont) DeleteObject(shared.panelFont);
        shared.panelFont = nullptr;
        UnregisterClassA(kEditorWindowClass, moduleInstance);
    }

    std::unique_ptr<Window> createEditorWindow(void* parent) override {
        HWND hwnd = CreateWindowExA(0, kEditorWindowClass, "Window", WS_CHILD | WS_VISIBLE, 0, 0, kPanelWidth,
                                    kPanelHeight, static_cast<HWND>(parent), nullptr, moduleInstance, nullptr);
        if (!hwnd) return nullptr;
        return std::make_unique<GdiWindow>(hwnd);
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
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    bool passOn = true;
    switch (message) {
        case WM_CREATE:
        case WM_MOVE:
        case WM_SIZE: panel::onPlaced(editor, window); break;
        case WM_PAINT: panel::onPaint(editor, window); return 0;
        case WM_TIMER: panel::onTimer(editor, window); break;
        case WM_LBUTTONDOWN: passOn = panel::onLeftButtonDown(editor, window, x, y); break;
        case WM_MOUSEMOVE: passOn = panel::onMouseMove(editor, window, x, y); break;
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
