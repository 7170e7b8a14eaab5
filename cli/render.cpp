#include "cli/render.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/audio_file.h"
#include "cli/errors.h"
#include "cli/fold.h"
#include "cli/host.h"
#include "cli/metadata_file.h"
#include "cli/output_format.h"
#include "cli/output_stats.h"
#include "cli/report.h"

namespace cli {

const Pad kSpeakerPads[4] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f}};

namespace {

const char kSpeakerNames[4] = {'L', 'C', 'R', 'S'};

// Frames read and written per file access; a whole number of blocks, so the
// instances see blocks of exactly --block frames from the first frame on.
int chunkFramesFor(int block) { return block * std::max(1, 16384 / block); }

// One instance and the mono or stereo signal it is fed.
struct Feed {
    int file = 0;
    int left = 0, right = 0;  // channels of that file; equal for a mono feed
    const Pad* pad = nullptr;
    std::vector<std::pair<int, float>> mix;  // when set: a mono feed summed from these (channel, gain)
    float toLt = 1.0f, toRt = 1.0f;          // weights of the instance's outputs in the sum
    std::unique_ptr<Instance> instance;
    std::vector<float> l, r;
};

std::string describeSpeaker(int s) { return std::string(1, kSpeakerNames[s]); }

// The processors this thread may run on (taskset, cgroups' cpusets).
int cpusToRunOn() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

// The files of one job and the feeds they give, in L C R S order.
struct Inputs {
    std::vector<std::unique_ptr<InputFile>> files;
    std::vector<Feed> feeds;
    std::vector<std::string> routing;  // surround layouts: what became of each input channel

