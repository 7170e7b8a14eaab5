// The command line end to end: the real `vantrel` binary on real files, against
// a reference render that drives the module directly through its record.
#include <dlfcn.h>
#include <ebur128.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/aeffect.h"
#include "tests/cli/cli_support.h"
#include "tests/cli/reference_host.h"

namespace fs = std::filesystem;

namespace {

using namespace clitest;

// ---- audio files ---------------------------------------------------------------

struct Audio {
    SF_INFO info{};
    std::vector<float> x;  // interleaved
    long frames() const { return static_cast<long>(info.frames); }
};

void writeAudio(const std::string& path, int format, int channels, int rate, const std::vector<float>& x) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    ASSERT_EQ(sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size() / channels)),
              static_cast<sf_count_t>(x.size() / channels));
    sf_close(f);
}

Audio readAudio(const std::string& path) {
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f) return a;
    // In pieces: a FLAC written to a pipe says it does not know its length.
    std::vector<float> piece(static_cast<size_t>(4096 * a.info.channels));
    for (sf_count_t n; (n = sf_readf_float(f, piece.data(), 4096)) > 0;)
        a.x.insert(a.x.end(), piece.begin(), piece.begin() + n * a.info.channels);
    a.info.frames = static_cast<sf_count_t>(a.x.size()) / a.info.channels;
    sf_close(f);
    return a;
}


// A stimulus that reaches every corner of the loop: noise, a sweep, silence
// (the input floor), and a stretch loud enough to meet the output limit.
std::vector<float> stimulus(long frames, int channels, int rate, std::uint32_t seed) {
    std::vector<float> x = noise(static_cast<size_t>(frames * channels), seed, 0.3f);
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const float sweep = static_cast<float>(0.4 * std::sin(2 * M_PI * (30.0 * t + 2000.0 * t * t)));
        for (int c = 0; c < channels; ++c) {
            float& v = x[static_cast<size_t>(i * channels + c)];
            if (i > frames / 4 && i < frames / 4 + rate / 5) v = 0.0f;             // silence
            else if (i > frames / 2 && i < frames / 2 + rate / 10) v = v > 0 ? 1.9f : -1.9f;  // loud
            else v = 0.5f * v + sweep;
        }
    }
    return x;
}

double rms(const std::vector<float>& x, int channels, int c) {
    double s = 0;
    const size_t frames = x.size() / channels;
    for (size_t i = 0; i < frames; ++i) s += double(x[i * channels + c]) * x[i * channels + c];
    return std::sqrt(s / std::max<size_t>(frames, 1));
}

// The level law inverted, as the options document it.
// The dB pass through a float first, as in every host.
float levelValue(double dB) { return static_cast<float>((static_cast<float>(dB) / 15.85 * 91.0 + 57.0) / 91.0); }

// INDEX=VALUE with the nine digits that carry a float exactly.
std::string param(int index, float value) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d=%.9g", index, static_cast<double>(value));
    return buf;
}

// A number from the summary line that starts with `key`, after `label`.
double summaryValue(const std::string& out, const std::string& key, const std::string& label) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("  " + key) != 0) continue;
        const auto at = line.find(label);
        if (at == std::string::npos) break;
        return std::strtod(line.c_str() + at + label.size(), nullptr);
    }
    ADD_FAILURE() << "no " << key << " " << label << " in summary:\n" << out;
    return NAN;
}

using Cli = clitest::ScratchDir;

// ---- encode against the reference host ---------------------------------------

