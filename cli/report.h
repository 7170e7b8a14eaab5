// Text of the summaries: times, levels and JSON strings as every command
// prints them.
#pragma once

#include <string>

namespace cli {

std::string formatDuration(double seconds);  // m:ss.mmm
std::string formatDbfs(double peak);         // "-3.01 dBFS", "-inf dBFS"
std::string jsonString(const std::string& s);  // quoted and escaped for JSON
// "1 channel", "2 channels": n and the noun, plural unless n is 1.
std::string counted(long long n, const std::string& noun);

}  // namespace cli
