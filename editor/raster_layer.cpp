#include "editor/raster_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/settings_dialog.h"

namespace panel {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Forwards to a window's surface for the life of one draw or paint.
class SurfaceRef : public Canvas {
public:
    explicit SurfaceRef(RasterCanvas& surface) : surface(surface) {}
    void drawPicture(Picture picture, int x, int y, int w, int h, int sx, int sy) override {
        surface.drawPicture(picture, x, y, w, h, sx, sy);
    }
    void drawLayer(Canvas& layer, int x, int y, int w, int h) override { surface.drawLayer(layer, x, y, w, h); }
    void drawText(int x, int y, const char* text) override { surface.drawText(x, y, text); }
    void drawLimitLine(int x0, int x1, int y) override { surface.drawLimitLine(x0, x1, y); }
    std::unique_ptr<Canvas> createLayer(int w, int h) override { return surface.createLayer(w, h); }

private:
    RasterCanvas& surface;
};

}  // namespace

bool decodeBitmap(const std::uint8_t* data, std::size_t size, Image& out) {
    std::size_t base = 0;
    std::size_t pixelOffset = 0;
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        pixelOffset = le32(data + 10);
        base = 14;
    }
    if (size < base + 40) return false;
    const std::uint8_t* h = data + base;
    const std::uint32_t headerSize = le32(h);
    const std::int32_t width = static_cast<std::int32_t>(le32(h + 4));
    const std::int32_t rawHeight = static_cast<std::int32_t>(le32(h + 8));
    const int bits = le16(h + 14);
    const std::uint32_t compression = le32(h + 16);
    std::uint32_t colours = le32(h + 32);
    if (headerSize < 40 || width <= 0 || rawHeight == 0 || compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    if (width > 16384 || height > 16384) return false;
    if (bits <= 8 && colours == 0) colours = 1u << bits;
    if (bits > 8) colours = 0;
    const std::size_t paletteAt = base + headerSize;
    if (colours > 256 || paletteAt + colours * 4 > size) return false;
    if (pixelOffset == 0) pixelOffset = paletteAt + colours * 4;
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    if (pixelOffset + stride * height > size) return false;

    std::uint32_t palette[256] = {};
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::uint8_t* q = data + paletteAt + i * 4;
        palette[i] = (q[2] << 16) | (q[1] << 8) | q[0];
    }
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* src = data + pixelOffset + stride * row;
        const int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = 0;
            switch (bits) {
                case 1: c = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
                case 4: c = palette[(x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4)]; break;
                case 8: c = palette[src[x]]; break;
                case 24: c = (src[x * 3 + 2] << 16) | (src[x * 3 + 1] << 8) | src[x * 3]; break;
                default: c = (src[x * 4 + 2] << 16) | (src[x * 4 + 1] << 8) | src[x * 4]; break;
            }
            out.pixels[static_cast<std::size_t>(y) * width + x] = c;
        }
    }
    return true;
}

RasterCanvas::RasterCanvas(const RasterPictures& pictures, int w, int h, std::uint32_t fill)
    : pictures(pictures), panelWidth(w), panelHeight(h) {
    pixels.width = toScreen(pictures.scale, w);
    pixels.height = toScreen(pictures.scale, h);
    pixels.pixels.assign(static_cast<std::size_t>(pixels.width) * pixels.height, fill);
}

// Whatever is drawn over a text's origin hides that text.
void RasterCanvas::covered(int x, int y, int w, int h) {
    placed.erase(std::remove_if(placed.begin(), placed.end(),
                                [&](const PlacedText& t) {
                                    return t.x >= x && t.x < x + w && t.y >= y && t.y < y + h;
                                }),
                 placed.end());
}

void RasterCanvas::drawPicture(Picture picture, int x, int y, int w, int h, int sx, int sy) {
    const int index = static_cast<int>(picture);
    if (!pictures.loaded[index]) return;
    const Image& src = pictures.images[index];
    ++draws;
    // Block clipped to the picture, then to this canvas, in panel pixels;
    // worked out wide, as a position from an extreme parameter value may lie
    // near the int limits.
    using Wide = long long;
    const Wide pictureW = info(picture).width, pictureH = info(picture).height;
    Wide left = std::max<Wide>(0, -Wide{sx}), top = std::max<Wide>(0, -Wide{sy});
    Wide right = std::min<Wide>(w, pictureW - sx), bottom = std::min<Wide>(h, pictureH - sy);
    left = std::max<Wide>(left, -Wide{x});
    top = std::max<Wide>(top, -Wide{y});
    right = std::min<Wide>(right, Wide{panelWidth} - x);
    bottom = std::min<Wide>(bottom, Wide{panelHeight} - y);
    if (right <= left || bottom <= top) return;
    // Within both images now, so every sum below fits an int.
    const int bx = static_cast<int>(x + left), by = static_cast<int>(y + top);
    const int bw = static_cast<int>(right - left), bh = static_cast<int>(bottom - top);
    covered(bx, by, bw, bh);
    copyBlock(src, bx, by, bw, bh, static_cast<int>(sx + left), static_cast<int>(sy + top));
}

