// Draws the quadrature error with both networks: S against C in Lt, through
// the surround band and the fronts' sum of bands and then the network, minus
// the 90 degrees it should be, from the coefficients an instance stores, at
// two rates:
//   vantrel_quadrature_figure OUT.png [RATE...]   (default 48000 96000)
#include <cairo.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoder/coefficient_design.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using cplx = std::complex<double>;

cplx filter(const dsp::FilterCoeffs& c, bool highPass, cplx zi) {
    const double k = highPass ? -2.0 : 2.0;
    const cplx num = 1.0 + k * zi + zi * zi;
    return static_cast<double>(c.gain) * num * num /
           ((1.0 + static_cast<double>(c.a1) * zi + static_cast<double>(c.a2) * zi * zi) *
            (1.0 + static_cast<double>(c.a1b) * zi + static_cast<double>(c.a2b) * zi * zi));
}

double error(const dsp::FilterSet& s, double hz, double rate) {
    const cplx zi = std::polar(1.0, -2.0 * kPi * hz / rate);
    const cplx band = filter(s.bandHighPass, true, zi) * filter(s.bandLowPass, false, zi);
    cplx h = -band / (filter(s.lowSplit, false, zi) + band + filter(s.highSplit, true, zi));
    for (int i = 0; i < 6; ++i) {
        const double a = s.surroundAllpass[i], b = s.frontAllpass[i];
        h *= (zi - a) / (1.0 - a * zi) * (1.0 - b * zi) / (zi - b);
    }
    return std::arg(h * cplx(0.0, -1.0)) * 180.0 / kPi;
}

void label(cairo_t* cr, double x, double y, const std::string& s, double size, double alignX) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - e.width * alignX - e.x_bearing, y);
    cairo_show_text(cr, s.c_str());
}

struct Panel {
    double x, y, w, h, range;
    const char* title;
};

double px(const Panel& p, double hz) { return p.x + p.w * std::log(hz / 20.0) / std::log(1000.0); }
double py(const Panel& p, double deg) { return p.y + p.h * (0.5 - deg / (2.0 * p.range)); }

void axes(cairo_t* cr, const Panel& p) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, p.x, p.y, p.w, p.h);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    for (const double hz : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, px(p, hz), p.y);
        cairo_line_to(cr, px(p, hz), p.y + p.h);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        char buf[16];
        std::snprintf(buf, sizeof buf, hz >= 1000.0 ? "%gk" : "%g", hz >= 1000.0 ? hz / 1000.0 : hz);
        label(cr, px(p, hz), p.y + p.h + 16, buf, 12, 0.5);
    }
    for (int k = -4; k <= 4; ++k) {
        const double deg = p.range * k / 4.0;
        cairo_set_source_rgb(cr, k == 0 ? 0.5 : 0.85, k == 0 ? 0.5 : 0.85, k == 0 ? 0.5 : 0.85);
        cairo_move_to(cr, p.x, py(p, deg));
        cairo_line_to(cr, p.x + p.w, py(p, deg));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%g", deg);
        label(cr, p.x - 6, py(p, deg) + 4, buf, 12, 1.0);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    label(cr, p.x + p.w / 2, p.y - 10, p.title, 15, 0.5);
    label(cr, p.x + p.w / 2, p.y + p.h + 36, "Frequency (Hz)", 13, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vantrel_quadrature_figure OUT.png [RATE...]\n");
        return 2;
    }
    std::vector<int> rates;
    for (int i = 2; i < argc; ++i) rates.push_back(std::atoi(argv[i]));
    if (rates.empty()) rates = {48000, 96000};
    const double colours[4][3] = {{0.12, 0.35, 0.80}, {0.84, 0.15, 0.16}, {0.17, 0.63, 0.17}, {0.95, 0.55, 0.05}};

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1400, 560);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.95);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    const Panel panels[2] = {{80, 70, 560, 400, 48.0, "Listed network: quadrature error (degrees)"},
                             {780, 70, 560, 400, 1.0, "Precise network: quadrature error (degrees)"}};
    for (int k = 0; k < 2; ++k) {
        const Panel& p = panels[k];
        axes(cr, p);
        for (size_t r = 0; r < rates.size(); ++r) {
            const double rate = rates[r];
            if (!dsp::rateIsDesigned(rates[r])) continue;
            const dsp::FilterSet s = dsp::designSet(rates[r], k == 0 ? dsp::Quadrature::listed : dsp::Quadrature::precise);
            // The precise network holds from 100 Hz to phaseTop; outside, the
            // surround is down by its filters.
            const double low = k == 0 ? 20.0 : 100.0;
            const double top = k == 0 ? std::min(20000.0, 0.45 * rate) : dsp::phaseTop(rate);
            cairo_save(cr);
            cairo_rectangle(cr, p.x, p.y, p.w, p.h);
            cairo_clip(cr);
            for (int i = 0; i <= 600; ++i) {
                const double hz = low * std::pow(top / low, i / 600.0);
                const double x = px(p, hz), y = py(p, error(s, hz, rate));
                if (i == 0) cairo_move_to(cr, x, y);
                else cairo_line_to(cr, x, y);
            }
            const double* c = colours[r % 4];
            cairo_set_source_rgb(cr, c[0], c[1], c[2]);
            cairo_set_line_width(cr, 2.0);
            cairo_stroke(cr);
            cairo_restore(cr);
            char legend[32];
            std::snprintf(legend, sizeof legend, "%g kHz", rate / 1000.0);
            cairo_set_source_rgb(cr, c[0], c[1], c[2]);
            cairo_move_to(cr, p.x + 20 + 110 * r, p.y + p.h + 62);
            cairo_line_to(cr, p.x + 50 + 110 * r, p.y + p.h + 62);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            label(cr, p.x + 56 + 110 * r, p.y + p.h + 66, legend, 13, 0.0);
        }
    }
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
