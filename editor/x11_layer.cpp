#include "editor/x11_layer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/panel_input.h"
#include "editor/surround_panner_editor.h"
#include "editor/x11_help.h"
#include "editor/x11_pixels.h"
#include "editor/x11_settings.h"

namespace panel {

namespace {

// ---- X errors: our handler only while our calls run ----------------------

std::vector<Display*> ourDisplays;
int trapDepth = 0;
XErrorHandler hostHandler = nullptr;
long errorsCaught = 0;

int onXError(Display* display, XErrorEvent* error) {
    if (std::find(ourDisplays.begin(), ourDisplays.end(), display) != ourDisplays.end()) {
        ++errorsCaught;
        return 0;
    }
    return hostHandler ? hostHandler(display, error) : 0;
}

// Installs the handler for its scope; the outermost one syncs first, so that
// every error our requests cause arrives while the handler is ours.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display(display) {
        if (trapDepth++ == 0) hostHandler = XSetErrorHandler(onXError);
    }
    ~ErrorTrap() {
        if (trapDepth == 1 && display) XSync(display, False);
        if (--trapDepth == 0) XSetErrorHandler(hostHandler);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* display;
};

long long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// ---- Drawing -------------------------------------------------------------

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
    bool empty() const { return right <= left || bottom <= top; }
    void add(int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) return;
        if (empty()) {
            *this = {x, y, x + w, y + h};
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + w);
        bottom = std::max(bottom, y + h);
    }
};

class X11Window;

// Draws into the window's raster surface and, when it goes, copies what it
// touched to the window.
class FlushingCanvas : public Canvas {
public:
    FlushingCanvas(X11Window& window, bool whole);
    ~FlushingCanvas() override;

    void drawPicture(Picture picture, int x, int y, int w, int h, int sx, int sy) override;
    void drawLayer(Canvas& layer, int x, int y, int w, int h) override;
    void drawText(int x, int y, const char* text) override;
    void drawLimitLine(int x0, int x1, int y) override;
    std::unique_ptr<Canvas> createLayer(int w, int h) override;

private:
    X11Window& window;
    Rect touched;
};

class X11Window : public Window {
public:
    X11Window(const RasterPictures& pictures, Display* display, ::Window parent)
        : surface(pictures, kPanelWidth, kPanelHeight, 0xD4D0C8), scale(pictures.scale), display(display), parent(parent) {}

    ~X11Window() override { destroy(); }

    // False when the parent cannot be used; the caller drops the window.
    bool create() {
        ErrorTrap trap(display);
        XWindowAttributes pa{};
        if (!XGetWindowAttributes(display, parent, &pa)) return false;
        visual = pa.visual;
        depth = pa.depth;
        XSetWindowAttributes wa{};
        unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask | CWColormap;
        wa.background_pixmap = None;  // the panel covers every pixel; no flash of a background
        wa.border_pixel = 0;
        wa.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask |
                        LeaveWindowMask;
        wa.colormap = pa.colormap;
        if (pa.colormap == None || visual != DefaultVisual(display, DefaultScreen(display))) {
            colormap = XCreateColormap(display, parent, visual, AllocNone);
            wa.colormap = colormap;
        }
        window = XCreateWindow(display, parent, 0, 0, px(kPanelWidth), px(kPanelHeight), 0, depth, InputOutput, visual,
                               mask, &wa);
        XSync(display, False);
        if (!window || !windowExists()) {
            window = 0;
            return false;
        }
        gc = XCreateGC(display, window, 0, nullptr);
        // The readouts' 12-pixel face at the window's scale; the server's
        // fixed face where it has no such size.
        char name[96];
        std::snprintf(name, sizeof name, "-*-helvetica-medium-r-normal--%d-*-*-*-*-*-iso8859-1", px(12));
        font = XLoadQueryFont(display, name);
        if (!font && scale != Scale::k100) {
            std::snprintf(name, sizeof name, "-misc-fixed-medium-r-normal--%d-*-*-*-*-*-iso8859-1", px(10));
            font = XLoadQueryFont(display, name);
        }
        if (!font) font = XLoadQueryFont(display, "fixed");
        if (font) XSetFont(display, gc, font->fid);
        XMapWindow(display, window);
        // As the window's creation message: a paint follows.
        paintPending = true;
        return true;
    }

    std::intptr_t handleNumber() const override { return static_cast<std::intptr_t>(window); }
    void attachEditor(SurroundPannerEditor* e) override { editor = e; }

