/*
 * Converts one parameter between four forms: the normalized 0..1 a host holds, the effect's value,
 * the plain value in the parameter's unit, and text. Each conversion branches on the parameter's
 * kind, and list parameters go through choiceIndex, so value, plain index and label agree on the
 * chosen entry. Text is built on the plain conversions: formatValue prints what plainFor returns,
 * and parseValue hands its number to normalizedForPlain. Nothing here keeps state.
 */
#include "vst3/parameters.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/parameters.h"

namespace vst3wrap {

namespace {

double clamp01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

int choiceIndex(const Parameter& p, double normalized) {
    // The interface's rule for discrete values: n + 1 equal parts of 0..1.
    const int i = static_cast<int>(clamp01(normalized) * p.numChoices);
    // At exactly 1.0 the product equals numChoices, one past the end. With 3 choices, 0.5 gives
    // 1.5 and so index 1, while 1.0 gives 3 and is pulled back to 2.
    return i >= p.numChoices ? p.numChoices - 1 : i;
}

bool sameText(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // The loop stops at the shorter text's end, so this holds only if both ended together: "d"
    // doesn't match "dB".
    return *a == *b;
}

}  // namespace

float effectValue(const Parameter& p, double normalized) {
    if (p.kind == Kind::kList) return p.choices[choiceIndex(p, normalized)].value;
    return static_cast<float>(clamp01(normalized));
}

double normalizedFor(const Parameter& p, float value) {
    if (p.kind != Kind::kList) return clamp01(value);
    if (p.numChoices < 2) return 0.0;
    // The effect reads a truncated value; the first choice it equals, else the first.
    int index = 0;
    for (int i = 0; i < p.numChoices; ++i)
        if (p.choices[i].value == value) {
            index = i;
            break;
        }
    // Choices are spaced evenly with both ends included, so each lands inside its own part in
    // choiceIndex: of 3 choices, index 1 becomes 0.5 and reads back as 1.
    return static_cast<double>(index) / (p.numChoices - 1);
}

double plainFor(const Parameter& p, double normalized) {
    normalized = clamp01(normalized);
    switch (p.kind) {
        case Kind::kScaled: return normalized * p.scale;
        case Kind::kLevel: return model::levelDecibels(static_cast<float>(normalized));
        case Kind::kList: return choiceIndex(p, normalized);
    }
    return normalized;
}

double normalizedForPlain(const Parameter& p, double plain) {
    if (!std::isfinite(plain)) return 0.0;
    switch (p.kind) {
        case Kind::kScaled: return clamp01(plain / p.scale);
        case Kind::kLevel: return model::levelValueForDb(static_cast<float>(plain));
        case Kind::kList: {
            if (p.numChoices < 2) return 0.0;
            // Rounds to the nearest index: of 3 choices, 1.4 becomes 1 and so 0.5. An index beyond
            // the last is cut to 1.0.
            const double i = std::floor(plain + 0.5);
            return clamp01(i / (p.numChoices - 1));
        }
    }
    return 0.0;
}

void formatValue(const Parameter& p, double normalized, char* out, std::size_t size) {
    if (!out || size == 0) return;
    switch (p.kind) {
        case Kind::kScaled: std::snprintf(out, size, "%.*f", p.decimals, plainFor(p, normalized)); return;
        case Kind::kLevel: {
            double dB = plainFor(p, normalized);
            // Half of the last printed digit is the limit: with one decimal, -0.04 is under 0.05
            // and prints as "+0.0".
            if (std::fabs(dB) < 0.5 * std::pow(10.0, -p.decimals)) dB = 0.0;  // no "-0.0"
            std::snprintf(out, size, "%+.*f", p.decimals, dB);
            return;
        }
        case Kind::kList: std::snprintf(out, size, "%s", p.choices[choiceIndex(p, normalized)].label); return;
    }
}

bool parseValue(const Parameter& p, const char* text, double& normalized) {
    if (!text) return false;
    char buffer[128];
    std::size_t n = 0;
    for (const char* s = text; *s && n + 1 < sizeof buffer; ++s)  // spaces dropped
        if (!std::isspace(static_cast<unsigned char>(*s))) buffer[n++] = *s;
    buffer[n] = '\0';
    if (p.kind == Kind::kList) {
        for (int i = 0; i < p.numChoices; ++i) {
            char label[64];
            std::size_t k = 0;
            for (const char* s = p.choices[i].label; *s && k + 1 < sizeof label; ++s)
                if (!std::isspace(static_cast<unsigned char>(*s))) label[k++] = *s;
            label[k] = '\0';
            if (sameText(buffer, label)) {
                normalized = p.numChoices > 1 ? static_cast<double>(i) / (p.numChoices - 1) : 0.0;
                return true;
            }
        }
        return false;
    }
    char* end = nullptr;
    const double plain = std::strtod(buffer, &end);
    // Refuses text without a leading number, and the "inf" and "nan" that strtod accepts.
    if (end == buffer || !std::isfinite(plain)) return false;
    // With the spaces gone, "-3 dB" is "-3dB" and strtod stops at "dB"; whatever is left must be
    // the whole unit.
    if (*end && !sameText(end, p.units)) return false;
    normalized = normalizedForPlain(p, plain);
    return true;
}

void trimmedTitle(const Parameter& p, char* out, std::size_t size) {
    if (!out || size == 0) return;
    const char* s = p.title ? p.title : "";
    while (*s == ' ') ++s;
    std::size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ') --n;
    // Too long a title is cut to leave room for the terminator.
    if (n >= size) n = size - 1;
    std::memcpy(out, s, n);
    out[n] = '\0';
}

}  // namespace vst3wrap
