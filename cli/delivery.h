// Loudness delivery specifications: the one table of them, and the judgement
// of a programme's figures against one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/loudness.h"
#include "cli/options.h"

namespace cli {

struct DeliverySpec {
    std::string name;   // as --spec takes it; "custom" for --target
    std::string title;  // as reports print it
    double target;      // integrated, LUFS
    double tolerance;   // LU either side
    double truePeak;    // ceiling, dBTP
    std::optional<double> maxShortTerm;  // LUFS, where the specification caps it
};

// Every named specification, in the order the manual lists them.
const std::vector<DeliverySpec>& deliverySpecs();

// The named one; throws Error(kExitUsage) naming the choices.
const DeliverySpec& deliverySpec(const std::string& name);

// --spec NAME or --target LUFS with --true-peak and --tolerance, the named
// values replaced by any given; nothing when neither is given. Throws
// Error(kExitUsage) for a value out of range or a --true-peak or
// --tolerance without a target.
std::optional<DeliverySpec> resolveDelivery(const DeliveryOptions& options);

// One line of a pass/fail table.
struct Verdict {
    std::string what;      // "integrated loudness"
    std::string measured;  // "-23.4 LUFS"
    std::string limit;     // "-23.0 +-0.5 LUFS"
    bool pass;
    std::string reason;    // empty when it passes: "0.9 LU too loud"
};

std::vector<Verdict> judge(const LoudnessFigures& figures, const DeliverySpec& spec);
bool allPass(const std::vector<Verdict>& verdicts);

}  // namespace cli
