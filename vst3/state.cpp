/*
 * Turns an array of parameter values into a byte chunk and back. Writer and reader share the
 * byte-order helpers and one layout, so a change to either must be matched in the other. Reading
 * decodes into a local array and copies to the caller only after the last record has passed.
 */
#include "vst3/state.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vst3wrap {

namespace {

constexpr unsigned char kMagic[4] = {'V', 'n', 'S', 't'};
constexpr int kMaxParams = 64;

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

bool holds(const Parameter& p, float v) {
    if (!std::isfinite(v)) return false;
    // A list value must equal a choice exactly; the float's bits are stored unrounded, so a
    // written choice still matches.
    if (p.kind != Kind::kList) return v >= 0.0f && v <= 1.0f;
    for (int i = 0; i < p.numChoices; ++i)
        if (p.choices[i].value == v) return true;
    return false;
}

}  // namespace

void writeState(const Parameter* params, int n, const float* values, unsigned char* out) {
    std::memcpy(out, kMagic, 4);
    put32(out + 4, kStateVersion);
    put32(out + 8, static_cast<std::uint32_t>(n));
    for (int i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        put32(out + kStateHeader + 8 * i, static_cast<std::uint32_t>(params[i].id));
        put32(out + kStateHeader + 8 * i + 4, bits);
    }
}

bool readState(const Parameter* params, int n, const unsigned char* data, std::size_t size, float* values) {
    // The bound on n protects the fixed arrays below, and the exact size keeps each read in range:
    // n = 3 needs 12 + 24 = 36 bytes.
    if (!data || n > kMaxParams || size != stateSize(n)) return false;
    if (std::memcmp(data, kMagic, 4) != 0 || get32(data + 4) != kStateVersion) return false;
    if (get32(data + 8) != static_cast<std::uint32_t>(n)) return false;
    float read[kMaxParams];
    bool seen[kMaxParams] = {};
    for (int k = 0; k < n; ++k) {
        const std::uint32_t id = get32(data + kStateHeader + 8 * k);
        const std::uint32_t bits = get32(data + kStateHeader + 8 * k + 4);
        float v;
        std::memcpy(&v, &bits, 4);
        int i = 0;
        while (i < n && static_cast<std::uint32_t>(params[i].id) != id) ++i;
        // With n records and no index accepted twice, every entry of read is filled by the end.
        if (i == n || seen[i] || !holds(params[i], v)) return false;
        seen[i] = true;
        read[i] = v;
    }
    std::memcpy(values, read, sizeof(float) * static_cast<std::size_t>(n));
    return true;
}

}  // namespace vst3wrap
