/*
 * Turns the delivery options into one standard and judges measured loudness against it.
 * resolveDelivery starts from a row of the standards table or from a custom target, lays the given
 * overrides on a copy and checks the ranges. judge then compares the figures with that standard
 * and returns one verdict per limit, each with the text a report prints and, on failure, a reason.
 * allPass reduces those verdicts to one answer.
 */
#include "cli/delivery.h"

#include <cmath>
#include <cstdio>

#include "cli/errors.h"

namespace cli {

// Rows are filled by position: name, title, target, tolerance, true-peak ceiling, short-term cap.
// The table is built on the first call and lives until the program ends, so references into it
// stay valid.
const std::vector<DeliveryStandard>& deliveryStandards() {
    // EBU R 128 (2020) with Tech 3343 for live; R 128 s1 for short-form
    // content (advertisements, trailers); ATSC A/85 (2013), its tolerance as
    // commonly contracted.
    static const std::vector<DeliveryStandard> standards = {
        {"ebu-r128", "EBU R 128", -23.0, 0.5, -1.0, std::nullopt},
        {"ebu-r128-live", "EBU R 128, live programmes", -23.0, 1.0, -1.0, std::nullopt},
        {"ebu-r128-s1", "EBU R 128 s1, short-form", -23.0, 0.5, -1.0, -18.0},
        {"atsc-a85", "ATSC A/85", -24.0, 2.0, -2.0, std::nullopt},
    };
    return standards;
}

const DeliveryStandard& deliveryStandard(const std::string& name) {
    // Names are gathered during the search, so the list is complete once nothing has matched and
    // the error needs it.
    std::string names;
    for (const DeliveryStandard& s : deliveryStandards()) {
        if (s.name == name) return s;
        names += (names.empty() ? "" : ", ") + s.name;
    }
    throw Error(kExitUsage, "--spec: '" + name + "' is not one of " + names);
}

std::optional<DeliveryStandard> resolveDelivery(const DeliveryOptions& o) {
    if (!o.standard.empty() && o.target)
        throw Error(kExitUsage, "--target: a custom target (--target, or encode's --loudness) replaces --spec; give one of them");
    if (o.standard.empty() && !o.target) {
        if (o.truePeak || o.tolerance)
            throw Error(kExitUsage, std::string(o.truePeak ? "--true-peak" : "--tolerance") +
                                        ": needs --target LUFS or --spec NAME");
        return std::nullopt;
    }
    // A copy, so the overrides below leave the shared table alone. A custom target starts with a
    // tolerance of 1 LU, a ceiling of -1 dBTP and no short-term cap.
    DeliveryStandard standard = o.standard.empty() ? DeliveryStandard{"custom", "custom target", *o.target, 1.0, -1.0, std::nullopt}
                                       : deliveryStandard(o.standard);
    if (o.truePeak) standard.truePeak = *o.truePeak;
    if (o.tolerance) standard.tolerance = *o.tolerance;
    // The three range tests negate "inside" rather than test for "outside", because NaN fails
    // every comparison and is refused this way too.
    if (!(standard.target >= -70.0 && standard.target <= 0.0))
        throw Error(kExitUsage, "--target: " + std::to_string(standard.target) + " LUFS is outside -70 to 0");
    if (!(standard.truePeak >= -30.0 && standard.truePeak <= 0.0))
        throw Error(kExitUsage, "--true-peak: the ceiling must lie between -30 and 0 dBTP");
    if (!(standard.tolerance >= 0.0 && standard.tolerance <= 10.0))
        throw Error(kExitUsage, "--tolerance: must lie between 0 and 10 LU");
    // A named standard with changed limits says so in its title: "ATSC A/85" becomes "ATSC A/85,
    // adjusted".
    if (o.truePeak || o.tolerance) {
        if (!o.standard.empty()) standard.title += ", adjusted";
    }
    return standard;
}

namespace {

std::string number(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A level as reports print it: one decimal, or why there is none.
std::string level(double v, const char* unit) {
    if (std::isnan(v)) return "not measured";
    if (std::isinf(v)) return v < 0 ? std::string("-inf ") + unit : std::string("+inf ") + unit;
    return number("%.1f ", v) + unit;
}

}  // namespace

// Each verdict starts as failed and passes only in its last branch, so a NaN figure cannot pass.
std::vector<Verdict> judge(const LoudnessFigures& f, const DeliveryStandard& standard) {
    std::vector<Verdict> out;
    // Figures are compared as printed, to a tenth: a file shown at -23.5
    // against -23 +-0.5 passes whatever the next digit.
    auto tenth = [](double v) { return std::isfinite(v) ? std::round(v * 10.0) / 10.0 : v; };
    {
        Verdict v{"integrated loudness", level(f.integrated, "LUFS"),
                  number("%.1f", standard.target) + number(" +-%.1f LUFS", standard.tolerance), false, ""};
        // Against -23 +-0.5, a measured -23.54 rounds to -23.5, is off by -0.5 and passes; -23.56
        // rounds to -23.6 and is 0.6 LU too quiet. The 1e-9 absorbs binary rounding in the
        // subtraction.
        const double off = tenth(f.integrated) - standard.target;
        if (!std::isfinite(f.integrated)) v.reason = unmeasuredLoudness(f);
        else if (off > standard.tolerance + 1e-9) v.reason = number("%.1f LU too loud", off);
        else if (off < -standard.tolerance - 1e-9) v.reason = number("%.1f LU too quiet", -off);
        else v.pass = true;
        out.push_back(v);
    }
    {
        const double tp = f.maxTruePeak();
        Verdict v{"true peak", level(tp, "dBTP"), number("<= %.1f dBTP", standard.truePeak), false, ""};
        // Only NaN counts as unmeasured here. A peak of minus infinity lies below the ceiling and
        // passes, whereas an integrated loudness of minus infinity fails above.
        if (std::isnan(tp)) v.reason = "not measured";
        else if (tenth(tp) > standard.truePeak + 1e-9)
            v.reason = number("%.1f dB over the ceiling", tenth(tp) - standard.truePeak) + " (" +
                       (f.truePeak[0] >= f.truePeak[1] ? "Lt" : "Rt") + ")";
        else v.pass = true;
        out.push_back(v);
    }
    if (standard.maxShortTerm) {
        Verdict v{"maximum short-term loudness", level(f.maxShortTerm, "LUFS"),
                  number("<= %.1f LUFS", *standard.maxShortTerm), false, ""};
        if (std::isnan(f.maxShortTerm)) v.reason = "not measured at this sample rate";
        else if (tenth(f.maxShortTerm) > *standard.maxShortTerm + 1e-9)
            v.reason = number("%.1f LU over the limit", tenth(f.maxShortTerm) - *standard.maxShortTerm);
        else v.pass = true;
        out.push_back(v);
    }
    return out;
}

// An empty list passes, but judge returns at least the loudness and true-peak verdicts.
bool allPass(const std::vector<Verdict>& verdicts) {
    for (const Verdict& v : verdicts)
        if (!v.pass) return false;
    return true;
}

}  // namespace cli