    const InputFile& first() const { return *files.front(); }
    // -1 while a stream's length is unknown: it ends where its reads do.
    long long frames() const {
        for (const auto& f : files)
            if (f->frames() < 0) return -1;
        return first().frames();
    }
};

// Stems: one file per speaker, mono or stereo, all of one rate and length.
Inputs openStems(const EncodeJob& job) {
    Inputs in;
    for (int s = 0; s < 4; ++s) {
        if (job.inputs[s].empty()) continue;
        in.files.push_back(std::make_unique<InputFile>(job.inputs[s]));
        const InputFile& f = *in.files.back();
        if (f.channels() != 1 && f.channels() != 2)
            throw Error(kExitInput, f.path() + ": stem " + describeSpeaker(s) + " has " +
                                        counted(f.channels(), "channel") + "; stems are mono or stereo");
        Feed feed;
        feed.file = static_cast<int>(in.files.size()) - 1;
        feed.right = f.channels() - 1;
        feed.pad = &kSpeakerPads[s];
        in.feeds.push_back(std::move(feed));
    }
    const InputFile& first = in.first();
    for (const auto& f : in.files) {
        if (f->rate() != first.rate())
            throw Error(kExitInput, "stems differ in sample rate: " + first.path() + " " +
                                        std::to_string(first.rate()) + " Hz, " + f->path() + " " +
                                        std::to_string(f->rate()) + " Hz");
        if (f->frames() >= 0 && first.frames() >= 0 && f->frames() != first.frames())
            throw Error(kExitInput, "stems differ in length: " + first.path() + " " +
                                        counted(first.frames(), "frame") + ", " + f->path() + " " +
                                        counted(f->frames(), "frame"));
    }
    return in;
}

// One file: mono or stereo at the pad, or its channels to the speakers by
// --layout, folded for the surround layouts.
Inputs openFile(const EncodeJob& job) {
    Inputs in;
    in.files.push_back(std::make_unique<InputFile>(job.inputs[0]));
    const InputFile& f = *in.files.back();
    if (job.kind == EncodeJob::kFile) {
        if (f.channels() != 1 && f.channels() != 2)
            throw Error(kExitInput, f.path() + ": has " + counted(f.channels(), "channel") +
                                        "; encode takes mono or stereo (--layout for more)");
        Feed feed;
        feed.right = f.channels() - 1;
        in.feeds.push_back(std::move(feed));
    } else if (isSurroundLayout(job.layout)) {
        Fold fold = foldFor(f.path(), job.layout, f.channels(), f.channelMap(), job.lfeDb, job.sides);
        for (int s = 0; s < 4; ++s) {
            if (fold.feeds[s].empty()) continue;
            Feed feed;
            feed.pad = &kSpeakerPads[s];
            feed.mix = std::move(fold.feeds[s]);
            in.feeds.push_back(std::move(feed));
        }
        // Each side through the S path, its outputs weighed towards its own side.
        for (int side = 0; side < 2; ++side) {
            if (fold.sides[side].empty()) continue;
            Feed feed;
            feed.pad = &kSpeakerPads[3];
            feed.mix = std::move(fold.sides[side]);
            const float own = kOwnSide / kSurroundFold, other = kOtherSide / kSurroundFold;
            feed.toLt = side == 0 ? own : other;
            feed.toRt = side == 0 ? other : own;
            in.feeds.push_back(std::move(feed));
        }
        in.routing = std::move(fold.routing);
    } else {
        if (static_cast<int>(job.layout.size()) != f.channels())
            throw Error(kExitInput, f.path() + ": has " + counted(f.channels(), "channel") + "; --layout " +
                                        job.layout + " names " + std::to_string(job.layout.size()));
        // In speaker order, whatever the channel order: the instances
        // share one dither generator, so their order is part of the sound.
        for (int s = 0; s < 4; ++s) {
            const auto c = job.layout.find(kSpeakerNames[s]);
            if (c == std::string::npos) continue;
            Feed feed;
            feed.left = feed.right = static_cast<int>(c);
            feed.pad = &kSpeakerPads[s];
            in.feeds.push_back(std::move(feed));
        }
    }
    return in;
}

// An instance per feed, configured, set and running.
void startInstances(std::vector<Feed>& feeds, const JobSettings& settings, int rate, int wordDither) {
    const int block = settings.block;
    for (Feed& feed : feeds) {
        feed.instance = std::make_unique<Instance>(*settings.module);
        feed.instance->configure(static_cast<float>(rate), block);
        applyOptions(*feed.instance, settings.options, feed.pad, wordDither);
        feed.instance->resume();
        feed.l.resize(static_cast<size_t>(block));
        if (feed.right != feed.left) feed.r.resize(static_cast<size_t>(block));
    }
}

// The next n frames of every file into raw, one buffer per file. Answers
// the frames read: n, or for streams what they held, 0 at their end.
int readChunk(Inputs& in, std::vector<std::vector<float>>& raw, int n, long long done, long long totalFrames) {
    sf_count_t got[4] = {};
    for (size_t i = 0; i < in.files.size(); ++i) {
        got[i] = in.files[i]->read(raw[i].data(), n);
        if (totalFrames >= 0 && got[i] != n)
            throw Error(kExitInput, in.files[i]->path() + ": ended early, at frame " + std::to_string(done + got[i]) +
                                        " of " + std::to_string(totalFrames));
    }
    if (totalFrames >= 0) return n;
    // A short read is the end of a stream; stems end together.
    for (size_t i = 1; i < in.files.size(); ++i)
        if (got[i] != got[0])
            throw Error(kExitInput, "stems differ in length: " + in.files[0]->path() + " ends at frame " +
                                        std::to_string(done + std::min(got[0], got[i])) + ", " +
                                        in.files[i]->path() + " does not");
    return static_cast<int>(got[0]);
}

// One block's Lt/Rt: the sum of every instance's output.
struct BlockSum {
    explicit BlockSum(int block)
        : lt(static_cast<size_t>(block)), rt(lt.size()), feedLt(lt.size()), feedRt(lt.size()) {}
    std::vector<float> lt, rt;
    std::vector<float> feedLt, feedRt;  // the second and later instances' outputs
};

// The m frames at frame b of the chunk in raw through every instance in
// L C R S order on this one thread, as a host's audio thread runs the
// plug-ins of a bus. Each feed is split from its file's channels block by
// block, so that the buffers between the file and the instances stay in the
// cache.
void encodeBlock(Inputs& in, const std::vector<std::vector<float>>& raw, int b, int m, float gain, BlockSum& sum) {
    for (size_t k = 0; k < in.feeds.size(); ++k) {
        Feed& feed = in.feeds[k];
        const int channels = in.files[static_cast<size_t>(feed.file)]->channels();
        const float* src = raw[static_cast<size_t>(feed.file)].data() + static_cast<size_t>(b) * channels;
        float* l = feed.l.data();
        float* r = feed.r.data();
        if (!feed.mix.empty()) {
            for (int i = 0; i < m; ++i) l[i] = feed.mix[0].second * src[i * channels + feed.mix[0].first];
            for (size_t j = 1; j < feed.mix.size(); ++j)
                for (int i = 0; i < m; ++i) l[i] += feed.mix[j].second * src[i * channels + feed.mix[j].first];
        } else if (channels == 2 && !feed.r.empty()) {
            // The common case, in a loop of fixed stride that vectorises.
            for (int i = 0; i < m; ++i) {
                l[i] = src[2 * i];
                r[i] = src[2 * i + 1];
            }
        } else {
            for (int i = 0; i < m; ++i) l[i] = src[i * channels + feed.left];
            if (!feed.r.empty())
                for (int i = 0; i < m; ++i) r[i] = src[i * channels + feed.right];
        }
        if (gain != 1.0f) {
            for (int i = 0; i < m; ++i) l[i] *= gain;
            if (!feed.r.empty())
                for (int i = 0; i < m; ++i) r[i] *= gain;
        }
        if (feed.r.empty()) r = l;
        if (feed.toLt != 1.0f || feed.toRt != 1.0f) {
            feed.instance->process(l, r, sum.feedLt.data(), sum.feedRt.data(), m);
            for (int i = 0; i < m; ++i) {
                const float wl = feed.toLt * sum.feedLt[i], wr = feed.toRt * sum.feedRt[i];
                sum.lt[i] = k == 0 ? wl : sum.lt[i] + wl;
                sum.rt[i] = k == 0 ? wr : sum.rt[i] + wr;
            }
        } else if (k == 0) {
            feed.instance->process(l, r, sum.lt.data(), sum.rt.data(), m);
        } else {
            feed.instance->process(l, r, sum.feedLt.data(), sum.feedRt.data(), m);
            for (int i = 0; i < m; ++i) {
                sum.lt[i] += sum.feedLt[i];
                sum.rt[i] += sum.feedRt[i];
            }
        }
    }
}

bool anyNonFinite(const float* x, long n) {
    std::uint32_t any = 0;
    for (long i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &x[i], 4);
        any |= (bits & 0x7F800000u) == 0x7F800000u;
    }
    return any != 0;
}

