// What both Turtle generators write with: files that end the build on any
// error, and numbers that read back as the float the plug-in holds.
#pragma once

#include <cstdio>
#include <string>

namespace ttl {

// The shortest decimal that reads back as the same float, as Turtle wants it.
std::string number(double v);
// A Turtle string literal of s.
std::string quoted(const char* s);

// Opens DIR/NAME for writing; exits on failure.
std::FILE* open(const std::string& dir, const char* name);

// Closes f; exits if any write to it failed.
void close(std::FILE* f, const char* name);

}  // namespace ttl
