// encode and encode-stems: argument checks, the jobs, progress and summary.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "cli/audio_file.h"
#include "cli/commands.h"
#include "cli/delivery.h"
#include "cli/errors.h"
#include "cli/fold.h"
#include "cli/host.h"
#include "cli/output_format.h"
#include "cli/pad_path.h"
#include "cli/render.h"
#include "cli/report.h"

namespace cli {
namespace {

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool floatWord(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

const char* channelsName(int n) { return n == 1 ? "mono" : n == 2 ? "stereo" : nullptr; }

struct Progress {
    long long totalFrames = 0;
    bool totalKnown = true;  // not for a pipe or FIFO, which is opened only once
    double rate = 44100.0;
    std::chrono::steady_clock::time_point start;
    bool shown = false;
};

void showProgress(long long done, void* context) {
    auto& p = *static_cast<Progress*>(context);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
    const double speed = elapsed > 0 ? static_cast<double>(done) / p.rate / elapsed : 0.0;
    if (!p.totalKnown) {
        std::fprintf(stderr, "\r\033[Kencoding %s (%s) in %.1f s  %.0fx real time",
                     formatDuration(static_cast<double>(done) / p.rate).c_str(), counted(done, "frame").c_str(), elapsed,
                     speed);
    } else {
        const double pct = p.totalFrames > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(p.totalFrames) : 0;
        std::fprintf(stderr, "\r\033[Kencoding %5.1f%%  %s of %s  %.0fx real time", pct,
                     formatDuration(static_cast<double>(done) / p.rate).c_str(),
                     formatDuration(static_cast<double>(p.totalFrames) / p.rate).c_str(), speed);
    }
    std::fflush(stderr);
    p.shown = true;
}

std::string ditherNote(const JobSettings& s, int outFormat) {
    char buf[64];
    // None is the smallest amount, not silence: the feeds are dithered all the same.
    if (s.options.ditherBits == 0) std::snprintf(buf, sizeof buf, "dither None (still the 20-bit amount)");
    else if (s.options.ditherBits) std::snprintf(buf, sizeof buf, "dither %d bits", *s.options.ditherBits);
    else if (const int bits = ditherBitsForFormat(outFormat))
        std::snprintf(buf, sizeof buf, "dither %d bits for the output word", bits);
    else std::snprintf(buf, sizeof buf, "dither as the program sets it");
    return buf;
}

void printSummary(std::FILE* to, const EncodeJob& job, const JobSettings& s, const JobResult& r) {
    std::string from;
    if (job.kind == EncodeJob::kStems) {
        const char* speakers = "LCRS";
        for (int i = 0; i < 4; ++i)
            if (!job.inputs[i].empty()) from += (from.empty() ? "" : " + ") + std::string(1, speakers[i]) + " " + job.inputs[i];
    } else {
        from = inputName(job.inputs[0]);
    }
    const double seconds = static_cast<double>(r.frames) / r.rate;
    const char* ch = channelsName(r.inChannels);
    std::fprintf(to, "%s -> %s\n", from.c_str(), outputName(job.output).c_str());
    std::fprintf(to, "  input     %s, %d Hz, %s, %s (%s)%s%s\n",
                ch ? ch : counted(r.inChannels, "channel").c_str(), r.rate, subtypeName(r.inFormat),
                formatDuration(seconds).c_str(),
                counted(r.frames, "frame").c_str(), job.kind == EncodeJob::kLayout ? ", layout " : "",
                job.kind == EncodeJob::kLayout ? job.layout.c_str() : "");
    if (!r.routing.empty()) {
        std::string line;
        for (const auto& c : r.routing) line += (line.empty() ? "" : ", ") + c;
        std::fprintf(to, "  channels  %s\n", line.c_str());
    }
    std::fprintf(to, "  output    Lt/Rt, %s, %s, block %d\n", subtypeName(r.outFormat), ditherNote(s, r.outFormat).c_str(),
                s.block);
    if (!r.formatNote.empty()) std::fprintf(to, "  format    %s\n", r.formatNote.c_str());
    if (job.path)
        std::fprintf(to, "  pad path  %s, %s, %s between them\n", job.path->source.c_str(),
                     counted(static_cast<long long>(job.path->rows.size()), "row").c_str(),
                     job.path->motion == PathMotion::kHold ? "held" : "linear");
    std::fprintf(to, "  peak      Lt %s   Rt %s\n", formatDbfs(r.peak[0]).c_str(), formatDbfs(r.peak[1]).c_str());
    std::fprintf(to, "  clipped   Lt %llu   Rt %llu   samples at the +-1 limit\n",
                static_cast<unsigned long long>(r.clipped[0]), static_cast<unsigned long long>(r.clipped[1]));
    if (r.nonFinite[0] || r.nonFinite[1])
        std::fprintf(to, "  invalid   Lt %llu   Rt %llu   samples NaN or infinite, %s\n",
                     static_cast<unsigned long long>(r.nonFinite[0]), static_cast<unsigned long long>(r.nonFinite[1]),
                     floatWord(r.outFormat)
                         ? "kept in the float output"
                         : "written as 0");
    const LoudnessFigures& f = r.loudness;
    std::fprintf(to, "  true peak Lt %.1f dBTP   Rt %.1f dBTP\n", f.truePeak[0], f.truePeak[1]);
    if (std::isfinite(f.integrated))
        std::fprintf(to, "  loudness  %.1f LUFS integrated, range %.1f LU, maximum momentary %.1f, short-term %.1f LUFS\n",
                     f.integrated, f.range, f.maxMomentary, f.maxShortTerm);
    else std::fprintf(to, "  loudness  %s\n", unmeasuredLoudness(f));
    printCarriage(to, r.carried, r.left);
    std::fprintf(to, "  speed     %.0fx real time (%.3f s)\n", r.seconds > 0 ? seconds / r.seconds : 0.0, r.seconds);
}

// Loads the module and checks the options against what it reports.
void checkModule(const Module& module, const InstanceOptions& options) {
    Instance probe(module);
    checkAgainstModule(options, probe.numParams(), probe.numPrograms());
}

// encode --loudness and --spec: what the first pass found and the gain the
// second applies.
struct Normalisation {
    double measured = NAN, measuredPeak = NAN;  // LUFS, dBTP of the first pass
    double gainDb = 0;
    double overDb = 0;  // > 0: the target would have put the true peak this far over the ceiling
};

// Each job's gain from its first pass; a job that cannot be measured gets
// its error in place of a result.
Normalisation normalisation(const DeliveryStandard& standard, JobResult& first) {
    Normalisation n;
    n.measured = first.loudness.integrated;
    n.measuredPeak = first.loudness.maxTruePeak();
    if (std::isnan(n.measured)) {
        first.code = kExitInput;
        first.error += "loudness is not measured at " + std::to_string(first.rate) + " Hz; no gain can be set";
    } else if (std::isinf(n.measured)) {
        first.code = kExitInput;
        char target[32];
        std::snprintf(target, sizeof target, "%.1f LUFS", standard.target);
        first.error += std::string("loudness ") + unmeasuredLoudness(first.loudness) + "; no gain can reach " + target;
    }
    if (first.code != kExitOk) return n;
    n.gainDb = standard.target - n.measured;
    // The encoder is linear before its +-1 limit, which a ceiling at or under
    // 0 dBTP keeps it from: the true peak moves by the gain too.
    if (n.measuredPeak + n.gainDb > standard.truePeak) {
        n.overDb = n.measuredPeak + n.gainDb - standard.truePeak;
        n.gainDb -= n.overDb;
    }
    return n;
}

void printNormalisation(std::FILE* to, const DeliveryStandard& standard, const Normalisation& n, const JobResult& r) {
    std::fprintf(to, "  target    %.1f LUFS, true peak <= %.1f dBTP (%s): %+.2f dB before the encoder, from %.2f LUFS\n",
                 standard.target, standard.truePeak, standard.title.c_str(), n.gainDb, n.measured);
    if (n.overDb > 0)
        std::fprintf(to,
                     "  ceiling   %.1f LUFS would put the true peak at %+.1f dBTP, %.1f dB over the ceiling; delivered "
                     "%.1f LUFS instead, the true peak at the ceiling (no limiter)\n",
                     standard.target, n.measuredPeak + n.gainDb + n.overDb, n.overDb, r.loudness.integrated);
    const std::vector<Verdict> verdicts = judge(r.loudness, standard);
    for (const Verdict& v : verdicts)
        std::fprintf(to, "  %-9s %s against %s: %s%s\n", v.what == "integrated loudness" ? "delivery" : "", v.measured.c_str(),
                     v.limit.c_str(), v.pass ? "pass" : "FAIL, ", v.reason.c_str());
}

int runAll(const Arguments& args, std::vector<EncodeJob> jobs) {
    const std::optional<DeliveryStandard> delivery = resolveDelivery(args.delivery);
    if (delivery)
        for (const auto& job : jobs)
            for (const auto& in : job.inputs) {
                struct stat st;
                if (in.empty()) continue;
                // Two passes read each input twice; a pipe gives its audio once.
                if (isStandardStream(in) || (stat(in.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
                    throw Error(kExitUsage, std::string(args.given.count("--loudness") ? "--loudness" : "--spec") +
                                                ": reads " + inputName(in) +
                                                " twice (a pass to measure, one to encode); a pipe is read once: "
                                                "save it to a file first (standard output as OUT works)");
            }
    bool toStdout = false;
    for (const auto& job : jobs) {
        checkOutputPath(job.output);
        toStdout |= isStandardStream(job.output);
        outputContainer(job.output, args.type);
        for (const auto& in : job.inputs)
            if (!in.empty() && sameFile(in, job.output))
                throw Error(kExitUsage, outputName(job.output) + ": is also an input" +
                                            (isStandardStream(in) ? std::string(" (standard input)") : std::string()) +
                                            "; write the encoding elsewhere");
    }
    // Standard output carries the audio then; everything else goes to stderr.
    std::FILE* const report = toStdout ? stderr : stdout;
    const Module module(args.plugin.empty() ? defaultModulePath() : args.plugin);
    checkModule(module, args.instance);

    JobSettings settings;
    settings.module = &module;
    settings.options = args.instance;
    settings.block = args.block;
    settings.format = args.format;
    settings.type = args.type;
    settings.measure = !args.quiet;
    settings.metadata = !args.noMetadata;

    // Progress only where someone watches and the wait is worth a line.
    Progress progress;
    bool showing = args.progress;
    if (showing || (!args.quiet && isatty(STDERR_FILENO))) {
        for (const auto& job : jobs)
            for (const auto& in : job.inputs) {
                if (in.empty()) continue;
                // A pipe or FIFO gives its header to one reader only: the job.
                struct stat st;
                SF_INFO info{};
                SNDFILE* f = nullptr;
                if (!isStandardStream(in) && stat(in.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    f = sf_open(in.c_str(), SFM_READ, &info);
                if (f) {
                    progress.totalFrames += info.frames;
                    progress.rate = info.samplerate;
                    sf_close(f);
                } else {
                    progress.totalKnown = false;
                }
                break;  // the stems of a job run together
            }
        showing = showing || !progress.totalKnown || static_cast<double>(progress.totalFrames) / progress.rate > 5.0;
    }
    progress.start = std::chrono::steady_clock::now();

    std::vector<Normalisation> gains(jobs.size());
    std::vector<JobResult> failed(jobs.size());  // first passes that found no gain
    if (delivery) {
        JobSettings first = settings;
        first.measureOnly = true;
        auto measured = runJobs(jobs, first, args.jobs, showing ? showProgress : nullptr, &progress);
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (measured[i].code == kExitOk) {
                measured[i].error = outputName(jobs[i].output) + ": ";
                gains[i] = normalisation(*delivery, measured[i]);
            }
            if (measured[i].code != kExitOk) failed[i] = measured[i];
            jobs[i].gain = static_cast<float>(std::pow(10.0, gains[i].gainDb / 20.0));
        }
        // The summary's measuring is the check of what the gain delivered.
        settings.measure = true;
        progress.start = std::chrono::steady_clock::now();
    }
    std::vector<EncodeJob> toRun;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (failed[i].code == -1) toRun.push_back(jobs[i]);
    const auto ran = runJobs(toRun, settings, args.jobs, showing ? showProgress : nullptr, &progress);
    std::vector<JobResult> results(jobs.size());
    for (size_t i = 0, k = 0; i < jobs.size(); ++i) results[i] = failed[i].code == -1 ? ran[k++] : failed[i];
    if (progress.shown) std::fprintf(stderr, "\r\033[K");

    int status = kExitOk;
    double audio = 0, wall = 0;
    int written = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const JobResult& r = results[i];
        if (r.code != kExitOk) {
            // An interrupt is reported once, for the whole run.
            if (r.code != kExitInterrupted) std::fprintf(stderr, "vantrel: %s\n", r.error.c_str());
            if (status == kExitOk) status = r.code;
            continue;
        }
        for (const auto& w : r.warnings) std::fprintf(stderr, "vantrel: warning: %s\n", w.c_str());
        if (!r.formatNote.empty())
            std::fprintf(stderr, "vantrel: note: %s: %s\n", inputName(jobs[i].inputs[0]).c_str(), r.formatNote.c_str());
        if (const auto bad = r.nonFinite[0] + r.nonFinite[1])
            std::fprintf(stderr, "vantrel: warning: %s: %s NaN or infinite; %s\n", outputName(jobs[i].output).c_str(),
                         counted(static_cast<long long>(bad), "output sample").c_str(),
                         floatWord(r.outFormat)
                             ? "they are kept in the float output"
                             : "they are written as 0");
        if (!args.quiet) printSummary(report, jobs[i], settings, r);
        if (delivery) {
            if (!args.quiet) printNormalisation(report, *delivery, gains[i], r);
            if (!allPass(judge(r.loudness, *delivery))) {
                if (args.quiet)
                    std::fprintf(stderr, "vantrel: %s: does not meet %s\n", outputName(jobs[i].output).c_str(),
                                 delivery->title.c_str());
                if (status == kExitOk) status = kExitDelivery;
            }
        }
        audio += static_cast<double>(r.frames) / r.rate;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count();
        ++written;
    }
    if (!args.quiet && jobs.size() > 1)
        std::fprintf(report, "total       %d of %zu files written, %s of audio, %.0fx real time (%.3f s, %s)\n", written,
                    jobs.size(), formatDuration(audio).c_str(), wall > 0 ? audio / wall : 0.0, wall,
                    counted(args.jobs, "job").c_str());
    return status;
}

std::set<std::string> encodeOptions() {
    std::set<std::string> allowed = kInstanceOptions;
    allowed.insert({"--format", "--type", "--quiet", "--progress", "--no-metadata", "--loudness", "--spec", "--true-peak",
                    "--tolerance"});
    return allowed;
}

}  // namespace

int runEncode(const Arguments& args) {
    std::set<std::string> allowed = encodeOptions();
    allowed.insert({"--jobs", "--out-dir", "--layout", "--lfe", "--surround", "--pad-path", "--pad-motion"});
    requireOnly(args, allowed);
    // Every path is read before anything is written: a bad row writes nothing.
    const PathMotion motion = args.padMotion == "hold" ? PathMotion::kHold : PathMotion::kLinear;
    auto loadPath = [&](const std::string& file) {
        auto path = std::make_shared<PadPath>(readPadPath(file));
        path->motion = motion;
        return std::shared_ptr<const PadPath>(std::move(path));
    };
    std::shared_ptr<const PadPath> padPath;
    if (!args.padPath.empty()) {
        if (args.instance.pad) throw Error(kExitUsage, "--pad-path: takes the place of --pad; give one of them");
        if (args.given.count("--layout"))
            throw Error(kExitUsage, "--pad-path: does not apply with --layout; each channel sits at its speaker");
        padPath = loadPath(args.padPath);
    } else if (args.given.count("--pad-motion") && args.outDir.empty()) {
        throw Error(kExitUsage, "--pad-motion: applies only with --pad-path (or a batch's NAME.pad.csv)");
    }

    // Options that only another option gives a meaning: refused without it.
    if (args.lfeDb && args.layout != "5.1" && args.layout != "7.1")
        throw Error(kExitUsage, "--lfe: needs --layout 5.1 or 7.1, which have an LFE channel");
    if (args.given.count("--jobs") && args.outDir.empty())
        throw Error(kExitUsage, "--jobs: needs --out-dir D and its several files; one IN OUT runs alone");

    EncodeJob::Kind kind = EncodeJob::kFile;
    if (args.given.count("--surround") && !isSurroundLayout(args.layout))
        throw Error(kExitUsage, "--surround: applies only with --layout 5.0, 5.1 or 7.1, which have surrounds");
    if (args.given.count("--layout")) {
        kind = EncodeJob::kLayout;
        const std::string& l = args.layout;
        std::set<char> seen;
        if (isSurroundLayout(l)) seen.insert('L');
        else for (const char c : l) {
            if (std::string("LCRS-").find(c) == std::string::npos)
                throw Error(kExitUsage, "--layout: '" + l + "' may hold only L, C, R, S and - (a skipped channel)");
            if (c != '-' && !seen.insert(c).second)
                throw Error(kExitUsage, "--layout: '" + l + "' names " + std::string(1, c) + " twice");
        }
        if (seen.empty()) throw Error(kExitUsage, "--layout: '" + l + "' names no speaker");
        if (args.instance.pad) throw Error(kExitUsage, "--pad: does not apply with --layout; each channel sits at its speaker");
    }

    std::vector<EncodeJob> jobs;
    const auto& pos = args.positional;
    if (args.outDir.empty()) {
        if (pos.size() > 2) throw Error(kExitUsage, "encode: several inputs need --out-dir D");
        if (pos.size() < 2) throw Error(kExitUsage, "encode: needs IN and OUT (see vantrel --help)");
        EncodeJob job;
        job.kind = kind;
        job.inputs = {pos[0]};
        job.layout = args.layout;
        job.lfeDb = args.lfeDb;
        job.sides = args.sides;
        job.output = pos[1];
        job.path = padPath;
        jobs.push_back(job);
    } else {
        if (pos.empty()) throw Error(kExitUsage, "encode: no input files");
        // A batch's folder is made when missing, as a user asking for one expects; its parent must exist.
        struct stat st;
        if (stat(args.outDir.c_str(), &st) != 0) {
            if (errno != ENOENT || mkdir(args.outDir.c_str(), 0777) != 0)
                throw Error(kExitOutput, args.outDir + ": cannot make the output directory: " + std::strerror(errno));
        } else if (!S_ISDIR(st.st_mode)) {
            throw Error(kExitOutput, args.outDir + ": not a directory");
        }
        std::map<std::string, std::string> names;
        for (const auto& in : pos) {
            if (isStandardStream(in)) throw Error(kExitUsage, "-: standard input needs an OUT, not --out-dir");
            EncodeJob job;
            job.kind = kind;
            job.inputs = {in};
            job.layout = args.layout;
            job.lfeDb = args.lfeDb;
            job.sides = args.sides;
            job.output = args.outDir + "/" + baseName(in);
            if (!names.emplace(job.output, in).second)
                throw Error(kExitUsage, in + ": same name as " + names[job.output] + "; both would write " + job.output);
            // NAME.wav moves as NAME.pad.csv beside it says, over any --pad-path.
            job.path = padPath;
            const auto dot = in.rfind('.');
            const std::string sidecar =
                (dot == std::string::npos || in.find('/', dot) != std::string::npos ? in : in.substr(0, dot)) + ".pad.csv";
            if (stat(sidecar.c_str(), &st) == 0) {
                if (kind != EncodeJob::kFile)
                    throw Error(kExitUsage, sidecar + ": a pad path does not apply with --layout; move it aside");
                if (args.instance.pad) throw Error(kExitUsage, sidecar + ": a pad path takes the place of --pad; give one of them");
                job.path = loadPath(sidecar);
            }
            jobs.push_back(job);
        }
    }
    return runAll(args, jobs);
}

int runEncodeStems(const Arguments& args) {
    requireOnly(args, encodeOptions());
    if (args.instance.pad) throw Error(kExitUsage, "--pad: does not apply to stems; each stem sits at its speaker");
    if (args.positional.size() != 5) throw Error(kExitUsage, "encode-stems: needs L C R S OUT ('-' for a missing stem)");
    EncodeJob job;
    job.kind = EncodeJob::kStems;
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const std::string& s = args.positional[i];
        job.inputs.push_back(s == "-" ? std::string() : s);
        any |= s != "-";
    }
    if (!any) throw Error(kExitUsage, "encode-stems: no stems given (all four are '-')");
    job.output = args.positional[4];
    return runAll(args, {job});
}

}  // namespace cli
