// decode: an Lt/Rt file through the decoder module to a speaker layout.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "cli/audio_file.h"
#include "cli/commands.h"
#include "cli/chunk_reader.h"
#include "cli/decoder_instance.h"
#include "cli/errors.h"
#include "cli/interrupt.h"
#include "cli/metadata_file.h"
#include "cli/output_format.h"
#include "cli/report.h"

namespace cli {
namespace {

void showProgress(double done, double total, double rate, std::chrono::steady_clock::time_point start) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double speed = elapsed > 0 ? static_cast<double>(done) / rate / elapsed : 0.0;
    if (total < 0) {
        std::fprintf(stderr, "\r\033[Kdecoding %s  %.0fx real time", formatDuration(done / rate).c_str(), speed);
    } else {
        std::fprintf(stderr, "\r\033[Kdecoding %5.1f%%  %s of %s  %.0fx real time",
                     total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 0.0,
                     formatDuration(done / rate).c_str(), formatDuration(total / rate).c_str(), speed);
    }
    std::fflush(stderr);
}

}  // namespace

DecoderSettings decoderSettings(const Arguments& args, DecodeLayout layout) {
    DecoderSettings s;
    s.active = args.mode != "passive";
    s.layout = layout;
    s.delayMs = args.delayMs;
    s.params = args.instance.params;
    s.block = args.block;
    return s;
}

