#include "decoder/decoder.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "decoder/exact_math.h"

// Steering. Four full-wave rectified envelopes, of Lt, Rt, Lt + Rt and
// Lt - Rt, give the left/right and centre/surround dominances. As vector
// components they are (eL^2 - eR^2) / (eL^2 + eR^2) and the same of eC and eS,
// which is tanh of the dominance in nepers: a single source gives a vector of
// length 1 pointing at its direction (L, C, R, S a quarter turn apart),
// uncorrelated or spread material a short one.
//
// Each output cancels the dominant signal in proportion to the vector's
// length and to 1 - cos^2 of its angle to the dominant direction: none in the
// output the source is at, all of it a quarter turn away, and none again in
// the opposite output, whose passive row already rejects that direction (a
// cancel there would only trade that null for the direction's error, which
// put dialogue into S at -29 dB).  With no dominance the matrix is passive.
//
// 5.1 tells two more directions apart, where a side-keeping encode puts Ls
// and Rs (see kSidesTable); Ls and Rs are S plus and minus a second
// surround signal, side, which runs through its own band filter and delay.
//
// Below a floor of about -70 dBFS the vector fades to nothing.
//
// Two envelope sets run side by side: a fast one, and an adaptive one whose
// release is slow for programme and fast while the fast set sees one strong
// source. Where the fast set is that sure, its vector steers; otherwise the
// adaptive one does. The matrix is re-evaluated every kControlInterval
// samples, and the gains in use move towards it with a short time constant so
// that steering never steps.
//
// Wide stereo must not steer: its sides take turns (one string, then the
// other), so the adaptive vector swings across its own slow mean, while one
// source, or dialogue over ambience, stays on one line through the plane
// (dialogue and ambience trade places along the C/S axis, never across it).
// The swing across the mean, followed quickly up and slowly down, is the
// spread; between kSpreadFrom and kSpreadTo it takes the adaptive vector's
// steering away. A fast set sure of one source steers whatever the spread, so
// a jump settles as fast as before.

namespace decoder {

namespace {

constexpr float kHalfRoot2 = 0.70710678f;
constexpr float kEnvelopeFloor = 1e-9f;
constexpr double kHighPassHz = 100.0;
constexpr double kLowPassHz = 7000.0;
// Butterworth 4th order as two sections.
constexpr double kSectionQ[2] = {0.54119610014619690, 1.3065629648763766};

// Nominal time constants (seconds) at speed 0.5.
constexpr double kFastAttack = 0.001;
constexpr double kFastRelease = 0.010;
constexpr double kSlowAttack = 0.005;
constexpr double kSlowRelease = 0.300;
constexpr double kGainSmoothing = 0.002;

// Steering fades in between these input levels (amplitude of the fast
// envelopes of Lt and Rt, about -90 and -70 dBFS): a noise floor or dither
// steers nothing, so a source starting after silence starts from passive.
constexpr float kGateFrom = 3e-5f;
constexpr float kGateScale = 1.0f / (3e-4f - 3e-5f);

// The fast set takes over between these vector lengths.
constexpr float kSureFrom = 0.8f;
constexpr float kSureScale = 1.0f / 0.15f;

// The spread: the slow mean of the adaptive vector (kMeanTime), the swing
// across it followed up with kSpreadAttack and down with kSpreadRelease, and
// the spread over which steering fades out. Not scaled by the speed setting:
// they describe the programme, not how fast the steering follows it.
constexpr double kMeanTime = 1.0;
constexpr double kSpreadAttack = 0.050;
constexpr double kSpreadRelease = 1.0;
constexpr float kSpreadFrom = 0.1f;
constexpr float kSpreadScale = 1.0f / (0.3f - 0.1f);

// The block runs with denormals flushed: decaying envelopes and filter tails
// would otherwise slow down, and every build treats them the same way.
class FlushDenormals {
public:
    FlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(0x1f80 | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved); }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    unsigned saved;
};

// Non-finite inputs become silence; finite ones are limited so that sums,
// envelopes and their squares stay finite.
constexpr float kInputLimit = 1e15f;
inline float clean(float x) {
    if (!(std::fabs(x) <= 3.40282347e38f)) return 0.0f;
    return x > kInputLimit ? kInputLimit : x < -kInputLimit ? -kInputLimit : x;
}

inline float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

inline float onePole(double seconds, double rate) {
    return static_cast<float>(1.0 - exact::exp(-1.0 / (seconds * rate)));
}

// (a^2 - b^2) / (a^2 + b^2), 0 where both are at the floor.
inline float balance(float a, float b) {
    a = a > kEnvelopeFloor ? a : kEnvelopeFloor;
    b = b > kEnvelopeFloor ? b : kEnvelopeFloor;
    const float a2 = a * a, b2 = b * b;
    const float sum = a2 + b2;
    return sum > 4.0f * kEnvelopeFloor * kEnvelopeFloor ? (a2 - b2) / sum : 0.0f;
}

void setMatrix(Matrix& m, const float g[8]) {
    m.l[0] = g[0], m.l[1] = g[1], m.r[0] = g[2], m.r[1] = g[3];
    m.c[0] = g[4], m.c[1] = g[5], m.s[0] = g[6], m.s[1] = g[7];
}

}  // namespace

