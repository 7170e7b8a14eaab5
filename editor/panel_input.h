// What the editor window does with each message, apart from Win32: the
// window procedure only decodes messages and calls these. `editor` is what
// the window's user data holds and may be null; everything that would send
// a tag or refresh is then skipped.
#pragma once

#include <string>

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
// `fine` while the fine-adjust key (Shift) is down: a drag then moves its
// control kFineDragRatio times slower, from where it was when the key went
// down; when the key comes up the cursor goes to where the control now is.
bool onMouseMove(SurroundPannerEditor* editor, Window& window, int x, int y, bool fine = false);
// The wheel turned `notches` (positive away from the user, or to the right
// for a horizontal wheel) at (x, y): a slider row moves a step a notch (a
// fine step with `fine`); the pad moves the source kPadWheelStep pad units a
// notch, toward the front for a notch away, sideways for a horizontal wheel
// or with Shift.
bool onWheel(SurroundPannerEditor* editor, Window& window, int x, int y, int notches, bool horizontal, bool fine);
// A second press of the left button quick on the first: a slider row or the
// pad goes back to its default; anywhere else it is a press.
bool onDoubleClick(SurroundPannerEditor* editor, Window& window, int x, int y);
bool onLeftButtonUp(SurroundPannerEditor* editor, Window& window);
bool onRightButtonDown(SurroundPannerEditor* editor, Window& window);
// Another window took the mouse: every drag ends.
void onCaptureLost(SurroundPannerEditor* editor);
// The settings dialog closed: Config comes up and the three settings go to
// the effect. Called at once after a modal dialog, later for one that is not.
void onSettingsClosed(SurroundPannerEditor* editor, Window& window, const SettingsDialog& dialog);

constexpr int kFineDragRatio = 8;  // panel pixels to a step, or to a pad unit
constexpr int kPadWheelStep = 4;   // pad units a wheel notch

// What the control at (x, y) does, for a tooltip; empty where there is none.
// Sliders and switches read their parameter's description.
std::string describeControlAt(int x, int y);
// The regions with a description, in the order a press tests them, for
// window systems that want tooltips as regions.
inline constexpr Box kTooltipBoxes[] = {
    {0, kPadPressTop, kPadPressRight, kPadPressBottom},
    {kSliderPressLeft, kSliders[0].pressTop, kSliderPressRight, kSliders[0].pressBottom},
    {kSliderPressLeft, kSliders[1].pressTop, kSliderPressRight, kSliders[1].pressBottom},
    {kSliderPressLeft, kSliders[2].pressTop, kSliderPressRight, kSliders[2].pressBottom},
    {kSliderPressLeft, kSliders[3].pressTop, kSliderPressRight, kSliders[3].pressBottom},
    {kSliderPressLeft, kSliders[4].pressTop, kSliderPressRight, kSliders[4].pressBottom},
    {kSliderPressLeft, kSliders[5].pressTop, kSliderPressRight, kSliders[5].pressBottom},
    {kSliderPressLeft, kSliders[6].pressTop, kSliderPressRight, kSliders[6].pressBottom},
    kConfigPress,
    kHelpPress,
    kBypassPress,
    kClipResetPress,
    kMeterBay,
};

// Tells a double-click from two presses where the window system does not:
// a second press within kDoubleClickMs of the first and kDoubleClickSlop
// panel pixels of it. A third quick press starts again.
constexpr long long kDoubleClickMs = 400;
constexpr int kDoubleClickSlop = 3;
class ClickCounter {
public:
    // A press at time `ms` (any clock that counts up in milliseconds):
    // true when it completes a double-click.
    bool press(long long ms, int x, int y);

private:
    bool armed = false;
    long long lastMs = 0;
    int lastX = 0, lastY = 0;
};

}  // namespace panel