namespace {

// What the decoding is written as.
struct DecodeOutput {
    int format = 0;        // full libsndfile format
    bool streamed = false;  // to a pipe, in one pass
    bool masked = false;    // the file says which speaker each channel is
    bool floatOut = false;
};

DecodeOutput decodeOutput(const std::string& outPath, const Arguments& args, int inFormat, int channels) {
    DecodeOutput o;
    o.format = resolveFormat(outPath, args.type, args.format, inFormat);
    // Past two channels a WAV says which speaker each is only in the
    // extensible header, which a stream's hand-written header is not.
    o.streamed = isStandardStream(outPath) && standardOutputIsStream();
    if ((o.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && channels > 2 && !o.streamed)
        o.format = SF_FORMAT_WAVEX | (o.format & SF_FORMAT_SUBMASK);
    const int major = o.format & SF_FORMAT_TYPEMASK;
    o.masked = channels > 2 && !o.streamed &&
               (major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF || major == SF_FORMAT_CAF);
    o.floatOut = (o.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT || (o.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;
    return o;
}

// Peak and limit hits per output channel, and the NaN and infinite samples,
// which a PCM word cannot hold (libsndfile would write full scale): there
// they become silence, as encode writes them.
class ChannelMeters {
public:
    ChannelMeters(int channels, bool keepNonFinite)
        : channels_(channels), keep_(keepNonFinite), peak_(static_cast<size_t>(channels), 0.0),
          clipped_(static_cast<size_t>(channels), 0) {}

    void add(float* interleaved, int frames) {
        for (int c = 0; c < channels_; ++c) {
            float p = static_cast<float>(peak_[static_cast<size_t>(c)]);
            unsigned long long hits = 0;
            for (int i = 0; i < frames; ++i) {
                float& x = interleaved[static_cast<size_t>(i) * channels_ + c];
                if (!std::isfinite(x)) {
                    ++nonFinite_;
                    if (!keep_) x = 0.0f;
                    continue;
                }
                const float a = std::fabs(x);
                p = std::max(p, a);
                hits += a >= 1.0f;
            }
            peak_[static_cast<size_t>(c)] = p;
            clipped_[static_cast<size_t>(c)] += hits;
        }
    }
    double peak(int c) const { return peak_[static_cast<size_t>(c)]; }
    unsigned long long clipped(int c) const { return clipped_[static_cast<size_t>(c)]; }
    unsigned long long nonFinite() const { return nonFinite_; }

private:
    int channels_;
    bool keep_;
    std::vector<double> peak_;
    std::vector<unsigned long long> clipped_;
    unsigned long long nonFinite_ = 0;
};

void printDecodeSummary(std::FILE* report, const Arguments& args, const InputFile& in, const std::string& outPath,
                        DecodeLayout layout, const DecodeOutput& o, int block, long long frames,
                        const ChannelMeters& meters, const SteeringShares& shares, double wall,
                        const std::vector<std::string>& carried, const std::vector<std::string>& left) {
    const int channels = layoutChannels(layout);
    const int rate = in.rate();
    const char* const* speakers = layoutSpeakers(layout);
    const double seconds = static_cast<double>(frames) / rate;
    std::string names;
    for (int c = 0; c < channels; ++c) names += std::string(c ? " " : "") + speakers[c];
    std::fprintf(report, "%s -> %s\n", in.path().c_str(), outputName(outPath).c_str());
    std::fprintf(report, "  input     Lt/Rt, %d Hz, %s, %s (%s)\n", rate, subtypeName(in.format()),
                formatDuration(seconds).c_str(), counted(frames, "frame").c_str());
    std::fprintf(report, "  decoder   %s, %s", args.mode == "passive" ? "passive" : "active", layoutName(layout));
    if (args.delayMs) std::fprintf(report, ", surround delay %.1f ms", *args.delayMs);
    std::fprintf(report, ", block %d\n", block);
    std::fprintf(report, "  output    %s %s, %s", counted(channels, "channel").c_str(), names.c_str(),
                subtypeName(o.format));
    const int major = o.format & SF_FORMAT_TYPEMASK;
    if (o.masked && major == SF_FORMAT_WAVEX) std::fprintf(report, ", WAVE_FORMAT_EXTENSIBLE mask 0x%X", layoutMask(layout));
    else if (o.masked) std::fprintf(report, ", channel layout stored");
    else if (channels > 2 && o.streamed) std::fprintf(report, ", streamed without a channel mask");
    else if (channels > 2) std::fprintf(report, ", this file type stores no channel mask");
    std::string peaks, clips;
    for (int c = 0; c < channels; ++c) {
        peaks += std::string(c ? "   " : "") + speakers[c] + " " + formatDbfs(meters.peak(c));
        clips += std::string(c ? "   " : "") + speakers[c] + " " + std::to_string(meters.clipped(c));
    }
    std::fprintf(report, "\n  peak      %s\n", peaks.c_str());
    // The decoder's sums can pass +-1: a float output keeps them, a PCM word holds them at its limit.
    std::fprintf(report, "  clipped   %s   samples %s\n", clips.c_str(),
                 o.floatOut ? "at or over +-1, kept in the float output" : "held at the +-1 limit");
    if (layout == DecodeLayout::k40 || layout == DecodeLayout::k51)
        std::fprintf(report, "  steering  L %.1f %%   C %.1f %%   R %.1f %%   S %.1f %%   of the decoded energy\n",
                    100 * shares.share(0), 100 * shares.share(1), 100 * shares.share(2), 100 * shares.share(3));
    else
        std::fprintf(report, "  steering  none: the %s monitor passes Lt/Rt unsteered\n", layoutName(layout));
    printCarriage(report, carried, left);
    std::fprintf(report, "  speed     %.0fx real time (%.3f s)\n", wall > 0 ? seconds / wall : 0.0, wall);
}

}  // namespace

// What the speaker feeds' metadata says of their audio.
Rewrite decodeRewrite(const Arguments& args, DecodeLayout layout, int rate, int format) {
    Rewrite how;
    const int channels = layoutChannels(layout);
    const char* const* speakers = layoutSpeakers(layout);
    how.channelNames.assign(speakers, speakers + channels);
    const std::string what = std::string("Lt/Rt matrix decode, ") + (args.mode == "passive" ? "passive " : "active ") +
                             layoutName(layout);
    how.historyLine = codingHistoryLine("PCM", rate, bitsOfFormat(format),
                                        channels == 1 ? "mono" : channels == 2 ? "stereo" : "multichannel",
                                        "vantrel " VANTREL_VERSION " " + what);
    how.description = what;
    how.channelMask = layoutMask(layout);
    how.rate = rate;
    how.bits = bitsOfFormat(format);
    return how;
}

int runDecode(const Arguments& args) {
    requireOnly(args, {"--mode", "--layout", "--delay", "--param", "--plugin", "--block", "--format", "--type", "--quiet",
                       "--progress", "--no-metadata"});
    if (args.positional.size() != 2) throw Error(kExitUsage, "decode: needs IN and OUT (see vantrel --help)");
    const std::string& inPath = args.positional[0];
    const std::string& outPath = args.positional[1];
    const DecodeLayout layout = decodeLayoutNamed(args.layout.empty() ? "4.0" : args.layout);
    // The stereo and mono monitors pass Lt/Rt as they are: no steering, no surround.
    if (layout == DecodeLayout::kStereo || layout == DecodeLayout::kMono)
        for (const char* option : {"--mode", "--delay"})
            if (args.given.count(option))
                throw Error(kExitUsage, std::string(option) + ": needs --layout 4.0 or 5.1; the " + layoutName(layout) +
                                            " monitor passes Lt/Rt unsteered");
    checkOutputPath(outPath);
    outputContainer(outPath, args.type);
    const bool toStdout = isStandardStream(outPath);
    if (sameFile(inPath, outPath))
        throw Error(kExitUsage, outputName(outPath) + ": is also the input" +
                                    (isStandardStream(inPath) ? std::string(" (standard input)") : std::string()) +
                                    "; write the decoding elsewhere");
    // Standard output carries the audio then; the summary goes to stderr.
    std::FILE* const report = toStdout ? stderr : stdout;

    const Module module(args.plugin.empty() ? defaultDecoderPath() : args.plugin);
    InputFile in(inPath);
    if (in.channels() != 2)
        throw Error(kExitInput, in.path() + ": has " + counted(in.channels(), "channel") +
                                    "; decode takes an Lt/Rt pair (2 channels)");
    warnIfDecoderKeepsItsSet(in.path(), in.rate());
    const int rate = in.rate();
    const long long total = in.frames();  // -1: unknown
    const int channels = layoutChannels(layout);
    std::optional<Metadata> metadata;
    if (!args.noMetadata) {
        metadata = readMetadata(inPath, in.format(), in.frames());
        for (const auto& p : metadata->problems) std::fprintf(stderr, "vantrel: warning: %s: %s\n", in.path().c_str(), p.c_str());
    }
    DecodeOutput o = decodeOutput(outPath, args, in.format(), channels);
    // An extensible input keeps its header kind for the stereo and mono feeds too.
    if (metadata && channels <= 2 && !o.streamed && !toStdout && wantsExtensible(*metadata, o.format) &&
        (o.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
        o.format = SF_FORMAT_WAVEX | (o.format & SF_FORMAT_SUBMASK);
        o.masked = true;
    }
    const std::string formatNote = formatFallback(in.format(), o.format, args.format);
    if (!formatNote.empty()) std::fprintf(stderr, "vantrel: note: %s: %s\n", in.path().c_str(), formatNote.c_str());
    const std::vector<int> map = layoutChannelMap(layout);

    const auto start = std::chrono::steady_clock::now();
    DecoderInstance decoder(module, decoderSettings(args, layout), rate);
    OutputFile out(outPath, o.format, channels, rate, o.masked ? &map : nullptr);

    const bool showing = args.progress || (!args.quiet && isatty(STDERR_FILENO) && total > 5LL * rate);
    const int block = decoder.block();
    const int chunk = block * std::max(1, 16384 / block);
    std::vector<float> raw(static_cast<size_t>(chunk) * 2), decoded(static_cast<size_t>(chunk) * channels);
    ChannelMeters meters(channels, o.floatOut);
    SteeringShares shares;
    auto lastShown = start;
    ChunkReader reader(in, chunk, outputName(outPath));
    while (const int n = reader.next(raw.data())) {
        decoder.process(raw.data(), n, decoded.data(), &shares);
        meters.add(decoded.data(), n);
        out.write(decoded.data(), n);
        const auto now = std::chrono::steady_clock::now();
        if (showing && now - lastShown > std::chrono::milliseconds(100)) {
            showProgress(reader.done(), total, rate, start);
            lastShown = now;
        }
    }
    if (interrupted.load(std::memory_order_relaxed)) throw Error(kExitInterrupted, outputName(outPath) + ": interrupted");
    Metadata carried;
    std::vector<std::string> kept, left;
    std::function<void(int)> finish;
    if (metadata) {
        carried = rewritten(*metadata, decodeRewrite(args, layout, rate, o.format));
        addMetadata(out, carried, o.format, rate, kept, left, finish);
    }
    out.commit(finish);
    if (showing) std::fprintf(stderr, "\r\033[K");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (meters.nonFinite())
        std::fprintf(stderr, "vantrel: warning: %s: %s NaN or infinite; %s\n", outputName(outPath).c_str(),
                     counted(static_cast<long long>(meters.nonFinite()), "output sample").c_str(),
                     o.floatOut ? "they are kept in the float output" : "they are written as 0");
    if (args.quiet) return kExitOk;
    printDecodeSummary(report, args, in, outPath, layout, o, block, reader.done(), meters, shares, wall, kept, left);
    return kExitOk;
}

}  // namespace cli
