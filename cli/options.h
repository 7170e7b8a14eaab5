// Command-line options: human units converted to the values a host sends, and
// the order in which they reach an instance.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cli {

class Instance;

struct Pad {
    float x;
    float y;
};

// What an instance is set to before audio starts.
struct InstanceOptions {
    std::optional<int> program;
    std::optional<Pad> pad;
    std::optional<float> level[6];  // values of parameters 3 to 8: L, C, R, S, Lt, Rt
    std::optional<float> surroundLimit;
    std::optional<int> panCurve;  // 0 constant power, 1 linear
    std::optional<int> quadrature;  // 0 the listed network, 1 the precise one
    std::optional<int> ditherBits;
    bool bypass = false;
    std::vector<std::pair<int, float>> params;  // raw, in the order given
};

// A loudness delivery as given: --spec NAME, or --target LUFS (encode:
// --loudness), each value replaceable by --true-peak and --tolerance.
struct DeliveryOptions {
    std::string standard;
    std::optional<double> target, truePeak, tolerance;
};

enum class SampleFormat { kKeep, kFloat, kPcm16, kPcm24 };

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::set<std::string> given;  // option names as typed, for "does not apply" checks
    InstanceOptions instance;
    std::string plugin;
    int block = 512;
    SampleFormat format = SampleFormat::kKeep;
    int type = 0;  // --type: a libsndfile major format, 0 from OUT's name
    int jobs = 1;
    std::string outDir;
    std::string layout;
    std::optional<double> lfeDb;    // encode --layout 5.1/7.1: LFE into L and R
    bool sides = false;             // encode --surround sides: the surrounds keep their sides
    std::string mode;               // decode: passive or active
    std::optional<double> delayMs;  // decode: surround delay
    DeliveryOptions delivery;  // check --spec/--target/..., encode --loudness (as a target) or --spec
    std::string reportPath;  // check --report
    bool quiet = false;
    bool progress = false;
    bool json = false;
    int rate = 44100;
    std::string padPath;    // encode: a moving source, rows of time and position
    std::string padMotion;  // hold or linear between its rows (default linear)
    bool noMetadata = false;
    bool help = false;
    bool version = false;
};

// Parses argv after the program name; throws Error(kExitUsage) naming the option.
Arguments parseArguments(int argc, char** argv);

// Throws unless every given option is one of allowed.
void requireOnly(const Arguments& args, const std::set<std::string>& allowed);

// Options every command that makes an instance takes.
extern const std::set<std::string> kInstanceOptions;

// Level law inverted: the parameter value whose level is dB, range checked.
float levelValueForDb(const std::string& option, double dB);

// Range checks that need the module: parameter indices, program numbers.
void checkAgainstModule(const InstanceOptions& options, int numParams, int numPrograms);

// Program, then the named options, then the dither of the output word
// (wordDitherBits > 0 and no --dither), then --param in order. pad overrides
// options.pad when given (stems sit at their speakers).
void applyOptions(Instance& instance, const InstanceOptions& options, const Pad* pad, int wordDitherBits);

// The help page: every command ("") or one command's usage and options.
// Throws Error(kExitUsage) for a command there is none of.
std::string usageText(const std::string& command = "");

}  // namespace cli
