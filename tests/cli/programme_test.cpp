// Judgements in time (stretches, merging, where they start and end), the
// delivery table's verdicts and the QC page's self-containment, on signals
// made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/delivery.h"
#include "cli/errors.h"
#include "cli/programme.h"
#include "cli/qc_report.h"

namespace {

using cli::Programme;
using cli::Warning;

constexpr int kRate = 48000;

// Two channels interleaved, seconds long, from (frame, time) -> (Lt, Rt).
std::vector<float> make(double seconds, const std::function<std::pair<double, double>(long, double)>& f) {
    const long frames = std::lround(seconds * kRate);
    std::vector<float> x(static_cast<size_t>(2 * frames));
    for (long i = 0; i < frames; ++i) {
        const auto [l, r] = f(i, static_cast<double>(i) / kRate);
        x[static_cast<size_t>(2 * i)] = static_cast<float>(l);
        x[static_cast<size_t>(2 * i + 1)] = static_cast<float>(r);
    }
    return x;
}

struct Noise {
    std::uint32_t seed = 12345;
    double operator()() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    }
};

// In uneven chunks, as a file read in blocks gives them, each with a
// decoder's energy standing in: Lt's in L and C, Rt's in R and S.
Programme measure(const std::vector<float>& x, const cli::DeliveryStandard* standard = nullptr, double ceiling = 0.0,
                  double clipLevel = 1.0) {
    cli::ProgrammeMeter meter(kRate, clipLevel);
    const long frames = static_cast<long>(x.size() / 2);
    for (long i = 0, chunk = 1000; i < frames; i += chunk, chunk = chunk * 7 % 9001 + 1) {
        chunk = std::min({chunk, frames - i, meter.framesLeftInStep()});
        meter.add(x.data() + 2 * i, chunk);
        double e[4] = {};
        for (long k = i; k < i + chunk; ++k) {
            e[0] += x[2 * k] * x[2 * k];
            e[3] += x[2 * k + 1] * x[2 * k + 1];
        }
        e[1] = e[0], e[2] = e[3];
        meter.addSteering(e);
    }
    return meter.finish(standard ? standard->truePeak : ceiling, standard);
}

std::vector<Warning> ofKind(const Programme& p, const std::string& kind) {
    std::vector<Warning> out;
    for (const Warning& w : p.warnings)
        if (w.kind == kind) out.push_back(w);
    return out;
}

TEST(Stretches, MergeWhatFollowsWithinTheGap) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> added;
        std::vector<std::pair<double, double>> expected;
    };
    const std::vector<Case> cases = {
        {"apart", {{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}},
        {"within the gap", {{0, 1}, {1.5, 3}}, {{0, 3}}},
        {"just over the gap", {{0, 1}, {1.51, 3}}, {{0, 1}, {1.51, 3}}},
        {"many short ones 12 ms apart", {{0, 0.001}, {0.012, 0.013}, {0.024, 0.025}, {0.036, 0.037}}, {{0, 0.037}}},
        {"one inside the last", {{0, 3}, {1, 2}}, {{0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cli::Stretches s(0.5);
        double v = 0;
        for (const auto& [a, b] : c.added) s.add(a, b, v += 1);
        ASSERT_EQ(s.list().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(s.list()[i].start, c.expected[i].first);
            EXPECT_DOUBLE_EQ(s.list()[i].end, c.expected[i].second);
        }
    }
    cli::Stretches s(0.5);
    s.add(0, 1, 3.0);
    s.add(1.2, 2, 7.0, 4);
    s.add(2.1, 2.2, 5.0);
    EXPECT_EQ(s.list()[0].worst, 7.0);
    EXPECT_EQ(s.list()[0].count, 6);
}

// 20 s of a front mix, then 10 s of pure surround: the warning covers the
// last 10 s only, and the whole-file share stays as a figure.
TEST(ProgrammeMeter, SurroundAtTheEndWarnsThereOnly) {
    Noise n;
    const auto x = make(30.0, [&](long, double t) {
        const double v = 0.2 * n();
        return std::pair{v, t < 20.0 ? v : -v};
    });
    const Programme p = measure(x);
    const auto s = ofKind(p, "surround");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].start, 20.0, 0.1);
    EXPECT_DOUBLE_EQ(s[0].end, 30.0);
    EXPECT_NEAR(p.surroundShare, 1.0 / 3.0, 0.01);
    // The antiphase shows in the correlation too, from the first window reaching past 20 s.
    const auto c = ofKind(p, "correlation");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c[0].start, 19.8, 0.11);
    EXPECT_DOUBLE_EQ(c[0].end, 30.0);
}

