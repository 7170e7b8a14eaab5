// The interface's UTF-16 strings to and from the ASCII the effect's tables hold.
#pragma once

#include <cstddef>

#include "vst3/api/base.h"

namespace vst3wrap {

// Copies ASCII into a zero-terminated UTF-16 buffer of `size` units.
inline void toUtf16(const char* src, vst3::char16* dst, std::size_t size) {
    if (!dst || size == 0) return;
    std::size_t i = 0;
    for (; src && src[i] && i + 1 < size; ++i) dst[i] = static_cast<unsigned char>(src[i]);
    dst[i] = 0;
}

// UTF-16 typed by a user to ASCII: the minus sign U+2212 reads as '-', any
// other character beyond ASCII as '?', which no value's text contains.
inline void fromUtf16(const vst3::char16* src, char* dst, std::size_t size) {
    if (!dst || size == 0) return;
    std::size_t i = 0;
    for (; src && src[i] && i + 1 < size; ++i)
        dst[i] = src[i] == u'\u2212' ? '-' : src[i] < 0x80 ? static_cast<char>(src[i]) : '?';
    dst[i] = '\0';
}

inline void copyAscii(const char* src, char* dst, std::size_t size) {
    if (!dst || size == 0) return;
    std::size_t i = 0;
    for (; src && src[i] && i + 1 < size; ++i) dst[i] = src[i];
    dst[i] = '\0';
}

}  // namespace vst3wrap