// NaN and infinities from the plug-in in one block, counted per channel when
// count is given. A PCM word cannot hold them (libsndfile would write full
// scale), so with zero they become silence; a float output keeps them, and
// the answer says whether any were kept.
bool screenNonFinite(float* lt, float* rt, long frames, bool zero, std::uint64_t count[2]) {
    bool kept = false;
    float* x[2] = {lt, rt};
    for (int c = 0; c < 2; ++c) {
        if (!anyNonFinite(x[c], frames)) continue;
        for (long i = 0; i < frames; ++i)
            if (!std::isfinite(x[c][i])) {
                if (count) ++count[c];
                if (zero) x[c][i] = 0.0f;
                else kept = true;
            }
    }
    return kept;
}

void zeroNonFinite(float* x, long n) {
    for (long i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) x[i] = 0.0f;
}

// Where each chunk is interleaved on its way to the file, and the summary's
// measuring of it. With a core to spare the summary is measured beside the
// encoding; on one, a thread would only add switches, so each block is
// measured here while it is in the cache.
class ChunkMeasure {
public:
    ChunkMeasure(bool measure, int rate, int block, int chunk)
        : interleaved_(static_cast<size_t>(chunk) * 2), scratch_(static_cast<size_t>(block) * 2) {
        if (!measure) return;
        if (cpusToRunOn() > 1) thread_ = std::make_unique<StatsThread>(rate, interleaved_.size());
        else here_ = std::make_unique<OutputStats>(rate);
    }

    // The buffer the next chunk is interleaved into.
    float* next() { return thread_ ? thread_->acquire() : interleaved_.data(); }

    // One screened block into d, its place in that chunk; kept: it holds
    // non-finite samples that a float output keeps.
    void block(float* lt, float* rt, int m, float* d, bool kept) {
        if (here_ && !kept) {
            here_->add(lt, rt, m, d);
            return;
        }
        for (int i = 0; i < m; ++i) {
            d[2 * i] = lt[i];
            d[2 * i + 1] = rt[i];
        }
        if (here_) {
            // The float output keeps them; the summary measures the rest.
            zeroNonFinite(lt, m);
            zeroNonFinite(rt, m);
            here_->add(lt, rt, m, scratch_.data());
        }
    }

    // The chunk in chunk, n frames, once it is written.
    void written(float* chunk, int n, bool kept) {
        if (!thread_) return;
        if (kept) zeroNonFinite(chunk, 2 * static_cast<long>(n));
        thread_->submit(n);
    }

