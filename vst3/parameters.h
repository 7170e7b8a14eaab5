// What the VST3 controller tells a host about each parameter, derived from
// the effect's one table: the id is the effect's parameter index, the title
// its host name, and the kind says how the normalized value a host holds maps
// to the value the effect's setParameter takes, to the plain value in the
// parameter's unit and to text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/parameters.h"

namespace vst3wrap {

enum class Kind : std::uint8_t {
    kScaled,  // effect value = normalized; plain = normalized * scale in the unit
    kLevel,   // effect value = normalized; plain = the level law's dB
    kList,    // stepCount + 1 choices; effect value = the chosen one's value
};

// A choice: the effect's value for it and its label, shown and typed.
using Choice = model::UserPoint;

struct Parameter {
    int id;  // the effect's parameter index, kept as the VST3 id
    const char* title;   // the effect's host name; spaces around it are dropped
    const char* units;
    Kind kind;
    double scale;        // kScaled
    int decimals;        // kScaled and kLevel: digits after the point in text
    const Choice* choices;  // kList
    int numChoices;
    bool bypass;         // the host's bypass switch
    float defaultValue;  // the effect's value in program 0
};

// Normalized value to the effect's value and back. Normalized values outside
// 0..1 are cut to it; a non-finite one has no meaning and the caller keeps
// what it had.
float effectValue(const Parameter& p, double normalized);
double normalizedFor(const Parameter& p, float effectValue);

// Normalized to the unit a host shows and back (list parameters: the index).
double plainFor(const Parameter& p, double normalized);
double normalizedForPlain(const Parameter& p, double plain);

// Text for a normalized value, in the effect's own display ("+0.0" for a
// level, "49" for a percentage, a choice's label), and the normalized value
// for typed text: a number in the unit, with or without the unit after it
// ("-3 dB", "-3"), or a choice's label, case and spaces aside. False for
// text that names no value.
void formatValue(const Parameter& p, double normalized, char* out, std::size_t size);
bool parseValue(const Parameter& p, const char* text, double& normalized);

// The title without the spaces the table keeps around it, into out.
void trimmedTitle(const Parameter& p, char* out, std::size_t size);

}  // namespace vst3wrap
