#include "cli/report.h"

#include <cmath>
#include <cstdio>

namespace cli {

std::string formatDuration(double seconds) {
    char buf[32];
    const long minutes = static_cast<long>(seconds / 60.0);
    std::snprintf(buf, sizeof buf, "%ld:%06.3f", minutes, seconds - 60.0 * minutes);
    return buf;
}

std::string formatDbfs(double peak) {
    if (!(peak > 0.0)) return "-inf dBFS";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f dBFS", 20.0 * std::log10(peak));
    return buf;
}

std::string counted(long long n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace cli