TEST_F(Cli, EncodeEqualsAHostRenderOfTheSameState) {
    struct Case {
        const char* what;
        int channels, rate, block, program;
        std::vector<std::string> options;
        std::vector<std::pair<int, float>> params;  // what a host sends for those options
        bool bypass;
    };
    const std::vector<Case> cases = {
        {"stereo, named options",
         2, 44100, 512, -1,
         {"--pad", "0.3,0.6", "--level-s", "2", "--level-lt", "-1.5", "--surround-limit", "25"},
         {{0, 0.3f}, {1, 0.6f}, {6, levelValue(2)}, {7, levelValue(-1.5)}, {9, 0.25f}},
         false},
        {"mono at 48 kHz in blocks of 7, raw values after named ones",
         1, 48000, 7, -1,
         {"--pan-law", "linear", "--dither", "12", "--level-rt", "5.9", "--param", "4=0.4", "--param", "0=0.9",
          "--param", "1=0.1"},
         {{8, levelValue(5.9)}, {21, 1.0f}, {18, 12.0f}, {4, 0.4f}, {0, 0.9f}, {1, 0.1f}},
         false},
        {"program 1 in 4096-frame blocks", 2, 44100, 4096, 1, {"--program", "1", "--level-c", "-9.9"},
         {{4, levelValue(-9.9)}}, false},
        {"bypass", 2, 44100, 300, -1, {"--bypass"}, {{10, 1.0f}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long frames = c.rate * 3 + 123;
        const std::vector<float> x = stimulus(frames, c.channels, c.rate, 7);
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.channels, c.rate, x);
        std::vector<std::string> args = {"encode", path("in.wav"), path("out.wav"), "--block", std::to_string(c.block)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result run = vantrel(args);
        ASSERT_EQ(run.code, 0) << run.err;

        const Audio out = readAudio(path("out.wav"));
        EXPECT_EQ(out.info.channels, 2);
        EXPECT_EQ(out.info.samplerate, c.rate);
        EXPECT_EQ(out.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        const std::vector<float> ref = referenceRender(x, c.channels, c.rate, c.block, c.program, c.params);
        EXPECT_TRUE(sameBits(out.x, ref)) << "the command line and the host differ";
        if (c.bypass) {
            EXPECT_TRUE(sameBits(out.x, x)) << "bypass is not the input";
        } else {
            EXPECT_GT(rms(out.x, 2, 0), 0.01) << "Lt is silent";
            EXPECT_GT(rms(out.x, 2, 1), 0.01) << "Rt is silent";
        }

        // The summary reports what was written.
        double peak[2] = {0, 0};
        long clipped[2] = {0, 0};
        for (long i = 0; i < out.frames(); ++i)
            for (int ch = 0; ch < 2; ++ch) {
                const double a = std::fabs(out.x[static_cast<size_t>(2 * i + ch)]);
                peak[ch] = std::max(peak[ch], a);
                clipped[ch] += a >= 1.0;
            }
        if (!c.bypass) {
            EXPECT_EQ(summaryValue(run.out, "clipped", "Lt "), clipped[0]);
            EXPECT_EQ(summaryValue(run.out, "clipped", "Rt "), clipped[1]);
            if (peak[0] > 0) {
                EXPECT_NEAR(summaryValue(run.out, "peak", "Lt "), 20 * std::log10(peak[0]), 0.006);
            }
            ebur128_state* m = ebur128_init(2, static_cast<unsigned long>(c.rate), EBUR128_MODE_I);
            ebur128_add_frames_float(m, out.x.data(), static_cast<size_t>(out.frames()));
            double lufs = 0;
            ebur128_loudness_global(m, &lufs);
            ebur128_destroy(&m);
            if (std::isfinite(lufs)) {
                EXPECT_NEAR(summaryValue(run.out, "loudness", "loudness"), lufs, 0.051);
            }
        }
        EXPECT_NE(run.out.find("x real time"), std::string::npos) << run.out;
    }
}

TEST_F(Cli, NamedOptionsAndRawParametersReachTheSameState) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"--pad", "0.25,0.75"}, {"--param", "0=0.25", "--param", "1=0.75"}},
        {{"--level-l", "-3", "--level-rt", "0"}, {"--param", param(3, levelValue(-3)), "--param", "8=0.62637365"}},
        {{"--level-s", "-9.93", "--level-lt", "5.925"}, {"--param", "6=0", "--param", "7=1"}},  // quoted ends clamp
        {{"--surround-limit", "40"}, {"--param", "9=0.4"}},
        {{"--pan-law", "linear", "--dither", "16", "--bypass"}, {"--param", "21=1", "--param", "18=16", "--param", "10=1"}},
        {{"--quadrature", "precise"}, {"--param", "11=1"}},
    };
    auto parameters = [](const std::string& json) { return json.substr(json.find("\"parameters\"")); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first[0]);
        std::vector<std::string> named = {"info", "--json"}, raw = {"info", "--json"};
        named.insert(named.end(), c.first.begin(), c.first.end());
        raw.insert(raw.end(), c.second.begin(), c.second.end());
        const Result a = vantrel(named), b = vantrel(raw), fresh = vantrel({"info", "--json"});
        ASSERT_EQ(a.code, 0) << a.err;
        ASSERT_EQ(b.code, 0) << b.err;
        EXPECT_EQ(parameters(a.out), parameters(b.out));
        EXPECT_NE(parameters(a.out), parameters(fresh.out)) << "the options changed nothing";
    }
    // And the audio agrees, with a level value that needs all nine digits.
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, stimulus(44100, 2, 44100, 3));
    const Result a = vantrel({"encode", path("in.wav"), path("a.wav"), "--pad", "0.7,0.2", "--level-c", "1.3"});
    const Result b = vantrel(
        {"encode", path("in.wav"), path("b.wav"), "--param", "0=0.7", "--param", "1=0.2", "--param", param(4, levelValue(1.3))});
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_TRUE(slurp(path("a.wav")) == slurp(path("b.wav"))) << "named and raw encodings differ";
}