    void destroy() override {
        if (!display) return;
        {
            ErrorTrap trap(display);
            closeSettings(false);
            hideTip();
            if (grabbed) XUngrabPointer(display, CurrentTime);
            if (font) XFreeFont(display, font);
            if (gc) XFreeGC(display, gc);
            if (window && !gone) XDestroyWindow(display, window);
            if (colormap) XFreeColormap(display, colormap);
        }
        {
            // Still ours while it closes; nothing is left to sync.
            ErrorTrap trap(nullptr);
            XCloseDisplay(display);
        }
        ourDisplays.erase(std::remove(ourDisplays.begin(), ourDisplays.end(), display), ourDisplays.end());
        display = nullptr;
        window = 0;
        editor = nullptr;
    }

    void startTimer(unsigned, unsigned periodMs) override {
        timerPeriodMs = periodMs;
        lastTickMs = nowMs();
    }

    std::unique_ptr<Canvas> beginDraw() override { return std::make_unique<FlushingCanvas>(*this, false); }
    std::unique_ptr<Canvas> beginPaint() override { return std::make_unique<FlushingCanvas>(*this, true); }
    void invalidate(int, int, int, int) override { paintPending = true; }

    void moveCursorTo(int clientX, int clientY) override {
        if (!live()) return;
        ErrorTrap trap(display);
        XWarpPointer(display, None, window, 0, 0, 0, 0, px(clientX), px(clientY));
    }

    void captureMouse() override {
        if (!live()) return;
        ErrorTrap trap(display);
        grabbed = XGrabPointer(display, window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                               GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    }

    void releaseMouse() override {
        if (!grabbed || !display) return;
        grabbed = false;
        ErrorTrap trap(display);
        XUngrabPointer(display, CurrentTime);
    }

    void releaseCursorClip() override {}

    bool runSettingsDialog(SettingsDialog& dialog) override {
        if (settings.isOpen() || !live()) return !settings.isOpen();
        ErrorTrap trap(display);
        hideTip();
        settings.open({display, window, visual, depth, colormap, gc, font, scale}, dialog);
        return false;
    }

    void openHelp() override { openManual(); }

    int eventDescriptor() const override { return ConnectionNumber(display); }

    void pump() override {
        if (!display) return;
        ErrorTrap trap(display);
        reapViewers();
        while (!gone && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
        if (gone) return;
        if (paintPending) {
            paintPending = false;
            onPaint(editor, *this);
            if (settings.isOpen()) settings.draw();
        }
        if (hoverPending && !settings.isOpen() && nowMs() - hoverMs >= kTooltipDelayMs) {
            hoverPending = false;
            showTip(describeControlAt(hoverX, hoverY));
        }
        if (timerPeriodMs > 0) {
            const long long now = nowMs();
            // Ticks keep the timer's phase, so idles that do not divide the
            // period still give ten a second; but one tick however long the
            // host left us: the meters show the latest values, not a backlog.
            if (now - lastTickMs >= timerPeriodMs) {
                lastTickMs += timerPeriodMs;
                if (now - lastTickMs >= timerPeriodMs) lastTickMs = now;
                onTimer(editor, *this);
            }
        }
    }

    // Copies the touched part of the surface (in panel pixels) to the
    // window, text on top.
    void flush(Rect panelRect) {
        panelRect.left = std::max(panelRect.left, 0);
        panelRect.top = std::max(panelRect.top, 0);
        panelRect.right = std::min(panelRect.right, kPanelWidth);
        panelRect.bottom = std::min(panelRect.bottom, kPanelHeight);
        if (panelRect.empty() || !live()) return;
        const PixelFormat format(visual);
        if (!format.usable) return;
        ErrorTrap trap(display);
        const Rect r = toScreenRect(panelRect);
        const int w = r.right - r.left, h = r.bottom - r.top;
        XImage* image = XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, w, h, 32, 0);
        if (!image) return;
        image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * h));
        if (!image->data) {
            XDestroyImage(image);
            return;
        }
        const Image& img = surface.image();
        const bool direct = image->bits_per_pixel == 32 && format.plain32() && image->byte_order == LSBFirst;
        for (int y = 0; y < h; ++y) {
            const std::uint32_t* src = &img.pixels[static_cast<std::size_t>(r.top + y) * img.width + r.left];
            if (direct) {
                std::memcpy(image->data + static_cast<std::size_t>(image->bytes_per_line) * y, src, 4u * w);
            } else {
                for (int x = 0; x < w; ++x) XPutPixel(image, x, y, format.pixel(src[x]));
            }
        }
        XPutImage(display, window, gc, image, 0, 0, r.left, r.top, w, h);
        XDestroyImage(image);
        if (font) {
            XSetForeground(display, gc, format.pixel(0xFFFFFF));
            for (const PlacedText& t : surface.texts()) {
                const Rect& p = panelRect;
                if (t.x < p.left || t.x >= p.right || t.y < p.top || t.y >= p.bottom) continue;
                // Clipped, as GDI clips it, to the layer it was drawn in.
                Rect c = panelRect;
                for (const TextClip& k : textClips)
                    if (k.x == t.x && k.y == t.y) {
                        c.left = std::max(c.left, k.clip.left);
                        c.top = std::max(c.top, k.clip.top);
                        c.right = std::min(c.right, k.clip.right);
                        c.bottom = std::min(c.bottom, k.clip.bottom);
                    }
                if (c.empty()) continue;
                c = toScreenRect(c);
                XRectangle clip{static_cast<short>(c.left), static_cast<short>(c.top),
                                static_cast<unsigned short>(c.right - c.left),
                                static_cast<unsigned short>(c.bottom - c.top)};
                XSetClipRectangles(display, gc, 0, 0, &clip, 1, Unsorted);
                XDrawString(display, window, gc, px(t.x), px(t.y) + font->ascent, t.text.data(),
                            static_cast<int>(t.text.size()));
            }
            XSetClipMask(display, gc, None);
        }
        XFlush(display);
    }

    // The layer each text on the surface was drawn in.
    void clipText(int x, int y, Rect clip) {
        for (TextClip& k : textClips)
            if (k.x == x && k.y == y) {
                k.clip = clip;
                return;
            }
        textClips.push_back({x, y, clip});
    }

    RasterCanvas surface;

