// The drawing and window layer the editor logic is written against. Windows
// implements it with GDI and USER (gdi_layer.cpp), Linux with Xlib
// (x11_layer.cpp); the tests use an in-memory raster decoded from the same
// bitmaps (raster_layer.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/panel_layout.h"
#include "editor/panel_scale.h"

class SurroundPannerEditor;

namespace panel {

class SettingsDialog;

// A drawing target: the window itself or an off-screen layer.
class Canvas {
public:
    virtual ~Canvas() = default;
    // Copies the w x h block of the picture whose top-left corner is (sx, sy)
    // to (x, y). Whatever part of the block lies outside the picture leaves
    // the target as it was.
    virtual void drawPicture(Picture picture, int x, int y, int w, int h, int sx = 0, int sy = 0) = 0;
    void drawPicture(Picture picture, int x, int y) { drawPicture(picture, x, y, info(picture).width, info(picture).height); }
    // Copies the w x h block at the origin of `layer` to (x, y).
    virtual void drawLayer(Canvas& layer, int x, int y, int w, int h) = 0;
    // Readout text: the panel font, white, transparent background.
    virtual void drawText(int x, int y, const char* text) = 0;
    // One-pixel line in the limit pen from (x0, y) to (x1, y), x1 excluded.
    virtual void drawLimitLine(int x0, int x1, int y) = 0;
    // An off-screen layer compatible with this target; null if none can be made.
    virtual std::unique_ptr<Canvas> createLayer(int w, int h) = 0;
};

// The editor's child window, as the logic uses it.
class Window {
public:
    virtual ~Window() = default;
    // The handle as a number, for the effect's window parameter.
    virtual std::intptr_t handleNumber() const = 0;
    // Links the window to its editor (or to none) in its user data.
    virtual void attachEditor(SurroundPannerEditor* editor) = 0;
    // Destroys the window, and with it its timer.
    virtual void destroy() = 0;
    virtual void startTimer(unsigned id, unsigned periodMs) = 0;
    // Draws straight onto the window, outside a paint cycle.
    virtual std::unique_ptr<Canvas> beginDraw() = 0;
    // The paint cycle's target; painting ends when it is destroyed.
    virtual std::unique_ptr<Canvas> beginPaint() = 0;
    // Marks the rectangle [left, right) x [top, bottom) for repaint, with erase.
    virtual void invalidate(int left, int top, int right, int bottom) = 0;
    virtual void moveCursorTo(int clientX, int clientY) = 0;
    virtual void captureMouse() = 0;
    virtual void releaseMouse() = 0;
    virtual void releaseCursorClip() = 0;
    // Runs the settings dialog, owned by this window. True when it ran
    // modally and has closed; false when it stays open on its own, in which
    // case the window calls onSettingsClosed with its copy when it closes.
    virtual bool runSettingsDialog(SettingsDialog& dialog) = 0;
    // Finds this platform's manual and opens it; nothing where there is none.
    virtual void openHelp() = 0;
    // Handles what the window system queued for this window (input, paint,
    // timers), from the host's idle call. Where the host's own message loop
    // delivers them, there is nothing to do.
    virtual void pump() {}
    // The descriptor that turns readable when pump() has events to read, or
    // -1 where the host's own loop delivers them.
    virtual int eventDescriptor() const { return -1; }
};

// What a platform provides for the editor: the shared resources and windows.
class Platform {
public:
    virtual ~Platform() = default;
    // Pictures, font, pen and window class, for every editor of the module.
    virtual void createSharedResources() = 0;
    virtual void releaseSharedResources() = 0;
    // The scale the next window opens at: the user's choice, the host's
    // factor (0 for none) or the screen's.
    virtual Scale preferredScale(double hostFactor) = 0;
    // The editor's child window inside `parent`, drawn at `scale`; null if
    // it cannot be made.
    virtual std::unique_ptr<Window> createEditorWindow(void* parent, Scale scale) = 0;
    // The per-user file of the panel's own settings; empty where there is none.
    virtual std::string userSettingsPath() = 0;
};

}  // namespace panel