    // Peak, limit hits and loudness into the result, when measured.
    void totals(JobResult& result) {
        if (!thread_ && !here_) return;
        const OutputStats& totals = thread_ ? thread_->finish() : *here_;
        for (int c = 0; c < 2; ++c) {
            result.peak[c] = totals.peak(c);
            result.clipped[c] = totals.clipped(c);
        }
        result.loudness = totals.figures();
    }

private:
    std::vector<float> interleaved_;
    std::vector<float> scratch_;
    std::unique_ptr<StatsThread> thread_;
    std::unique_ptr<OutputStats> here_;
};

// What the Lt/Rt output's metadata says of its audio.
Rewrite ltrtRewrite(const JobResult& r, bool measured) {
    Rewrite how;
    how.channelNames = {"Lt", "Rt"};
    how.historyLine = codingHistoryLine("PCM", r.rate, bitsOfFormat(r.outFormat), "stereo",
                                        "vantrel " VANTREL_VERSION " Lt/Rt matrix encode");
    how.description = "Lt/Rt matrix encode";
    how.channelMask = 0x3;  // front left and right: the pair a decoder takes
    how.rate = r.rate;
    how.bits = bitsOfFormat(r.outFormat);
    // bext's order: integrated, range, maximum true peak, maximum momentary
    // and short-term loudness, each in hundredths.
    const LoudnessFigures& f = r.loudness;
    const double figures[5] = {f.integrated, f.range, f.maxTruePeak(), f.maxMomentary, f.maxShortTerm};
    for (int i = 0; i < 5; ++i)
        if (measured && std::isfinite(figures[i]))
            how.loudness[i] = static_cast<std::int16_t>(std::lround(std::max(figures[i], -300.0) * 100));
    return how;
}

