// Reads a fuzzer input as a stream of choices. Past the end every read gives
// zero, so any input, the empty one included, decodes to a finite sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }

    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }

    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
        return v;
    }

    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    float bits() {
        const std::uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }

    // Remaining bytes as a zero-terminated string of at most max characters.
    std::size_t text(char* dst, std::size_t max) {
        std::size_t n = 0;
        const std::size_t len = u8() * 2u;
        while (n < len && n < max && !empty()) dst[n++] = static_cast<char>(u8());
        dst[n] = '\0';
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A failed property: libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what, long a = 0, double b = 0.0) {
    std::fprintf(stderr, "property failed: %s (%ld, %.9g)\n", what, a, b);
    std::abort();
}

}  // namespace fuzz
