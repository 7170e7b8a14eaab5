// check: an Lt/Rt file measured before delivery, with warnings where a
// listener in mono or through a decoder would lose or misplace something,
// a verdict against a loudness delivery standard, and the QC page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/audio_file.h"
#include "cli/chunk_reader.h"
#include "cli/commands.h"
#include "cli/decoder_instance.h"
#include "cli/delivery.h"
#include "cli/errors.h"
#include "cli/programme.h"
#include "cli/qc_report.h"
#include "cli/report.h"

namespace cli {
namespace {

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

std::string level(double v, const char* unit) {
    if (std::isnan(v)) return "not measured";
    if (std::isinf(v)) return std::string(v < 0 ? "-inf " : "+inf ") + unit;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, unit);
    return buf;
}

std::string jsonNumber(double v, int decimals) {
    if (!std::isfinite(v)) return "null";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Every figure and warning of the report.
struct CheckReport {
    std::string file;
    int format = 0;
    Programme p;
    std::optional<DeliveryStandard> standard;
    std::vector<Verdict> verdicts;
};

void printJson(const CheckReport& r) {
    const Programme& p = r.p;
    const LoudnessFigures& f = p.loudness;
    std::printf("{\n  \"file\": %s,\n  \"rate\": %d,\n  \"frames\": %lld,\n  \"seconds\": %s,\n",
                jsonString(r.file).c_str(), p.rate, p.frames, jsonNumber(p.seconds, 3).c_str());
    std::printf("  \"peak_dbfs\": [%s, %s],\n", jsonNumber(20 * std::log10(p.peak[0]), 2).c_str(),
                jsonNumber(20 * std::log10(p.peak[1]), 2).c_str());
    std::printf("  \"true_peak_dbtp\": [%s, %s],\n", jsonNumber(f.truePeak[0], 2).c_str(),
                jsonNumber(f.truePeak[1], 2).c_str());
    std::printf("  \"non_finite_samples\": [%llu, %llu],\n", p.nonFinite[0], p.nonFinite[1]);
    std::printf("  \"loudness_lufs\": %s,\n", jsonNumber(f.integrated, 1).c_str());
    std::printf("  \"loudness_range_lu\": %s,\n", jsonNumber(f.range, 1).c_str());
    std::printf("  \"max_momentary_lufs\": %s,\n  \"max_short_term_lufs\": %s,\n", jsonNumber(f.maxMomentary, 1).c_str(),
                jsonNumber(f.maxShortTerm, 1).c_str());
    std::printf("  \"correlation\": {\"min\": %s, \"median\": %s},\n", jsonNumber(p.minCorrelation, 3).c_str(),
                jsonNumber(p.medianCorrelation, 3).c_str());
    std::printf("  \"mono_loss_db\": %s,\n  \"surround_share\": %s,\n", jsonNumber(p.monoLossDb, 2).c_str(),
                jsonNumber(p.surroundShare, 4).c_str());
    std::printf("  \"steering\": {\"L\": %s, \"C\": %s, \"R\": %s, \"S\": %s},\n", jsonNumber(p.steering[0], 4).c_str(),
                jsonNumber(p.steering[1], 4).c_str(), jsonNumber(p.steering[2], 4).c_str(),
                jsonNumber(p.steering[3], 4).c_str());
    if (r.standard) {
        std::printf("  \"delivery\": {\"standard\": %s, \"title\": %s, \"pass\": %s, \"checks\": [", jsonString(r.standard->name).c_str(),
                    jsonString(r.standard->title).c_str(), allPass(r.verdicts) ? "true" : "false");
        for (size_t i = 0; i < r.verdicts.size(); ++i) {
            const Verdict& v = r.verdicts[i];
            std::printf("%s\n    {\"what\": %s, \"measured\": %s, \"limit\": %s, \"pass\": %s, \"reason\": %s}",
                        i ? "," : "", jsonString(v.what).c_str(), jsonString(v.measured).c_str(),
                        jsonString(v.limit).c_str(), v.pass ? "true" : "false", jsonString(v.reason).c_str());
        }
        std::printf("\n  ]},\n");
    }
    std::printf("  \"warnings\": [");
    for (size_t i = 0; i < p.warnings.size(); ++i)
        std::printf("%s\n    {\"kind\": %s, \"start\": %s, \"end\": %s, \"text\": %s}", i ? "," : "",
                    jsonString(p.warnings[i].kind).c_str(), jsonNumber(p.warnings[i].start, 3).c_str(),
                    jsonNumber(p.warnings[i].end, 3).c_str(), jsonString(p.warnings[i].text).c_str());
    std::printf("%s]\n}\n", p.warnings.empty() ? "" : "\n  ");
}

void printText(const CheckReport& r) {
    const Programme& p = r.p;
    const LoudnessFigures& f = p.loudness;
    std::printf("%s: Lt/Rt, %d Hz, %s, %s (%s)\n", r.file.c_str(), p.rate, subtypeName(r.format),
                formatDuration(p.seconds).c_str(), counted(p.frames, "frame").c_str());
    std::printf("  peak         Lt %s   Rt %s\n", dB(p.peak[0], "dBFS").c_str(), dB(p.peak[1], "dBFS").c_str());
    std::printf("  true peak    Lt %s   Rt %s   (4x oversampled)\n", level(f.truePeak[0], "dBTP").c_str(),
                level(f.truePeak[1], "dBTP").c_str());
    if (p.nonFinite[0] || p.nonFinite[1])
        std::printf("  non-finite   Lt %llu   Rt %llu   NaN or infinite samples, measured as 0\n", p.nonFinite[0],
                    p.nonFinite[1]);
    if (std::isfinite(f.integrated)) {
        std::printf("  loudness     %.1f LUFS integrated\n", f.integrated);
        std::printf("  range        %.1f LU   (3 s windows, EBU Tech 3342)\n", f.range);
    } else {
        std::printf("  loudness     %s\n", unmeasuredLoudness(f));
    }
    if (!std::isnan(f.maxMomentary))
        std::printf("  maximum      momentary %s   short-term %s\n", level(f.maxMomentary, "LUFS").c_str(),
                    level(f.maxShortTerm, "LUFS").c_str());
    if (std::isnan(p.minCorrelation)) std::printf("  correlation  none: no 400 ms window has signal in both channels\n");
    else std::printf("  correlation  min %.2f   median %.2f   (400 ms windows)\n", p.minCorrelation, p.medianCorrelation);
    if (std::isfinite(p.monoLossDb)) std::printf("  mono fold    %+.2f dB   (Lt+Rt against Lt and Rt)\n", p.monoLossDb);
    else std::printf("  mono fold    %s\n", p.silent ? "silent file" : "-inf dB: nothing is left in mono");
    if (std::isfinite(p.surroundShare)) std::printf("  surround     %.1f %% of the energy in Lt-Rt\n", 100 * p.surroundShare);
    std::printf("  steering     L %.1f %%   C %.1f %%   R %.1f %%   S %.1f %%   (active decoder)\n", 100 * p.steering[0],
                100 * p.steering[1], 100 * p.steering[2], 100 * p.steering[3]);
    if (r.standard) {
        std::printf("%s: %s\n", r.standard->title.c_str(), allPass(r.verdicts) ? "PASS" : "FAIL");
        for (const Verdict& v : r.verdicts)
            std::printf("  %-28s %-12s %-18s %s%s\n", v.what.c_str(), v.measured.c_str(), v.limit.c_str(),
                        v.pass ? "pass" : "FAIL: ", v.reason.c_str());
    }
    if (p.warnings.empty()) {
        std::printf("no warnings\n");
        return;
    }
    std::printf("warnings\n");
    for (const Warning& w : p.warnings)
        std::printf("  %s-%s  %s\n", formatDuration(w.start).c_str(), formatDuration(w.end).c_str(), w.text.c_str());
}

std::string containerName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "audio";
    const std::string name = info.name;
    return name.substr(0, name.find(' '));
}

}  // namespace

