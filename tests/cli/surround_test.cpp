// The surround side of the command line end to end: 5.1 and 7.1 files folded
// by encode, decode through the decoder module, check's figures and warnings,
// and the demo's round trip through the decoder.
#include <ebur128.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/aeffect.h"
#include "tests/cli/cli_support.h"
#include "tests/host/module_loader.h"

namespace fs = std::filesystem;

namespace {

using namespace clitest;

struct Audio {
    SF_INFO info{};
    std::vector<float> x;  // interleaved
    std::vector<int> map;  // libsndfile's channel map, empty without one
    long frames() const { return static_cast<long>(info.frames); }
    float at(long i, int c) const { return x[static_cast<size_t>(i * info.channels + c)]; }
};

// map, when given, is written as the file's mask or layout chunk.
void writeAudio(const std::string& path, int format, int channels, int rate, const std::vector<float>& x,
                const std::vector<int>& map = {}) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (!map.empty()) {
        ASSERT_TRUE(sf_command(f, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(map.data()),
                               static_cast<int>(map.size() * sizeof(int))));
    }
    ASSERT_EQ(sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size() / channels)),
              static_cast<sf_count_t>(x.size() / channels));
    sf_close(f);
}

Audio readAudio(const std::string& path) {
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
    EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
    if (!f) return a;
    a.x.resize(static_cast<size_t>(a.info.frames * a.info.channels));
    sf_readf_float(f, a.x.data(), a.info.frames);
    a.map.assign(static_cast<size_t>(a.info.channels), 0);
    if (!sf_command(f, SFC_GET_CHANNEL_MAP_INFO, a.map.data(), static_cast<int>(a.map.size() * sizeof(int))))
        a.map.clear();
    sf_close(f);
    return a;
}

std::vector<float> interleave(const std::vector<std::vector<float>>& channels) {
    const size_t n = channels[0].size(), k = channels.size();
    std::vector<float> x(n * k);
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < k; ++c) x[i * k + c] = channels[c][i];
    return x;
}

// dwChannelMask of a WAVE_FORMAT_EXTENSIBLE file as its bytes hold it; -1 when
// the fmt chunk is not extensible.
long wavMask(const std::string& bytes) {
    auto le32 = [&](size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = le32(at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0) {
            const unsigned tag = std::uint8_t(bytes[at + 8]) | std::uint8_t(bytes[at + 9]) << 8;
            if (tag != 0xFFFE || size < 40) return -1;
            return le32(at + 8 + 20);
        }
        at += 8 + size + (size & 1);
    }
    return -1;
}

// A number after "key": in check's JSON.
double jsonValue(const std::string& json, const std::string& key) {
    const auto at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << key << " in\n" << json;
        return NAN;
    }
    const char* p = json.c_str() + at + key.size() + 4;
    if (*p == '[' || *p == '{') ++p;
    if (std::strncmp(p, "null", 4) == 0) return NAN;
    return std::strtod(p, nullptr);
}

// The warnings of one kind in check's JSON, as (start, end).
std::vector<std::pair<double, double>> jsonWarnings(const std::string& json, const std::string& kind) {
    std::vector<std::pair<double, double>> found;
    const std::string needle = "{\"kind\": \"" + kind + "\"";
    for (auto at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) {
        const std::string rest = json.substr(at);
        found.emplace_back(jsonValue(rest, "start"), jsonValue(rest, "end"));
    }
    return found;
}

// ---- the decoder through its record, as a host runs it -----------------------

vst::VstIntPtr VSTCALLBACK referenceHost(vst::AEffect*, vst::VstInt32 op, vst::VstInt32, vst::VstIntPtr, void*, float) {
    return op == vst::audioMasterVersion ? 2400 : 0;
}