private:
    struct TextClip {
        int x, y;
        Rect clip;
    };
    std::vector<TextClip> textClips;

    bool live() const { return display && window && !gone; }

    int px(int v) const { return toScreen(scale, v); }
    int panelX(int pixel) const { return toPanel(scale, pixel); }
    Rect toScreenRect(const Rect& r) const {
        Rect out{px(r.left), px(r.top), px(r.right), px(r.bottom)};
        out.right = std::min(out.right, surface.image().width);
        out.bottom = std::min(out.bottom, surface.image().height);
        return out;
    }

    // ---- tooltips: a child window after the pointer rests on a control --

    void hover(int x, int y) {
        if (tipWindow && describeControlAt(x, y) == tipText) return;
        hideTip();
        hoverPending = true;
        hoverMs = nowMs();
        hoverX = x;
        hoverY = y;
    }

    void showTip(const std::string& text) {
        hideTip();
        if (text.empty() || !font || !live()) return;
        const PixelFormat f(visual);
        if (!f.usable) return;
        // Words to lines no wider than the pad.
        tipLines.clear();
        const int widest = px(260);
        std::string line;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(at, end - at);
            const std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && XTextWidth(font, longer.data(), static_cast<int>(longer.size())) > widest) {
                tipLines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
            at = end + 1;
        }
        if (!line.empty()) tipLines.push_back(line);
        int w = 0;
        for (const std::string& l : tipLines) w = std::max(w, XTextWidth(font, l.data(), static_cast<int>(l.size())));
        const int lineH = font->ascent + font->descent;
        w += px(8);
        const int h = lineH * static_cast<int>(tipLines.size()) + px(6);
        // Below and right of the pointer, kept inside the panel.
        int x = std::min(px(hoverX) + px(12), px(kPanelWidth) - w - 1);
        int y = px(hoverY) + px(18);
        if (y + h > px(kPanelHeight)) y = std::max(0, px(hoverY) - h - px(6));
        x = std::max(0, x);
        XSetWindowAttributes wa{};
        wa.background_pixel = f.pixel(0xFFFFE1);
        wa.border_pixel = f.pixel(0x404040);
        wa.colormap = colormap;
        wa.event_mask = ExposureMask;
        unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
        if (colormap) mask |= CWColormap;
        tipWindow = XCreateWindow(display, window, x, y, w, h, 1, depth, InputOutput, visual, mask, &wa);
        tipText = text;
        // The text as the window's name too, where a test or a screen reader can read it.
        XStoreName(display, tipWindow, text.c_str());
        XMapRaised(display, tipWindow);
        XFlush(display);
    }

    void drawTip() {
        if (!tipWindow || !font) return;
        const PixelFormat f(visual);
        XSetForeground(display, gc, f.pixel(0x000000));
        const int lineH = font->ascent + font->descent;
        for (std::size_t i = 0; i < tipLines.size(); ++i)
            XDrawString(display, tipWindow, gc, px(4), px(3) + font->ascent + lineH * static_cast<int>(i),
                        tipLines[i].data(), static_cast<int>(tipLines[i].size()));
        XFlush(display);
    }

    void hideTip() {
        hoverPending = false;
        if (!tipWindow) return;
        if (!gone) XDestroyWindow(display, tipWindow);
        tipWindow = 0;
        tipText.clear();
    }

    bool windowExists() {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, window, &a) != 0;
    }

    void handle(XEvent& e) {
        if (settings.owns(e)) return handleSettings(e);
        if (tipWindow && e.xany.window == tipWindow) {
            if (e.type == Expose && e.xexpose.count == 0) drawTip();
            return;
        }
        if (e.xany.window != window) return;
        switch (e.type) {
            case Expose:
                if (e.xexpose.count == 0) paintPending = true;
                break;
            case ConfigureNotify: onPlaced(editor, *this); break;
            case DestroyNotify:
                // The host destroyed the parent, and ours with it.
                gone = true;
                grabbed = false;
                onCaptureLost(editor);
                break;
            case UnmapNotify:
                // An unviewable window loses the pointer grab.
                if (grabbed) {
                    grabbed = false;
                    onCaptureLost(editor);
                }
                break;
            case LeaveNotify: hideTip(); break;
            case ButtonPress: {
                hideTip();
                if (settings.isOpen()) break;  // as a modal dialog would, it holds the input
                const int x = panelX(e.xbutton.x), y = panelX(e.xbutton.y);
                const bool shift = (e.xbutton.state & ShiftMask) != 0;
                switch (e.xbutton.button) {
                    case Button1:
                        if (clicks.press(static_cast<long long>(e.xbutton.time), x, y))
                            onDoubleClick(editor, *this, x, y);
                        else
                            onLeftButtonDown(editor, *this, x, y);
                        break;
                    case Button3: onRightButtonDown(editor, *this); break;
                    // The wheel comes as buttons: 4 and 5 up and down, 6 and 7 left and right.
                    case Button4: onWheel(editor, *this, x, y, 1, false, shift); break;
                    case Button5: onWheel(editor, *this, x, y, -1, false, shift); break;
                    case 6: onWheel(editor, *this, x, y, -1, true, shift); break;
                    case 7: onWheel(editor, *this, x, y, 1, true, shift); break;
                    default: break;
                }
                break;
            }
            case ButtonRelease:
                if (e.xbutton.button == Button1) onLeftButtonUp(editor, *this);
                break;
            case MotionNotify: {
                // Only the latest of a run of moves matters; a move behind a
                // release stays behind it.
                while (XPending(display) > 0) {
                    XEvent next;
                    XPeekEvent(display, &next);
                    if (next.type != MotionNotify || next.xany.window != window) break;
                    XNextEvent(display, &e);
                }
                // A drag whose button came up where we did not see it is over.
                if (grabbed && !(e.xmotion.state & Button1Mask)) {
                    onCaptureLost(editor);
                    releaseMouse();
                    break;
                }
                if (!(e.xmotion.state & Button1Mask)) hover(panelX(e.xmotion.x), panelX(e.xmotion.y));
                onMouseMove(editor, *this, panelX(e.xmotion.x), panelX(e.xmotion.y), (e.xmotion.state & ShiftMask) != 0);
                break;
            }
            default: break;
        }
    }

    void handleSettings(XEvent& e) {
        switch (settings.handle(e)) {
            case X11SettingsPanel::Outcome::Cancel: return closeSettings(true, true);
            case X11SettingsPanel::Outcome::Ok: return closeSettings(true);
            case X11SettingsPanel::Outcome::StillOpen: return;
        }
    }

    // Ends the settings panel; `notify` runs the close of the Config button.
    void closeSettings(bool notify, bool cancel = false) {
        std::unique_ptr<SettingsDialog> dialog = settings.close(gone, cancel);
        if (!dialog) return;
        if (notify) {
            onSettingsClosed(editor, *this, *dialog);
            paintPending = true;
        }
    }

    Scale scale;
    Display* display;
    ::Window parent;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    SurroundPannerEditor* editor = nullptr;
    bool gone = false;
    bool grabbed = false;
    bool paintPending = false;
    unsigned timerPeriodMs = 0;
    long long lastTickMs = 0;
    X11SettingsPanel settings;
    ClickCounter clicks;
    static constexpr long long kTooltipDelayMs = 500;
    bool hoverPending = false;
    long long hoverMs = 0;
    int hoverX = 0, hoverY = 0;
    ::Window tipWindow = 0;
    std::string tipText;
    std::vector<std::string> tipLines;
};

