// Colours for an X visual: the panel's 0xRRGGBB as the visual's pixel value.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace panel {

// A colour as the visual wants it: TrueColor and DirectColor only.
struct PixelFormat {
    unsigned long masks[3] = {};
    int shifts[3] = {};
    int bits[3] = {};
    bool usable = false;

    explicit PixelFormat(const Visual* visual) {
        if (!visual || (visual->c_class != TrueColor && visual->c_class != DirectColor)) return;
        const unsigned long m[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
        for (int i = 0; i < 3; ++i) {
            masks[i] = m[i];
            if (!m[i]) return;
            while (!((m[i] >> shifts[i]) & 1)) ++shifts[i];
            while ((m[i] >> (shifts[i] + bits[i])) & 1) ++bits[i];
        }
        usable = true;
    }
    unsigned long pixel(std::uint32_t rgb) const {
        unsigned long p = 0;
        const unsigned c[3] = {(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255};
        for (int i = 0; i < 3; ++i) {
            const unsigned long v = bits[i] >= 8 ? c[i] << (bits[i] - 8) : c[i] >> (8 - bits[i]);
            p |= (v << shifts[i]) & masks[i];
        }
        return p;
    }
    bool plain32() const {
        return masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
    }
};

}  // namespace panel