int runCheck(const Arguments& args) {
    requireOnly(args, {"--json", "--plugin", "--block", "--spec", "--target", "--true-peak", "--tolerance", "--report"});
    if (args.positional.size() != 1) throw Error(kExitUsage, "check: needs one Lt/Rt FILE");
    const std::optional<DeliveryStandard> standard = resolveDelivery(args.delivery);
    if (!args.reportPath.empty()) checkOutputPath(args.reportPath);
    const Module module(args.plugin.empty() ? defaultDecoderPath() : args.plugin);
    InputFile in(args.positional[0]);
    if (in.channels() != 2)
        throw Error(kExitInput, in.path() + ": has " + counted(in.channels(), "channel") +
                                    "; check takes an Lt/Rt pair (2 channels)");
    warnIfDecoderKeepsItsSet(in.path(), in.rate());
    DecoderSettings ds;
    ds.block = args.block;
    DecoderInstance decoder(module, ds, in.rate());
    ProgrammeMeter meter(in.rate(), fullScale(in.format()));
    const int chunk = args.block * std::max(1, 16384 / args.block);
    std::vector<float> raw(static_cast<size_t>(chunk) * 2), decoded(static_cast<size_t>(chunk) * 4);
    ChunkReader reader(in, chunk, in.path());
    for (int n; (n = reader.next(raw.data())) > 0;) {
        meter.screen(raw.data(), n);
        // Split where the meter's 100 ms steps end, so each step gets the
        // decoder's steering of its own frames.
        for (long at = 0; at < n;) {
            const long m = std::min<long>(n - at, meter.framesLeftInStep());
            meter.add(raw.data() + 2 * at, m);
            SteeringShares shares;
            decoder.process(raw.data() + 2 * at, m, decoded.data(), &shares);
            meter.addSteering(shares.energy);
            at += m;
        }
    }

    CheckReport report;
    report.file = in.path();
    report.format = in.format();
    report.standard = standard;
    report.p = meter.finish(standard ? standard->truePeak : 0.0, standard ? &*standard : nullptr);
    if (standard) report.verdicts = judge(report.p.loudness, *standard);
    if (!args.reportPath.empty()) {
        const ReportIdentity identity{in.path(), containerName(in.format()) + ", " + subtypeName(in.format()),
                                      in.timeReference()};
        writeQcReport(args.reportPath, qcReportHtml(identity, report.p, standard ? &*standard : nullptr, report.verdicts));
    }
    if (args.json) printJson(report);
    else printText(report);
    if (standard && !allPass(report.verdicts)) return kExitDelivery;
    return report.p.warnings.empty() ? kExitOk : kExitFailure;
}

}  // namespace cli
