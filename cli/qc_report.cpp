/*
 * Turns a programme's measurements and verdicts into one page of HTML held in a string, and writes
 * such a string to disk through a temporary file. Numbers pass through small formatters into table
 * cells, while each chart is a Plot that gathers SVG fragments as limits, series and warnings are
 * added and joins them at the end. Plain text is escaped where it enters the markup, but level()
 * already returns markup, so its result must not be escaped again. A Plot's value range is fixed
 * when it is built, so the loudness and true peak charts scan their data for it first. All four
 * plots share one time scale, so the warnings line up between them.
 */
#include "cli/qc_report.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/audio_file.h"
#include "cli/errors.h"
#include "cli/report.h"

namespace cli {

namespace {

// Covers text content and double-quoted attributes, the two places where this page puts plain
// text. A single quote passes unchanged, so an attribute written in single quotes must not take
// this result. It is not idempotent: a second pass turns "&lt;" into "&amp;lt;".
std::string escape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The format must hold exactly one conversion for a double, with a literal percent sign written as
// %%. Text beyond 63 characters is cut off by snprintf.
std::string num(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Gives HTML, not plain text: a leading minus becomes an entity, so -23.04 with "%.1f" and "LUFS"
// gives "&minus;23.0 LUFS". NaN stands for a figure that was not measured, while an infinity is
// printed as a value with its unit.
std::string level(double v, const char* format, const char* unit) {
    if (std::isnan(v)) return "not measured";
    if (std::isinf(v)) return std::string(v < 0 ? "&minus;inf " : "+inf ") + unit;
    std::string s = num(format, v);
    if (s[0] == '-') s = "&minus;" + s.substr(1);
    // An empty unit, as the correlation uses, leaves no trailing space.
    return *unit ? s + " " + unit : s;
}

// Time as the axis and the tables print it.
std::string clock(double seconds, bool fine) {
    // Hours appear only from 3600 seconds on. For 3725.5 the whole seconds are 3725, so h is 1, m
    // is 62 % 60 = 2 and s is 3725.5 - 60 * 62 = 5.5: "1:02:05.500" when fine, "1:02:05" when not.
    const long whole = static_cast<long>(std::floor(seconds + 1e-9));
    const long h = whole / 3600, m = whole / 60 % 60;
    const double s = seconds - 60.0 * (whole / 60);
    char buf[48];
    // The coarse form takes the floor first because %02.0f would round: 59.7 seconds would
    // otherwise be printed as 60.
    if (h > 0) std::snprintf(buf, sizeof buf, fine ? "%ld:%02ld:%06.3f" : "%ld:%02ld:%02.0f", h, m, fine ? s : std::floor(s));
    else std::snprintf(buf, sizeof buf, fine ? "%ld:%06.3f" : "%ld:%02.0f", m, fine ? s : std::floor(s));
    return buf;
}

// One plot over the programme's length: a value axis, the time axis, bands
// and lines for limits, series and the warnings' stretches.
class Plot {
public:
    // In viewBox units, not screen pixels, since the style scales the drawing to the page's width.
    // The margins leave a plotting area of 880 by 202.
    static constexpr double kWidth = 960, kHeight = 250;
    // The left margin holds the value labels, and the bottom one holds two rows of text: the time
    // labels and, below them, the legend.
    static constexpr double kLeft = 64, kRight = 16, kTop = 14, kBottom = 34;

    // The length is held to at least a millisecond so that x() never divides by zero for an empty
    // programme. hi must be greater than lo, because y() divides by their difference.
    Plot(std::string id, double seconds, double lo, double hi) : id_(std::move(id)), seconds_(std::max(seconds, 1e-3)), lo_(lo), hi_(hi) {}

    // Not clamped, unlike y(): a time past the programme's end lands right of the frame. Halfway
    // through the programme gives 64 + 0.5 * 880 = 504.
    double x(double t) const { return kLeft + t / seconds_ * (kWidth - kLeft - kRight); }
    // SVG's y grows downwards, so hi maps to the top edge. Values outside the axis are drawn on
    // its edge, which also puts minus infinity, as silence gives, on the bottom line. On an axis
    // from -50 to 0, -23 gives 14 + 23 / 50 * 202 = 106.92. NaN is not caught here; series()
    // leaves it out beforehand.
    double y(double v) const {
        const double c = std::min(std::max(v, lo_), hi_);
        return kTop + (hi_ - c) / (hi_ - lo_) * (kHeight - kTop - kBottom);
    }

    void valueTicks(const std::vector<double>& ticks, const char* format) {
        for (const double v : ticks) {
            grid_ += "<line class=\"grid\" x1=\"" + num("%.1f", kLeft) + "\" x2=\"" + num("%.1f", kWidth - kRight) +
                     "\" y1=\"" + num("%.1f", y(v)) + "\" y2=\"" + num("%.1f", y(v)) + "\"/>";
            // The label goes into the markup unescaped because it holds just a formatted number,
            // and the entity for its minus sign must survive.
            std::string label = num(format, v);
            if (label[0] == '-') label = "&#8722;" + label.substr(1);
            grid_ += "<text class=\"tick\" x=\"" + num("%.1f", kLeft - 6) + "\" y=\"" + num("%.1f", y(v) + 4) +
                     "\" text-anchor=\"end\">" + label + "</text>";
        }
    }
    // The limits may come in either order: the rectangle starts at the larger value, which is the
    // upper edge, and its height is the absolute difference. Both ends are clamped by y(), so a
    // band reaching beyond the axis is cut at the frame. cls is inserted as it stands, while title
    // is plain text and is escaped.
    void band(double a, double b, const std::string& cls, const std::string& title) {
        layers_ += "<rect class=\"" + cls + "\" x=\"" + num("%.1f", kLeft) + "\" width=\"" +
                   num("%.1f", kWidth - kLeft - kRight) + "\" y=\"" + num("%.1f", y(std::max(a, b))) + "\" height=\"" +
                   num("%.1f", std::fabs(y(a) - y(b))) + "\"><title>" + escape(title) + "</title></rect>";
    }
    void line(double v, const std::string& cls, const std::string& title) {
        layers_ += "<line class=\"" + cls + "\" x1=\"" + num("%.1f", kLeft) + "\" x2=\"" + num("%.1f", kWidth - kRight) +
                   "\" y1=\"" + num("%.1f", y(v)) + "\" y2=\"" + num("%.1f", y(v)) + "\"><title>" + escape(title) +
                   "</title></line>";
    }
    // values[k] for the step k; drawn reduced to about one point per two
    // pixels, each point the worst (or mean) of its steps; NaN breaks the line.
    enum class Reduce { kMax, kMin, kMean };
    void series(const std::vector<double>& values, double step, Reduce reduce, const std::string& cls,
                const std::string& name) {
        const size_t n = values.size();
        // Steps per point, rounded up, so there are never more than 600 points: 600 steps give 1
        // per point, 601 give 2 and so 301 points. The lower bound of 1 keeps the loop below
        // advancing.
        const size_t per = std::max<size_t>(1, (n + 599) / 600);
        // Each run is one unbroken stretch of the line and becomes its own polyline, since a
        // polyline cannot hold a gap.
        std::vector<std::string> runs(1);
        for (size_t k = 0; k < n; k += per) {
            // The extremes start at the infinity that any finite value replaces, and the mean
            // starts at zero as a sum.
            double v = reduce == Reduce::kMin ? INFINITY : reduce == Reduce::kMax ? -INFINITY : 0.0;
            size_t count = 0;
            for (size_t j = k; j < std::min(n, k + per); ++j) {
                if (std::isnan(values[j])) continue;
                ++count;
                if (reduce == Reduce::kMax) v = std::max(v, values[j]);
                else if (reduce == Reduce::kMin) v = std::min(v, values[j]);
                else v += values[j];
            }
            // The line breaks only where all the steps of a point are NaN; a single NaN among
            // measured steps is just left out of the reduction. A new run is opened only after a
            // filled one, so a long gap does not pile up empty runs.
            if (count == 0) {
                if (!runs.back().empty()) runs.emplace_back();
                continue;
            }
            if (reduce == Reduce::kMean) v /= static_cast<double>(count);
            // A value's time is the end of the last of its steps (the window ends there).
            const double t = std::min(seconds_, static_cast<double>(std::min(n, k + per)) * step);
            runs.back() += num("%.1f", x(t)) + "," + num("%.1f", y(v)) + " ";
        }
        for (const std::string& r : runs)
            if (!r.empty())
                layers_ += "<polyline class=\"series " + cls + "\" points=\"" + r + "\"><title>" + escape(name) +
                           "</title></polyline>";
        // Added even when no point was drawn, so a series without any measured value still shows
        // in the legend.
        legend_.emplace_back(cls, name);
    }
    // Each warning gives two rectangles with the same tooltip: a faint one over the full height
    // and a solid strip along the time axis. w.kind becomes part of a class name unescaped, so it
    // must be a plain word, and a new kind needs its own mark- rules in kStyle to get its colour.
    void warnings(const std::vector<Warning>& ws) {
        for (const Warning& w : ws) {
            // At least 2 units wide, because a warning of a few milliseconds in a long programme
            // would otherwise be too thin to see.
            const double a = x(w.start), b = std::max(x(w.end), a + 2.0);
            const std::string title = "<title>" + escape(clock(w.start, true) + " to " + clock(w.end, true) + ": " + w.text) +
                                      "</title>";
            marks_ += "<rect class=\"mark mark-" + w.kind + "\" x=\"" + num("%.1f", a) + "\" width=\"" +
                      num("%.1f", b - a) + "\" y=\"" + num("%.1f", kTop) + "\" height=\"" +
                      num("%.1f", kHeight - kTop - kBottom) + "\">" + title + "</rect>";
            marks_ += "<rect class=\"strip mark-" + w.kind + "\" x=\"" + num("%.1f", a) + "\" width=\"" +
                      num("%.1f", b - a) + "\" y=\"" + num("%.1f", kHeight - kBottom - 5) + "\" height=\"5\">" + title +
                      "</rect>";
        }
    }
    // Changes nothing in the plot, so whatever is to appear must be added before the call. title
    // and unit are plain text, escaped here; an entity in them would show literally.
    std::string svg(const std::string& title, const std::string& unit) const {
        // Time ticks: the first step from this list that leaves at most ten.
        const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
        // Kept when no step in the list fits, which is the case for programmes over 20 hours;
        // those get more than ten intervals. A length of 95 s takes the step 10, as 95 / 5 = 19 is
        // too many.
        double tick = 7200;
        for (const double s : steps)
            if (seconds_ / s <= 10) {
                tick = s;
                break;
            }
        std::string axis;
        // t is a running sum, so the small tolerance keeps the last tick from being lost to
        // rounding: three times 0.1 adds up to slightly more than 0.3.
        for (double t = 0; t <= seconds_ + 1e-9; t += tick) {
            axis += "<line class=\"grid\" x1=\"" + num("%.1f", x(t)) + "\" x2=\"" + num("%.1f", x(t)) + "\" y1=\"" +
                    num("%.1f", kTop) + "\" y2=\"" + num("%.1f", kHeight - kBottom) + "\"/>";
            // Steps below a second are labelled in tenths, since the coarse clock would give
            // several ticks the same text.
            axis += "<text class=\"tick\" x=\"" + num("%.1f", x(t)) + "\" y=\"" + num("%.1f", kHeight - kBottom + 16) +
                    "\" text-anchor=\"middle\">" + (tick < 1 ? num("%.1f s", t) : clock(t, false)) + "</text>";
        }
        std::string legend;
        double lx = kLeft;
        for (const auto& [cls, name] : legend_) {
            legend += "<line class=\"series " + cls + "\" x1=\"" + num("%.1f", lx) + "\" x2=\"" + num("%.1f", lx + 18) +
                      "\" y1=\"" + num("%.1f", kHeight - 6) + "\" y2=\"" + num("%.1f", kHeight - 6) + "\"/>";
            legend += "<text class=\"tick\" x=\"" + num("%.1f", lx + 22) + "\" y=\"" + num("%.1f", kHeight - 2) + "\">" +
                      escape(name) + "</text>";
            // The text's width can't be measured here, so it is estimated at 7.5 units per byte,
            // plus 30 for the line sample and the spacing. "Lt" moves the next entry on by 45.
            lx += 30 + 7.5 * static_cast<double>(name.size());
        }
        // SVG paints in document order: grid and axis first, then the warnings' shading, then
        // bands, limits and curves, so the shading never covers a curve. The frame comes after
        // them and has no fill, so it hides nothing. id_ goes in unescaped and must be unique on
        // the page.
        return "<figure><figcaption>" + escape(title) + "</figcaption><div class=\"plot-wrap\"><svg id=\"" + id_ +
               "\" class=\"plot\" viewBox=\"0 0 " + num("%.0f", kWidth) + " " + num("%.0f", kHeight) +
               "\" role=\"img\" aria-label=\"" + escape(title) + "\"><text class=\"unit\" x=\"4\" y=\"" +
               num("%.1f", kTop + 4) + "\">" + escape(unit) + "</text>" + grid_ + axis + marks_ + layers_ +
               "<rect class=\"frame\" x=\"" + num("%.1f", kLeft) + "\" y=\"" + num("%.1f", kTop) + "\" width=\"" +
               num("%.1f", kWidth - kLeft - kRight) + "\" height=\"" + num("%.1f", kHeight - kTop - kBottom) + "\"/>" +
               legend + "</svg></div></figure>\n";
    }

private:
    std::string id_;
    // lo_ and hi_ are the values at the bottom and top edge of the plotting area.
    double seconds_, lo_, hi_;
    // Kept apart so that the painting order does not depend on the order of the calls. Within
    // layers_ the order of the calls does count: what is added later lies on top.
    std::string grid_, layers_, marks_;
    // Class and plain-text name of each series, in the order they were added.
    std::vector<std::pair<std::string, std::string>> legend_;
};

// The class names here are a contract with the markup built in this code: the series classes, the
// mark- kinds and the verdict states must match on both sides. Plots colour a warning's kind by
// fill and the table by background, so each kind has two rules. The !important on .short-term is
// needed because "svg .series" is the more specific selector and would otherwise set the thinner
// line.
const char* const kStyle = R"(
:root { color-scheme: light; --ink: #1b1f24; --muted: #5b6470; --line: #d5dae1; --pass: #1a7f37; --fail: #c62828; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; color: var(--ink); background: #f6f7f9; }
main { max-width: 1040px; margin: 0 auto; padding: 16px; }
h1 { font-size: 1.35em; margin: 0 0 4px; word-break: break-all; }
h2 { font-size: 1.1em; margin: 24px 0 8px; }
section, figure { background: #fff; border: 1px solid var(--line); border-radius: 8px; padding: 12px 14px; margin: 12px 0; }
figure figcaption { font-weight: 600; margin-bottom: 6px; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 5px 8px; border-bottom: 1px solid var(--line); vertical-align: top; }
th { color: var(--muted); font-weight: 600; }
td.num { font-variant-numeric: tabular-nums; white-space: nowrap; }
.verdict { font-size: 1.25em; font-weight: 700; padding: 10px 14px; border-radius: 8px; color: #fff; }
.verdict.pass { background: var(--pass); } .verdict.fail { background: var(--fail); } .verdict.none { background: var(--muted); }
.ok { color: var(--pass); font-weight: 700; } .bad { color: var(--fail); font-weight: 700; }
.facts { display: grid; grid-template-columns: repeat(auto-fit, minmax(200px, 1fr)); gap: 4px 16px; margin: 0; }
.facts dt { color: var(--muted); font-size: 0.85em; } .facts dd { margin: 0 0 6px; }
.plot-wrap { overflow-x: auto; } svg.plot { display: block; width: 100%; min-width: 560px; height: auto; }
svg .grid { stroke: #e6e9ee; stroke-width: 1; } svg .frame { fill: none; stroke: #9aa3ad; }
svg text { font-size: 12px; fill: var(--muted); } svg .unit { font-weight: 600; }
svg .series { fill: none; stroke-width: 1.6; stroke-linejoin: round; }
.momentary { stroke: #9ab7e0; } .short-term { stroke: #0b4f9c; stroke-width: 2.2 !important; }
.lt { stroke: #1f6fd1; } .rt { stroke: #e07b00; } .corr { stroke: #2b2f36; }
.sp-l { stroke: #1f6fd1; } .sp-c { stroke: #2e9d46; } .sp-r { stroke: #e07b00; } .sp-s { stroke: #b3261e; }
.target { fill: #2e9d46; fill-opacity: 0.16; } .target-line { stroke: #2e9d46; stroke-dasharray: 6 4; }
.ceiling { stroke: #c62828; stroke-dasharray: 6 4; stroke-width: 1.5; } .danger { fill: #c62828; fill-opacity: 0.10; }
.mark { fill-opacity: 0.10; } .strip { fill-opacity: 0.85; } .mark-clipping, .mark-true-peak { fill: #c62828; } .mark-correlation { fill: #7b1fa2; }
.mark-surround { fill: #e07b00; } .mark-short-term { fill: #0b4f9c; }
.kind { display: inline-block; width: 0.8em; height: 0.8em; border-radius: 2px; margin-right: 6px; vertical-align: -1px; }
.kind.mark-clipping, .kind.mark-true-peak { background: #c62828; } .kind.mark-correlation { background: #7b1fa2; }
.kind.mark-surround { background: #e07b00; } .kind.mark-short-term { background: #0b4f9c; }
footer { color: var(--muted); font-size: 0.85em; margin: 16px 0; }
@media (max-width: 600px) { body { font-size: 14px; } main { padding: 8px; } th, td { padding: 4px 5px; } td.num { white-space: normal; } }
)";

}  // namespace

std::string qcReportHtml(const ReportIdentity& id, const Programme& p, const DeliveryStandard* standard,
                         const std::vector<Verdict>& verdicts) {
    std::string h;
    // The embedded style sheet applies only because the policy allows inline styles; default-src
    // 'none' would block it otherwise, as it does any script added to the page.
    h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         // Nothing may be fetched: no scripts, no connections, images only from the page itself.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">\n"
         "<title>QC: " + escape(id.file) + "</title><style>" + kStyle + "</style></head><body><main>\n";
    h += "<h1>" + escape(id.file) + "</h1>\n";

    // Without a standard allPass() is not called, so an empty verdict list cannot count as a pass.
    const bool pass = standard && allPass(verdicts);
    if (!standard) h += "<div id=\"verdict\" class=\"verdict none\">No delivery standard chosen: figures only</div>\n";
    else h += std::string("<div id=\"verdict\" class=\"verdict ") + (pass ? "pass\">PASS" : "fail\">FAIL") + ": " +
              escape(standard->title) + (pass ? " met" : " not met") + "</div>\n";

    h += "<section><dl class=\"facts\">";
    // Inserts both strings as markup, so a caller with plain text must escape it first, as the
    // format does below.
    auto fact = [&](const std::string& k, const std::string& v) { h += "<div><dt>" + k + "</dt><dd>" + v + "</dd></div>"; };
    fact("Length", clock(p.seconds, true) + " (" + counted(p.frames, "frame") + ")");
    fact("Sample rate", std::to_string(p.rate) + " Hz");
    fact("Format", escape(id.format) + ", Lt/Rt");
    // Tests whether a reference is present, not its value, so a reference of 0 is shown as a time
    // and not as "none". Divided by the sample rate it becomes seconds: 172800000 samples at 48000
    // Hz print as 1:00:00.000.
    if (id.timeReference)
        fact("Time reference (bext)", clock(static_cast<double>(*id.timeReference) / p.rate, true) + " (" +
                                          counted(static_cast<long long>(*id.timeReference), "sample") + ")");
    else fact("Time reference (bext)", "none");
    h += "</dl></section>\n";

    if (standard) {
        h += "<h2>" + escape(standard->title) + "</h2><section><table id=\"verdicts\"><tr><th>Measure</th><th>Measured</th>"
             "<th>Required</th><th>Result</th></tr>";
        for (const Verdict& v : verdicts) {
            // The table's ASCII "+-" and "<=" as the signs they stand for.
            auto signs = [](std::string t) {
                // Each search starts again from the beginning, which ends because neither sign
                // contains the text it replaces.
                for (const auto& [from, to] : {std::pair<std::string, std::string>{"+-", "\u00b1"}, {"<=", "\u2264"}})
                    for (size_t at; (at = t.find(from)) != std::string::npos;) t.replace(at, from.size(), to);
                return t;
            };
            // The signs must be put in before escaping: escape() turns "<=" into "&lt;=", and the
            // search would no longer find it.
            std::string measured = escape(v.measured), limit = escape(signs(v.limit));
            h += "<tr><td>" + escape(v.what) + "</td><td class=\"num\">" + measured + "</td><td class=\"num\">" + limit +
                 "</td><td>" + (v.pass ? "<span class=\"ok\">pass</span>" : "<span class=\"bad\">FAIL</span> " + escape(v.reason)) +
                 "</td></tr>";
        }
        h += "</table></section>\n";
    }

    h += "<h2>Figures</h2><section><table id=\"figures\">";
    // Takes markup like fact() above, because level() delivers its minus signs as entities.
    auto row = [&](const std::string& k, const std::string& v) { h += "<tr><th>" + k + "</th><td class=\"num\">" + v + "</td></tr>"; };
    const LoudnessFigures& f = p.loudness;
    row("Integrated loudness", level(f.integrated, "%.1f", "LUFS"));
    row("Loudness range", level(f.range, "%.1f", "LU"));
    row("Maximum momentary (400 ms)", level(f.maxMomentary, "%.1f", "LUFS"));
    row("Maximum short-term (3 s)", level(f.maxShortTerm, "%.1f", "LUFS"));
    row("True peak", "Lt " + level(f.truePeak[0], "%.1f", "dBTP") + ", Rt " + level(f.truePeak[1], "%.1f", "dBTP"));
    // The sample peaks are linear and are turned into decibels here: 0.5 gives 20 * log10(0.5) =
    // -6.02. A channel with no signal is passed on as minus infinity and printed as such.
    row("Sample peak", "Lt " + level(p.peak[0] > 0 ? 20 * std::log10(p.peak[0]) : -INFINITY, "%.2f", "dBFS") + ", Rt " +
                           level(p.peak[1] > 0 ? 20 * std::log10(p.peak[1]) : -INFINITY, "%.2f", "dBFS"));
    row("Correlation (400 ms)", std::isnan(p.minCorrelation) ? "none"
                                                           : "min " + level(p.minCorrelation, "%.2f", "") + ", median " +
                                                                 level(p.medianCorrelation, "%.2f", ""));
    // The plus in the format shows a gain with its sign; level() replaces only a minus.
    row("Mono fold-down", level(p.monoLossDb, "%+.2f", "dB"));
    // Here NaN means there was no signal to take a share of, so it is told apart from a share of
    // 0.0 %.
    row("Surround share", std::isnan(p.surroundShare) ? "silent" : num("%.1f %%", 100 * p.surroundShare));
    // One num() call per speaker, since each formats a single value; the indices run L, C, R, S,
    // as in the steering plot below.
    row("Decoder steering", num("L %.1f %%", 100 * p.steering[0]) + num(", C %.1f %%", 100 * p.steering[1]) +
                                num(", R %.1f %%", 100 * p.steering[2]) + num(", S %.1f %%", 100 * p.steering[3]));
    h += "</table></section>\n";

    h += "<h2>Warnings</h2><section><table id=\"warnings\">";
    if (p.warnings.empty()) h += "<tr><td>none</td></tr>";
    else h += "<tr><th>From</th><th>To</th><th>What</th></tr>";
    for (const Warning& w : p.warnings)
        h += "<tr><td class=\"num\">" + clock(w.start, true) + "</td><td class=\"num\">" + clock(w.end, true) +
             "</td><td><span class=\"kind mark-" + w.kind + "\"></span>" + escape(w.text) + "</td></tr>";
    h += "</table></section>\n";

    h += "<h2>Over time</h2>\n";
    const double step = p.step, seconds = p.seconds;
    {
        // The top edge is -5 or 0 LUFS: a momentary value of -3.2 rounds up to 0, and louder ones
        // are capped there and drawn on the edge. The bottom is -50 unless the target lies below
        // -30; a target of -31 moves it to -51. Infinite and NaN values are skipped, as they would
        // spoil the range.
        double hi = -5, lo = -50;
        if (standard) lo = std::min(lo, standard->target - 20);
        for (const double v : p.momentary)
            if (std::isfinite(v)) hi = std::max(hi, std::min(0.0, std::ceil(v / 5) * 5));
        Plot plot("plot-loudness", seconds, lo, hi);
        std::vector<double> ticks;
        // Starts at the first multiple of ten inside the axis, so a bottom of -51 still gives
        // ticks at -50, -40 and so on.
        for (double v = std::ceil(lo / 10) * 10; v <= hi + 1e-9; v += 10) ticks.push_back(v);
        plot.valueTicks(ticks, "%.0f");
        if (standard) {
            plot.band(standard->target - standard->tolerance, standard->target + standard->tolerance, "target",
                      "target " + num("%.1f", standard->target) + num(" +-%.1f LUFS", standard->tolerance));
            plot.line(standard->target, "target-line", "target");
            if (standard->maxShortTerm) plot.line(*standard->maxShortTerm, "ceiling", "short-term limit");
        }
        // Momentary goes in first so that the heavier short-term line is painted over it. The
        // maximum is kept for both, so a short loud moment survives the reduction to fewer points.
        plot.series(p.momentary, step, Plot::Reduce::kMax, "momentary", "momentary (400 ms)");
        plot.series(p.shortTerm, step, Plot::Reduce::kMax, "short-term", "short-term (3 s)");
        plot.warnings(p.warnings);
        h += plot.svg("Loudness", "LUFS");
    }
    {
        // With no standard chosen, the line and the caption fall back to 0 dBTP.
        const double ceiling = standard ? standard->truePeak : 0.0;
        // The top starts at 3 and grows in steps of 3 up to 12, so a peak of 4.1 gives 6. Peaks
        // below -36, silence included, lie on the bottom edge.
        double hi = 3;
        for (int c = 0; c < 2; ++c)
            for (const double v : p.truePeak[c])
                if (std::isfinite(v)) hi = std::max(hi, std::min(12.0, std::ceil(v / 3) * 3));
        Plot plot("plot-true-peak", seconds, -36, hi);
        std::vector<double> ticks;
        for (double v = -36; v <= hi + 1e-9; v += 6) ticks.push_back(v);
        plot.valueTicks(ticks, "%.0f");
        plot.line(ceiling, "ceiling", "ceiling " + num("%.1f dBTP", ceiling));
        plot.series(p.truePeak[0], step, Plot::Reduce::kMax, "lt", "Lt");
        plot.series(p.truePeak[1], step, Plot::Reduce::kMax, "rt", "Rt");
        plot.warnings(p.warnings);
        h += plot.svg("True peak per channel, against the " + num("%.1f dBTP", ceiling) + " ceiling", "dBTP");
    }
    {
        Plot plot("plot-correlation", seconds, -1, 1);
        plot.valueTicks({-1, -0.5, 0, 0.5, 1}, "%.1f");
        plot.band(-1, -0.3, "danger", "below -0.3: vanishes in mono");
        // Low correlation is the bad case, so each point keeps the minimum of its steps, the
        // opposite of the two plots above.
        plot.series(p.correlation, step, Plot::Reduce::kMin, "corr", "Lt/Rt correlation (400 ms)");
        plot.warnings(p.warnings);
        // The literal is split because a hex escape takes in every hex digit after it, and the 0
        // of "0.3" would become part of it. The sign is given as UTF-8 bytes, not as an entity,
        // because svg() escapes its title.
        h += plot.svg("Correlation, the danger zone below \xe2\x88\x92" "0.3 shaded", "r");
    }
    {
        Plot plot("plot-steering", seconds, 0, 100);
        plot.valueTicks({0, 25, 50, 75, 100}, "%.0f");
        const char* names[4] = {"L", "C", "R", "S"};
        const char* classes[4] = {"sp-l", "sp-c", "sp-r", "sp-s"};
        for (int s = 0; s < 4; ++s) {
            std::vector<double> pct;
            for (const double v : p.steeringShare[s]) pct.push_back(100 * v);
            // Shares are averaged, as a maximum per speaker would overstate them: two steps
            // steered fully to L and then fully to R would draw both at 100 % instead of 50 %. An
            // unmeasured share stays NaN when scaled and so still breaks the line.
            plot.series(pct, step, Plot::Reduce::kMean, classes[s], names[s]);
        }
        plot.warnings(p.warnings);
        h += plot.svg("Decoder steering: share of L, C, R and S (400 ms)", "%");
    }
    h += "<footer>vantrel " VANTREL_VERSION " check. Loudness per ITU-R BS.1770-4 and EBU Tech 3341/3342; "
         "true peak 4\xc3\x97 oversampled. Shaded stretches on the time axes are the warnings above.</footer>\n";
    h += "</main></body></html>\n";
    return h;
}

// The page becomes visible under path only through commit(), after every byte is written. An error
// leaves the loop through fail(), before that point.
void writeQcReport(const std::string& path, const std::string& html) {
    TempFile out(path);
    for (size_t at = 0; at < html.size();) {
        // write() may take fewer bytes than offered, so each round goes on from where the last one
        // stopped.
        const ssize_t n = ::write(out.fd(), html.data() + at, html.size() - at);
        // A signal that interrupts the call before anything is written is no error; the same bytes
        // are offered again.
        if (n < 0 && errno == EINTR) continue;
        // fail() must not return: the line below would otherwise add -1 to an unsigned position.
        if (n <= 0) out.fail(std::strerror(errno));
        at += static_cast<size_t>(n);
    }
    out.commit();
}

}  // namespace cli
