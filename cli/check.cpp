// check: an Lt/Rt file measured before delivery, with warnings where a
// listener in mono or through a decoder would lose or misplace something.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/audio_file.h"
#include "cli/commands.h"
#include "cli/chunk_reader.h"
#include "cli/decoder_instance.h"
#include "cli/errors.h"
#include "cli/interrupt.h"
#include "cli/loudness.h"
#include "cli/report.h"
#include "cli/true_peak.h"

namespace cli {
namespace {

constexpr double kAntiphase = -0.3;        // correlation below this vanishes in mono
constexpr double kSurroundWarning = 0.5;   // share of Lt-Rt energy
constexpr double kSilentMeanSquare = 1e-7;  // -70 dBFS: a window this quiet has no correlation
constexpr double kClipGapSeconds = 0.010;   // clipped samples closer than this are one stretch
constexpr size_t kMaxListed = 20;           // warnings of one kind listed before "and N more"

struct Warning {
    std::string kind;  // correlation, clipping, surround
    double start, end;  // seconds
    std::string text;
};

// The magnitude a sample of this word reaches at full scale, as libsndfile reads it.
double fullScale(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 127.0 / 128.0;
        case SF_FORMAT_PCM_16: return 32767.0 / 32768.0;
        case SF_FORMAT_PCM_24: return 8388607.0 / 8388608.0;
        case SF_FORMAT_PCM_32: return 1.0 - 1.0 / 16777216.0;  // as near as a float comes
        default: return 1.0;
    }
}

std::string dB(double ratio, const char* unit) {
    if (!(ratio > 0.0)) return std::string("-inf ") + unit;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f %s", 20.0 * std::log10(ratio), unit);
    return buf;
}

std::string jsonNumber(double v, int decimals) {
    if (!std::isfinite(v)) return "null";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

double toDb(double power) { return power > 0 ? 10.0 * std::log10(power) : -INFINITY; }

// Sums over 100 ms; four make a 400 ms correlation window.
struct SubBlock {
    double ll = 0, rr = 0, lr = 0;
    long frames = 0;
};

// What check measures while it reads: peaks, true peaks, loudness, the
// clipped stretches, the sums for the correlation windows, and the active
// decoder's steering.
class CheckMeters {
public:
    CheckMeters(const Module& decoderModule, int block, int rate, int format)
        : rate_(rate), clipLevel_(fullScale(format)), subFrames_(std::max(1L, std::lround(0.1 * rate))),
          decoder_(decoderModule, decoderSettings(block), rate), loudness_(rate), subs_(1) {}

    // n interleaved Lt/Rt frames, the first of them frame done of the file;
    // decoded: room for n frames of the decoder's 4.0.
    void add(const float* raw, int n, long long done, float* decoded) {
        loudness_.add(raw, n);
        truePeak_[0].add(raw, n, 2);
        truePeak_[1].add(raw + 1, n, 2);
        for (int i = 0; i < n; ++i) {
            const long long frame = done + i;
            const double l = raw[2 * i], r = raw[2 * i + 1];
            for (int c = 0; c < 2; ++c) {
                const double a = std::fabs(raw[2 * i + c]);
                peak_[c] = std::max(peak_[c], a);
                if (a >= clipLevel_) addClip(frame, c);
            }
            SubBlock& s = subs_.back();
            if (std::isfinite(l) && std::isfinite(r)) s.ll += l * l, s.rr += r * r, s.lr += l * r;
            if (++s.frames == subFrames_) subs_.emplace_back();
        }
        decoder_.process(raw, n, decoded, &shares_);
    }

    // Once the file is read.
    void finish() {
        closeClip();
        if (subs_.back().frames == 0) subs_.pop_back();
        for (int c = 0; c < 2; ++c) truePeakAll_[c] = std::max(truePeak_[c].finish(), peak_[c]);
    }

    double peak(int c) const { return peak_[c]; }
    double truePeak(int c) const { return truePeakAll_[c]; }
    double loudness() const { return loudness_.integrated(); }
    const SteeringShares& shares() const { return shares_; }
    const std::vector<SubBlock>& subBlocks() const { return subs_; }
    long subFrames() const { return subFrames_; }
    const std::vector<Warning>& clips() const { return clips_; }

private:
    static DecoderSettings decoderSettings(int block) {
        DecoderSettings ds;
        ds.block = block;
        return ds;
    }

    void addClip(long long frame, int c) {
        if (lastClip_ < 0 || frame - lastClip_ > kClipGapSeconds * rate_) {
            closeClip();
            clips_.push_back({"clipping", double(frame) / rate_, double(frame + 1) / rate_, ""});
            clipCount_ = 0;
            clipChannels_ = 0;
        }
        clips_.back().end = double(frame + 1) / rate_;
        ++clipCount_;
        clipChannels_ |= 1 << c;
        lastClip_ = frame;
    }

    void closeClip() {
        if (clips_.empty() || clips_.back().text.size()) return;
        Warning& w = clips_.back();
        w.text = "clipping: " + std::to_string(clipCount_) + " sample" + (clipCount_ > 1 ? "s" : "") +
                 " at full scale (" + (clipChannels_ == 3 ? "Lt, Rt" : clipChannels_ == 1 ? "Lt" : "Rt") + ")";
    }

    int rate_;
    double clipLevel_;
    long subFrames_;
    DecoderInstance decoder_;
    LoudnessMeter loudness_;
    TruePeakMeter truePeak_[2];
    double peak_[2] = {0, 0};
    double truePeakAll_[2] = {0, 0};
    SteeringShares shares_;
    std::vector<SubBlock> subs_;
    std::vector<Warning> clips_;
    long long clipCount_ = 0, lastClip_ = -1;
    int clipChannels_ = 0;
};

// Correlation per 400 ms window, stepping 100 ms (a file shorter than one
// window is one window), and the stretches that vanish in mono.
struct Correlation {
    SubBlock all;  // sums over the whole file
    size_t windows = 0;  // with signal in both channels
    double min = NAN, median = NAN;  // over those windows
    std::vector<Warning> antiphase;
};

Correlation correlate(const std::vector<SubBlock>& subs, long subFrames, int rate) {
    Correlation out;
    for (const SubBlock& s : subs)
        out.all.ll += s.ll, out.all.rr += s.rr, out.all.lr += s.lr, out.all.frames += s.frames;
    const size_t span = std::min<size_t>(4, std::max<size_t>(subs.size(), 1));
    std::vector<double> correlations;
    double stretchMin = 0;
    bool inStretch = false;
    for (size_t w = 0; w + span <= subs.size(); ++w) {
        SubBlock s;
        for (size_t k = w; k < w + span; ++k) s.ll += subs[k].ll, s.rr += subs[k].rr, s.lr += subs[k].lr, s.frames += subs[k].frames;
        const double start = double(w) * subFrames / rate, end = start + double(s.frames) / rate;
        const bool silent = s.ll / s.frames < kSilentMeanSquare || s.rr / s.frames < kSilentMeanSquare;
        const double r = silent ? NAN : s.lr / std::sqrt(s.ll * s.rr);
        if (!silent) correlations.push_back(r);
        if (r < kAntiphase) {
            if (!inStretch) out.antiphase.push_back({"correlation", start, end, ""}), stretchMin = r;
            out.antiphase.back().end = end;
            stretchMin = std::min(stretchMin, r);
            char buf[96];
            std::snprintf(buf, sizeof buf, "correlation down to %.2f: this stretch vanishes in mono", stretchMin);
            out.antiphase.back().text = buf;
            inStretch = true;
        } else {
            inStretch = false;
        }
    }
    out.windows = correlations.size();
    if (!correlations.empty()) {
        std::sort(correlations.begin(), correlations.end());
        out.min = correlations.front();
        const size_t mid = correlations.size() / 2;
        out.median = correlations.size() % 2 ? correlations[mid] : 0.5 * (correlations[mid - 1] + correlations[mid]);
    }
    return out;
}

// Every figure and warning of the report.
struct CheckReport {
    std::string file;
    int rate = 0;
    int format = 0;
    long long frames = 0;
    double seconds = 0;
    double peak[2] = {0, 0}, truePeak[2] = {0, 0};
    double lufs = 0;
    size_t correlationWindows = 0;
    double minCorrelation = NAN, medianCorrelation = NAN;
    double stereoEnergy = 0;
    double monoLossDb = NAN, surroundShare = NAN;
    SteeringShares shares;
    std::vector<Warning> warnings;  // in time order
};

CheckReport checkReport(const InputFile& in, long long frames, const CheckMeters& meters) {
    CheckReport r;
    r.file = in.path();
    r.rate = in.rate();
    r.format = in.format();
    r.frames = frames;
    r.seconds = static_cast<double>(frames) / r.rate;
    for (int c = 0; c < 2; ++c) r.peak[c] = meters.peak(c), r.truePeak[c] = meters.truePeak(c);
    r.lufs = meters.loudness();
    r.shares = meters.shares();
    const Correlation corr = correlate(meters.subBlocks(), meters.subFrames(), r.rate);
    r.correlationWindows = corr.windows;
    r.minCorrelation = corr.min;
    r.medianCorrelation = corr.median;
    // Mono: (Lt+Rt)/2 against the mean of Lt and Rt. Surround: Lt-Rt's share
    // of the energy of Lt+Rt and Lt-Rt together.
    const SubBlock& all = corr.all;
    r.stereoEnergy = all.ll + all.rr;
    r.monoLossDb = r.stereoEnergy > 0 ? toDb((all.ll + all.rr + 2 * all.lr) / (2 * r.stereoEnergy)) : NAN;
    r.surroundShare = r.stereoEnergy > 0 ? (all.ll + all.rr - 2 * all.lr) / (2 * r.stereoEnergy) : NAN;

    auto list = [&](const std::vector<Warning>& ws) {
        for (size_t i = 0; i < ws.size() && i < kMaxListed; ++i) r.warnings.push_back(ws[i]);
        if (ws.size() > kMaxListed)
            r.warnings.push_back({ws[0].kind, ws[kMaxListed].start, ws.back().end,
                                  "and " + std::to_string(ws.size() - kMaxListed) + " more stretches of " + ws[0].kind});
    };
    list(corr.antiphase);
    list(meters.clips());
    if (r.surroundShare > kSurroundWarning) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "surround share %.1f %% over 50 %%: a decoder puts most of it behind",
                      100 * r.surroundShare);
        r.warnings.push_back({"surround", 0.0, r.seconds, buf});
    }
    std::sort(r.warnings.begin(), r.warnings.end(), [](const Warning& a, const Warning& b) { return a.start < b.start; });
    return r;
}

