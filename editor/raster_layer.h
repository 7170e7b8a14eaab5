// An in-memory implementation of the panel layer: pictures decoded from the
// same bitmaps the modules carry, drawn into plain pixel arrays. Text is kept
// as placed strings rather than glyphs, so tests read the readouts exactly.
// The Linux tests run the editor on it; the Windows GUI test renders its
// reference frames with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/panel_layer.h"
#include "editor/panel_scale.h"

namespace panel {

// Pixels as 0xRRGGBB, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes an uncompressed BMP file, or a packed DIB as a bitmap resource
// stores it: 1, 4 and 8 bits with a palette, 24 and 32 bits direct.
bool decodeBitmap(const std::uint8_t* data, std::size_t size, Image& out);

struct PlacedText {
    int x, y;
    std::string text;
};

// Answers the bytes of the bitmap of that resource name; empty if none.
using PictureSource = std::function<std::vector<std::uint8_t>(const char* name)>;

// The pictures of one scale, shared by every window at that scale; a
// released set draws nothing.
struct RasterPictures {
    Scale scale = Scale::k100;
    Image images[kPictureCount];
    bool loaded[kPictureCount] = {};
    bool any() const;
};

// Fills `set` with the pictures of `scale`, named with its suffix.
void loadPictures(RasterPictures& set, const PictureSource& source, Scale scale);
void releasePictures(RasterPictures& set);

// Everything a canvas is given is in panel pixels; its pixels are those of
// its pictures' scale. Texts keep their panel positions.
class RasterCanvas : public Canvas {
public:
    RasterCanvas(const RasterPictures& pictures, int w, int h, std::uint32_t fill);

    void drawPicture(Picture picture, int x, int y, int w, int h, int sx, int sy) override;
    using Canvas::drawPicture;
    void drawLayer(Canvas& layer, int x, int y, int w, int h) override;
    void drawText(int x, int y, const char* text) override;
    void drawLimitLine(int x0, int x1, int y) override;
    std::unique_ptr<Canvas> createLayer(int w, int h) override;

    const Image& image() const { return pixels; }
    // A screen pixel: at 1x, a panel pixel.
    std::uint32_t pixel(int x, int y) const { return pixels.at(x, y); }
    Scale scale() const { return pictures.scale; }
    // The text whose origin is (x, y), if one is visible there; empty if none.
    std::string textAt(int x, int y) const;
    const std::vector<PlacedText>& texts() const { return placed; }
    // Draw operations that reached this canvas.
    int drawCount() const { return draws; }

private:
    void covered(int x, int y, int w, int h);
    void copyBlock(const Image& src, int x, int y, int w, int h, int sx, int sy);

    const RasterPictures& pictures;
    int panelWidth, panelHeight;
    Image pixels;
    std::vector<PlacedText> placed;
    int draws = 0;
};

// What the editor did to one of its windows; kept after the editor lets go of
// the window, as a real window outlives its editor's close.
struct RasterWindowState {
    RasterWindowState(const RasterPictures& pictures, std::intptr_t handle, void* parent);

    RasterCanvas surface;
    std::intptr_t handle;
    void* parent;
    SurroundPannerEditor* editor = nullptr;  // the user data word
    bool destroyed = false;
    std::vector<std::pair<unsigned, unsigned>> timers;  // id, period
    bool captured = false;
    int cursorX = -1, cursorY = -1;  // client coordinates of the last move
    int cursorMoves = 0;
    int cursorClipReleases = 0;
    int invalidations = 0;
    int paints = 0;
    int dialogRuns = 0;
    int helpRequests = 0;
    // Plays the user's part while the dialog is up; presses OK when unset.
    std::function<void(SettingsDialog&)> dialogScript;
};

// A handle on a window state, as the logic and the window procedure see it.
class RasterWindow : public Window {
public:
    explicit RasterWindow(RasterWindowState& state) : state(state) {}

    std::intptr_t handleNumber() const override { return state.handle; }
    void attachEditor(SurroundPannerEditor* editor) override { state.editor = editor; }
    void destroy() override { state.destroyed = true; }
    void startTimer(unsigned id, unsigned periodMs) override { state.timers.emplace_back(id, periodMs); }
    std::unique_ptr<Canvas> beginDraw() override;
    std::unique_ptr<Canvas> beginPaint() override;
    void invalidate(int, int, int, int) override { ++state.invalidations; }
    void moveCursorTo(int clientX, int clientY) override;
    void captureMouse() override { state.captured = true; }
    void releaseMouse() override { state.captured = false; }
    void releaseCursorClip() override { ++state.cursorClipReleases; }
    bool runSettingsDialog(SettingsDialog& dialog) override;
    void openHelp() override { ++state.helpRequests; }

    RasterWindowState& windowState() { return state; }

private:
    RasterWindowState& state;
};

class RasterPlatform : public Platform {
public:
    using PictureSource = panel::PictureSource;
    explicit RasterPlatform(PictureSource source);

    void createSharedResources() override;
    void releaseSharedResources() override;
    Scale preferredScale(double hostFactor) override;
    std::unique_ptr<Window> createEditorWindow(void* parent, Scale scale) override;
    std::string userSettingsPath() override { return settingsPath; }

    // The pictures of the scale windows open at now.
    const RasterPictures& pictures() const { return sets[scaleIndex(screenScale)]; }
    bool hasSharedResources() const { return live; }
    int creations() const { return created; }
    int releases() const { return released; }
    // Every window made so far, oldest first.
    std::vector<std::unique_ptr<RasterWindowState>>& windows() { return made; }
    // When set, window creation fails.
    bool failWindows = false;
    // The scale of the screen, as a factor of 96 dpi, and the per-user
    // settings file; tests set them.
    double screenFactor = 1.0;
    std::string settingsPath;
    // The scale the last window was made at.
    Scale screenScale = Scale::k100;

private:
    PictureSource source;
    RasterPictures sets[kScaleCount];
    bool live = false;
    int created = 0;
    int released = 0;
    std::vector<std::unique_ptr<RasterWindowState>> made;
};

// Reads "<directory>/<name>.bmp".
PictureSource pictureFilesIn(const std::string& directory);

}  // namespace panel