Matrix passiveMatrix() {
    const float g[8] = {1.0f, 0.0f, 0.0f, 1.0f, kHalfRoot2, kHalfRoot2, -kHalfRoot2, kHalfRoot2};
    Matrix m;
    setMatrix(m, g);
    m.side[0] = m.side[1] = 0.0f;
    return m;
}

namespace {

// Where a side-keeping encode puts Ls on the dominance plane: its Lt/Rt
// weights 0.8718 and 0.4899 give x = (a^2 - b^2) / (a^2 + b^2) and
// y = -2ab / (a^2 + b^2), a unit vector 58.7 degrees below L; Rs mirrors it.
constexpr double kOwnSide = 0.8718, kOtherSide = 0.4899;
constexpr double kSideNorm = kOwnSide * kOwnSide + kOtherSide * kOtherSide;
constexpr float kSideX = static_cast<float>((kOwnSide * kOwnSide - kOtherSide * kOtherSide) / kSideNorm);
constexpr float kSideY = static_cast<float>(2.0 * kOwnSide * kOtherSide / kSideNorm);

// The directions a layout tells apart, counter-clockwise from L, and for
// each output whether it keeps (0) or cancels (1) a source at each of them.
// Between two neighbours an output that keeps one and cancels the other
// cancels (1 - cos^2 of the angle to the kept one) / (1 - cos^2 of the arc):
// none at the kept one, all at the other. An output keeps what its passive
// row already rejects (the opposite speaker), so a direction a little off
// cannot trade that null for its error.
struct SteeringTable {
    int directions;
    float dx[6], dy[6];
    float span[6];  // 1 - cos^2 of the arc from direction i to the next
    int outputs;    // rows: l, r, c, then s (4.0) or ls, rs (5.1)
    float row[5][2];
    unsigned char cancel[5][6];
};

constexpr float arcSpan(float ax, float ay, float bx, float by) {
    return 1.0f - (ax * bx + ay * by) * (ax * bx + ay * by);
}

// L, C, R, S a quarter turn apart.
constexpr SteeringTable kQuadTable = {
    4,
    {1.0f, 0.0f, -1.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, -1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    4,
    {{1.0f, 0.0f}, {0.0f, 1.0f}, {kHalfRoot2, kHalfRoot2}, {-kHalfRoot2, kHalfRoot2}},
    {{0, 1, 0, 1}, {0, 1, 0, 1}, {1, 0, 1, 0}, {1, 0, 1, 0}},
};

// L, C, R, Rs, S, Ls. Both surrounds keep everything between their own side
// and S, so S (a mono surround) reaches both as the passive matrix gives it,
// and a side-keeping encode's Ls reaches Ls alone.
constexpr SteeringTable kSidesTable = {
    6,
    {1.0f, 0.0f, -1.0f, -kSideX, 0.0f, kSideX},
    {0.0f, 1.0f, 0.0f, -kSideY, -1.0f, -kSideY},
    {1.0f, 1.0f, arcSpan(-1.0f, 0.0f, -kSideX, -kSideY), arcSpan(-kSideX, -kSideY, 0.0f, -1.0f),
     arcSpan(0.0f, -1.0f, kSideX, -kSideY), arcSpan(kSideX, -kSideY, 1.0f, 0.0f)},
    5,
    {{1.0f, 0.0f}, {0.0f, 1.0f}, {kHalfRoot2, kHalfRoot2}, {-kHalfRoot2, kHalfRoot2}, {-kHalfRoot2, kHalfRoot2}},
    {{0, 1, 0, 1, 1, 1}, {0, 1, 0, 1, 1, 1}, {1, 0, 1, 1, 0, 1}, {1, 0, 1, 1, 0, 0}, {1, 0, 1, 0, 0, 1}},
};

// The rows of table t steered for (x, y), into g (two weights per output).
void steerRows(const SteeringTable& t, float x, float y, float g[][2]) {
    for (int k = 0; k < t.outputs; ++k) g[k][0] = t.row[k][0], g[k][1] = t.row[k][1];
    float length = std::sqrt(x * x + y * y);
    if (!(length > 1e-6f)) return;
    const float ux = x / length, uy = y / length;
    if (length > 1.0f) length = 1.0f;
    // The dominant direction as Lt/Rt weights: half the vector's angle.
    const float wl = std::sqrt(clamp01((1.0f + ux) * 0.5f));
    float wr = std::sqrt(clamp01((1.0f - ux) * 0.5f));
    if (uy < 0.0f) wr = -wr;

    // The arc from direction i to the next that holds the vector.
    int i = t.directions - 1;
    for (int d = 0; d < t.directions; ++d) {
        const int e = d + 1 == t.directions ? 0 : d + 1;
        if (t.dx[d] * uy - t.dy[d] * ux >= 0.0f && ux * t.dy[e] - uy * t.dx[e] > 0.0f) {
            i = d;
            break;
        }
    }
    const int next = i + 1 == t.directions ? 0 : i + 1;
    for (int k = 0; k < t.outputs; ++k) {
        const int from = t.cancel[k][i], to = t.cancel[k][next];
        float away = static_cast<float>(from);
        if (from != to) {
            const int kept = from == 0 ? i : next;
            const float closeness = ux * t.dx[kept] + uy * t.dy[kept];
            away = clamp01((1.0f - closeness * closeness) / t.span[i]);
        }
        const float along = g[k][0] * wl + g[k][1] * wr;
        const float cancel = length * away * along;
        g[k][0] = g[k][0] - cancel * wl;
        g[k][1] = g[k][1] - cancel * wr;
    }
}

}  // namespace

Matrix steeredMatrix(float x, float y, Layout layout) {
    Matrix m = passiveMatrix();
    float g[5][2];
    if (layout == Layout::surround51) {
        steerRows(kSidesTable, x, y, g);
        // S carries the mean of the two surrounds and side half their difference.
        m.s[0] = (g[3][0] + g[4][0]) * 0.5f, m.s[1] = (g[3][1] + g[4][1]) * 0.5f;
        m.side[0] = (g[3][0] - g[4][0]) * 0.5f, m.side[1] = (g[3][1] - g[4][1]) * 0.5f;
    } else {
        steerRows(kQuadTable, x, y, g);
        m.s[0] = g[3][0], m.s[1] = g[3][1];
    }
    m.l[0] = g[0][0], m.l[1] = g[0][1], m.r[0] = g[1][0], m.r[1] = g[1][1];
    m.c[0] = g[2][0], m.c[1] = g[2][1];
    return m;
}

Decoder::Decoder() {
    std::uint32_t size = 1;
    while (size < static_cast<std::uint32_t>(kMaxRate * kMaxDelayMs / 1000.0) + 1) size <<= 1;
    delayLine_.assign(size, 0.0f);
    sideLine_.assign(size, 0.0f);
    delayMask_ = size - 1;
    for (auto& e : readEnv_) e.store(kEnvelopeFloor, std::memory_order_relaxed);
    for (auto& v : readMeanSquare_) v.store(0.0f, std::memory_order_relaxed);
    reset();
}

void Decoder::setSampleRate(double rate) {
    if (rate >= kMinRate && rate <= kMaxAcceptedRate) rate_.store(static_cast<float>(rate), std::memory_order_relaxed);
}

void Decoder::setDelayMs(float ms) {
    if (!std::isfinite(ms)) return;
    delayMs_.store(ms < 0.0f ? 0.0f : ms > kMaxDelayMs ? kMaxDelayMs : ms, std::memory_order_relaxed);
}

void Decoder::setSpeed(float speed) {
    if (std::isfinite(speed)) speed_.store(clamp01(speed), std::memory_order_relaxed);
}

void Decoder::setOutputGain(float gain) {
    if (std::isfinite(gain)) outputGain_.store(gain, std::memory_order_relaxed);
}

void Decoder::reset() {
    for (int i = 0; i < 4; ++i) fastEnv_[i] = adaptiveEnv_[i] = kEnvelopeFloor;
    setTarget(passiveMatrix());
    std::memcpy(gainLt_, targetLt_, sizeof gainLt_);
    std::memcpy(gainRt_, targetRt_, sizeof gainRt_);
    std::memcpy(gainSide_, targetSide_, sizeof gainSide_);
    sideRunning_ = false;
    steerX_ = steerY_ = 0.0f;
    meanX_ = meanY_ = spread_ = 0.0f;
    controlCountdown_ = 0;
    std::memset(band_, 0, sizeof band_);
    std::fill(delayLine_.begin(), delayLine_.end(), 0.0f);
    writeIndex_ = 0;
    adaptiveRelease_ = k_.slowRelease;
}

void Decoder::setTarget(const Matrix& m) {
    const float lt[4] = {m.l[0], m.r[0], m.c[0], m.s[0]}, rt[4] = {m.l[1], m.r[1], m.c[1], m.s[1]};
    std::memcpy(targetLt_, lt, sizeof lt);
    std::memcpy(targetRt_, rt, sizeof rt);
    targetSide_[0] = m.side[0];
    targetSide_[1] = m.side[1];
}

void Decoder::design(double rate, float speed, float delayMs) {
    designedRate_ = rate;
    designedSpeed_ = speed;
    designedDelay_ = delayMs;
    for (int section = 0; section < 4; ++section) {
        const bool highPass = section < 2;
        double fc = highPass ? kHighPassHz : kLowPassHz;
        if (fc > 0.45 * rate) fc = 0.45 * rate;
        const double K = exact::tan(exact::kPi * fc / rate);
        const double q = kSectionQ[section & 1];
        const double norm = 1.0 / (1.0 + K / q + K * K);
        Biquad& b = k_.band[section];
        const double b0 = highPass ? norm : K * K * norm;
        b.b0 = static_cast<float>(b0);
        b.b1 = static_cast<float>(highPass ? -2.0 * b0 : 2.0 * b0);
        b.b2 = static_cast<float>(b0);
        b.a1 = static_cast<float>(2.0 * (K * K - 1.0) * norm);
        b.a2 = static_cast<float>((1.0 - K / q + K * K) * norm);
    }
    // Each end of the speed range is four times slower or faster.
    const double factor = exact::exp((2.0 * speed - 1.0) * 2.0 * exact::kLn2);
    k_.fastAttack = onePole(kFastAttack / factor, rate);
    k_.fastRelease = onePole(kFastRelease / factor, rate);
    k_.slowAttack = onePole(kSlowAttack / factor, rate);
    k_.slowRelease = onePole(kSlowRelease / factor, rate);
    k_.gainSmoothing = onePole(kGainSmoothing, rate);
    const double controlRate = rate / kControlInterval;
    k_.meanTrack = onePole(kMeanTime, controlRate);
    k_.spreadAttack = onePole(kSpreadAttack, controlRate);
    k_.spreadRelease = onePole(kSpreadRelease, controlRate);
    int delay = static_cast<int>(static_cast<double>(delayMs) * rate / 1000.0 + 0.5);
    if (delay > static_cast<int>(delayMask_)) delay = static_cast<int>(delayMask_);
    k_.delaySamples = delay;
    if (adaptiveRelease_ == 0.0f) adaptiveRelease_ = k_.slowRelease;
}

void Decoder::updateSteering(bool active, Layout layout) {
    const float fx = balance(fastEnv_[0], fastEnv_[1]), fy = balance(fastEnv_[2], fastEnv_[3]);
    const float ax = balance(adaptiveEnv_[0], adaptiveEnv_[1]), ay = balance(adaptiveEnv_[2], adaptiveEnv_[3]);
    const float sure = clamp01((std::sqrt(fx * fx + fy * fy) - kSureFrom) * kSureScale);
    adaptiveRelease_ = k_.slowRelease + sure * (k_.fastRelease - k_.slowRelease);
    const float level = std::sqrt(fastEnv_[0] * fastEnv_[0] + fastEnv_[1] * fastEnv_[1]);
    // Under the gate (a noise floor, dither, silence) the slow mean and the
    // spread hold: a second of their memory would otherwise carry how long the
    // quiet lasted into the next sound, and a host that runs the chain longer
    // before a render would decode it differently.
    if (level > kGateFrom) {
        meanX_ += (ax - meanX_) * k_.meanTrack;
        meanY_ += (ay - meanY_) * k_.meanTrack;
        const float meanLength = std::sqrt(meanX_ * meanX_ + meanY_ * meanY_);
        const float across = meanLength > 1e-6f ? std::fabs(ax * meanY_ - ay * meanX_) / meanLength : 0.0f;
        spread_ += (across - spread_) * (across > spread_ ? k_.spreadAttack : k_.spreadRelease);
    }
    const float trust = 1.0f - clamp01((spread_ - kSpreadFrom) * kSpreadScale);
    const float gate = clamp01((level - kGateFrom) * kGateScale) * (trust + sure * (1.0f - trust));
    steerX_ = (ax + sure * (fx - ax)) * gate;
    steerY_ = (ay + sure * (fy - ay)) * gate;
    setTarget(active ? steeredMatrix(steerX_, steerY_, layout == Layout::surround51 ? layout : Layout::quad)
                     : passiveMatrix());
}

void Decoder::surroundPath(float* s, int n, BiquadState* band, float* line) {
    // All four sections in one pass, so that the processor overlaps their
    // feedback chains across samples; histories stay in registers.
    const Biquad b0 = k_.band[0], b1 = k_.band[1], b2 = k_.band[2], b3 = k_.band[3];
    BiquadState s0 = band[0], s1 = band[1], s2 = band[2], s3 = band[3];
    const auto section = [](const Biquad& b, BiquadState& st, float x) {
        // The newest input and output enter last: the chain from one sample
        // to the next is as short as it can be.
        const float y = ((b.b2 * st.x2 - b.a2 * st.y2) + b.b1 * st.x1 - b.a1 * st.y1) + b.b0 * x;
        st.x2 = st.x1;
        st.x1 = x;
        st.y2 = st.y1;
        st.y1 = y;
        return y;
    };
    for (int i = 0; i < n; ++i) s[i] = section(b3, s3, section(b2, s2, section(b1, s1, section(b0, s0, s[i]))));
    band[0] = s0, band[1] = s1, band[2] = s2, band[3] = s3;
    const std::uint32_t delay = static_cast<std::uint32_t>(k_.delaySamples);
    std::uint32_t at = writeIndex_;
    for (int i = 0; i < n; ++i) {
        line[at] = s[i];
        s[i] = line[(at - delay) & delayMask_];
        at = (at + 1) & delayMask_;
    }
}

void Decoder::process(const float* lt, const float* rt, float* const* out, int n, bool accumulate) {
    if (n <= 0) return;
    FlushDenormals flush;
    constexpr auto relaxed = std::memory_order_relaxed;
    if (resetRequested_.exchange(0, relaxed) != 0) reset();
    const double rate = rate_.load(relaxed);
    const float speed = speed_.load(relaxed);
    const float delayMs = delayMs_.load(relaxed);
    // Filter and envelope histories of another rate fed through this rate's
    // coefficients ring far past full scale (a 0.5 tone gave 700 after 1 kHz
    // to 1.5 MHz): a rate change, with or without a suspend, starts afresh.
    const bool rateChanged = designedRate_ != 0.0 && rate != designedRate_;
    if (rate != designedRate_ || speed != designedSpeed_ || delayMs != designedDelay_) design(rate, speed, delayMs);
    if (rateChanged) reset();
    const bool active = active_.load(relaxed) != 0;
    int layout = layout_.load(relaxed);
    if (layout < 0 || layout >= kLayouts) layout = 0;
    const float level = outputGain_.load(relaxed);
    // 5.1's second surround signal runs only in 5.1, from silence each time
    // the layout is chosen.
    const bool sides = layout == static_cast<int>(Layout::surround51);
    if (sides && !sideRunning_) {
        std::memset(sideBand_, 0, sizeof sideBand_);
        std::fill(sideLine_.begin(), sideLine_.end(), 0.0f);
        gainSide_[0] = gainSide_[1] = 0.0f;
        sideRunning_ = true;
    }
    sideRunning_ = sides;
    float sideLt = gainSide_[0], sideRt = gainSide_[1];
    float sideTargetLt = targetSide_[0], sideTargetRt = targetSide_[1];
    const float sideSmoothing = k_.gainSmoothing;

    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 fastAttack = _mm_set1_ps(k_.fastAttack), fastRelease = _mm_set1_ps(k_.fastRelease);
    const __m128 slowAttack = _mm_set1_ps(k_.slowAttack);
    const __m128 smoothing = _mm_set1_ps(k_.gainSmoothing);
    const __m128 signs = _mm_setr_ps(0.0f, 0.0f, 0.0f, -0.0f);  // |Lt|, |Rt|, |Lt + Rt|, |Lt - Rt|
    __m128 fastEnv = _mm_loadu_ps(fastEnv_), adaptiveEnv = _mm_loadu_ps(adaptiveEnv_);
    __m128 adaptiveRelease = _mm_set1_ps(adaptiveRelease_);
    __m128 gLt = _mm_loadu_ps(gainLt_), gRt = _mm_loadu_ps(gainRt_);
    __m128 tLt = _mm_loadu_ps(targetLt_), tRt = _mm_loadu_ps(targetRt_);
    __m128 sum[kOutputs];
    for (auto& v : sum) v = _mm_setzero_ps();

    for (int at = 0; at < n; at += kChunk) {
        const int len = n - at < kChunk ? n - at : kChunk;
        // Pass 1: envelopes, steering, matrix. The steering law runs between
        // runs of samples, so the per-sample loop calls nothing and keeps its
        // state in registers.
        int i = 0;
        while (i < len) {
            if (controlCountdown_ == 0) {
                _mm_storeu_ps(fastEnv_, fastEnv);
                _mm_storeu_ps(adaptiveEnv_, adaptiveEnv);
                updateSteering(active, static_cast<Layout>(layout));
                adaptiveRelease = _mm_set1_ps(adaptiveRelease_);
                tLt = _mm_loadu_ps(targetLt_);
                tRt = _mm_loadu_ps(targetRt_);
                sideTargetLt = targetSide_[0];
                sideTargetRt = targetSide_[1];
                controlCountdown_ = kControlInterval;
            }
            const int end = i + (len - i < controlCountdown_ ? len - i : controlCountdown_);
            controlCountdown_ -= end - i;
            for (; i < end; ++i) {
                const float l = clean(lt[at + i]), r = clean(rt[at + i]);
                chunk_[0][i] = l;
                chunk_[1][i] = r;
                const __m128 vl = _mm_set1_ps(l), vr = _mm_set1_ps(r);
                const __m128 rect = _mm_and_ps(_mm_add_ps(_mm_setr_ps(l, 0.0f, l, l), _mm_xor_ps(_mm_setr_ps(0.0f, r, r, r), signs)), absMask);
                // e + (a - e) * (a > e ? attack : release): with attack >= release
                // the larger of the two steps is the one that applies.
                const __m128 fastStep = _mm_sub_ps(rect, fastEnv);
                fastEnv = _mm_add_ps(fastEnv, _mm_max_ps(_mm_mul_ps(fastStep, fastAttack), _mm_mul_ps(fastStep, fastRelease)));
                const __m128 slowStep = _mm_sub_ps(rect, adaptiveEnv);
                adaptiveEnv = _mm_add_ps(adaptiveEnv, _mm_max_ps(_mm_mul_ps(slowStep, slowAttack), _mm_mul_ps(slowStep, adaptiveRelease)));
                gLt = _mm_add_ps(gLt, _mm_mul_ps(_mm_sub_ps(tLt, gLt), smoothing));
                gRt = _mm_add_ps(gRt, _mm_mul_ps(_mm_sub_ps(tRt, gRt), smoothing));
                _mm_storeu_ps(quad_[i], _mm_add_ps(_mm_mul_ps(gLt, vl), _mm_mul_ps(gRt, vr)));  // L, R, C, S
                if (sides) {
                    sideLt = sideLt + (sideTargetLt - sideLt) * sideSmoothing;
                    sideRt = sideRt + (sideTargetRt - sideRt) * sideSmoothing;
                    chunk_[6][i] = sideLt * l + sideRt * r;
                }
            }
        }
        for (int j = 0; j < len; j += 4) {  // to one row per speaker
            __m128 a = _mm_loadu_ps(quad_[j]), b = _mm_loadu_ps(quad_[j + 1]);
            __m128 c = _mm_loadu_ps(quad_[j + 2]), d = _mm_loadu_ps(quad_[j + 3]);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_storeu_ps(chunk_[2] + j, a);
            _mm_storeu_ps(chunk_[3] + j, b);
            _mm_storeu_ps(chunk_[4] + j, c);
            _mm_storeu_ps(chunk_[5] + j, d);
        }
        // Pass 2: the surround path.
        surroundPath(chunk_[5], len, band_, delayLine_.data());
        if (sides) surroundPath(chunk_[6], len, sideBand_, sideLine_.data());
        writeIndex_ = (writeIndex_ + static_cast<std::uint32_t>(len)) & delayMask_;
        // Pass 3: the layout, the level and the readout's sums.
        const float* src[kOutputs];
        const float* silent = nullptr;
        switch (layout) {
            case 1:
                for (int i = 0; i < len; ++i) {
                    chunk_[7][i] = chunk_[5][i] - chunk_[6][i];
                    chunk_[6][i] = chunk_[5][i] + chunk_[6][i];
                }
                src[0] = chunk_[2], src[1] = chunk_[3], src[2] = chunk_[4], src[3] = silent, src[4] = chunk_[6],
                src[5] = chunk_[7];
                break;
            case 2: src[0] = chunk_[0], src[1] = chunk_[1], src[2] = src[3] = src[4] = src[5] = silent; break;
            case 3:
                for (int i = 0; i < len; ++i) chunk_[2][i] = (chunk_[0][i] + chunk_[1][i]) * 0.5f;
                for (auto& p : src) p = chunk_[2];
                break;
            default: src[0] = chunk_[2], src[1] = chunk_[3], src[2] = chunk_[4], src[3] = chunk_[5];
                src[4] = src[5] = silent;
                break;
        }
        const float sideGain = kHalfRoot2 * level;
        for (int c = 0; c < kOutputs; ++c) {
            float* o = out[c] + at;
            if (!src[c]) {
                if (!accumulate) std::memset(o, 0, sizeof(float) * len);
                continue;
            }
            const float g = layout == 1 && c >= 4 ? sideGain : level;
            const float* x = src[c];
            const __m128 vg = _mm_set1_ps(g);
            int i = 0;
            for (; i + 4 <= len; i += 4) {
                const __m128 v = _mm_mul_ps(_mm_loadu_ps(x + i), vg);
                sum[c] = _mm_add_ps(sum[c], _mm_mul_ps(v, v));
                _mm_storeu_ps(o + i, accumulate ? _mm_add_ps(_mm_loadu_ps(o + i), v) : v);
            }
            for (; i < len; ++i) {
                const float v = x[i] * g;
                sum[c] = _mm_add_ss(sum[c], _mm_set_ss(v * v));
                o[i] = accumulate ? o[i] + v : v;
            }
        }
    }

    _mm_storeu_ps(fastEnv_, fastEnv);
    _mm_storeu_ps(adaptiveEnv_, adaptiveEnv);
    _mm_storeu_ps(gainLt_, gLt);
    _mm_storeu_ps(gainRt_, gRt);
    gainSide_[0] = sideLt;
    gainSide_[1] = sideRt;
    for (int e = 0; e < 4; ++e) readEnv_[e].store(adaptiveEnv_[e], relaxed);
    readX_.store(steerX_, relaxed);
    readY_.store(steerY_, relaxed);
    for (int c = 0; c < kOutputs; ++c) {
        float lanes[4];
        _mm_storeu_ps(lanes, sum[c]);
        readMeanSquare_[c].store((lanes[0] + lanes[1] + lanes[2] + lanes[3]) / static_cast<float>(n), relaxed);
    }
}

Readout Decoder::readout() const {
    constexpr auto relaxed = std::memory_order_relaxed;
    Readout r{};
    float e[4];
    for (int i = 0; i < 4; ++i) {
        e[i] = readEnv_[i].load(relaxed);
        if (!(e[i] > kEnvelopeFloor)) e[i] = kEnvelopeFloor;
    }
    const float eL = e[0], eR = e[1], eC = e[2], eS = e[3];
    r.leftRightDb = static_cast<float>(20.0 * std::log10(static_cast<double>(eL) / eR));
    r.centreSurroundDb = static_cast<float>(20.0 * std::log10(static_cast<double>(eC) / eS));
    r.x = readX_.load(relaxed);
    r.y = readY_.load(relaxed);
    for (int c = 0; c < kOutputs; ++c) {
        const double ms = readMeanSquare_[c].load(relaxed);
        r.outputDb[c] = ms > 0.0 ? static_cast<float>(10.0 * std::log10(ms)) : -200.0f;
    }
    return r;
}

}  // namespace decoder
