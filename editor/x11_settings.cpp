/*
 * Runs a modal panel in a child window, working on its own copy of the settings dialog. Opening
 * only maps the window; painting waits for the Expose that follows. Presses become dialog commands
 * and yield an outcome, but the window stays up until the caller runs close, which hands the
 * edited copy back. Layout and hit testing both use panel pixels.
 */
#include "editor/x11_settings.h"

#include <cstring>

#include "editor/settings_panel.h"
#include "editor/x11_pixels.h"

namespace panel {

void X11SettingsPanel::open(const X11DrawingContext& on, const SettingsDialog& from) {
    context = on;
    dialog = std::make_unique<SettingsDialog>(from);
    XSetWindowAttributes wa{};
    wa.background_pixmap = None;
    wa.border_pixel = 0;
    wa.colormap = context.colormap;
    wa.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
    // Border pixel and colormap are set explicitly because inheriting them from a parent of
    // another depth or visual fails with BadMatch.
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask;
    if (context.colormap) mask |= CWColormap;
    window = XCreateWindow(context.display, context.window, px(kSettingsX), px(kSettingsY), px(kSettingsWidth),
                           px(kSettingsHeight), 0, context.depth, InputOutput, context.visual, mask, &wa);
    XMapRaised(context.display, window);
}

X11SettingsPanel::Outcome X11SettingsPanel::handle(const XEvent& e) {
    // draw repaints the whole panel, so only the last Expose of a run needs it.
    if (e.type == Expose && e.xexpose.count == 0) draw();
    if (e.type != ButtonPress || e.xbutton.button != Button1) return Outcome::StillOpen;
    const SettingsControl* c = settingsControlAt(panelX(e.xbutton.x), panelX(e.xbutton.y));
    if (!c) return Outcome::StillOpen;
    if (c->id == kSettingsCancel) return Outcome::Cancel;
    // True from command ends the panel; after any other command the selection may differ, hence
    // the redraw.
    if (dialog->command(c->id)) return Outcome::Ok;
    draw();
    return Outcome::StillOpen;
}

std::unique_ptr<SettingsDialog> X11SettingsPanel::close(bool windowGone, bool cancel) {
    if (!dialog) return nullptr;
    // Moving the dialog out makes isOpen false, so a second close returns null.
    std::unique_ptr<SettingsDialog> edited = std::move(dialog);
    if (cancel) edited->cancel();
    if (window && !windowGone) XDestroyWindow(context.display, window);
    window = 0;
    return edited;
}

void X11SettingsPanel::draw() {
    if (!dialog || !window) return;
    Display* display = context.display;
    GC gc = context.gc;
    XFontStruct* font = context.font;
    const Scale scale = context.scale;
    const PixelFormat f(context.visual);
    if (!f.usable) return;
    // Laid out in panel pixels, drawn at the window's scale.
    auto fill = [&](std::uint32_t rgb, int x, int y, int w, int h) {
        XSetForeground(display, gc, f.pixel(rgb));
        XFillRectangle(display, window, gc, px(x), px(y), screenSpan(scale, x, w), screenSpan(scale, y, h));
    };
    auto frame = [&](std::uint32_t rgb, const Box& b) {
        XSetForeground(display, gc, f.pixel(rgb));
        // XDrawRectangle reaches one pixel beyond the width and height given, so the right and
        // bottom edges belong to the box.
        XDrawRectangle(display, window, gc, px(b.left), px(b.top), px(b.right) - px(b.left),
                       px(b.bottom) - px(b.top));
    };
    auto text = [&](std::uint32_t rgb, int x, int y, const char* s, bool centred, int width) {
        if (!font) return;
        const int n = static_cast<int>(std::strlen(s));
        int sx = px(x);
        if (centred) sx += (px(width) - XTextWidth(font, s, n)) / 2;
        XSetForeground(display, gc, f.pixel(rgb));
        // XDrawString takes a baseline; adding the ascent makes y the top of the text.
        XDrawString(display, window, gc, sx, px(y) + font->ascent, s, n);
    };
    // The height of a line of text, in panel pixels.
    const int lineH = font ? panelX(font->ascent + font->descent) : 12;
    fill(0xD4D0C8, 0, 0, kSettingsWidth, kSettingsHeight);
    frame(0x404040, {0, 0, kSettingsWidth - 1, kSettingsHeight - 1});
    text(0x000000, 0, 8, kSettingsTitle, true, kSettingsWidth);
    text(0x000000, 0, 24, kSettingsVersion, true, kSettingsWidth);
    for (const SettingsGroup& g : kSettingsGroups) {
        frame(0x808080, g.box);
        if (font) {
            const int n = static_cast<int>(std::strlen(g.title));
            // Blanks the frame line behind the title, which straddles it: with lineH 12 and top
            // 40, the strip covers rows 34 to 45.
            fill(0xD4D0C8, g.box.left + 6, g.box.top - lineH / 2, panelX(XTextWidth(font, g.title, n)) + 1, lineH);
        }
        text(0x000000, g.box.left + 6, g.box.top - lineH / 2, g.title, false, 0);
    }
    text(0x000000, 16, 56, kSettingsDitherNote, false, 0);
    for (const SettingsControl& c : kSettingsControls) {
        const bool on = settingsSelected(*dialog, c.id);
        // Edges are inclusive: left 10 and right 19 give a width of 10.
        const int w = c.box.right - c.box.left + 1, h = c.box.bottom - c.box.top + 1;
        fill(on ? 0x2E3A46 : 0xF0F0F0, c.box.left, c.box.top, w, h);
        frame(0x404040, c.box);
        const std::uint32_t ink = !c.enabled ? 0x9A9A9A : (on ? 0xFFFFFF : 0x000000);
        text(ink, c.box.left, c.box.top + (h - lineH) / 2, c.text, true, w);
    }
    XFlush(display);
}

}  // namespace panel
