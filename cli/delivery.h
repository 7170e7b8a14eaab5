// Loudness delivery standards: the one table of them, and the judgement
// of a programme's figures against one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/loudness.h"
#include "cli/options.h"

namespace cli {

struct DeliveryStandard {
    std::string name;   // as --spec takes it; "custom" for --target
    std::string title;  // as reports print it
    double target;      // integrated, LUFS
    double tolerance;   // LU either side
    double truePeak;    // ceiling, dBTP
    std::optional<double> maxShortTerm;  // LUFS, where the standard caps it
};

// Every named standard, in the order the manual lists them.
const std::vector<DeliveryStandard>& deliveryStandards();

// The named one; throws Error(kExitUsage) naming the choices.
const DeliveryStandard& deliveryStandard(const std::string& name);

// --spec NAME or --target LUFS with --true-peak and --tolerance, the named
// values replaced by any given; nothing when neither is given. Throws
// Error(kExitUsage) for a value out of range or a --true-peak or
// --tolerance without a target.
std::optional<DeliveryStandard> resolveDelivery(const DeliveryOptions& options);

// One line of a pass/fail table.
struct Verdict {
    std::string what;      // "integrated loudness"
    std::string measured;  // "-23.4 LUFS"
    std::string limit;     // "-23.0 +-0.5 LUFS"
    bool pass;
    std::string reason;    // empty when it passes: "0.9 LU too loud"
};

std::vector<Verdict> judge(const LoudnessFigures& figures, const DeliveryStandard& standard);
bool allPass(const std::vector<Verdict>& verdicts);

}  // namespace cli
