// Text of the summaries: times, levels and JSON strings as every command
// prints them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

std::string formatDuration(double seconds);  // m:ss.mmm
std::string formatDbfs(double peak);         // "-3.01 dBFS", "-inf dBFS"
std::string jsonString(const std::string& s);  // quoted and escaped for JSON
// "1 channel", "2 channels": n and the noun, plural unless n is 1.
std::string counted(long long n, const std::string& noun);

// The summary's metadata lines: what the output carries, what it could not.
void printCarriage(std::FILE* to, const std::vector<std::string>& carried, const std::vector<std::string>& left);

}  // namespace cli
