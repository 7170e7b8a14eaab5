// RIFF files built byte by byte, for fixtures whose every chunk a test
// chooses (including the ones that lie about their size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clitest {

inline std::string le(std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A chunk; claimed, when given, is the size its header says.
inline std::string chunk(const std::string& id, const std::string& body, long long claimed = -1) {
    std::string s = id + le(claimed < 0 ? body.size() : static_cast<std::uint64_t>(claimed), 4) + body;
    if (body.size() & 1) s += '\0';
    return s;
}

inline std::string riffWave(const std::vector<std::string>& chunks) {
    std::string body = "WAVE";
    for (const auto& c : chunks) body += c;
    return "RIFF" + le(body.size(), 4) + body;
}

}  // namespace clitest