TEST_F(Cli, InfoReportsTheRecord) {
    const Result r = vantrel({"info", "--json", "--pan-law", "linear", "--level-s", "0"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* want : {"\"magic\": \"VstP\"", "\"uniqueID\": \"AVnT\"", "\"identify\": \"NvEf\"",
                             "\"numParams\": 25", "\"numPrograms\": 2", "\"numInputs\": 2", "\"numOutputs\": 2",
                             "\"name\": \" X Cord  \", \"label\": \"samples \"", "\"name\": \"Init\"",
                             "\"futureZero\": true", "\"version\": \"" VANTREL_PROJECT_VERSION "\"",
                             "\"name\": \" Surround Volume \", \"label\": \"   dB   \", \"display\": \"+0.0\"",
                             "\"name\": \" Pan Curve \", \"label\": \"\", \"display\": \"Linear\""})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << " missing in\n" << r.out;
    const Result text = vantrel({"info", "--pan-law", "linear"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("'AVnT'"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\"Linear\""), std::string::npos) << text.out;
    // The version comes from the build's one place.
    const Result version = vantrel({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "vantrel " VANTREL_PROJECT_VERSION "\n");
    EXPECT_NE(text.out.find("vantrel         " VANTREL_PROJECT_VERSION "\n"), std::string::npos) << text.out;
}

// ---- output format and dither --------------------------------------------------

TEST_F(Cli, OutputFormatKeepsTheInputsWhereItCan) {
    struct Case {
        int inFormat;
        const char* inName;
        const char* outName;
        std::vector<std::string> options;
        int expected;
    };
    const std::vector<Case> cases = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "a.wav", "o.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "a.wav", "o.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "a.flac", "o.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "a.wav", "o.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "a.wav", "o.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},  // FLAC has no float
        // Companded and coded samples are decoded, never kept: an 8-bit law would coarsen the matrix.
        {SF_FORMAT_WAV | SF_FORMAT_ULAW, "a.wav", "o.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "a.wav", "o.wav", {"--format", "float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "a.wav", "o.aiff", {"--format", "pcm24"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inName) + " -> " + c.outName);
        fs::remove(path(c.inName));
        writeAudio(path(c.inName), c.inFormat, 2, 44100, stimulus(4410, 2, 44100, 1));
        std::vector<std::string> args = {"encode", path(c.inName), path(c.outName)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = vantrel(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(readAudio(path(c.outName)).info.format, c.expected);
    }
}

TEST_F(Cli, DitherFollowsTheOutputWordUnlessGiven) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, stimulus(44100, 2, 44100, 5));
    auto encode = [&](const std::string& out, std::vector<std::string> options) {
        std::vector<std::string> args = {"encode", path("in.wav"), path(out)};
        args.insert(args.end(), options.begin(), options.end());
        const Result r = vantrel(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return slurp(path(out));
    };
    const std::string pcm16 = encode("a.wav", {"--format", "pcm16"});
    EXPECT_TRUE(pcm16 == encode("b.wav", {"--format", "pcm16", "--dither", "16"})) << "16-bit output, not 16-bit dither";
    EXPECT_TRUE(pcm16 != encode("c.wav", {"--format", "pcm16", "--dither", "8"})) << "--dither did not override";
    EXPECT_TRUE(encode("d.wav", {"--format", "pcm24"}) == encode("e.wav", {"--format", "pcm24", "--dither", "20"}))
        << "24-bit output, not 20-bit dither";
    // A float output keeps the program's own dither setting.
    EXPECT_TRUE(encode("f.wav", {}) == encode("g.wav", {"--param", "18=0"})) << "float output changed the dither";
    EXPECT_TRUE(encode("h.wav", {}) != encode("i.wav", {"--dither", "8"})) << "--dither 8 changed nothing";
    // The summary says what was added: None is the smallest amount, not none.
    const struct {
        std::vector<std::string> options;
        const char* says;
    } notes[] = {
        {{"--dither", "0"}, ", dither None (still the 20-bit amount),"},
        {{"--dither", "12"}, ", dither 12 bits,"},
        {{"--format", "pcm16"}, ", dither 16 bits for the output word,"},
        {{}, ", dither as the program sets it,"},
    };
    for (const auto& n : notes) {
        std::vector<std::string> args = {"encode", path("in.wav"), path("n.wav")};
        args.insert(args.end(), n.options.begin(), n.options.end());
        const Result r = vantrel(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(n.says), std::string::npos) << r.out;
    }
}

// ---- stems -------------------------------------------------------------------

TEST_F(Cli, StemsGiveTheMatrixRelations) {
    const int rate = 44100;
    const long frames = 2 * rate;
    writeAudio(path("src.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, noise(frames, 11, 0.25f));
    auto energyDb = [](const std::vector<float>& x, const std::function<double(float, float)>& f) {
        double s = 0;
        for (size_t i = 0; i + 1 < x.size(); i += 2) s += f(x[i], x[i + 1]) * f(x[i], x[i + 1]);
        return 10 * std::log10(s / (x.size() / 2) + 1e-30);
    };
    const auto lt = [](float a, float) { return double(a); };
    const auto rt = [](float, float b) { return double(b); };
    const auto sum = [](float a, float b) { return double(a) + b; };
    const auto diff = [](float a, float b) { return double(a) - b; };
    // The leaks: a feed that is off still carries 1/4096 (-72 dB), and the
    // four draws of dither; everything well under -40 dB of the signal.
    const double kLeak = -40.0;
    struct Case {
        int slot;
        std::function<double(float, float)> signal, leak;
        const char* what;
    };
    const std::vector<Case> cases = {
        {0, lt, rt, "L only in Lt"},
        {1, lt, diff, "C in phase in both"},
        {2, rt, lt, "R only in Rt"},
        {3, lt, sum, "S in antiphase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"encode-stems", "-", "-", "-", "-", path("out.wav")};
        args[1 + c.slot] = path("src.wav");
        const Result r = vantrel(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio out = readAudio(path("out.wav"));
        ASSERT_EQ(out.frames(), frames);
        const double signal = energyDb(out.x, c.signal);
        EXPECT_GT(signal, -30.0) << "no signal";
        EXPECT_LT(energyDb(out.x, c.leak) - signal, kLeak);
        if (c.slot == 1 || c.slot == 3) {
            EXPECT_NEAR(energyDb(out.x, lt), energyDb(out.x, rt), 0.1) << "unequal halves";
        }
    }
}

TEST_F(Cli, StemsSumAndLayoutsMatchThem) {
    const int rate = 44100;
    const long frames = rate + 77;
    std::vector<std::vector<float>> stem;
    for (int s = 0; s < 4; ++s) {
        stem.push_back(noise(frames, 100 + s, 0.2f));
        writeAudio(path(std::string("s") + "LCRS"[s] + ".wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, stem[s]);
    }
    const Result all = vantrel({"encode-stems", path("sL.wav"), path("sC.wav"), path("sR.wav"), path("sS.wav"),
                             path("all.wav"), "--block", "256"});
    ASSERT_EQ(all.code, 0) << all.err;
    const Audio sumOfAll = readAudio(path("all.wav"));

    // The bus is the sum of the four encodings, up to the dither: each
    // instance draws from one generator, so the draws land differently.
    std::vector<double> expected(static_cast<size_t>(frames) * 2, 0.0);
    for (int s = 0; s < 4; ++s) {
        std::vector<std::string> args = {"encode-stems", "-", "-", "-", "-", path("one.wav"), "--block", "256"};
        args[1 + s] = path(std::string("s") + "LCRS"[s] + ".wav");
        ASSERT_EQ(vantrel(args).code, 0);
        const Audio one = readAudio(path("one.wav"));
        for (size_t i = 0; i < expected.size(); ++i) expected[i] += one.x[i];
    }
    double worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::fabs(expected[i] - sumOfAll.x[i]));
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(rms(sumOfAll.x, 2, 0), 0.01);

    // A multichannel file with a layout runs exactly as the stems do, in
    // whatever channel order the layout names.
    for (const std::string layout : {"LCRS", "RS-LC"}) {
        SCOPED_TRACE(layout);
        const int channels = static_cast<int>(layout.size());
        std::vector<float> x(static_cast<size_t>(frames) * channels, 0.5f);
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c) {
                const auto s = std::string("LCRS").find(layout[c]);
                if (s != std::string::npos) x[static_cast<size_t>(i * channels + c)] = stem[s][static_cast<size_t>(i)];
            }
        fs::remove(path("multi.wav"));
        writeAudio(path("multi.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, rate, x);
        const Result r = vantrel({"encode", path("multi.wav"), "--layout", layout, path("layout.wav"), "--block", "256"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(sameBits(readAudio(path("layout.wav")).x, sumOfAll.x));
    }
}

// ---- parallel files ----------------------------------------------------------

TEST_F(Cli, JobsGiveTheSameFilesWhateverTheirNumber) {
    const struct {
        const char* name;
        int format, channels, rate;
        long frames;
    } inputs[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 88200},
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 66150},
        {"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 48000, 48000},
        {"d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 30000},
    };
    std::vector<std::string> names;
    fs::create_directory(path("in"));
    for (const auto& in : inputs) {
        writeAudio(path("in/") + in.name, in.format, in.channels, in.rate,
                   stimulus(in.frames, in.channels, in.rate, static_cast<std::uint32_t>(in.frames)));
        names.push_back(path("in/") + in.name);
    }
    for (const char* jobs : {"1", "4"}) {
        if (std::string(jobs) == "1") fs::create_directory(path("out1"));  // out4 the batch makes itself
        std::vector<std::string> args = {"encode", "--jobs", jobs, "--out-dir", path(std::string("out") + jobs),
                                         "--level-s", "3"};
        args.insert(args.end(), names.begin(), names.end());
        const Result r = vantrel(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("4 of 4 files written"), std::string::npos) << r.out;
    }
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.name);
        const std::string one = slurp(path("out1/") + in.name), four = slurp(path("out4/") + in.name);
        EXPECT_FALSE(one.empty());
        EXPECT_TRUE(one == four) << "--jobs 1 and --jobs 4 differ";
        ASSERT_EQ(vantrel({"encode", path("in/") + in.name, path("single.") + in.name, "--level-s", "3"}).code, 0);
        EXPECT_TRUE(one == slurp(path("single.") + in.name)) << "a batch file differs from its single run";
        EXPECT_GT(rms(readAudio(path("out4/") + in.name).x, 2, 0), 0.01);
    }
}

// On one core the summary is measured on the encoding thread, block by block;
// with a core to spare, on a thread of its own, chunk by chunk.
TEST_F(Cli, TheSummaryIsTheSameMeasuredOnOneCoreOrBeside) {
    cpu_set_t cpus;
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    if (CPU_COUNT(&cpus) < 2) GTEST_SKIP() << "one processor: both runs would measure on the encoding thread";
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, stimulus(44100 * 6 + 5, 2, 44100, 11));
    auto summary = [](const std::string& out) {
        std::istringstream lines(out);
        std::string line, kept;
        while (std::getline(lines, line))
            for (const char* key : {"  peak", "  clipped", "  loudness"})
                if (line.rfind(key, 0) == 0) kept += line + "\n";
        return kept;
    };
    for (const char* block : {"512", "7"}) {
        SCOPED_TRACE(std::string("block ") + block);
        const std::vector<std::string> args = {"encode", path("in.wav"), path("out.wav"), "--block", block,
                                               "--level-lt", "5"};
        const Result beside = vantrel(args), one = vantrel(args, 0, true);
        ASSERT_EQ(beside.code, 0) << beside.err;
        ASSERT_EQ(one.code, 0) << one.err;
        const Audio out = readAudio(path("out.wav"));
        long clipped[2] = {0, 0};
        for (long i = 0; i < out.frames(); ++i)
            for (int ch = 0; ch < 2; ++ch) clipped[ch] += std::fabs(out.x[static_cast<size_t>(2 * i + ch)]) >= 1.0f;
        ASSERT_GT(clipped[0], 0) << "the stimulus should meet the limit";
        EXPECT_EQ(summaryValue(one.out, "clipped", "Lt "), clipped[0]);
        EXPECT_EQ(summaryValue(one.out, "clipped", "Rt "), clipped[1]);
        EXPECT_EQ(summary(one.out), summary(beside.out));
        EXPECT_NE(summary(one.out).find("LUFS"), std::string::npos) << one.out;
    }
}

// ---- bad input -------------------------------------------------------------------

TEST_F(Cli, BadInputGivesOneLineAnExitCodeAndNoOutput) {
    const int rate = 44100;
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, rate, stimulus(3 * rate, 2, rate, 9));
    writeAudio(path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, rate, noise(3 * 1000, 1, 0.1f));
    writeAudio(path("quad.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, rate, noise(4 * 1000, 1, 0.1f));
    writeAudio(path("s44.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, noise(1000, 2, 0.1f));
    writeAudio(path("s48.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, noise(1000, 2, 0.1f));
    writeAudio(path("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, noise(999, 2, 0.1f));
    std::ofstream(path("garbage.wav")) << "this is not audio\n";
    {
        // A FLAC whose stream header claims four times the frames it holds.
        writeAudio(path("long4.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, rate, noise(2 * 4410, 3, 0.2f));
        std::string flac = slurp(path("long4.flac"));
        ASSERT_EQ(flac.compare(0, 4, "fLaC"), 0);
        const size_t info = 8 + 10;  // STREAMINFO's rate, channels, bits and 36-bit length
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | static_cast<std::uint8_t>(flac[info + i]);
        ASSERT_EQ(v & 0xFFFFFFFFFull, 4410u);
        v = (v & ~0xFFFFFFFFFull) | 4 * 4410;
        for (int i = 7; i >= 0; --i, v >>= 8) flac[info + i] = static_cast<char>(v & 0xFF);
        std::fill(flac.begin() + 26, flac.begin() + 42, '\0');  // no MD5 to check it against
        spit(path("long4.flac"), flac);
    }
    const std::vector<std::string> fixtures = entries();

    const std::string in = path("in.wav"), out = path("out.wav");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string needle;
        rlim_t fileSizeLimit;
    };
    std::vector<Case> cases = {
        // input
        {{"encode", path("missing.wav"), out}, 3, "missing.wav", 0},
        {{"encode", path("garbage.wav"), out}, 3, "garbage.wav", 0},
        {{"encode", dir, out}, 3, "directory", 0},
        {{"encode", path("three.wav"), out}, 3, "three.wav: has 3 channels", 0},
        {{"encode", path("quad.wav"), "--layout", "LCR", out}, 3, "quad.wav", 0},
        {{"encode", path("s44.wav"), "--layout", "LC", out}, 3, "s44.wav: has 1 channel; --layout LC names 2", 0},
        {{"encode-stems", path("s44.wav"), "-", "-", path("s48.wav"), out}, 3, "sample rate", 0},
        {{"encode-stems", path("s44.wav"), path("short.wav"), "-", "-", out}, 3, "length", 0},
        {{"encode-stems", "-", path("missing.wav"), "-", "-", out}, 3, "missing.wav", 0},
        {{"encode", path("long4.flac"), out}, 3, "long4.flac: ended early, at frame 4410 of 17640", 0},
        // command line
        {{"encode", in, out, "--frobnicate"}, 2, "--frobnicate", 0},
        {{"transmogrify", in, out}, 2, "transmogrify", 0},
        {{"encode", in}, 2, "encode", 0},
        {{"encode", in, out, path("x.wav")}, 2, "--out-dir", 0},
        {{"encode", in, out, "--level-l", "6"}, 2, "--level-l", 0},
        {{"encode", in, out, "--level-s", "-10"}, 2, "--level-s", 0},
        {{"encode", in, out, "--level-c"}, 2, "--level-c: needs a value", 0},
        {{"encode", in, out, "--pad", "1.5,0"}, 2, "--pad", 0},
        {{"encode", in, out, "--pad", "0.5"}, 2, "--pad", 0},
        {{"encode", in, out, "--surround-limit", "101"}, 2, "--surround-limit", 0},
        {{"encode", in, out, "--pan-law", "cubic"}, 2, "--pan-law", 0},
        {{"encode", in, out, "--quadrature", "exact"}, 2, "--quadrature", 0},
        {{"encode", in, out, "--dither", "10"}, 2, "--dither", 0},
        {{"encode", in, out, "--block", "0"}, 2, "--block", 0},
        {{"encode", in, out, "--param", "25=0"}, 2, "--param", 0},
        {{"encode", in, out, "--param", "3=loud"}, 2, "--param", 0},
        {{"encode", in, out, "--program", "2"}, 2, "--program", 0},
        // true ranges: the module's, not the parser's
        {{"encode", in, out, "--program", "-1"}, 2, "--program: -1 is out of range (0 to 1)", 0},
        {{"encode", in, out, "--param", "-1=0"}, 2, "--param: -1 is not a parameter index (the plug-in has 25, 0 to 24)", 0},
        // options another option gates
        {{"encode", in, out, "--lfe", "0"}, 2, "--lfe: needs --layout 5.1 or 7.1", 0},
        {{"encode", in, out, "--jobs", "2"}, 2, "--jobs: needs --out-dir", 0},
        {{"encode", in, out, "--format", "mp3"}, 2, "--format", 0},
        {{"encode", in, out, "--jobs", "0"}, 2, "--jobs", 0},
        {{"encode", in, out, "--rate", "48000"}, 2, "--rate", 0},
        {{"encode", path("quad.wav"), "--layout", "LCRX", out}, 2, "--layout", 0},
        {{"encode", in, path("out.xyz")}, 2, "out.xyz", 0},
        {{"encode", in, in}, 2, "in.wav", 0},
        {{"encode", in, path("o.flac"), "--format", "float"}, 2, "--format", 0},
        {{"encode-stems", in, "-", "-", "-", out, "--pad", "0,0"}, 2, "--pad", 0},
        {{"encode-stems", "-", "-", "-", "-", out}, 2, "no stems", 0},
        // module
        {{"encode", in, out, "--plugin", path("garbage.wav")}, 4, "garbage.wav", 0},
        {{"encode", in, out, "--plugin", path("none.so")}, 4, "none.so", 0},
        {{"encode", in, out, "--plugin", FAKE_NO_ENTRY}, 4, "not a VST plug-in", 0},
        {{"encode", in, out, "--plugin", FAKE_NULL_ENTRY}, 4, "returned no effect", 0},
        {{"encode", in, out, "--plugin", FAKE_BAD_MAGIC}, 4, "magic", 0},
        {{"info", "--plugin", FAKE_NULL_ENTRY}, 4, "returned no effect", 0},
        // output
        {{"encode", in, path("nodir/out.wav")}, 5, "nodir", 0},
        {{"encode", in, path("garbage.wav/out.wav")}, 5, "not a directory", 0},
        {{"encode", in, "--out-dir", path("nodir/sub")}, 5, "nodir/sub: cannot make the output directory", 0},
        {{"encode", in, "--out-dir", path("garbage.wav")}, 5, "garbage.wav: not a directory", 0},
        {{"encode", in, "/dev/full"}, 5, "/dev/full", 0},
        {{"encode", in, out}, 5, "File too large", 64 * 1024},
        {{"encode", in, out, "--format", "pcm16"}, 5, "File too large", 64 * 1024},
        {{"plot", path("nodir/p.png")}, 5, "nodir", 0},
    };
    if (geteuid() != 0) {  // root reads and writes whatever the modes say
        std::ofstream(path("locked.wav")) << "x";
        chmod(path("locked.wav").c_str(), 0);
        fs::create_directory(path("ro"));
        chmod(path("ro").c_str(), 0555);
        cases.push_back({{"encode", path("locked.wav"), out}, 3, "locked.wav", 0});
        cases.push_back({{"encode", in, path("ro/out.wav")}, 5, "ro", 0});
    }
    const std::vector<std::string> before = entries();
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE("vantrel" + line);
        const Result r = vantrel(c.args, c.fileSizeLimit);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.needle), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("vantrel: ", 0), 0u) << r.err;
        EXPECT_EQ(entries(), before) << "a file was left behind";
    }
}

TEST_F(Cli, AnExistingOutputIsReplacedOnlyByACompleteOne) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, stimulus(3 * 44100, 2, 44100, 9));
    std::ofstream(path("out.wav")) << "the previous take";
    const Result full = vantrel({"encode", path("in.wav"), path("out.wav")}, 64 * 1024);
    EXPECT_EQ(full.code, 5) << full.err;
    EXPECT_EQ(slurp(path("out.wav")), "the previous take");
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.wav", "out.wav"}));

    const Result ok = vantrel({"encode", path("in.wav"), path("out.wav")});
    ASSERT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(readAudio(path("out.wav")).frames(), 3 * 44100);
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// A WAV's bytes with its data chunk's size set to size.
std::string withDataSize(std::string wav, std::uint32_t size) {
    const size_t at = wav.find("data", 12);
    EXPECT_NE(at, std::string::npos);
    for (int i = 0; i < 4; ++i) wav[at + 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return wav;
}

// The same WAV as an RF64 whose ds64 chunk says dataSize bytes of audio.
std::string asRf64(const std::string& wav, std::uint64_t dataSize) {
    const size_t data = wav.find("data", 12);
    const std::string le8 = [&] {
        std::string s;
        for (int i = 0; i < 8; ++i) s += static_cast<char>((dataSize >> (8 * i)) & 0xFF);
        return s;
    }();
    std::string ds64 = "ds64";
    ds64 += std::string("\x1c\0\0\0", 4) + std::string(8, '\0') + le8 + std::string(12, '\0');
    return "RF64" + std::string(4, '\xff') + "WAVE" + ds64 + wav.substr(12, data - 12) + "data" + std::string(4, '\xff') +
           wav.substr(data + 8);
}

// Headers that could not know their length, as writers that cannot seek
// leave them, are read to the end of the audio, from a file and from a pipe;
// only a real size the audio falls short of is an error.
TEST_F(Cli, StreamedHeadersAreReadToTheEndOfTheirAudio) {
    const int rate = 44100;
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate, noise(2 * 1000, 4, 0.3f));
    const std::string whole = slurp(path("in.wav"));
    const Result ref = vantrel({"encode", path("in.wav"), path("ref.wav"), "--quiet"});
    ASSERT_EQ(ref.code, 0) << ref.err;
    const Audio expected = readAudio(path("ref.wav"));
    const size_t audioAt = whole.find("data", 12) + 8;

    struct Case {
        const char* what;
        std::string bytes;
        int fileCode, pipeCode;  // pipeCode -1: not run from a pipe
        long frames;     // when both succeed
        const char* fileNeedle;
        const char* pipeNeedle;
    };
    const std::vector<Case> cases = {
        {"sox's placeholder 0x7FFFF000", withDataSize(whole, 0x7FFFF000u), 0, 0, 1000, "", ""},
        {"sox's placeholder in whole 6-byte frames", withDataSize(whole, 0x7FFFEFFCu), 0, 0, 1000, "", ""},
        {"ffmpeg's 0xFFFFFFFF", withDataSize(whole, 0xFFFFFFFFu), 0, 0, 1000, "", ""},
        {"0, the audio after it (never closed)", withDataSize(whole, 0), 0, 0, 1000, "", ""},
        {"0 and nothing after it", withDataSize(whole.substr(0, audioAt), 0), 0, 0, 0, "", ""},
        {"a real size, the audio cut at frame 400", whole.substr(0, audioAt + 4 * 400), 3, 3, 0,
         "truncated: its header promises 4000 bytes of audio, the file holds 1600",
         "standard input: ended early, at frame 400 of 1000"},
        // An RF64's size is its ds64 chunk's, under the same rules. (From a
        // pipe libsndfile's RF64 reader takes the first 8 bytes of audio
        // with the header: not run there.)
        {"RF64, its true size", asRf64(whole, 4000), 0, -1, 1000, "", ""},
        {"RF64, ds64 size 0, the audio after it", asRf64(whole, 0), 0, -1, 1000, "", ""},
        {"RF64, ds64 size 10^12, 4000 bytes held", asRf64(whole, 1000000000000ull), 3, -1, 0,
         "truncated: its header promises 1000000000000 bytes of audio, the file holds 4000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit(path("case.wav"), c.bytes);
        const Result file = vantrel({"encode", path("case.wav"), path("out.wav"), "--quiet"});
        EXPECT_EQ(file.code, c.fileCode) << file.err;
        EXPECT_NE(file.err.find(c.fileNeedle), std::string::npos) << file.err;
        const Result pipe = c.pipeCode < 0 ? Result{}
                                           : vantrel({"encode", "-", path("piped.wav"), "--quiet"}, 0, false, {&c.bytes, false});
        if (c.pipeCode >= 0) {
            EXPECT_EQ(pipe.code, c.pipeCode) << pipe.err;
            EXPECT_NE(pipe.err.find(c.pipeNeedle), std::string::npos) << pipe.err;
        }
        if (c.fileCode == 0) {
            const Audio a = readAudio(path("out.wav"));
            EXPECT_EQ(a.frames(), c.frames);
            EXPECT_TRUE(sameBits(a.x, std::vector<float>(expected.x.begin(), expected.x.begin() + 2 * c.frames)));
        }
        if (c.pipeCode == 0) {
            EXPECT_EQ(readAudio(path("piped.wav")).x, readAudio(path("out.wav")).x);
        } else if (c.pipeCode > 0) {
            EXPECT_FALSE(fs::exists(path("piped.wav")));
        }
        fs::remove(path("out.wav"));
        fs::remove(path("piped.wav"));
    }
}

// `-` as IN and OUT: the same samples as the files' encode, in a WAV whose
// sizes are placeholders where standard output is a pipe and the very file
// where it is one; the summary goes to stderr.
TEST_F(Cli, PipesCarryTheSameEncodingAsFiles) {
    const int rate = 48000;
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, rate, stimulus(rate, 2, rate, 5));
    const std::string input = slurp(path("in.wav"));
    const std::vector<std::vector<std::string>> options = {
        {}, {"--format", "float"}, {"--format", "pcm24"}, {"--type", "flac"}, {"--type", "au", "--format", "float"}};
    for (const auto& o : options) {
        std::string line;
        for (const auto& a : o) line += " " + a;
        SCOPED_TRACE("options:" + line);
        const bool wav = o.empty() || o[0] == "--format";
        const std::string name = path(wav ? "file.wav" : o[1] == "flac" ? "file.flac" : "file.au");
        std::vector<std::string> args = {"encode", path("in.wav"), name};
        args.insert(args.end(), o.begin(), o.end());
        const Result file = vantrel(args);
        ASSERT_EQ(file.code, 0) << file.err;

        args[1] = args[2] = "-";
        const Result piped = vantrel(args, 0, false, {&input, true});
        ASSERT_EQ(piped.code, 0) << piped.err;
        EXPECT_NE(piped.err.find("standard input -> standard output"), std::string::npos) << piped.err;
        EXPECT_NE(piped.err.find("  peak      Lt "), std::string::npos) << piped.err;
        spit(path("piped"), piped.out);
        const Audio a = readAudio(name), b = readAudio(path("piped"));
        EXPECT_EQ(b.info.format & SF_FORMAT_TYPEMASK, a.info.format & SF_FORMAT_TYPEMASK);
        EXPECT_EQ(b.info.format & SF_FORMAT_SUBMASK, a.info.format & SF_FORMAT_SUBMASK);
        EXPECT_EQ(b.frames(), rate);
        EXPECT_TRUE(sameBits(a.x, b.x)) << "the pipe's samples differ from the file's";
        if (wav) {
            // sox's placeholder, in whole frames: read to the end by sox, ffmpeg and libsndfile.
            const size_t at = piped.out.find("data", 12);
            ASSERT_NE(at, std::string::npos);
            std::uint32_t size = 0;
            std::memcpy(&size, piped.out.data() + at + 4, 4);
            EXPECT_LT(0x7FFFF000u - size, 8u) << std::hex << size;
        }

        // Standard output redirected to a file gets the file itself.
        const Result redirected = vantrel(args, 0, false, {&input, false});
        ASSERT_EQ(redirected.code, 0) << redirected.err;
        EXPECT_EQ(redirected.out, slurp(name)) << "a redirected encode differs from the file's";
    }
}

// Through a pipe there is no file to keep back; a failure says so on stderr
// and exits non-zero.
TEST_F(Cli, APipeThatFailsSaysSo) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, stimulus(44100, 2, 44100, 5));
    const std::string input = slurp(path("in.wav")), garbage = "this is not audio\n";
    struct Case {
        std::vector<std::string> args;
        const std::string* in;
        bool pipeOut;
        int code;
        std::string needle;
    };
    const std::vector<Case> cases = {
        {{"encode", "-", path("o.wav")}, &garbage, false, 3, "standard input: not a readable audio file"},
        {{"encode", "-", "-", "--type", "aiff"}, &input, true, 2, "only wav, flac and au can be streamed"},
        {{"encode", "-", "--out-dir", dir}, &input, false, 2, "-: standard input needs an OUT"},
        {{"encode", path("in.wav"), "-", "--type", "mp3"}, nullptr, true, 2, "--type: 'mp3'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        const Result r = vantrel(c.args, 0, false, {c.in, c.pipeOut});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.needle), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("vantrel: ", 0), 0u) << r.err;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.wav"}));
}

// A replaced output keeps the old file's mode (a private take stays private),
// a new one follows the umask; a link at OUT is followed and stays a link.
TEST_F(Cli, AReplacedOutputKeepsItsModeAndALinkStaysALink) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, noise(2 * 500, 4, 0.3f));
    const mode_t saved = umask(027);
    for (const mode_t mode : {0600, 0444, 0640, 0604, 0755}) {
        SCOPED_TRACE(mode);
        std::ofstream(path("old.wav")) << "the previous take";
        chmod(path("old.wav").c_str(), mode);
        const Result r = vantrel({"encode", path("in.wav"), path("old.wav"), "--quiet"});
        ASSERT_EQ(r.code, 0) << r.err;
        struct stat st;
        ASSERT_EQ(stat(path("old.wav").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(readAudio(path("old.wav")).frames(), 500);
        fs::remove(path("old.wav"));
    }
    const Result fresh = vantrel({"encode", path("in.wav"), path("new.wav"), "--quiet"});
    ASSERT_EQ(fresh.code, 0) << fresh.err;
    struct stat st;
    ASSERT_EQ(stat(path("new.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    fs::create_directory(path("takes"));
    std::ofstream(path("takes/t.wav")) << "the previous take";
    chmod(path("takes/t.wav").c_str(), 0600);
    fs::create_symlink("takes/t.wav", path("link.wav"));
    const Result linked = vantrel({"encode", path("in.wav"), path("link.wav"), "--quiet"});
    ASSERT_EQ(linked.code, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(path("link.wav")));
    EXPECT_EQ(readAudio(path("takes/t.wav")).frames(), 500);
    ASSERT_EQ(stat(path("takes/t.wav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(path("takes")), fs::directory_iterator()), 1);

    fs::create_symlink("nowhere.wav", path("dangling.wav"));
    const Result dangling = vantrel({"encode", path("in.wav"), path("dangling.wav"), "--quiet"});
    EXPECT_EQ(dangling.code, 5) << dangling.err;
    EXPECT_NE(dangling.err.find("symbolic link to nothing"), std::string::npos) << dangling.err;
    EXPECT_FALSE(fs::exists(path("nowhere.wav")));
    umask(saved);
}

// NaN and infinities reach the output through bypass; the summary counts
// them, a PCM output writes them as 0 (not a full-scale click), and the
// finite samples pass untouched.
TEST_F(Cli, NonFiniteSamplesAreCountedAndNeverBecomeClicks) {
    std::vector<float> x = stimulus(4410, 2, 44100, 3);
    for (auto& v : x) v *= 0.4f;
    for (size_t i = 10; i < x.size(); i += 200) x[i] = NAN;  // left channel
    x[2001] = INFINITY;                                           // right
    x[3001] = -INFINITY;
    writeAudio(path("nan.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, x);
    const long nans = static_cast<long>((x.size() - 10 + 199) / 200);

    const Result f = vantrel({"encode", path("nan.wav"), path("f.wav"), "--bypass"});
    ASSERT_EQ(f.code, 0) << f.err;
    EXPECT_EQ(summaryValue(f.out, "invalid", "Lt "), nans);
    EXPECT_EQ(summaryValue(f.out, "invalid", "Rt "), 2);
    EXPECT_EQ(summaryValue(f.out, "clipped", "Rt "), 0) << "an infinity counted at the limit";
    EXPECT_LT(summaryValue(f.out, "peak", "Rt "), 0) << "an infinity counted as the peak";
    EXPECT_NE(f.err.find("warning: " + path("f.wav") + ": " + std::to_string(nans + 2) + " output samples"),
              std::string::npos) << f.err;
    EXPECT_TRUE(sameBits(readAudio(path("f.wav")).x, x)) << "bypass changed the float input";

    const Result p = vantrel({"encode", path("nan.wav"), path("p.wav"), "--bypass", "--format", "pcm16"});
    ASSERT_EQ(p.code, 0) << p.err;
    EXPECT_NE(p.err.find("written as 0"), std::string::npos) << p.err;
    const Audio pcm = readAudio(path("p.wav"));
    ASSERT_EQ(pcm.x.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i])) {
            EXPECT_EQ(pcm.x[i], 0.0f) << "sample " << i;
        } else {
            EXPECT_NEAR(pcm.x[i], x[i], 2.0 / 32768) << "sample " << i;
        }
    }
}

// A host may send anything; a NaN or an infinity leaves every parameter as it
// was (it would be saved with the host's state, and on a level silence a feed).
TEST_F(Cli, NonFiniteParameterValuesAreIgnored) {
    const Result base = vantrel({"info", "--json"});
    ASSERT_EQ(base.code, 0) << base.err;
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, stimulus(44100, 2, 44100, 5));
    const Result plain = vantrel({"encode", path("in.wav"), path("plain.wav"), "--quiet"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    for (const char* v : {"nan", "inf", "-inf", "-nan"}) {
        SCOPED_TRACE(v);
        std::vector<std::string> params;
        for (int i = 0; i < 25; ++i) params.insert(params.end(), {"--param", std::to_string(i) + "=" + v});
        std::vector<std::string> info = {"info", "--json"};
        info.insert(info.end(), params.begin(), params.end());
        const Result r = vantrel(info);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, base.out);
        std::vector<std::string> encode = {"encode", path("in.wav"), path("out.wav"), "--quiet"};
        encode.insert(encode.end(), params.begin(), params.end());
        const Result e = vantrel(encode);
        ASSERT_EQ(e.code, 0) << e.err;
        EXPECT_TRUE(sameBits(readAudio(path("out.wav")).x, readAudio(path("plain.wav")).x));
    }
}

// A file whose loudness has no figure still encodes and checks; the
// summary and the report say why: the rate, the length, or the gate.
TEST_F(Cli, LoudnessWithoutAFigureSaysWhy) {
    struct Case {
        const char* what;
        int rate;
        std::vector<float> x;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a rate the meter cannot filter", 4, stimulus(64, 2, 4, 3), "not measured at this sample rate"},
        {"0.2 s, under one 400 ms block", 48000, stimulus(9600, 2, 48000, 3),
         "too short to measure (under one 400 ms block)"},
        {"a second of silence", 48000, std::vector<float>(96000, 0.0f), "nothing above the -70 LUFS gate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("in.wav"));
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, c.rate, c.x);
        const Result r = vantrel({"encode", path("in.wav"), path("out.wav")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(readAudio(path("out.wav")).frames(), static_cast<long>(c.x.size() / 2));
        EXPECT_NE(r.out.find(std::string("  loudness  ") + c.why + "\n"), std::string::npos) << r.out;
        const Result check = vantrel({"check", path("out.wav")});
        EXPECT_NE(check.out.find(std::string("  loudness     ") + c.why + "\n"), std::string::npos) << check.out << check.err;
        if (c.rate == 4) {
            // Nor has the plug-in coefficients for it: it keeps its set, and says so.
            EXPECT_NE(r.err.find("4 Hz is outside 8000 to 384000 Hz"), std::string::npos) << r.err;
        }
    }
}

// ---- demo and plot -------------------------------------------------------------

// Width and height from a PNG's header, or 0 x 0.
std::pair<int, int> pngSize(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](size_t at) {
        return (std::uint8_t(bytes[at]) << 24) | (std::uint8_t(bytes[at + 1]) << 16) |
               (std::uint8_t(bytes[at + 2]) << 8) | std::uint8_t(bytes[at + 3]);
    };
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

TEST_F(Cli, PlotWritesAPicture) {
    const Result r = vantrel({"plot", path("p.png"), "--pad", "0.1,0.9", "--rate", "48000", "--level-s", "-3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pngSize(slurp(path("p.png"))), std::make_pair(1400, 1000));
    EXPECT_NE(r.out.find(path("p.png")), std::string::npos) << r.out;
}

// The surround's corners as plot measures them through the module: at every
// rate where they are at 48 kHz, as they were not when 96 kHz kept the 44.1
// kHz set and 11.025 and 40 kHz ran their bands' listed sets unchanged (42.3
// and 76.7 Hz); at 11.025 kHz the upper one is held below 0.45 x rate.
TEST_F(Cli, PlotMeasuresEveryRateAlike) {
    const struct {
        const char* rate;
        double upper;  // Hz, or 0 for 48 kHz's
    } cases[] = {{"48000", 0.0}, {"96000", 0.0}, {"40000", 0.0}, {"11025", 0.973 * 0.45 * 11025}};
    double at48[2] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const Result r = vantrel({"plot", path("p.png"), "--rate", c.rate, "--quadrature", "precise"});
        ASSERT_EQ(r.code, 0) << r.err;
        const auto at = r.out.find("-3 dB at ");
        ASSERT_NE(at, std::string::npos) << r.out;
        double corners[2];
        ASSERT_EQ(std::sscanf(r.out.c_str() + at, "-3 dB at %lf Hz and %lf Hz", &corners[0], &corners[1]), 2) << r.out;
        if (at48[0] == 0.0) {
            EXPECT_NEAR(corners[0], 84.5, 0.5);
            EXPECT_NEAR(corners[1], 8070.0, 50.0);
            std::copy(corners, corners + 2, at48);
        }
        EXPECT_NEAR(corners[0] / at48[0], 1.0, 0.01);
        EXPECT_NEAR(corners[1] / (c.upper > 0.0 ? c.upper : at48[1]), 1.0, 0.01);
    }
}

TEST(Demo, RunsAndWritesItsFiles) {
    char tmpl[] = "/tmp/vantrel-demo-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(tmpl) + "/new/demo";  // made as needed
    const Result r = vantrel({"demo", dir});
    ASSERT_EQ(r.code, 0) << r.err;
    const Audio encoded = readAudio(dir + "/demo-LtRt.wav"), source = readAudio(dir + "/demo-source.wav");
    EXPECT_EQ(encoded.info.channels, 2);
    EXPECT_EQ(source.info.channels, 1);
    EXPECT_EQ(encoded.info.samplerate, 44100);
    EXPECT_EQ(encoded.frames(), source.frames());
    EXPECT_GT(encoded.frames(), 10 * 44100);
    EXPECT_GT(rms(encoded.x, 2, 0), 0.01);
    EXPECT_GT(rms(encoded.x, 2, 1), 0.01);
    EXPECT_EQ(pngSize(slurp(dir + "/demo-response.png")), std::make_pair(1400, 1000));
    for (const char* name : {"/demo-LtRt.wav", "/demo-source.wav", "/demo-response.png"})
        EXPECT_NE(r.out.find(dir + name), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("listen"), std::string::npos) << r.out;
    fs::remove_all(tmpl);
}

}  // namespace
