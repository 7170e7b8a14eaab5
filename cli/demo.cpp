// plot and demo: the response picture, and a first listen that needs no input.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/audio_file.h"
#include "cli/commands.h"
#include "cli/decoder_instance.h"
#include "cli/errors.h"
#include "cli/host.h"
#include "cli/output_format.h"
#include "cli/output_stats.h"
#include "cli/plot.h"
#include "cli/render.h"

namespace cli {
namespace {

constexpr int kDemoRate = 44100;
constexpr double kPi = 3.14159265358979323846;
const Pad kDefaultPlotPad = {0.25f, 0.5f};

// Where the demo source sits over time: a second at each speaker, two
// seconds gliding to the next, L -> C -> R -> S and back to L; moved as
// encode --pad-path moves a source, from rows like a CSV's.
PadPath demoPath() {
    const double keys[][3] = {{0, 0, 0}, {1, 0, 0}, {3, 0.5, 0}, {4, 0.5, 0}, {6, 1, 0},
                              {7, 1, 0}, {9, 0.5, 1}, {10, 0.5, 1}, {12, 0, 0}, {13, 0, 0}};
    PadPath path;
    path.source = "the demo's move";
    path.has[0] = path.has[1] = true;
    path.motion = PathMotion::kLinear;
    for (const auto& k : keys) {
        PathRow row;
        row.seconds = k[0];
        row.value[0] = k[1];
        row.value[1] = k[2];
        path.rows.push_back(row);
    }
    return path;
}
constexpr double kDemoSeconds = 13.0;

// A plucked pentatonic pattern in eighth notes with a soft noise tick on the
// off-beats: wide-band, so every path of the encoder is heard.
std::vector<float> demoSource() {
    const int n = static_cast<int>(kDemoSeconds * kDemoRate);
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    const double notes[8] = {220.0, 261.63, 293.66, 329.63, 392.0, 440.0, 392.0, 329.63};
    const double step = 0.25;
    std::uint32_t noise = 12345;
    for (int k = 0; k * step < kDemoSeconds; ++k) {
        const int start = static_cast<int>(k * step * kDemoRate);
        const double f0 = notes[k % 8] * (k / 16 % 2 ? 1.5 : 1.0);
        for (int i = 0; i < static_cast<int>(0.9 * kDemoRate) && start + i < n; ++i) {
            const double t = static_cast<double>(i) / kDemoRate;
            const double attack = std::min(1.0, t / 0.003);
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2 * kPi * f0 * h * t) * std::exp(-t * 3.0 * std::pow(h, 0.7)) / std::pow(h, 1.3);
            x[static_cast<size_t>(start + i)] += 0.35 * attack * v;
        }
        if (k % 2 == 1) {
            double last = 0.0;
            for (int i = 0; i < static_cast<int>(0.06 * kDemoRate) && start + i < n; ++i) {
                noise = noise * 1664525u + 1013904223u;
                const double w = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
                x[static_cast<size_t>(start + i)] += 0.12 * (w - last) * std::exp(-i / (0.015 * kDemoRate));
                last = w;
            }
        }
    }
    double peak = 0.0;
    for (const double v : x) peak = std::max(peak, std::fabs(v));
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<float>(x[i] * 0.5 / peak);
    return out;
}

void makeDirectory(const std::string& dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || (dir[i] == '/' && i > 0)) {
            partial = dir.substr(0, i);
            struct stat st;
            if (stat(partial.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) throw Error(kExitOutput, dir + ": " + partial + " is not a directory");
            } else if (mkdir(partial.c_str(), 0777) != 0) {
                throw Error(kExitOutput, dir + ": cannot create: " + std::strerror(errno));
            }
        }
    }
}

void writeStereo(const std::string& path, int format, const std::vector<float>& a, const std::vector<float>& b) {
    OutputFile out(path, format, b.empty() ? 1 : 2, kDemoRate);
    if (b.empty()) {
        out.write(a.data(), static_cast<sf_count_t>(a.size()));
    } else {
        std::vector<float> x(a.size() * 2);
        for (size_t i = 0; i < a.size(); ++i) {
            x[2 * i] = a[i];
            x[2 * i + 1] = b[i];
        }
        out.write(x.data(), static_cast<sf_count_t>(a.size()));
    }
    out.commit();
}

// Interleaved Lt/Rt through a fresh active 4.0 decoder: L R C S interleaved.
std::vector<float> decodeDemo(const Arguments& args, const std::vector<float>& ltrt) {
    const Module module(defaultDecoderPath());
    DecoderSettings settings;
    settings.block = args.block;
    DecoderInstance decoder(module, settings, kDemoRate);
    const long n = static_cast<long>(ltrt.size() / 2);
    std::vector<float> out(static_cast<size_t>(n) * 4);
    decoder.process(ltrt.data(), n, out.data(), nullptr);
    return out;
}

}  // namespace

int runPlot(const Arguments& args) {
    std::set<std::string> allowed = kInstanceOptions;
    allowed.insert("--rate");
    requireOnly(args, allowed);
    if (args.positional.size() != 1) throw Error(kExitUsage, "plot: needs OUT.png");
    const std::string& out = args.positional[0];
    checkOutputPath(out);
    const Module module(args.plugin.empty() ? defaultModulePath() : args.plugin);
    {
        Instance probe(module);
        checkAgainstModule(args.instance, probe.numParams(), probe.numPrograms());
    }
    const Pad pad = args.instance.pad ? *args.instance.pad : kDefaultPlotPad;
    const Response response = measureResponse(module, args.instance, args.block, args.rate, pad);
    drawResponse(response, out);
    printFigures(response, stdout);
    std::printf("wrote %s: magnitude and phase of Lt and Rt for a source at L, C, R, S and at pad %.2f,%.2f (%d Hz)\n",
                out.c_str(), pad.x, pad.y, args.rate);
    return kExitOk;
}