FlushingCanvas::FlushingCanvas(X11Window& window, bool whole) : window(window) {
    if (whole) touched = {0, 0, kPanelWidth, kPanelHeight};
}

FlushingCanvas::~FlushingCanvas() { window.flush(touched); }

void FlushingCanvas::drawPicture(Picture picture, int x, int y, int w, int h, int sx, int sy) {
    window.surface.drawPicture(picture, x, y, w, h, sx, sy);
    touched.add(x, y, w, h);
}

void FlushingCanvas::drawLayer(Canvas& layer, int x, int y, int w, int h) {
    window.surface.drawLayer(layer, x, y, w, h);
    touched.add(x, y, w, h);
    for (const PlacedText& t : static_cast<RasterCanvas&>(layer).texts())
        if (t.x >= 0 && t.x < w && t.y >= 0 && t.y < h) window.clipText(x + t.x, y + t.y, {x, y, x + w, y + h});
}

void FlushingCanvas::drawText(int x, int y, const char* text) {
    window.surface.drawText(x, y, text);
    touched.add(x, y, kReadoutWidth, kReadoutHeight);
}

void FlushingCanvas::drawLimitLine(int x0, int x1, int y) {
    window.surface.drawLimitLine(x0, x1, y);
    touched.add(x0, y, x1 - x0, 1);
}