void printJson(const CheckReport& r) {
    std::printf("{\n  \"file\": %s,\n  \"rate\": %d,\n  \"frames\": %lld,\n  \"seconds\": %s,\n",
                jsonString(r.file).c_str(), r.rate, r.frames, jsonNumber(r.seconds, 3).c_str());
    std::printf("  \"peak_dbfs\": [%s, %s],\n", jsonNumber(20 * std::log10(r.peak[0]), 2).c_str(),
                jsonNumber(20 * std::log10(r.peak[1]), 2).c_str());
    std::printf("  \"true_peak_dbtp\": [%s, %s],\n", jsonNumber(20 * std::log10(r.truePeak[0]), 2).c_str(),
                jsonNumber(20 * std::log10(r.truePeak[1]), 2).c_str());
    std::printf("  \"loudness_lufs\": %s,\n", jsonNumber(r.lufs, 1).c_str());
    std::printf("  \"correlation\": {\"min\": %s, \"median\": %s},\n", jsonNumber(r.minCorrelation, 3).c_str(),
                jsonNumber(r.medianCorrelation, 3).c_str());
    std::printf("  \"mono_loss_db\": %s,\n  \"surround_share\": %s,\n", jsonNumber(r.monoLossDb, 2).c_str(),
                jsonNumber(r.surroundShare, 4).c_str());
    std::printf("  \"steering\": {\"L\": %s, \"C\": %s, \"R\": %s, \"S\": %s},\n",
                jsonNumber(r.shares.share(0), 4).c_str(), jsonNumber(r.shares.share(1), 4).c_str(),
                jsonNumber(r.shares.share(2), 4).c_str(), jsonNumber(r.shares.share(3), 4).c_str());
    std::printf("  \"warnings\": [");
    for (size_t i = 0; i < r.warnings.size(); ++i)
        std::printf("%s\n    {\"kind\": %s, \"start\": %s, \"end\": %s, \"text\": %s}", i ? "," : "",
                    jsonString(r.warnings[i].kind).c_str(), jsonNumber(r.warnings[i].start, 3).c_str(),
                    jsonNumber(r.warnings[i].end, 3).c_str(), jsonString(r.warnings[i].text).c_str());
    std::printf("%s]\n}\n", r.warnings.empty() ? "" : "\n  ");
}