// All six outputs for Lt/Rt (interleaved), parameters set before resume.
std::vector<std::vector<float>> referenceDecode(const std::vector<float>& ltrt, int rate, int block,
                                                const std::vector<std::pair<int, float>>& params) {
    std::vector<std::vector<float>> out(6);
    std::thread t([&] {
        const LoadedModule lib(VANTREL_DECODER);
        ASSERT_TRUE(lib.loaded()) << lib.error;
        const PluginEntry entry = lib.pluginEntry();
        ASSERT_NE(entry, nullptr);
        vst::AEffect* e = entry(referenceHost);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->numOutputs, 6);
        e->dispatcher(e, vst::effOpen, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        e->dispatcher(e, vst::effSetBlockSize, 0, block, nullptr, 0.0f);
        for (const auto& p : params) e->setParameter(e, p.first, p.second);
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
        const long frames = static_cast<long>(ltrt.size() / 2);
        std::vector<float> in[2] = {std::vector<float>(block), std::vector<float>(block)};
        std::vector<std::vector<float>> o(6, std::vector<float>(block));
        for (auto& c : out) c.resize(static_cast<size_t>(frames));
        for (long b = 0; b < frames; b += block) {
            const int m = static_cast<int>(std::min<long>(block, frames - b));
            for (int i = 0; i < m; ++i)
                for (int c = 0; c < 2; ++c) in[c][i] = ltrt[static_cast<size_t>(2 * (b + i) + c)];
            float* ip[2] = {in[0].data(), in[1].data()};
            float* op[6];
            for (int c = 0; c < 6; ++c) op[c] = o[c].data();
            e->processReplacing(e, ip, op, m);
            for (int c = 0; c < 6; ++c) std::copy(o[c].begin(), o[c].begin() + m, out[c].begin() + b);
        }
        e->dispatcher(e, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    });
    t.join();
    return out;
}

using Surround = clitest::ScratchDir;

constexpr int kRate = 48000;

// ---- encode --layout 5.0 / 5.1 / 7.1 -------------------------------------------

TEST_F(Surround, SurroundLayoutsFoldToTheFeedsTheyName) {
    // Each input channel its own noise; the fold must equal an LCRS file
    // built by hand from them (S = Ls and Rs at -3 dB each, LFE as asked).
    const long frames = kRate * 2;
    std::vector<std::vector<float>> ch(8);
    for (size_t c = 0; c < ch.size(); ++c) ch[c] = noise(static_cast<size_t>(frames), 11 + 7 * c, 0.2f);
    enum { L, R, C, LFE, Ls, Rs, Lb, Rb };
    const float g = 0.70710678f;
    struct Case {
        const char* what;
        std::string layout;
        int format;
        std::vector<int> roles;  // which of ch each file channel carries
        std::vector<int> map;    // written as the file's mask; empty for none
        std::vector<std::string> lfe;
        std::vector<int> surrounds;
        float lfeGain;  // 0: dropped
        std::string routing;
    };
    const std::vector<Case> cases = {
        {"5.1 in WAV order, no mask", "5.1", SF_FORMAT_WAV, {L, R, C, LFE, Ls, Rs}, {}, {}, {Ls, Rs}, 0,
         "1 L -> L, 2 R -> R, 3 C -> C, 4 LFE dropped, 5 Ls -> S -3.0 dB, 6 Rs -> S -3.0 dB"},
        {"5.1 with a side mask and --lfe -6", "5.1", SF_FORMAT_WAVEX, {L, R, C, LFE, Ls, Rs},
         {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_SIDE_LEFT,
          SF_CHANNEL_MAP_SIDE_RIGHT},
         {"--lfe", "-6"}, {Ls, Rs}, static_cast<float>(std::pow(10.0, -6 / 20.0)), "4 LFE -> L and R -6.0 dB"},
        {"5.1 in AIFF, its channel chunk in another order", "5.1", SF_FORMAT_AIFF, {C, L, R, Ls, Rs, LFE},
         {SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
          SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE},
         {}, {Ls, Rs}, 0, "1 C -> C, 2 L -> L, 3 R -> R, 4 Ls -> S -3.0 dB, 5 Rs -> S -3.0 dB, 6 LFE dropped"},
        {"5.0 in WAV order", "5.0", SF_FORMAT_WAV, {L, R, C, Ls, Rs}, {}, {}, {Ls, Rs}, 0, "4 Ls -> S -3.0 dB"},
        {"7.1 with its mask", "7.1", SF_FORMAT_WAVEX, {L, R, C, LFE, Lb, Rb, Ls, Rs},
         {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT,
          SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
         {"--lfe", "0"}, {Lb, Rb, Ls, Rs}, 1.0f, "5 Lb -> S -3.0 dB, 6 Rb -> S -3.0 dB, 7 Ls -> S -3.0 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<float>> file;
        for (const int r : c.roles) file.push_back(ch[static_cast<size_t>(r)]);
        const std::string ext = c.format == SF_FORMAT_AIFF ? ".aiff" : ".wav";
        writeAudio(path("in" + ext), c.format | SF_FORMAT_FLOAT, static_cast<int>(file.size()), kRate, interleave(file),
                   c.map);

        // The same sums the fold makes, in the same float steps.
        std::vector<float> l(static_cast<size_t>(frames)), cc(l.size()), r(l.size()), s(l.size());
        for (size_t i = 0; i < l.size(); ++i) {
            l[i] = 1.0f * ch[L][i];
            r[i] = 1.0f * ch[R][i];
            cc[i] = 1.0f * ch[C][i];
            if (c.lfeGain != 0) l[i] += c.lfeGain * ch[LFE][i], r[i] += c.lfeGain * ch[LFE][i];
            s[i] = g * ch[static_cast<size_t>(c.surrounds[0])][i];
            for (size_t k = 1; k < c.surrounds.size(); ++k) s[i] += g * ch[static_cast<size_t>(c.surrounds[k])][i];
        }
        writeAudio(path("lcrs.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 4, kRate, interleave({l, cc, r, s}));

        std::vector<std::string> args = {"encode", path("in" + ext), "--layout", c.layout, path("folded.wav")};
        args.insert(args.end(), c.lfe.begin(), c.lfe.end());
        const Result folded = vantrel(args);
        ASSERT_EQ(folded.code, 0) << folded.err;
        const Result byHand = vantrel({"encode", path("lcrs.wav"), "--layout", "LCRS", path("byhand.wav")});
        ASSERT_EQ(byHand.code, 0) << byHand.err;
        const Audio a = readAudio(path("folded.wav")), b = readAudio(path("byhand.wav"));
        EXPECT_EQ(a.info.channels, 2);
        EXPECT_TRUE(sameBits(a.x, b.x)) << "the fold differs from the hand-made LCRS file";
        EXPECT_NE(folded.out.find(c.routing), std::string::npos) << folded.out;
    }
}

TEST_F(Surround, FilesThatDoNotFitTheLayoutAreRefusedNamingBoth) {
    const long frames = 1000;
    writeAudio(path("six.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, kRate, noise(6 * frames, 3, 0.1f));
    writeAudio(path("quad.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, kRate, noise(4 * frames, 3, 0.1f));
    // 6.0 (FL FR FC BC SL SR): six channels, but not 5.1's.
    writeAudio(path("sixzero.wav"), SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6, kRate, noise(6 * frames, 3, 0.1f),
               {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_REAR_CENTER,
                SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT});
    const std::vector<std::string> before = entries();
    const std::string out = path("out.wav");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> needles;
    };
    const std::vector<Case> cases = {
        {{"encode", path("six.wav"), "--layout", "7.1", out}, 3, {"six.wav: has 6 channels", "--layout 7.1 takes 8"}},
        {{"encode", path("quad.wav"), "--layout", "5.1", out}, 3, {"has 4 channels", "5.1 takes 6 (L R C LFE Ls Rs)"}},
        {{"encode", path("six.wav"), "--layout", "5.0", out}, 3, {"has 6 channels", "5.0 takes 5"}},
        {{"encode", path("sixzero.wav"), "--layout", "5.1", out},
         3,
         {"channel mask is FL FR FC BC SL SR", "--layout 5.1 takes 6"}},
        {{"encode", path("six.wav"), "--layout", "5.0", "--lfe", "-3", out}, 2, {"--lfe", "5.1 or 7.1"}},
        {{"encode", path("six.wav"), "--layout", "5.1", "--lfe", "20", out}, 2, {"--lfe", "out of range"}},
        {{"encode", path("six.wav"), "--layout", "5.1", "--pad", "0,0", out}, 2, {"--pad"}},
        {{"encode", path("six.wav"), "--layout", "5.1", "--surround", "both", out}, 2, {"--surround", "mono or sides"}},
        {{"encode", path("quad.wav"), "--layout", "LCRS", "--surround", "sides", out}, 2, {"--surround", "5.0, 5.1 or 7.1"}},
        {{"encode", path("quad.wav"), "--surround", "sides", out}, 2, {"--surround", "5.0, 5.1 or 7.1"}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE("vantrel" + line);
        const Result r = vantrel(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const auto& n : c.needles) EXPECT_NE(r.err.find(n), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(entries(), before) << "a file was left behind";
    }
}

// encode --surround sides, then decode --layout 5.1: one source at a time on
// each speaker of 5.0, 5.1 and 7.1 files, the energy of every decoded output
// against the one it belongs to. A side surround stays on its side (the other
// surround 20 dB under, the fronts 40 dB); a front stays 60 dB clean. The
// mono fold, the default, still gives both rears the same.
TEST_F(Surround, SideSurroundsKeepTheirSidesThroughEncodeAndDecode) {
    const long frames = 3 * kRate;
    std::vector<float> source(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i)  // inside the surround band at every step
        source[static_cast<size_t>(i)] = static_cast<float>(0.15 * std::sin(2 * M_PI * 300.0 * i / kRate) +
                                                            0.15 * std::sin(2 * M_PI * 1100.0 * i / kRate) +
                                                            0.1 * std::sin(2 * M_PI * 3300.0 * i / kRate));
    enum Out { oL = 0, oR = 1, oC = 2, oLs = 4, oRs = 5 };
    const char* outNames[6] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    struct Case {
        const char* what;
        std::string layout;
        int channels, channel;  // the file's channel count, and the one the source is on
        bool sides;
        int wanted;
        double otherSurround, fronts;  // dB under the wanted output, at least; the other surround, the rest
    };
    const std::vector<Case> cases = {
        {"5.1 FL", "5.1", 6, 0, true, oL, 60, 60},   {"5.1 FR", "5.1", 6, 1, true, oR, 60, 60},
        {"5.1 FC", "5.1", 6, 2, true, oC, 60, 60},   {"5.1 BL", "5.1", 6, 4, true, oLs, 20, 40},
        {"5.1 BR", "5.1", 6, 5, true, oRs, 20, 40},  {"5.0 BL", "5.0", 5, 3, true, oLs, 20, 40},
        {"7.1 back left", "7.1", 8, 4, true, oLs, 20, 40}, {"7.1 side right", "7.1", 8, 7, true, oRs, 20, 40},
        {"5.1 BL, mono fold", "5.1", 6, 4, false, oLs, 0, 60},
    };
    std::printf("[5.1 sides] source: energy of each decoded output against the wanted one, dB\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> x(static_cast<size_t>(frames * c.channels), 0.0f);
        for (long i = 0; i < frames; ++i) x[static_cast<size_t>(i * c.channels + c.channel)] = source[static_cast<size_t>(i)];
        writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.channels, kRate, x);
        std::vector<std::string> enc = {"encode", path("in.wav"), "--layout", c.layout, path("ltrt.wav"), "--quiet"};
        if (c.sides) enc.insert(enc.end(), {"--surround", "sides"});
        const Result e = vantrel(enc);
        ASSERT_EQ(e.code, 0) << e.err;
        const Result d = vantrel({"decode", path("ltrt.wav"), path("dec.wav"), "--layout", "5.1", "--quiet"});
        ASSERT_EQ(d.code, 0) << d.err;
        const Audio out = readAudio(path("dec.wav"));
        ASSERT_EQ(out.info.channels, 6);
        double en[6] = {};
        for (long i = kRate; i < out.frames(); ++i)  // after the steering settles
            for (int k = 0; k < 6; ++k) en[k] += double(out.at(i, k)) * out.at(i, k);
        const auto under = [&](int k) { return 10.0 * std::log10(en[c.wanted] / std::max(en[k], 1e-30)); };
        std::string row;
        for (const int k : {oL, oR, oC, oLs, oRs}) {
            char cell[32];
            std::snprintf(cell, sizeof cell, " %s %.1f", outNames[k], k == c.wanted ? 0.0 : -under(k));
            row += cell;
            if (k == c.wanted) continue;
            const bool otherSurround = (k == oLs || k == oRs) && (c.wanted == oLs || c.wanted == oRs);
            if (c.sides || !otherSurround) EXPECT_GE(under(k), otherSurround ? c.otherSurround : c.fronts) << outNames[k];
            else EXPECT_NEAR(under(k), 0.0, 0.1) << outNames[k] << ": the mono fold gives both rears the same";
        }
        std::printf("[5.1 sides] %-18s%s\n", c.what, row.c_str());
    }

    // A side's level in Lt and Rt: 0.8718 and 0.4899 of what a front speaker
    // gets in its own output; the default and --surround mono are the same fold.
    std::vector<float> x(static_cast<size_t>(frames * 6));
    const auto rms = [&](const std::string& file, int c) {
        const Audio a = readAudio(file);
        double e = 0;
        for (long i = kRate / 2; i < a.frames(); ++i) e += double(a.at(i, c)) * a.at(i, c);
        return e;
    };
    for (const int channel : {0, 4}) {
        std::fill(x.begin(), x.end(), 0.0f);
        for (long i = 0; i < frames; ++i) x[static_cast<size_t>(i * 6 + channel)] = source[static_cast<size_t>(i)];
        writeAudio(path(channel ? "ls.wav" : "fl.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 6, kRate, x);
    }
    for (const auto& run : std::vector<std::vector<std::string>>{
             {path("fl.wav"), path("fl-enc.wav")},
             {path("ls.wav"), path("ls-sides.wav"), "--surround", "sides"},
             {path("ls.wav"), path("ls-mono.wav"), "--surround", "mono"},
             {path("ls.wav"), path("ls-default.wav")}}) {
        std::vector<std::string> args = {"encode", run[0], run[1], "--layout", "5.1", "--quiet"};
        args.insert(args.end(), run.begin() + 2, run.end());
        const Result r = vantrel(args);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    const double front = rms(path("fl-enc.wav"), 0);
    EXPECT_NEAR(10.0 * std::log10(rms(path("ls-sides.wav"), 0) / front), 20.0 * std::log10(0.8718), 0.1);
    EXPECT_NEAR(10.0 * std::log10(rms(path("ls-sides.wav"), 1) / front), 20.0 * std::log10(0.4899), 0.1);
    EXPECT_EQ(slurp(path("ls-mono.wav")), slurp(path("ls-default.wav")));
}

// ---- check ------------------------------------------------------------------------

// ebur128's figures for an interleaved stereo signal: true peak of each channel
// (linear) and integrated loudness.
void ebur128Figures(const std::vector<float>& x, int rate, double truePeak[2], double& lufs) {
    ebur128_state* m = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(m, x.data(), x.size() / 2);
    ebur128_true_peak(m, 0, &truePeak[0]);
    ebur128_true_peak(m, 1, &truePeak[1]);
    ebur128_loudness_global(m, &lufs);
    ebur128_destroy(&m);
}

TEST_F(Surround, CheckMeasuresKnownSignals) {
    const long frames = 5 * kRate;
    auto signal = [&](auto fn) {
        std::vector<float> x(static_cast<size_t>(2 * frames));
        for (long i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const auto [l, r] = fn(i, t);
            x[static_cast<size_t>(2 * i)] = static_cast<float>(l);
            x[static_cast<size_t>(2 * i + 1)] = static_cast<float>(r);
        }
        return x;
    };
    const std::vector<float> n1 = noise(static_cast<size_t>(frames), 5, 0.3f), n2 = noise(static_cast<size_t>(frames), 6, 0.3f);
    struct Range {
        double lo, hi;
    };
    struct Case {
        const char* what;
        std::vector<float> x;
        int format;
        std::vector<std::pair<std::string, Range>> figures;  // JSON key -> expected range
        std::vector<std::pair<std::string, std::vector<Range>>> warnings;  // kind -> expected starts, one each
        const char* says = nullptr;  // in the text report
    };
    const double pi = M_PI;
    const std::vector<Case> cases = {
        // A quarter of the rate, 45 degrees off the samples: they sit 3 dB
        // below the crest, which falls half-way between them.
        {"sine at rate/4 between the samples, both channels",
         signal([&](long, double t) {
             const double v = 0.5 * std::sin(2 * pi * kRate / 4.0 * t + pi / 4);
             return std::pair{v, v};
         }),
         SF_FORMAT_FLOAT,
         // The interpolator's ripple near a quarter of the rate reads up to 0.1 dB high.
         {{"peak_dbfs", {-9.04, -9.02}}, {"true_peak_dbtp", {-6.1, -5.9}}, {"mono_loss_db", {-0.01, 0.01}},
          {"surround_share", {0, 0.0001}}, {"min", {0.999, 1.0}}, {"C", {0.9, 1.0}}},
         {}},
        {"a 1 kHz tone in antiphase: steered to S",
         signal([&](long, double t) {
             const double v = 0.3 * std::sin(2 * pi * 1000 * t);
             return std::pair{v, -v};
         }),
         SF_FORMAT_FLOAT,
         {{"surround_share", {0.9999, 1.0}}, {"S", {0.9, 1.0}}},
         {{"surround", {{0, 0}}}, {"correlation", {{0, 0}}}}},
        {"a second of antiphase from 2 s",
         signal([&](long i, double t) {
             const double v = 0.25 * std::sin(2 * pi * 440 * t) + n1[static_cast<size_t>(i)] * 0.5;
             return std::pair{v, t >= 2.0 && t < 3.0 ? -v : v};
         }),
         SF_FORMAT_PCM_24,
         {{"min", {-1.0, -0.99}}, {"median", {0.99, 1.0}}},
         {{"correlation", {{1.8, 2.0}}}}},
        // Correlation 0.1: (Lt+Rt)/2 holds 0.55 of the mean power (-2.6 dB),
        // Lt-Rt 1.81 of 4.02 in all (45 %).
        {"nearly uncorrelated noise",
         signal([&](long i, double) {
             const size_t k = static_cast<size_t>(i);
             return std::pair{n1[k], n2[k] + 0.1 * n1[k]};
         }),
         SF_FORMAT_FLOAT,
         {{"mono_loss_db", {-2.75, -2.45}}, {"surround_share", {0.43, 0.47}}, {"median", {0.05, 0.15}}},
         {}},
        {"mostly antiphase: a surround share over half",
         signal([&](long i, double) {
             const double v = n1[static_cast<size_t>(i)];
             return std::pair{v + 0.2 * n2[static_cast<size_t>(i)], -v};
         }),
         SF_FORMAT_FLOAT,
         {{"surround_share", {0.9, 1.0}}, {"mono_loss_db", {-20.3, -19.8}}},
         {{"surround", {{0, 0}}}, {"correlation", {{0, 0}}}}},
        {"clipping at 1.5 s and at 4 s, 16-bit",
         signal([&](long, double t) {
             double v = 0.3 * std::sin(2 * pi * 1000 * t);
             if ((t >= 1.5 && t < 1.502) || (t >= 4.0 && t < 4.001)) v *= 10;
             return std::pair{v, 0.5 * v};
         }),
         SF_FORMAT_PCM_16,
         {{"peak_dbfs", {-0.01, 0.0}}},
         {{"clipping", {{1.5, 1.5005}, {4.0, 4.0005}}}},
         "samples at full scale (Lt, Rt)"},
        // A float word holds what a 16-bit one clips: over full scale, by how much.
        {"samples over full scale at 1.5 s and at 4 s, float",
         signal([&](long, double t) {
             double v = 0.3 * std::sin(2 * pi * 1000 * t);
             if ((t >= 1.5 && t < 1.502) || (t >= 4.0 && t < 4.001)) v *= 10;
             return std::pair{v, 0.5 * v};
         }),
         SF_FORMAT_FLOAT,
         {{"peak_dbfs", {9.5, 9.55}}},
         {{"clipping", {{1.5, 1.5005}, {4.0, 4.0005}}}},
         "samples at or over full scale, up to +9.54 dBFS (Lt, Rt)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAudio(path("in.wav"), SF_FORMAT_WAV | c.format, 2, kRate, c.x);
        const Result r = vantrel({"check", path("in.wav"), "--json"});
        EXPECT_EQ(r.code, c.warnings.empty() ? 0 : 1) << r.out << r.err;
        for (const auto& [key, range] : c.figures) {
            const double v = jsonValue(r.out, key);
            EXPECT_GE(v, range.lo) << key << "\n" << r.out;
            EXPECT_LE(v, range.hi) << key << "\n" << r.out;
        }
        for (const auto& [kind, starts] : c.warnings) {
            const auto found = jsonWarnings(r.out, kind);
            ASSERT_EQ(found.size(), starts.size()) << kind << "\n" << r.out;
            for (size_t k = 0; k < starts.size(); ++k) {
                EXPECT_GE(found[k].first, starts[k].lo) << kind << "\n" << r.out;
                EXPECT_LE(found[k].first, starts[k].hi) << kind << "\n" << r.out;
            }
        }
        // True peak and loudness as libebur128 measures the file's samples.
        const Audio a = readAudio(path("in.wav"));
        double tp[2], lufs;
        ebur128Figures(a.x, kRate, tp, lufs);
        EXPECT_NEAR(jsonValue(r.out, "true_peak_dbtp"), 20 * std::log10(tp[0]), 0.1) << r.out;
        EXPECT_NEAR(jsonValue(r.out, "loudness_lufs"), lufs, 0.051) << r.out;
        // The text report carries the same warnings, each with its time.
        const Result text = vantrel({"check", path("in.wav")});
        EXPECT_EQ(text.code, r.code);
        EXPECT_EQ(text.out.find("no warnings") != std::string::npos, c.warnings.empty()) << text.out;
        if (c.says) {
            EXPECT_NE(text.out.find(c.says), std::string::npos) << text.out;
        }
        EXPECT_EQ(text.out.find("over full scale") != std::string::npos, c.format == SF_FORMAT_FLOAT && c.says)
            << text.out;
    }
}

// Warnings in time through the command: 10 s of pure surround at the end of
// a 30 s file warn over those 10 s only; a full-scale sine from sox, which
// touches full scale every few milliseconds, is one clipping stretch.
TEST_F(Surround, CheckWarnsWhereItHappens) {
    std::vector<float> x(static_cast<size_t>(2 * 30 * kRate));
    const std::vector<float> n = noise(x.size() / 2, 9, 0.3f);
    for (size_t i = 0; i < n.size(); ++i) {
        x[2 * i] = n[i];
        x[2 * i + 1] = i >= size_t(20 * kRate) ? -n[i] : n[i];
    }
    writeAudio(path("end.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, x);
    const Result end = vantrel({"check", path("end.wav"), "--json"});
    EXPECT_EQ(end.code, 1) << end.err;
    const auto surround = jsonWarnings(end.out, "surround");
    ASSERT_EQ(surround.size(), 1u) << end.out;
    EXPECT_NEAR(surround[0].first, 20.0, 0.1) << end.out;
    EXPECT_NEAR(surround[0].second, 30.0, 0.001) << end.out;
    EXPECT_NEAR(jsonValue(end.out, "surround_share"), 1.0 / 3.0, 0.02);

    const int sox = std::system(("sox -R -n -r 48000 -b 16 -c 2 " + path("sine.wav") + " synth 2 sine 440 2>/dev/null").c_str());
    ASSERT_EQ(sox, 0) << "sox (Debian's sox) makes the sine";
    const Result sine = vantrel({"check", path("sine.wav"), "--json"});
    const auto clips = jsonWarnings(sine.out, "clipping");
    ASSERT_EQ(clips.size(), 1u) << sine.out;
    EXPECT_LT(clips[0].first, 0.05);
    EXPECT_GT(clips[0].second, 1.95);
}

// NaN and infinite samples in a float file: counted per channel, warned
// where they are, and left out of every figure: the report is that of the
// same file with zeros in their place, apart from the count and the warning.
TEST_F(Surround, CheckCountsNonFiniteSamplesAndLeavesThemOut) {
    const size_t frames = 2 * kRate;
    std::vector<float> clean(2 * frames);
    const std::vector<float> n = noise(frames, 4, 0.2f);
    for (size_t i = 0; i < frames; ++i) clean[2 * i] = clean[2 * i + 1] = n[i];
    std::vector<float> bad = clean;
    for (size_t k = 0; k < 10; ++k) {
        clean[2 * (kRate / 2 + k)] = 0.0f;
        bad[2 * (kRate / 2 + k)] = std::numeric_limits<float>::quiet_NaN();
    }
    clean[2 * (3 * kRate / 2) + 1] = 0.0f;
    bad[2 * (3 * kRate / 2) + 1] = std::numeric_limits<float>::infinity();
    writeAudio(path("bad.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, bad);
    writeAudio(path("clean.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, clean);
    const Result b = vantrel({"check", path("bad.wav"), "--json"});
    const Result c = vantrel({"check", path("clean.wav"), "--json"});
    EXPECT_EQ(b.code, 1) << b.err;
    EXPECT_NE(b.out.find("\"non_finite_samples\": [10, 1]"), std::string::npos) << b.out;
    const auto warned = jsonWarnings(b.out, "non-finite");
    ASSERT_EQ(warned.size(), 2u) << b.out;
    EXPECT_NEAR(warned[0].first, 0.5, 0.001);
    EXPECT_NEAR(warned[1].first, 1.5, 0.001);
    for (const char* key : {"peak_dbfs", "true_peak_dbtp", "loudness_lufs", "mono_loss_db", "surround_share", "steering"})
        EXPECT_EQ(jsonValue(b.out, key), jsonValue(c.out, key)) << key;
    EXPECT_TRUE(std::isfinite(jsonValue(b.out, "loudness_lufs"))) << b.out;
}

TEST_F(Surround, CheckTextNamesTheStretchThatVanishesInMono) {
    std::vector<float> x(static_cast<size_t>(2 * 4 * kRate));
    const std::vector<float> n = noise(x.size() / 2, 8, 0.3f);
    for (size_t i = 0; i < n.size(); ++i) {
        x[2 * i] = n[i];
        x[2 * i + 1] = i >= size_t(kRate) && i < size_t(2 * kRate) ? -n[i] : n[i];
    }
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, x);
    const Result r = vantrel({"check", path("in.wav")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("0:00.900-0:02.100  correlation down to -1.00: this stretch vanishes in mono"),
              std::string::npos)
        << r.out;
}

// ---- decode -----------------------------------------------------------------------

// Lt/Rt with something for the steering to follow: C, then L, then S, then
// a wide mix, a second each.
std::vector<float> ltrtProgramme(long frames, int rate) {
    const std::vector<float> a = noise(static_cast<size_t>(frames), 21, 0.3f), b = noise(static_cast<size_t>(frames), 22, 0.3f);
    std::vector<float> x(static_cast<size_t>(2 * frames));
    for (long i = 0; i < frames; ++i) {
        const size_t k = static_cast<size_t>(i);
        const float tone = static_cast<float>(0.3 * std::sin(2 * M_PI * 700.0 * i / rate));
        float l = 0, r = 0;
        switch (static_cast<int>(i / rate) % 4) {
            case 0: l = r = tone + 0.5f * a[k]; break;
            case 1: l = tone + a[k]; break;
            case 2: l = tone, r = -tone; break;
            default: l = a[k], r = b[k]; break;
        }
        x[2 * k] = l, x[2 * k + 1] = r;
    }
    return x;
}

TEST_F(Surround, DecodeWritesWhatTheModuleGivesAHostWithTheLayoutsMask) {
    const long frames = 4 * kRate + 77;
    const std::vector<float> in = ltrtProgramme(frames, kRate);
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate, in);
    struct Case {
        const char* what;
        std::vector<std::string> options;
        int block;
        std::vector<std::pair<int, float>> params;  // what a host sends for those options
        std::vector<int> outputs;                    // module outputs the file holds, in order
        long mask;                                   // -1: not an extensible file
    };
    const std::vector<Case> cases = {
        {"4.0, active by default", {}, 512, {{0, 1.0f}, {1, 0.0f}}, {0, 1, 2, 3}, 0x107},
        {"5.1, passive, no delay, blocks of 100",
         {"--layout", "5.1", "--mode", "passive", "--delay", "0", "--block", "100"},
         100,
         {{0, 0.0f}, {1, 1.0f / 3.0f}, {2, 0.0f}},
         {0, 1, 2, 3, 4, 5},
         0x3F},
        {"stereo monitor", {"--layout", "stereo"}, 512, {{0, 1.0f}, {1, 2.0f / 3.0f}}, {0, 1}, -1},
        {"mono monitor, raw steering speed", {"--layout", "mono", "--param", "3=0.9"}, 512,
         {{0, 1.0f}, {1, 1.0f}, {3, 0.9f}}, {0}, -1},
        {"4.0, 7.5 ms delay", {"--delay", "7.5"}, 512, {{0, 1.0f}, {1, 0.0f}, {2, static_cast<float>(7.5 / 30.0)}},
         {0, 1, 2, 3}, 0x107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"decode", path("in.wav"), path("out.wav")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = vantrel(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio out = readAudio(path("out.wav"));
        ASSERT_EQ(out.info.channels, static_cast<int>(c.outputs.size()));
        EXPECT_EQ(out.frames(), frames);
        EXPECT_EQ(out.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        EXPECT_EQ(wavMask(slurp(path("out.wav"))), c.mask);
        const auto ref = referenceDecode(in, kRate, c.block, c.params);
        std::vector<std::vector<float>> expected;
        for (const int o : c.outputs) expected.push_back(ref[static_cast<size_t>(o)]);
        EXPECT_TRUE(sameBits(out.x, interleave(expected))) << "decode and the host differ";
        double e = 0;
        for (const float v : out.x) e += double(v) * v;
        EXPECT_GT(e, 1.0) << "silent output";
        if (c.outputs.size() >= 4) {
            // The shares in the summary are those of the file's speakers.
            double en[4] = {0, 0, 0, 0};
            const int sOf[2][2] = {{3, 3}, {4, 5}};
            const int* s = sOf[c.outputs.size() == 6];
            for (long i = 0; i < out.frames(); ++i) {
                const double l = out.at(i, 0), rr = out.at(i, 1), cc = out.at(i, 2), s1 = out.at(i, s[0]),
                             s2 = s[1] != s[0] ? out.at(i, s[1]) : 0.0;
                en[0] += l * l, en[1] += cc * cc, en[2] += rr * rr, en[3] += s1 * s1 + s2 * s2;
            }
            const double sum = en[0] + en[1] + en[2] + en[3];
            const char* names[4] = {"L ", "C ", "R ", "S "};
            for (int k = 0; k < 4; ++k) {
                const auto line = r.out.find("  steering");
                ASSERT_NE(line, std::string::npos) << r.out;
                const auto at = r.out.find(names[k], line + 10);
                EXPECT_NEAR(std::strtod(r.out.c_str() + at + 2, nullptr), 100 * en[k] / sum, 0.051) << r.out;
            }
        }
    }
}

TEST_F(Surround, DecodeKeepsTheSampleFormatAndStoresTheLayoutWhereTheFileTypeCan) {
    const long frames = kRate;
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate, ltrtProgramme(frames, kRate));
    struct Case {
        std::string out;
        std::vector<std::string> options;
        int major, subtype, channels;
        std::vector<int> map;  // what a reader finds; empty: none stored
        std::string summary;
    };
    const std::vector<Case> cases = {
        {"out.aiff", {}, SF_FORMAT_AIFF, SF_FORMAT_PCM_16, 4,
         {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_REAR_CENTER},
         "channel layout stored"},
        {"out.wav", {"--layout", "5.1", "--format", "pcm24"}, SF_FORMAT_WAVEX, SF_FORMAT_PCM_24, 6,
         {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE,
          SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
         "WAVE_FORMAT_EXTENSIBLE mask 0x3F"},
        {"out.flac", {}, SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 4, {}, "stores no channel mask"},
        {"out.wav", {"--layout", "stereo"}, SF_FORMAT_WAV, SF_FORMAT_PCM_16, 2, {}, "Lt Rt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out + " " + (c.options.empty() ? "" : c.options[1]));
        std::vector<std::string> args = {"decode", path("in.wav"), path(c.out)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = vantrel(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio a = readAudio(path(c.out));
        EXPECT_EQ(a.info.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(a.info.format & SF_FORMAT_SUBMASK, c.subtype);
        EXPECT_EQ(a.info.channels, c.channels);
        EXPECT_EQ(a.frames(), frames);
        EXPECT_EQ(a.map, c.map);
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        fs::remove(path(c.out));
    }
    // Standard output redirected to a file can seek: the whole file, mask and
    // all, with the summary on stderr.
    const Result r = vantrel({"decode", path("in.wav"), "-"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(wavMask(r.out), 0x107);
    EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
}

TEST_F(Surround, DecodeAndCheckRefuseBadInputWithOneLineAndNoOutput) {
    writeAudio(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kRate, noise(2 * 4800, 1, 0.1f));
    writeAudio(path("mono.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate, noise(4800, 1, 0.1f));
    writeAudio(path("six.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, kRate, noise(6 * 4800, 1, 0.1f));
    std::ofstream(path("garbage.wav")) << "this is not audio\n";
    const std::vector<std::string> before = entries();
    const std::string in = path("in.wav"), out = path("out.wav");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string needle;
    };
    const std::vector<Case> cases = {
        {{"decode", path("missing.wav"), out}, 3, "missing.wav"},
        {{"decode", path("garbage.wav"), out}, 3, "garbage.wav"},
        {{"decode", path("mono.wav"), out}, 3, "mono.wav: has 1 channel; decode takes an Lt/Rt pair"},
        {{"decode", path("six.wav"), out}, 3, "has 6 channels"},
        {{"decode", in}, 2, "decode: needs IN and OUT"},
        {{"decode", in, out, "--layout", "7.1"}, 2, "--layout: '7.1' is not 4.0, 5.1, stereo or mono"},
        {{"decode", in, out, "--mode", "loud"}, 2, "--mode"},
        {{"decode", in, out, "--delay", "31"}, 2, "--delay: 31 is out of range (0 to 30 ms)"},
        {{"decode", in, out, "--pad", "0,0"}, 2, "--pad: does not apply to decode"},
        {{"decode", in, out, "--param", "9=0"}, 2, "--param: 9 is not a parameter index"},
        {{"decode", in, out, "--param", "-1=0"}, 2, "--param: -1 is not a parameter index (the decoder has 5, 0 to 4)"},
        {{"decode", in, out, "--layout", "stereo", "--mode", "passive"}, 2, "--mode: needs --layout 4.0 or 5.1"},
        {{"decode", in, out, "--layout", "mono", "--delay", "10"}, 2, "--delay: needs --layout 4.0 or 5.1"},
        {{"decode", in, path("out.xyz")}, 2, "out.xyz"},
        {{"decode", in, in}, 2, "is also the input"},
        {{"decode", in, out, "--plugin", VANTREL_ENCODER}, 4, "is this the encoder?"},
        {{"decode", in, out, "--plugin", path("garbage.wav")}, 4, "not a loadable plug-in module"},
        {{"decode", in, path("nodir/out.wav")}, 5, "nodir"},
        {{"check", path("mono.wav")}, 3, "mono.wav: has 1 channel; check takes an Lt/Rt pair"},
        {{"check", path("missing.wav")}, 3, "missing.wav"},
        {{"check", in, "--mode", "passive"}, 2, "--mode: does not apply to check"},
        {{"check"}, 2, "check: needs one Lt/Rt FILE"},
        {{"check", in, "--plugin", VANTREL_ENCODER}, 4, "is this the encoder?"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE("vantrel" + line);
        const Result r = vantrel(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.needle), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(entries(), before) << "a file was left behind";
    }
}

// ---- the demo through the decoder ------------------------------------------------

TEST_F(Surround, DemoRoundTripPutsEachHoldInItsSpeaker) {
    const Result demo = vantrel({"demo", dir, "--quiet"});
    ASSERT_EQ(demo.code, 0) << demo.err;
    const Result r = vantrel({"decode", path("demo-LtRt.wav"), path("decoded.wav"), "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Audio a = readAudio(path("decoded.wav"));
    ASSERT_EQ(a.info.channels, 4);
    EXPECT_EQ(slurp(path("decoded.wav")), slurp(path("demo-decoded-4.0.wav"))) << "demo and decode differ";
    // The holds of the demo's path, and the speaker's channel in L R C S.
    const struct {
        double from;
        int channel;
    } holds[] = {{0, 0}, {3, 2}, {6, 1}, {9, 3}, {12, 0}};
    const int rate = a.info.samplerate;
    for (const auto& h : holds) {
        SCOPED_TRACE("hold from " + std::to_string(h.from) + " s");
        double e[4] = {0, 0, 0, 0};
        for (long i = static_cast<long>(h.from * rate); i < static_cast<long>((h.from + 1) * rate); ++i)
            for (int c = 0; c < 4; ++c) e[c] += double(a.at(i, c)) * a.at(i, c);
        const double share = e[h.channel] / (e[0] + e[1] + e[2] + e[3]);
        EXPECT_GE(share, 0.90);
        std::printf("demo round trip: hold from %2.0f s, %.2f %% in its speaker\n", h.from, 100 * share);
    }
}

}  // namespace
