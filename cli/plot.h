// Measured frequency response of Lt and Rt, and its drawing.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "cli/options.h"

namespace cli {

class Module;

struct Response {
    struct Curve {
        std::string label;
        double rgb[3];
        bool dashed;
        std::vector<std::complex<double>> h[2];  // Lt, Rt at each frequency
    };
    int rate = 0;
    std::vector<double> frequency;  // Hz, log spaced
    std::vector<Curve> curves;      // L, C, R, S, then the given pad
};

// Runs the plug-in on an impulse for a source at each speaker and at pad,
// with the other settings of options. Each run is paired with one on silence
// from an identical fresh instance and thread; their difference is the
// impulse response with the dither and the input floor's offset cancelled.
Response measureResponse(const Module& module, const InstanceOptions& options, int block, int rate, Pad pad);

// Writes a PNG: magnitude (dB) and phase (degrees, relative to the centre
// source in Lt) of Lt and Rt against frequency (Hz).
void drawResponse(const Response& response, const std::string& path);

}  // namespace cli
