// The QC report: one self-contained HTML page (inline CSS and SVG, nothing
// fetched) with a file's identity, its pass/fail table and its measurements
// over time, each warning marked where it falls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/delivery.h"
#include "cli/programme.h"

namespace cli {

struct ReportIdentity {
    std::string file;
    std::string format;  // "WAV, PCM 24-bit"
    std::optional<unsigned long long> timeReference;  // bext: samples since midnight
};

// The page as text; standard is null when none was chosen, and verdicts then empty.
std::string qcReportHtml(const ReportIdentity& identity, const Programme& programme, const DeliveryStandard* standard,
                         const std::vector<Verdict>& verdicts);

// Written beside path and renamed into place; throws Error(kExitOutput).
void writeQcReport(const std::string& path, const std::string& html);

}  // namespace cli
