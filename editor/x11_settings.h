// The settings panel on X11: a child window over the editor's, drawn with the
// editor window's connection, GC and font, holding the input while it is up
// as a modal dialog would. The editor window owns it and runs the close.
#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "editor/panel_scale.h"
#include "editor/settings_dialog.h"

namespace panel {

// What the panel draws with: the editor window's, valid while it is open.
struct X11DrawingContext {
    Display* display = nullptr;
    ::Window window = 0;  // the editor's window, the panel's parent
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    Scale scale = Scale::k100;
};

class X11SettingsPanel {
public:
    // What a button press on the panel ended.
    enum class Outcome { StillOpen, Ok, Cancel };

    bool isOpen() const { return dialog != nullptr; }
    // Maps the panel over the editor window, editing a copy of `from`.
    void open(const X11DrawingContext& on, const SettingsDialog& from);
    // Whether the event is for the panel's window.
    bool owns(const XEvent& e) const { return dialog && e.xany.window == window; }
    // An event of the panel's window: exposes redraw, presses on controls
    // select; OK and Cancel end it (the caller closes).
    Outcome handle(const XEvent& e);
    // Ends the panel: `cancel` puts back what it opened with; the window
    // goes unless the server has taken it (`windowGone`). Hands the edited
    // dialog back; null when none was open.
    std::unique_ptr<SettingsDialog> close(bool windowGone, bool cancel);
    void draw();

private:
    int px(int v) const { return toScreen(context.scale, v); }
    int panelX(int pixel) const { return toPanel(context.scale, pixel); }

    X11DrawingContext context;
    std::unique_ptr<SettingsDialog> dialog;
    ::Window window = 0;
};

}  // namespace panel