// The panel block (x, y, w, h), from (sx, sy) of src, in this scale's pixels:
// each edge goes to its own pixel, as the pictures were drawn.
void RasterCanvas::copyBlock(const Image& src, int x, int y, int w, int h, int sx, int sy) {
    const Scale s = pictures.scale;
    const int dx = toScreen(s, x), dy = toScreen(s, y);
    const int ox = toScreen(s, sx), oy = toScreen(s, sy);
    const int pw = std::min({screenSpan(s, x, w), src.width - ox, pixels.width - dx});
    const int ph = std::min({screenSpan(s, y, h), src.height - oy, pixels.height - dy});
    for (int j = 0; j < ph; ++j)
        for (int i = 0; i < pw; ++i)
            pixels.pixels[static_cast<std::size_t>(dy + j) * pixels.width + (dx + i)] = src.at(ox + i, oy + j);
}

void RasterCanvas::drawLayer(Canvas& layer, int x, int y, int w, int h) {
    auto& src = static_cast<RasterCanvas&>(layer);
    ++draws;
    const int left = std::max(0, -x), top = std::max(0, -y);
    const int right = std::min({w, src.panelWidth, panelWidth - x});
    const int bottom = std::min({h, src.panelHeight, panelHeight - y});
    if (right <= left || bottom <= top) return;
    covered(x + left, y + top, right - left, bottom - top);
    copyBlock(src.pixels, x + left, y + top, right - left, bottom - top, left, top);
    for (const PlacedText& t : src.placed)
        if (t.x >= left && t.x < right && t.y >= top && t.y < bottom) placed.push_back({x + t.x, y + t.y, t.text});
}

void RasterCanvas::drawText(int x, int y, const char* text) {
    ++draws;
    covered(x, y, 1, 1);
    placed.push_back({x, y, text});
}

// A panel pixel thick at every scale.
void RasterCanvas::drawLimitLine(int x0, int x1, int y) {
    ++draws;
    if (y < 0 || y >= panelHeight) return;
    const Scale s = pictures.scale;
    const int left = toScreen(s, std::max(0, x0)), right = toScreen(s, std::min(x1, panelWidth));
    for (int row = toScreen(s, y); row < toScreen(s, y + 1); ++row)
        for (int x = left; x < right; ++x) pixels.pixels[static_cast<std::size_t>(row) * pixels.width + x] = 0xFF0000;
}

std::unique_ptr<Canvas> RasterCanvas::createLayer(int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    return std::make_unique<RasterCanvas>(pictures, w, h, 0x000000);
}

std::string RasterCanvas::textAt(int x, int y) const {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it)
        if (it->x == x && it->y == y) return it->text;
    return {};
}

// A window nobody has painted yet shows magenta, so untouched pixels stand out.
RasterWindowState::RasterWindowState(const RasterPictures& pictures, std::intptr_t handle, void* parent)
    : surface(pictures, kPanelWidth, kPanelHeight, 0xFF00FF), handle(handle), parent(parent) {}

std::unique_ptr<Canvas> RasterWindow::beginDraw() { return std::make_unique<SurfaceRef>(state.surface); }

std::unique_ptr<Canvas> RasterWindow::beginPaint() {
    ++state.paints;
    return std::make_unique<SurfaceRef>(state.surface);
}

void RasterWindow::moveCursorTo(int clientX, int clientY) {
    state.cursorX = clientX;
    state.cursorY = clientY;
    ++state.cursorMoves;
}

bool RasterWindow::runSettingsDialog(SettingsDialog& dialog) {
    ++state.dialogRuns;
    if (state.dialogScript)
        state.dialogScript(dialog);
    else
        dialog.command(1);
    return true;
}

bool RasterPictures::any() const {
    for (bool l : loaded)
        if (l) return true;
    return false;
}

void loadPictures(RasterPictures& set, const PictureSource& source, Scale scale) {
    set.scale = scale;
    for (int i = 0; i < kPictureCount; ++i) {
        const std::string name = std::string(kPictures[i].name) + pictureSuffix(scale);
        const std::vector<std::uint8_t> bytes = source(name.c_str());
        set.loaded[i] = !bytes.empty() && decodeBitmap(bytes.data(), bytes.size(), set.images[i]);
    }
}

void releasePictures(RasterPictures& set) {
    for (int i = 0; i < kPictureCount; ++i) {
        set.loaded[i] = false;
        set.images[i] = Image{};
    }
}

RasterPlatform::RasterPlatform(PictureSource source) : source(std::move(source)) {
    for (Scale s : kScales) sets[scaleIndex(s)].scale = s;
}

void RasterPlatform::createSharedResources() {
    ++created;
    live = true;
    loadPictures(sets[scaleIndex(screenScale)], source, screenScale);
}

void RasterPlatform::releaseSharedResources() {
    ++released;
    live = false;
    for (RasterPictures& set : sets) releasePictures(set);
}

Scale RasterPlatform::preferredScale(double hostFactor) {
    return resolveScale(readScaleChoice(settingsPath), hostFactor, screenFactor);
}

std::unique_ptr<Window> RasterPlatform::createEditorWindow(void* parent, Scale scale) {
    if (failWindows) return nullptr;
    screenScale = scale;
    // Pictures of a scale come with the first window at it.
    RasterPictures& set = sets[scaleIndex(scale)];
    if (live && !set.any()) loadPictures(set, source, scale);
    // Handles count up from a value no real one would take.
    made.push_back(std::make_unique<RasterWindowState>(set, 0x1000 + static_cast<std::intptr_t>(made.size()), parent));
    return std::make_unique<RasterWindow>(*made.back());
}

PictureSource pictureFilesIn(const std::string& directory) {
    return [directory](const char* name) {
        std::vector<std::uint8_t> bytes;
        const std::string path = directory + "/" + name + ".bmp";
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            std::uint8_t buffer[65536];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
        return bytes;
    };
}

}  // namespace panel