JobResult encodeOnThisThread(const EncodeJob& job, const JobSettings& settings, std::atomic<long long>& progress) {
    const auto start = std::chrono::steady_clock::now();
    JobResult result;
    Inputs in = job.kind == EncodeJob::kStems ? openStems(job) : openFile(job);
    result.routing = std::move(in.routing);

    const InputFile& first = in.first();
    const int rate = first.rate();
    const long long totalFrames = in.frames();
    result.rate = rate;
    result.inChannels = first.channels();
    result.inFormat = first.format();
    result.outFormat = resolveFormat(job.output, settings.type, settings.format, first.format());
    result.formatNote = formatFallback(first.format(), result.outFormat, settings.format);
    // The metadata of the input, or of the first stem given.
    std::optional<Metadata> metadata;
    if (settings.metadata) {
        const auto from = std::find_if(job.inputs.begin(), job.inputs.end(), [](const std::string& p) { return !p.empty(); });
        metadata = readMetadata(*from, first.format(), first.frames());
        for (const std::string& p : metadata->problems) result.warnings.push_back(inputName(*from) + ": " + p);
    }
    // An extensible input gives an extensible output, with the two-channel mask.
    const bool extensible = metadata && !isStandardStream(job.output) && wantsExtensible(*metadata, result.outFormat) &&
                            (result.outFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    if (extensible) result.outFormat = SF_FORMAT_WAVEX | (result.outFormat & SF_FORMAT_SUBMASK);
    const bool pcmOut = (result.outFormat & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT &&
                        (result.outFormat & SF_FORMAT_SUBMASK) != SF_FORMAT_DOUBLE;
    const std::string outName = outputName(job.output);
    if (!rateHasCoefficients(rate))
        std::fprintf(stderr, "vantrel: %s: %d Hz is outside 8000 to 384000 Hz; the plug-in keeps its 44100 Hz "
                             "filters and network\n",
                     first.path().c_str(), rate);

    const int block = settings.block;
    const int chunk = chunkFramesFor(block);
    startInstances(in.feeds, settings, rate, ditherBitsForFormat(result.outFormat));
    std::optional<PathAutomation> automation;
    if (job.path) {
        automation.emplace(*job.path, rate);
        automation->apply(*in.feeds.front().instance, 0);
    }

    const std::vector<int> ltrtMap = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT};
    std::unique_ptr<OutputFile> out;
    if (!settings.measureOnly)
        out = std::make_unique<OutputFile>(job.output, result.outFormat, 2, rate, extensible ? &ltrtMap : nullptr);
    std::vector<std::vector<float>> raw(in.files.size());
    for (size_t i = 0; i < in.files.size(); ++i) raw[i].resize(static_cast<size_t>(chunk) * in.files[i]->channels());
    BlockSum sum(block);
    ChunkMeasure measure(settings.measure || settings.measureOnly, rate, block, chunk);

    long long done = 0;
    while (totalFrames < 0 || done < totalFrames) {
        if (interrupted.load(std::memory_order_relaxed)) throw Error(kExitInterrupted, outName + ": interrupted");
        const int want = static_cast<int>(totalFrames < 0 ? chunk : std::min<long long>(chunk, totalFrames - done));
        const int n = readChunk(in, raw, want, done, totalFrames);
        if (n == 0) break;
        float* dst = measure.next();
        bool chunkKept = false;  // non-finite samples a float output keeps
        for (int b = 0, m; b < n; b += m) {
            // Split where a row of the path takes effect, at its exact frame.
            m = std::min(splitBlock(automation ? &*automation : nullptr, done + b, block), n - b);
            if (automation) automation->apply(*in.feeds.front().instance, done + b);
            encodeBlock(in, raw, b, m, job.gain, sum);
            const bool kept = screenNonFinite(sum.lt.data(), sum.rt.data(), m, pcmOut, result.nonFinite);
            chunkKept |= kept;
            measure.block(sum.lt.data(), sum.rt.data(), m, dst + 2 * static_cast<size_t>(b), kept);
        }
        if (out) out->write(dst, n);
        measure.written(dst, n, chunkKept);
        done += n;
        progress.fetch_add(n, std::memory_order_relaxed);
    }
    if (interrupted.load(std::memory_order_relaxed)) throw Error(kExitInterrupted, outName + ": interrupted");
    result.frames = done;
    measure.totals(result);
    if (out) {
        Metadata carried;
        std::function<void(int)> finish;
        if (metadata) {
            carried = rewritten(*metadata, ltrtRewrite(result, settings.measure));
            addMetadata(*out, carried, result.outFormat, rate, result.carried, result.left, finish);
        }
        out->commit(finish);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.code = kExitOk;
    return result;
}

}  // namespace

JobResult runJob(const EncodeJob& job, const JobSettings& settings, std::atomic<long long>& progress) {
    try {
        return encodeOnThisThread(job, settings, progress);
    } catch (const Error& e) {
        JobResult r;
        r.code = e.code();
        r.error = e.what();
        return r;
    } catch (const std::exception& e) {
        JobResult r;
        r.code = kExitFailure;
        r.error = job.output + ": " + e.what();
        return r;
    }
}

void renderMono(const Module& module, const InstanceOptions& options, const Pad* pad, int wordDitherBits, int block,
                int rate, const std::vector<float>& mono, std::vector<float>& lt, std::vector<float>& rt,
                PathAutomation* automation) {
    lt.assign(mono.size(), 0.0f);
    rt.assign(mono.size(), 0.0f);
    std::exception_ptr failure;
    std::thread t([&] {
        try {
            Instance instance(module);
            instance.configure(static_cast<float>(rate), block);
            applyOptions(instance, options, pad, wordDitherBits);
            if (automation) automation->apply(instance, 0);
            instance.resume();
            const long n = static_cast<long>(mono.size());
            for (long b = 0, m; b < n; b += m) {
                m = std::min<long>(splitBlock(automation, b, block), n - b);
                if (automation) automation->apply(instance, b);
                instance.process(mono.data() + b, mono.data() + b, lt.data() + b, rt.data() + b, static_cast<int>(m));
            }
        } catch (...) {
            failure = std::current_exception();
        }
    });
    t.join();
    if (failure) std::rethrow_exception(failure);
}

std::vector<JobResult> runJobs(const std::vector<EncodeJob>& jobs, const JobSettings& settings, int parallel,
                               void (*reportProgress)(long long, void*), void* context) {
    std::vector<JobResult> results(jobs.size());
    std::atomic<size_t> next{0};
    std::atomic<long long> progress{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;

    const int slots = std::max(1, std::min<int>(parallel, static_cast<int>(jobs.size())));
    std::vector<std::thread> workers;
    running = slots;
    for (int s = 0; s < slots; ++s)
        workers.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
                // A fresh thread per file: its dither generator starts afresh,
                // so the output is the same whatever runs beside it.
                std::thread t([&, i] { results[i] = runJob(jobs[i], settings, progress); });
                t.join();
            }
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            finished.notify_all();
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, std::chrono::milliseconds(100));
            if (reportProgress && running > 0) {
                lock.unlock();
                reportProgress(progress.load(), context);
                lock.lock();
            }
        }
    }
    for (auto& w : workers) w.join();
    return results;
}

}  // namespace cli
