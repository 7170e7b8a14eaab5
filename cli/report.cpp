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

void printCarriage(std::FILE* to, const std::vector<std::string>& carried, const std::vector<std::string>& left) {
    auto join = [](const std::vector<std::string>& items) {
        std::string s;
        for (const auto& i : items) s += (s.empty() ? "" : ", ") + i;
        return s;
    };
    if (!carried.empty()) std::fprintf(to, "  metadata  %s\n", join(carried).c_str());
    if (!left.empty()) std::fprintf(to, "  not kept  %s\n", join(left).c_str());
}

}  // namespace cli