// A full-scale 440 Hz sine in 16 bits with triangular dither, as sox makes
// it: it reaches the largest code only where the dither pushes a crest
// there, often more than 10 ms apart. One stretch over its length, not one
// per hit.
TEST(ProgrammeMeter, AFullScaleSineIsOneClippingStretch) {
    Noise n;
    long hits = 0, gapsOver10ms = 0, last = -1;
    const auto x = make(2.0, [&](long i, double) {
        const double code = std::round(32767.0 * std::sin(2 * M_PI * 440.0 * i / kRate) + 0.5 * (n() + n()));
        const double v = std::min(32767.0, std::max(-32768.0, code)) / 32768.0;
        if (std::fabs(v) >= 32767.0 / 32768.0) {
            ++hits;
            gapsOver10ms += last >= 0 && i - last > kRate / 100;
            last = i;
        }
        return std::pair{v, v};
    });
    ASSERT_GT(gapsOver10ms, 20) << "the fixture no longer clips sparsely (" << hits << " hits)";
    const Programme p = measure(x, nullptr, 0.0, 32767.0 / 32768.0);
    const auto c = ofKind(p, "clipping");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_LT(c[0].start, 0.05);
    EXPECT_GT(c[0].end, 1.95);
    EXPECT_NE(c[0].text.find("(Lt, Rt)"), std::string::npos) << c[0].text;
}