int runDemo(const Arguments& args) {
    requireOnly(args, {"--plugin", "--block", "--quiet"});
    if (args.positional.size() > 1) throw Error(kExitUsage, "demo: takes at most one OUT-DIR");
    const std::string dir = args.positional.empty() ? "vantrel-demo" : args.positional[0];
    const Module module(args.plugin.empty() ? defaultModulePath() : args.plugin);
    makeDirectory(dir);

    const std::vector<float> source = demoSource();
    std::vector<float> lt, rt;
    const int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    InstanceOptions options;
    const PadPath path = demoPath();
    PathAutomation automation(path, kDemoRate);
    renderMono(module, options, nullptr, ditherBitsForFormat(format), args.block, kDemoRate, source, lt, rt, &automation);

    const std::string sourcePath = dir + "/demo-source.wav", encodedPath = dir + "/demo-LtRt.wav",
                      plotPath = dir + "/demo-response.png", decodedPath = dir + "/demo-decoded-4.0.wav";
    writeStereo(sourcePath, format, source, {});
    writeStereo(encodedPath, format, lt, rt);
    // The encoding read back as written (16-bit) through the active
    // decoder, as `vantrel decode` would read it.
    std::vector<float> pcm(lt.size() * 2);
    {
        InputFile written(encodedPath);
        if (written.read(pcm.data(), static_cast<sf_count_t>(lt.size())) != static_cast<sf_count_t>(lt.size()))
            throw Error(kExitOutput, encodedPath + ": reads back short");
    }
    const std::vector<float> decoded = decodeDemo(args, pcm);
    {
        const std::vector<int> map = layoutChannelMap(DecodeLayout::k40);
        OutputFile out(decodedPath, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 4, kDemoRate, &map);
        out.write(decoded.data(), static_cast<sf_count_t>(lt.size()));
        out.commit();
    }
    drawResponse(measureResponse(module, options, args.block, kDemoRate, kDefaultPlotPad), plotPath);

    OutputStats stats(kDemoRate);
    std::vector<float> x(lt.size() * 2);
    for (size_t i = 0; i < lt.size(); ++i) x[2 * i] = lt[i], x[2 * i + 1] = rt[i];
    stats.add(x.data(), static_cast<long>(lt.size()));

    // The energy share of the speaker the source holds at, per hold.
    const struct {
        double from;
        int channel;  // of L R C S
    } holds[5] = {{0, 0}, {3, 2}, {6, 1}, {9, 3}, {12, 0}};
    double holdShares[5];
    for (int h = 0; h < 5; ++h) {
        double e[4] = {0, 0, 0, 0};
        const size_t a = static_cast<size_t>(holds[h].from * kDemoRate), b = a + kDemoRate;
        for (size_t i = a; i < b && i < lt.size(); ++i)
            for (int c = 0; c < 4; ++c) e[c] += double(decoded[4 * i + c]) * decoded[4 * i + c];
        const double sum = e[0] + e[1] + e[2] + e[3];
        holdShares[h] = sum > 0 ? 100.0 * e[holds[h].channel] / sum : 0.0;
    }

    if (args.quiet) return kExitOk;
    std::printf("Vantrel demo: a plucked pattern travelling L -> C -> R -> S -> L over %.0f s\n", kDemoSeconds);
    std::printf("  (1 s at each speaker, 2 s gliding to the next: L 0-1 s, C 3-4 s, R 6-7 s, S 9-10 s, L 12-13 s)\n\n");
    std::printf("wrote %-36s the mono source, 44100 Hz, 16-bit\n", sourcePath.c_str());
    std::printf("wrote %-36s its Lt/Rt encoding, 16-bit (peak Lt %.1f dBFS, Rt %.1f dBFS, %.1f LUFS)\n",
                encodedPath.c_str(), 20 * std::log10(std::max(stats.peak(0), 1e-9)),
                20 * std::log10(std::max(stats.peak(1), 1e-9)), stats.loudness());
    std::printf("wrote %-36s measured magnitude and phase of Lt and Rt per speaker position\n", plotPath.c_str());
    std::printf("wrote %-36s the encoding decoded to L R C S (active decoder), 16-bit\n\n", decodedPath.c_str());
    std::printf("How to listen\n");
    std::printf("  On stereo speakers or headphones:  play %s   (sox; or aplay, ffplay -nodisp)\n", encodedPath.c_str());
    std::printf("    L stays left, C in the middle, R right; S arrives in antiphase and sounds wide and diffuse.\n");
    std::printf("  On four speakers (L R front, C centre, S behind):  play %s\n", decodedPath.c_str());
    std::printf("    the encoding through Vantrel's active decoder, channels L R C S; in each 1 s hold the\n");
    std::printf("    source's speaker carries L %.1f %%, C %.1f %%, R %.1f %%, S %.1f %%, L %.1f %% of the energy.\n",
                holdShares[0], holdShares[1], holdShares[2], holdShares[3], holdShares[4]);
    std::printf("  Monitor it in a DAW: the encoder on the bus, vantrel-decoder after it (see README).\n");
    std::printf("  Compare with the source:  play %s\n", sourcePath.c_str());
    std::printf("Next: vantrel encode IN.wav OUT.wav --pad X,Y   (vantrel --help for every option)\n");
    std::printf("      vantrel check %s   (before delivery)\n", encodedPath.c_str());
    return kExitOk;
}

}  // namespace cli