std::unique_ptr<Canvas> FlushingCanvas::createLayer(int w, int h) { return window.surface.createLayer(w, h); }

}  // namespace

X11Platform::X11Platform(PictureSource source) : source(std::move(source)) {
    for (Scale s : kScales) sets[scaleIndex(s)].scale = s;
}

// Pictures load with the first window of their scale.
void X11Platform::createSharedResources() { live = true; }

void X11Platform::releaseSharedResources() {
    live = false;
    for (RasterPictures& set : sets) releasePictures(set);
}

double xftScaleFactor(const char* resources) {
    if (!resources) return 0.0;
    for (const char* line = resources; *line;) {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end ? end - line : std::strlen(line));
        if (text.compare(0, 8, "Xft.dpi:") == 0) {
            const double dpi = std::strtod(text.c_str() + 8, nullptr);
            return dpi > 0.0 ? dpi / 96.0 : 0.0;
        }
        if (!end) break;
        line = end + 1;
    }
    return 0.0;
}

// Xft.dpi is what the desktops set for their scale; a server without it is 1x.
Scale X11Platform::preferredScale(double hostFactor) {
    const ScaleChoice user = readScaleChoice(userSettingsPath());
    double screen = 1.0;
    if (user == ScaleChoice::kAuto && !(hostFactor > 0.0)) {
        if (Display* display = XOpenDisplay(nullptr)) {
            const double factor = xftScaleFactor(XResourceManagerString(display));
            if (factor > 0.0) screen = factor;
            XCloseDisplay(display);
        }
    }
    return resolveScale(user, hostFactor, screen);
}

std::string X11Platform::userSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return std::string(config) + "/vantrel/panel.conf";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/vantrel/panel.conf";
    return {};
}

std::unique_ptr<Window> X11Platform::createEditorWindow(void* parent, Scale scale) {
    const auto parentId = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(parent));
    if (!parentId) return nullptr;
    RasterPictures& set = sets[scaleIndex(scale)];
    if (live && !set.any()) loadPictures(set, source, scale);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    ourDisplays.push_back(display);
    auto window = std::make_unique<X11Window>(set, display, parentId);
    if (!window->create()) return nullptr;  // the window's destructor closes the display
    return window;
}

long x11ErrorsCaught() { return errorsCaught; }


}  // namespace panel
