#include "cli/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <sndfile.h>

#include "cli/errors.h"
#include "cli/host.h"
#include "encoder/coefficient_design.h"
#include "model/parameters.h"

namespace cli {
namespace {

using model::kLevelMaxDb;
using model::kLevelMinDb;
// Levels typed with the two decimals the range is quoted in still count as inside.
constexpr double kLevelSlackDb = 0.005;

const char* const kLevelOptions[6] = {"--level-l", "--level-c", "--level-r", "--level-s", "--level-lt", "--level-rt"};

const std::set<std::string> kValueOptions = {
    "--pad",    "--level-l", "--level-c", "--level-r", "--level-s",  "--level-lt", "--level-rt",
    "--surround-limit",      "--pan-law", "--quadrature", "--dither",  "--program",  "--param",    "--plugin",
    "--block",  "--format",  "--type",    "--jobs",    "--out-dir", "--layout",   "--rate",
    "--lfe",    "--surround", "--mode",   "--delay",   "--pad-path", "--pad-motion", "--spec", "--target", "--true-peak",
    "--tolerance", "--loudness", "--report"};
const std::set<std::string> kFlagOptions = {"--bypass", "--quiet", "--progress", "--json", "--help", "--version",
                                            "--no-metadata"};

[[noreturn]] void usageError(const std::string& option, const std::string& what) {
    throw Error(kExitUsage, option + ": " + what);
}

double parseNumber(const std::string& option, const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        usageError(option, "'" + text + "' is not a number");
    return v;
}

long parseInteger(const std::string& option, const std::string& text, long lo, long hi) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE) usageError(option, "'" + text + "' is not a whole number");
    if (v < lo || v > hi)
        usageError(option, text + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    return v;
}

std::string formatDb(double dB) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.2f", dB);
    return buf;
}