// One sample over full scale each second: twenty stretches are listed, the
// rest counted in one warning, in the singular where there is one.
TEST(ProgrammeMeter, WarningsPastTwentyAreCountedInOne) {
    const struct {
        int clicks;
        const char* last;
    } cases[] = {
        {20, "clipping: 1 sample at or over full scale, up to +3.52 dBFS (Lt)"},
        {21, "and 1 more stretch of clipping"},
        {23, "and 3 more stretches of clipping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicks);
        const auto x = make(c.clicks + 0.5, [](long i, double) { return std::pair{i % kRate == kRate / 2 ? 1.5 : 0.0, 0.0}; });
        const auto w = ofKind(measure(x), "clipping");
        ASSERT_EQ(w.size(), std::min(c.clicks, 21));
        EXPECT_EQ(w.back().text, c.last);
    }
}

// Overs of the ceiling and of a short-term limit, each where it happens.
TEST(ProgrammeMeter, TruePeakAndShortTermWarningsLieWhereTheSignalIs) {
    Noise n;
    const auto x = make(20.0, [&](long, double t) {
        const double v = (t >= 8.0 && t < 12.0 ? 0.95 : 0.02) * n();
        return std::pair{v, 0.5 * v};
    });
    const cli::DeliveryStandard& s1 = cli::deliveryStandard("ebu-r128-s1");
    const Programme p = measure(x, &s1);
    const auto tp = ofKind(p, "true-peak");
    ASSERT_EQ(tp.size(), 1u);
    EXPECT_NEAR(tp[0].start, 8.0, 0.11);
    EXPECT_NEAR(tp[0].end, 12.0, 0.11);
    const auto st = ofKind(p, "short-term");
    ASSERT_EQ(st.size(), 1u);
    // The 3 s windows ending from shortly after 8 s to shortly after 12 s
    // hold enough of the loud part.
    EXPECT_GE(st[0].start, 8.0);
    EXPECT_LT(st[0].start, 9.5);
    EXPECT_GT(st[0].end, 12.0);
    EXPECT_LT(st[0].end, 15.0);
    // Without a limit there is no short-term judgement.
    EXPECT_TRUE(ofKind(measure(x, &cli::deliveryStandard("ebu-r128")), "short-term").empty());
}

TEST(Delivery, VerdictsAgainstEachStandard) {
    auto figures = [](double lufs, double tpL, double tpR, double shortTerm = -30) {
        cli::LoudnessFigures f;
        f.integrated = lufs;
        f.truePeak[0] = tpL;
        f.truePeak[1] = tpR;
        f.maxShortTerm = shortTerm;
        f.range = 5;
        f.maxMomentary = shortTerm;
        return f;
    };
    cli::LoudnessFigures tooShort = figures(-INFINITY, -6, -6);
    tooShort.tooShort = true;
    struct Case {
        const char* standard;
        cli::LoudnessFigures f;
        bool pass;
        std::string reason;  // of the first failing line
    };
    const std::vector<Case> cases = {
        {"ebu-r128", figures(-23.0, -1.5, -3), true, ""},
        {"ebu-r128", figures(-23.54, -1.5, -3), true, ""},  // reads -23.5
        {"ebu-r128", figures(-22.4, -1.5, -3), false, "0.6 LU too loud"},
        {"ebu-r128-live", figures(-22.4, -1.5, -3), true, ""},
        {"ebu-r128", figures(-24.0, -1.5, -3), false, "1.0 LU too quiet"},
        {"ebu-r128", figures(-23.0, -2, -0.6), false, "0.4 dB over the ceiling (Rt)"},
        {"atsc-a85", figures(-22.1, -2.0, -2.5), true, ""},
        {"atsc-a85", figures(-24.0, -1.8, -3), false, "0.2 dB over the ceiling (Lt)"},
        {"ebu-r128-s1", figures(-23.0, -3, -3, -17.5), false, "0.5 LU over the limit"},
        {"ebu-r128-s1", figures(-23.0, -3, -3, -18.0), true, ""},
        {"ebu-r128", figures(-INFINITY, -INFINITY, -INFINITY), false, "nothing above the -70 LUFS gate"},
        {"ebu-r128", figures(NAN, -3, -3), false, "not measured at this sample rate"},
        {"ebu-r128", tooShort, false, "too short to measure (under one 400 ms block)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + " " + std::to_string(c.f.integrated));
        const auto v = cli::judge(c.f, cli::deliveryStandard(c.standard));
        EXPECT_EQ(cli::allPass(v), c.pass);
        for (const auto& line : v)
            if (!line.pass) {
                EXPECT_EQ(line.reason, c.reason);
                break;
            }
    }
}

TEST(Delivery, OptionsResolveOrAreRefused) {
    using O = cli::DeliveryOptions;
    EXPECT_FALSE(cli::resolveDelivery(O{}));
    const auto custom = cli::resolveDelivery(O{"", -16.0, -1.5, 1.0});
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->target, -16.0);
    EXPECT_EQ(custom->truePeak, -1.5);
    EXPECT_EQ(custom->tolerance, 1.0);
    const auto adjusted = cli::resolveDelivery(O{"atsc-a85", std::nullopt, -1.0, std::nullopt});
    ASSERT_TRUE(adjusted);
    EXPECT_EQ(adjusted->target, -24.0);
    EXPECT_EQ(adjusted->truePeak, -1.0);
    EXPECT_EQ(adjusted->tolerance, 2.0);
    const std::vector<std::pair<O, std::string>> refused = {
        {O{"ebu-128", std::nullopt, std::nullopt, std::nullopt}, "--spec: 'ebu-128' is not one of ebu-r128, ebu-r128-live"},
        {O{"ebu-r128", -23.0, std::nullopt, std::nullopt}, "--target: a custom target (--target, or encode's --loudness) replaces --spec"},
        {O{"", std::nullopt, -1.0, std::nullopt}, "--true-peak: needs --target LUFS or --spec NAME"},
        {O{"", std::nullopt, std::nullopt, 1.0}, "--tolerance: needs --target"},
        {O{"", 5.0, std::nullopt, std::nullopt}, "--target: "},
        {O{"", -23.0, 1.0, std::nullopt}, "--true-peak: the ceiling must lie between -30 and 0 dBTP"},
        {O{"", -23.0, std::nullopt, -1.0}, "--tolerance: must lie between 0 and 10 LU"},
    };
    for (const auto& [o, message] : refused) {
        try {
            cli::resolveDelivery(o);
            ADD_FAILURE() << "accepted: " << message;
        } catch (const cli::Error& e) {
            EXPECT_EQ(e.code(), cli::kExitUsage);
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

// The page names its verdict, draws every plot with data, marks each
// warning and refers to nothing outside itself.
TEST(QcReport, SelfContainedWithEveryPlotAndMark) {
    Noise n;
    const auto x = make(12.0, [&](long, double t) {
        const double v = 0.3 * n();
        return std::pair{v, t > 6 ? -v : v};
    });
    const cli::DeliveryStandard& standard = cli::deliveryStandard("ebu-r128");
    const Programme p = measure(x, &standard);
    ASSERT_FALSE(p.warnings.empty());
    const auto verdicts = cli::judge(p.loudness, standard);
    const std::string html = cli::qcReportHtml({"mix <&> \"x\".wav", "WAV, float", 1234567}, p, &standard, verdicts);
    EXPECT_NE(html.find("FAIL: EBU R 128 not met"), std::string::npos);
    EXPECT_NE(html.find("mix &lt;&amp;&gt; &quot;x&quot;.wav"), std::string::npos);
    EXPECT_EQ(html.find("mix <&>"), std::string::npos);
    EXPECT_NE(html.find("0:25.720 (1234567 samples)"), std::string::npos);
    for (const char* id : {"plot-loudness", "plot-true-peak", "plot-correlation", "plot-steering"}) {
        const auto at = html.find(std::string("<svg id=\"") + id + "\"");
        ASSERT_NE(at, std::string::npos) << id;
        const std::string svg = html.substr(at, html.find("</svg>", at) - at);
        EXPECT_NE(svg.find("<polyline class=\"series"), std::string::npos) << id;
        EXPECT_NE(svg.find("class=\"mark mark-"), std::string::npos) << id;
    }
    for (const char* outside : {"http:", "https:", "//", "src=", "href=", "url(", "@import", "<link", "<script"}) {
        // "//" may appear only inside the Content-Security-Policy-free text; there is none.
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    }
}

}  // namespace