void printText(const CheckReport& r) {
    std::printf("%s: Lt/Rt, %d Hz, %s, %s (%lld frames)\n", r.file.c_str(), r.rate, subtypeName(r.format),
                formatDuration(r.seconds).c_str(), r.frames);
    std::printf("  peak         Lt %s   Rt %s\n", dB(r.peak[0], "dBFS").c_str(), dB(r.peak[1], "dBFS").c_str());
    std::printf("  true peak    Lt %s   Rt %s   (4x oversampled)\n", dB(r.truePeak[0], "dBTP").c_str(),
                dB(r.truePeak[1], "dBTP").c_str());
    if (std::isfinite(r.lufs)) std::printf("  loudness     %.1f LUFS integrated\n", r.lufs);
    else if (std::isnan(r.lufs)) std::printf("  loudness     not measured at this sample rate\n");
    else std::printf("  loudness     below the -70 LUFS gate\n");
    if (r.correlationWindows == 0) std::printf("  correlation  none: no 400 ms window has signal in both channels\n");
    else std::printf("  correlation  min %.2f   median %.2f   (400 ms windows)\n", r.minCorrelation, r.medianCorrelation);
    if (std::isfinite(r.monoLossDb)) std::printf("  mono fold    %+.2f dB   (Lt+Rt against Lt and Rt)\n", r.monoLossDb);
    else std::printf("  mono fold    %s\n", r.stereoEnergy > 0 ? "-inf dB: nothing is left in mono" : "silent file");
    if (std::isfinite(r.surroundShare)) std::printf("  surround     %.1f %% of the energy in Lt-Rt\n", 100 * r.surroundShare);
    std::printf("  steering     L %.1f %%   C %.1f %%   R %.1f %%   S %.1f %%   (active decoder)\n",
                100 * r.shares.share(0), 100 * r.shares.share(1), 100 * r.shares.share(2), 100 * r.shares.share(3));
    if (r.warnings.empty()) {
        std::printf("no warnings\n");
        return;
    }
    std::printf("warnings\n");
    for (const Warning& w : r.warnings)
        std::printf("  %s-%s  %s\n", formatDuration(w.start).c_str(), formatDuration(w.end).c_str(), w.text.c_str());
}

}  // namespace

int runCheck(const Arguments& args) {
    requireOnly(args, {"--json", "--plugin", "--block"});
    if (args.positional.size() != 1) throw Error(kExitUsage, "check: needs one Lt/Rt FILE");
    const Module module(args.plugin.empty() ? defaultDecoderPath() : args.plugin);
    InputFile in(args.positional[0]);
    if (in.channels() != 2)
        throw Error(kExitInput, in.path() + ": has " + std::to_string(in.channels()) +
                                    " channels; check takes an Lt/Rt pair (2 channels)");
    CheckMeters meters(module, args.block, in.rate(), in.format());
    const int chunk = args.block * std::max(1, 16384 / args.block);
    std::vector<float> raw(static_cast<size_t>(chunk) * 2), decoded(static_cast<size_t>(chunk) * 4);
    ChunkReader reader(in, chunk, in.path());
    for (int n; (n = reader.next(raw.data())) > 0;) meters.add(raw.data(), n, reader.done() - n, decoded.data());
    meters.finish();

    const CheckReport report = checkReport(in, reader.done(), meters);
    if (args.json) printJson(report);
    else printText(report);
    return report.warnings.empty() ? kExitOk : kExitFailure;
}

}  // namespace cli