void setOption(Arguments& a, const std::string& name, const std::string& value) {
    InstanceOptions& o = a.instance;
    if (name == "--pad") {
        const auto comma = value.find(',');
        if (comma == std::string::npos) usageError(name, "'" + value + "' is not X,Y");
        const double x = parseNumber(name, value.substr(0, comma));
        const double y = parseNumber(name, value.substr(comma + 1));
        if (x < 0.0 || x > 1.0 || y < 0.0 || y > 1.0) usageError(name, value + " is out of range (0..1 each)");
        o.pad = Pad{static_cast<float>(x), static_cast<float>(y)};
        return;
    }
    for (int i = 0; i < 6; ++i)
        if (name == kLevelOptions[i]) {
            o.level[i] = levelValueForDb(name, parseNumber(name, value));
            return;
        }
    if (name == "--surround-limit") {
        const double pct = parseNumber(name, value);
        if (pct < 0.0 || pct > 100.0) usageError(name, value + " is out of range (0 to 100 %)");
        o.surroundLimit = model::surroundLimitForPercent(static_cast<float>(pct));
    } else if (name == "--pan-law") {
        if (value == "constant-power") o.panCurve = 0;
        else if (value == "linear") o.panCurve = 1;
        else usageError(name, "'" + value + "' is not constant-power or linear");
    } else if (name == "--quadrature") {
        if (value == "listed") o.quadrature = 0;
        else if (value == "precise") o.quadrature = 1;
        else usageError(name, "'" + value + "' is not listed or precise");
    } else if (name == "--dither") {
        const long bits = parseInteger(name, value, 0, 20);
        if (bits != 0 && bits != 8 && bits != 12 && bits != 16 && bits != 20)
            usageError(name, value + " is not one of 0, 8, 12, 16, 20");
        o.ditherBits = static_cast<int>(bits);
    } else if (name == "--program") {
        // Its range is the module's: checkAgainstModule() says it.
        o.program = static_cast<int>(parseInteger(name, value, INT_MIN, INT_MAX));
    } else if (name == "--param") {
        const auto eq = value.find('=');
        if (eq == std::string::npos) usageError(name, "'" + value + "' is not INDEX=VALUE");
        const int index = static_cast<int>(parseInteger(name, value.substr(0, eq), INT_MIN, INT_MAX));
        // Raw values pass as a host would send them, parsed straight to float
        // so that a printed value reproduces its state bit for bit.
        const std::string v = value.substr(eq + 1);
        char* end = nullptr;
        const float f = std::strtof(v.c_str(), &end);
        if (v.empty() || *end != '\0') usageError(name, "'" + v + "' is not a number");
        o.params.emplace_back(index, f);
    } else if (name == "--plugin") {
        if (value.empty()) usageError(name, "needs a path");
        a.plugin = value;
    } else if (name == "--block") {
        a.block = static_cast<int>(parseInteger(name, value, 1, 65536));
    } else if (name == "--format") {
        if (value == "float") a.format = SampleFormat::kFloat;
        else if (value == "pcm16") a.format = SampleFormat::kPcm16;
        else if (value == "pcm24") a.format = SampleFormat::kPcm24;
        else usageError(name, "'" + value + "' is not float, pcm16 or pcm24");
    } else if (name == "--type") {
        static const struct {
            const char* name;
            int major;
        } kTypes[] = {{"wav", SF_FORMAT_WAV}, {"flac", SF_FORMAT_FLAC}, {"aiff", SF_FORMAT_AIFF}, {"caf", SF_FORMAT_CAF},
                      {"w64", SF_FORMAT_W64}, {"rf64", SF_FORMAT_RF64}, {"au", SF_FORMAT_AU}};
        a.type = 0;
        for (const auto& t : kTypes)
            if (value == t.name) a.type = t.major;
        if (!a.type) usageError(name, "'" + value + "' is not wav, flac, aiff, caf, w64, rf64 or au");
    } else if (name == "--jobs") {
        a.jobs = static_cast<int>(parseInteger(name, value, 1, 1024));
    } else if (name == "--out-dir") {
        if (value.empty()) usageError(name, "needs a directory");
        a.outDir = value;
    } else if (name == "--layout") {
        a.layout = value;
    } else if (name == "--lfe") {
        const double dB = parseNumber(name, value);
        if (dB < -40.0 || dB > 10.0) usageError(name, value + " is out of range (-40 to +10 dB)");
        a.lfeDb = dB;
    } else if (name == "--surround") {
        if (value != "mono" && value != "sides") usageError(name, "'" + value + "' is not mono or sides");
        a.sides = value == "sides";
    } else if (name == "--mode") {
        if (value != "passive" && value != "active") usageError(name, "'" + value + "' is not passive or active");
        a.mode = value;
    } else if (name == "--delay") {
        const double ms = parseNumber(name, value);
        if (ms < 0.0 || ms > 30.0) usageError(name, value + " is out of range (0 to 30 ms)");
        a.delayMs = ms;
    } else if (name == "--pad-path") {
        if (value.empty()) usageError(name, "needs a CSV file");
        a.padPath = value;
    } else if (name == "--pad-motion") {
        if (value != "hold" && value != "linear") usageError(name, "'" + value + "' is not hold or linear");
        a.padMotion = value;
    } else if (name == "--rate") {
        a.rate = static_cast<int>(parseInteger(name, value, dsp::kLowestDesignedRate, dsp::kHighestDesignedRate));
    } else if (name == "--spec") {
        a.delivery.standard = value;
    } else if (name == "--target") {
        a.delivery.target = parseNumber(name, value);
    } else if (name == "--loudness") {
        a.delivery.target = parseNumber(name, value);
    } else if (name == "--true-peak") {
        a.delivery.truePeak = parseNumber(name, value);
    } else if (name == "--tolerance") {
        a.delivery.tolerance = parseNumber(name, value);
    } else if (name == "--report") {
        if (value.empty() || value == "-") usageError(name, "needs a file name for the HTML page");
        a.reportPath = value;
    }
}

}  // namespace

