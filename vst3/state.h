// The bundles' state chunk: every user parameter's effect value, versioned
// and little-endian whatever the machine, so that a session moves between
// Linux and Windows:
//   "VnSt"  uint32 version (1)  uint32 count  count x { uint32 id, float32 value }
// A chunk is taken whole or not at all: wrong magic or version, a count or
// an id the effect does not have, an id twice, a value the parameter cannot
// hold, a short chunk or bytes beyond its end all refuse it.
#pragma once

#include <cstddef>

#include "vst3/parameters.h"

namespace vst3wrap {

constexpr unsigned kStateVersion = 1;
constexpr std::size_t kStateHeader = 12;
constexpr std::size_t stateSize(int numParams) { return kStateHeader + 8 * static_cast<std::size_t>(numParams); }

// values: by parameter index. out holds stateSize(n) bytes.
void writeState(const Parameter* params, int n, const float* values, unsigned char* out);
// On success fills values by parameter index; otherwise leaves them alone.
bool readState(const Parameter* params, int n, const unsigned char* data, std::size_t size, float* values);

}  // namespace vst3wrap
