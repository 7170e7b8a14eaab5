// What the editor window does with each message, apart from Win32: the
// window procedure only decodes messages and calls these. `editor` is what
// the window's user data holds and may be null; everything that would send
// a tag or refresh is then skipped.
#pragma once

#include "editor/panel_layer.h"

class SurroundPannerEditor;

namespace panel {

// WM_CREATE, WM_MOVE, WM_SIZE.
void onPlaced(SurroundPannerEditor* editor, Window& window);
// WM_PAINT: the static panel, then the full refresh.
void onPaint(SurroundPannerEditor* editor, Window& window);
// WM_TIMER, whatever its id.
void onTimer(SurroundPannerEditor* editor, Window& window);

// Mouse messages, client coordinates as signed numbers (a captured mouse can
// report points left of or above the window). Each answers whether the
// message goes on to the default window procedure.
bool onLeftButtonDown(SurroundPannerEditor* editor, Window& window, int x, int y);
bool onMouseMove(SurroundPannerEditor* editor, Window& window, int x, int y);
bool onLeftButtonUp(SurroundPannerEditor* editor, Window& window);
bool onRightButtonDown(SurroundPannerEditor* editor, Window& window);
// Another window took the mouse: every drag ends.
void onCaptureLost(SurroundPannerEditor* editor);
// The settings dialog closed: Config comes up and the three settings go to
// the effect. Called at once after a modal dialog, later for one that is not.
void onSettingsClosed(SurroundPannerEditor* editor, Window& window, const SettingsDialog& dialog);

}  // namespace panel