const std::set<std::string> kInstanceOptions = {
    "--pad",     "--level-l", "--level-c", "--level-r", "--level-s", "--level-lt", "--level-rt", "--surround-limit",
    "--pan-law", "--quadrature", "--dither",  "--bypass",  "--program", "--param",   "--plugin",   "--block"};

float levelValueForDb(const std::string& option, double dB) {
    if (dB < kLevelMinDb - kLevelSlackDb || dB > kLevelMaxDb + kLevelSlackDb)
        usageError(option, formatDb(dB) + " dB is out of range (" + formatDb(kLevelMinDb) + " to " +
                               formatDb(kLevelMaxDb) + " dB)");
    return model::levelValueForDb(static_cast<float>(dB));
}

Arguments parseArguments(int argc, char** argv) {
    Arguments a;
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (a.command.empty()) a.command = arg;
            else a.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h") arg = "--help";
        std::string name = arg, value;
        bool inlineValue = false;
        const auto eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        if (kFlagOptions.count(name)) {
            if (inlineValue) usageError(name, "takes no value");
            a.given.insert(name);
            if (name == "--bypass") a.instance.bypass = true;
            else if (name == "--quiet") a.quiet = true;
            else if (name == "--progress") a.progress = true;
            else if (name == "--json") a.json = true;
            else if (name == "--help") a.help = true;
            else if (name == "--version") a.version = true;
            else if (name == "--no-metadata") a.noMetadata = true;
            continue;
        }
        if (!kValueOptions.count(name)) throw Error(kExitUsage, name + ": unknown option (see vantrel --help)");
        if (!inlineValue) {
            if (i + 1 >= argc) usageError(name, "needs a value");
            value = argv[++i];
        }
        a.given.insert(name);
        setOption(a, name, value);
    }
    return a;
}

void requireOnly(const Arguments& args, const std::set<std::string>& allowed) {
    for (const auto& name : args.given)
        if (name != "--help" && name != "--version" && !allowed.count(name))
            throw Error(kExitUsage, name + ": does not apply to " + args.command);
}

void checkAgainstModule(const InstanceOptions& o, int numParams, int numPrograms) {
    for (const auto& p : o.params)
        if (p.first < 0 || p.first >= numParams)
            usageError("--param", std::to_string(p.first) + " is not a parameter index (the plug-in has " +
                                      std::to_string(numParams) + ", 0 to " + std::to_string(numParams - 1) + ")");
    if (o.program && (*o.program < 0 || *o.program >= numPrograms))
        usageError("--program", std::to_string(*o.program) + " is out of range (" +
                                    (numPrograms == 1   ? std::string("the plug-in has one program, 0")
                                     : numPrograms == 0 ? std::string("the plug-in has no programs")
                                                        : "0 to " + std::to_string(numPrograms - 1)) +
                                    ")");
}

void applyOptions(Instance& instance, const InstanceOptions& o, const Pad* pad, int wordDitherBits) {
    using namespace model;
    // A program change replays every stored value, so it goes first.
    if (o.program) instance.dispatch(vst::effSetProgram, 0, *o.program);
    const Pad* where = pad ? pad : (o.pad ? &*o.pad : nullptr);
    if (where) {
        instance.setParameter(kPadX, where->x);
        instance.setParameter(kPadY, where->y);
    }
    for (int i = 0; i < 6; ++i)
        if (o.level[i]) instance.setParameter(kLevelL + i, *o.level[i]);
    if (o.surroundLimit) instance.setParameter(kSurroundLimit, *o.surroundLimit);
    if (o.panCurve) instance.setParameter(kPanCurve, static_cast<float>(*o.panCurve));
    if (o.quadrature) instance.setParameter(kQuadrature, static_cast<float>(*o.quadrature));
    if (o.ditherBits) instance.setParameter(kDitherBits, static_cast<float>(*o.ditherBits));
    else if (wordDitherBits > 0) instance.setParameter(kDitherBits, static_cast<float>(wordDitherBits));
    if (o.bypass) instance.setParameter(kBypass, 1.0f);
    for (const auto& p : o.params) instance.setParameter(p.first, p.second);
}

}  // namespace cli
