#include "cli/programme.h"

#include "cli/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {

namespace {

constexpr double kAntiphase = -0.3;         // correlation below this vanishes in mono
constexpr double kSurroundWarning = 0.5;    // share of Lt-Rt energy
constexpr double kSilentMeanSquare = 1e-7;  // -70 dBFS: a window this quiet has no correlation
constexpr int kCorrelationSteps = 4;        // 400 ms windows
constexpr int kSurroundHalfSteps = 15;      // 3.1 s windows centred on each step
constexpr size_t kMaxListed = 20;           // warnings of one kind listed before "and N more"

double toDb(double power) { return power > 0 ? 10.0 * std::log10(power) : -INFINITY; }
double amplitudeDb(double a) { return a > 0 ? 20.0 * std::log10(a) : -INFINITY; }

std::string format(const char* f, double a, double b = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

}  // namespace

void Stretches::add(double start, double end, double value, long long count) {
    if (!list_.empty() && start - list_.back().end <= gap_) {
        Stretch& s = list_.back();
        s.end = std::max(s.end, end);
        s.worst = std::max(s.worst, value);
        s.count += count;
        return;
    }
    list_.push_back({start, end, value, count});
}

ProgrammeMeter::ProgrammeMeter(int rate, double clipLevel)
    : rate_(rate), clipLevel_(clipLevel), stepFrames_(std::max(1L, (static_cast<long>(rate) + 5) / 10)), loudness_(rate) {}

void ProgrammeMeter::screen(float* x, long frames) {
    for (long i = 0; i < 2 * frames; ++i) {
        if (std::isfinite(x[i])) continue;
        const long long frame = frames_ + i / 2;
        const size_t before = nonFinite_.list().size();
        nonFinite_.add(double(frame) / rate_, double(frame + 1) / rate_, 0.0);
        if (nonFinite_.list().size() > before) nonFiniteChannelsOf_.push_back(0);
        nonFiniteChannelsOf_.back() |= 1 << (i & 1);
        ++nonFiniteCount_[i & 1];
        x[i] = 0.0f;
    }
}

void ProgrammeMeter::add(const float* x, long frames) {
    while (frames > 0) {
        const long m = std::min(frames, framesLeftInStep());
        loudness_.add(x, m);
        truePeak_[0].add(x, m, 2);
        truePeak_[1].add(x + 1, m, 2);
        for (long i = 0; i < m; ++i) {
            const long long frame = frames_ + i;
            const double l = x[2 * i], r = x[2 * i + 1];
            for (int c = 0; c < 2; ++c) {
                const double a = std::fabs(c ? r : l);
                peak_[c] = std::max(peak_[c], a);
                if (a >= clipLevel_) {
                    const size_t before = clips_.list().size();
                    clips_.add(double(frame) / rate_, double(frame + 1) / rate_, a);
                    if (clips_.list().size() > before) clipChannelsOf_.push_back(0);
                    clipChannelsOf_.back() |= 1 << c;
                }
            }
            if (std::isfinite(l) && std::isfinite(r)) open_.ll += l * l, open_.rr += r * r, open_.lr += l * r;
        }
        open_.frames += m;
        frames_ += m;
        x += 2 * m;
        frames -= m;
        if (open_.frames == stepFrames_) closeStep();
    }
}

void ProgrammeMeter::addSteering(const double energy[4]) {
    for (int s = 0; s < 4; ++s) open_.steering[s] += energy[s];
}

void ProgrammeMeter::closeStep() {
    for (int c = 0; c < 2; ++c) open_.truePeak[c] = truePeak_[c].takeWindow();
    steps_.push_back(open_);
    open_ = Step{};
}

Programme ProgrammeMeter::finish(double ceiling, const DeliveryStandard* standard) {
    Programme p;
    if (open_.frames > 0) closeStep();
    p.rate = rate_;
    p.frames = frames_;
    p.seconds = static_cast<double>(frames_) / rate_;
    p.loudness = loudness_.figures();
    for (int c = 0; c < 2; ++c) {
        // The ringing after the last sample belongs to the last step.
        const double tp = std::max(truePeak_[c].finish(), peak_[c]);
        if (!steps_.empty()) steps_.back().truePeak[c] = std::max(steps_.back().truePeak[c], truePeak_[c].takeWindow());
        p.loudness.truePeak[c] = amplitudeDb(tp);
        p.peak[c] = peak_[c];
        p.nonFinite[c] = nonFiniteCount_[c];
    }
    const size_t n = steps_.size();
    auto startOf = [&](size_t k) { return double(k) * stepFrames_ / rate_; };
    auto endOf = [&](size_t k) { return startOf(k) + double(steps_[k].frames) / rate_; };

    p.momentary = loudness_.momentary();
    p.shortTerm = loudness_.shortTerm();
    p.momentary.resize(n, NAN);
    p.shortTerm.resize(n, NAN);
    for (int c = 0; c < 2; ++c)
        for (const Step& s : steps_) p.truePeak[c].push_back(amplitudeDb(s.truePeak[c]));

    Step all;
    for (const Step& s : steps_) {
        all.ll += s.ll, all.rr += s.rr, all.lr += s.lr, all.frames += s.frames;
        for (int k = 0; k < 4; ++k) all.steering[k] += s.steering[k];
    }
    auto sum = [&](size_t from, size_t to) {  // steps [from, to)
        Step w;
        for (size_t k = from; k < to; ++k) {
            w.ll += steps_[k].ll, w.rr += steps_[k].rr, w.lr += steps_[k].lr, w.frames += steps_[k].frames;
            for (int s = 0; s < 4; ++s) w.steering[s] += steps_[k].steering[s];
        }
        return w;
    };
    auto silent = [](const Step& w) {
        return !(w.ll / w.frames >= kSilentMeanSquare && w.rr / w.frames >= kSilentMeanSquare);
    };

    // Correlation and steering of the 400 ms ending at each step; a file
    // shorter than one window is one window. The windows wholly inside the
    // file give the figures and warnings.
    const size_t span = std::min<size_t>(kCorrelationSteps, std::max<size_t>(n, 1));
    std::vector<double> correlations;
    Stretches antiphase(kMergeGapSeconds);
    for (size_t k = 0; k < n; ++k) {
        const size_t from = k + 1 >= span ? k + 1 - span : 0;
        const Step w = sum(from, k + 1);
        const double r = silent(w) ? NAN : w.lr / std::sqrt(w.ll * w.rr);
        p.correlation.push_back(r);
        const double total = w.steering[0] + w.steering[1] + w.steering[2] + w.steering[3];
        for (int s = 0; s < 4; ++s) p.steeringShare[s].push_back(total > 0 ? w.steering[s] / total : NAN);
        if (k + 1 < span) continue;
        if (!std::isnan(r)) correlations.push_back(r);
        if (r < kAntiphase) antiphase.add(startOf(from), endOf(k), -r);
    }
    if (!correlations.empty()) {
        std::sort(correlations.begin(), correlations.end());
        p.minCorrelation = correlations.front();
        const size_t mid = correlations.size() / 2;
        p.medianCorrelation =
            correlations.size() % 2 ? correlations[mid] : 0.5 * (correlations[mid - 1] + correlations[mid]);
    }
    // Mono: (Lt+Rt)/2 against the mean of Lt and Rt. Surround: Lt-Rt's share
    // of the energy of Lt+Rt and Lt-Rt together.
    const double stereoEnergy = all.ll + all.rr;
    p.silent = !(stereoEnergy > 0);
    p.monoLossDb = stereoEnergy > 0 ? toDb((all.ll + all.rr + 2 * all.lr) / (2 * stereoEnergy)) : NAN;
    p.surroundShare = stereoEnergy > 0 ? (all.ll + all.rr - 2 * all.lr) / (2 * stereoEnergy) : NAN;
    {
        const double total = all.steering[0] + all.steering[1] + all.steering[2] + all.steering[3];
        for (int s = 0; s < 4; ++s) p.steering[s] = total > 0 ? all.steering[s] / total : 0.0;
    }

    // Surround share of about 3 s centred on each step: a stretch starts
    // within a step of where the surround comes to dominate.
    Stretches surround(kMergeGapSeconds);
    for (size_t k = 0; k < n; ++k) {
        const size_t from = k >= size_t(kSurroundHalfSteps) ? k - kSurroundHalfSteps : 0;
        const Step w = sum(from, std::min(n, k + kSurroundHalfSteps + 1));
        const double energy = w.ll + w.rr;
        if (!(energy / (2.0 * w.frames) >= kSilentMeanSquare)) continue;
        const double share = (w.ll + w.rr - 2 * w.lr) / (2 * energy);
        if (share > kSurroundWarning) surround.add(startOf(k), endOf(k), share);
    }
    Stretches overs(kMergeGapSeconds), loud(kMergeGapSeconds);
    for (size_t k = 0; k < n; ++k) {
        const double tp = std::max(p.truePeak[0][k], p.truePeak[1][k]);
        if (tp > ceiling) overs.add(startOf(k), endOf(k), tp);
        if (standard && standard->maxShortTerm && p.shortTerm[k] > *standard->maxShortTerm)
            loud.add(startOf(k), endOf(k), p.shortTerm[k]);
    }

    auto list = [&](const char* kind, const Stretches& stretches, auto text) {
        const auto& ws = stretches.list();
        for (size_t i = 0; i < ws.size() && i < kMaxListed; ++i)
            p.warnings.push_back({kind, ws[i].start, ws[i].end, text(i, ws[i])});
        if (ws.size() > kMaxListed)
            p.warnings.push_back({kind, ws[kMaxListed].start, ws.back().end,
                                  "and " + std::to_string(ws.size() - kMaxListed) +
                                      (ws.size() - kMaxListed == 1 ? " more stretch of " : " more stretches of ") + kind});
    };
    list("correlation", antiphase, [](size_t, const Stretches::Stretch& s) {
        return format("correlation down to %.2f: this stretch vanishes in mono", -s.worst);
    });
    const auto channels = [](int c) { return c == 3 ? "Lt, Rt" : c == 1 ? "Lt" : "Rt"; };
    list("clipping", clips_, [&](size_t i, const Stretches::Stretch& s) {
        // A float word holds more than full scale (a fixed-point word's
        // negative code reads as -1 exactly); a fixed-point copy would clip it.
        const std::string where = s.worst > 1.0 ? format(" at or over full scale, up to %+.2f dBFS", amplitudeDb(s.worst))
                                                       : std::string(" at full scale");
        return "clipping: " + counted(s.count, "sample") + where + " (" + channels(clipChannelsOf_[i]) + ")";
    });
    list("non-finite", nonFinite_, [&](size_t i, const Stretches::Stretch& s) {
        return "non-finite: " + counted(s.count, "sample") + " NaN or infinite (" + channels(nonFiniteChannelsOf_[i]) +
               "), left out of every figure";
    });
    list("true-peak", overs, [&](size_t, const Stretches::Stretch& s) {
        return format("true peak up to %+.2f dBTP, over the %.1f dBTP ceiling", s.worst, ceiling);
    });
    list("surround", surround, [](size_t, const Stretches::Stretch& s) {
        return format("surround share up to %.1f %% over 50 %%: a decoder puts most of it behind", 100 * s.worst);
    });
    if (standard && standard->maxShortTerm)
        list("short-term", loud, [&](size_t, const Stretches::Stretch& s) {
            return format("short-term loudness up to %.1f LUFS, over the %.1f LUFS limit", s.worst, *standard->maxShortTerm);
        });
    std::stable_sort(p.warnings.begin(), p.warnings.end(),
                     [](const Warning& a, const Warning& b) { return a.start < b.start; });
    return p;
}

}  // namespace cli
