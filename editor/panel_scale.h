// How many screen pixels a panel pixel takes. The panel is laid out, hit
// tested and driven in panel pixels (panel_layout.h); only the platform
// layers meet screen pixels, through these conversions, and each scale has
// its own pictures, drawn at that size at build time.
#pragma once

#include <string>

namespace panel {

// Screen pixels per panel pixel, in halves.
enum class Scale : int { k100 = 2, k150 = 3, k200 = 4 };
constexpr int kScaleCount = 3;
inline constexpr Scale kScales[kScaleCount] = {Scale::k100, Scale::k150, Scale::k200};

constexpr int halves(Scale s) { return static_cast<int>(s); }
constexpr int scaleIndex(Scale s) { return halves(s) - 2; }

// The screen pixel where panel coordinate v starts: floor(v * scale), as
// tools/panelgen places every edge, so a block drawn from (x, w) covers
// exactly the pixels of the pictures' cells (x .. x + w).
constexpr int toScreen(Scale s, int v) {
    const long long p = static_cast<long long>(v) * halves(s);
    return static_cast<int>(p >= 0 ? p / 2 : -((-p + 1) / 2));
}
// The panel pixel whose cell holds a screen pixel: the last p with
// toScreen(p) <= pixel, floor((2 pixel + 1) / halves).
constexpr int toPanel(Scale s, int pixel) {
    const long long p = static_cast<long long>(pixel) * 2 + 1;
    const int h = halves(s);
    return static_cast<int>(p >= 0 ? p / h : -((-p + h - 1) / h));
}
// Screen size of a panel block that starts at v.
constexpr int screenSpan(Scale s, int v, int length) { return toScreen(s, v + length) - toScreen(s, v); }

// What a picture's resource or file name ends with: "", "_150", "_200".
const char* pictureSuffix(Scale s);
// The scale nearest a factor of 96 dpi (1.0 for 96, 2.0 for 192): below
// 1.25 is 1x, below 1.75 is 1.5x, anything larger 2x.
Scale scaleForFactor(double factor);
// "100%", "150%", "200%".
const char* scaleLabel(Scale s);

// The user's choice, kept per user in a file of its own. It changes how the
// panel looks on this machine only: no sound, no stored session.
enum class ScaleChoice : int { kAuto = 0, k100, k150, k200 };

// The scale a window opens at: the user's choice where it is not Auto, then
// the host's factor where it gives one (0 when it does not), then the
// screen's.
Scale resolveScale(ScaleChoice user, double hostFactor, double screenFactor);

// The file is one line, "scale=auto", "scale=100", "scale=150" or
// "scale=200". A missing file, or one that reads otherwise, is Auto.
ScaleChoice parseScaleChoice(const std::string& text);
std::string formatScaleChoice(ScaleChoice c);
ScaleChoice readScaleChoice(const std::string& path);
// Writes the file, making its folders if needed; false on failure.
bool writeScaleChoice(const std::string& path, ScaleChoice c);

}  // namespace panel
