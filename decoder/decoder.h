// Lt/Rt matrix decoder: passive or steered LCRS, the surround path
// (band-limited and delayed), the output layouts and monitor modes, and a
// readout of where the steering points for meters.
//
// Settings may be written from any thread while the audio thread runs
// process(); they are relaxed atomics read once per block. Only the
// constructor allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace decoder {

enum class Layout : int { quad = 0, surround51 = 1, stereo = 2, mono = 3 };

constexpr int kOutputs = 6;
constexpr int kLayouts = 4;
// The delay line holds kMaxDelayMs at this rate; higher rates get less delay.
constexpr double kMaxRate = 384000.0;
// Rates the decoder takes; others leave the rate as it was.
constexpr double kMinRate = 1000.0;
constexpr double kMaxAcceptedRate = 1536000.0;
constexpr float kMaxDelayMs = 30.0f;
constexpr float kDefaultDelayMs = 20.0f;
// Samples between two evaluations of the steering law.
constexpr int kControlInterval = 32;

// Where the steering points, for meters. Dominances are those of the
// envelopes the active law reads; output levels are RMS over the last block.
struct Readout {
    float leftRightDb;       // + towards L, - towards R
    float centreSurroundDb;  // + towards C, - towards S
    float x, y;              // dominance vector: L (1, 0), C (0, 1), R (-1, 0), S (0, -1)
    float outputDb[kOutputs];
};

// One decoding matrix: each speaker output as a * Lt + b * Rt. In 5.1, Ls is
// s + side and Rs is s - side (before the -3 dB each gets); side is 0 in the
// passive matrix and in every other layout.
struct Matrix {
    float l[2], r[2], c[2], s[2], side[2];
};

// Matrix of the passive decoder; S in phase with what the encoder's S feed
// puts into Lt/Rt (minus in Lt, plus in Rt).
Matrix passiveMatrix();

// The steering law: the matrix for a dominance vector (x, y), |(x, y)| <= 1.
// At the vector's full length the dominant direction's crosstalk into the
// other outputs is cancelled; at zero length it is the passive matrix. 5.1
// tells a side-keeping encode's Ls and Rs apart as well as L, C, R and S.
Matrix steeredMatrix(float x, float y, Layout layout = Layout::quad);

class Decoder {
public:
    Decoder();

    // kMinRate..kMaxAcceptedRate; the filters and time constants follow at the next block.
    void setSampleRate(double rate);
    void setActive(bool active) { active_.store(active ? 1 : 0, std::memory_order_relaxed); }
    void setLayout(Layout layout) { layout_.store(static_cast<int>(layout), std::memory_order_relaxed); }
    // 0..kMaxDelayMs; values outside are clamped, non-finite ones ignored.
    void setDelayMs(float ms);
    // 0..1: 0.5 the nominal time constants, each end four times slower or faster.
    void setSpeed(float speed);
    void setOutputGain(float gain);

    // Clears every history: envelopes, filters, delay line, gains back to passive.
    // Audio thread only (or while no block runs).
    void reset();
    // reset() at the start of the next block; safe from any thread.
    void requestReset() { resetRequested_.store(1, std::memory_order_relaxed); }

    // lt, rt: n input samples; out: kOutputs channels of n samples, which may
    // alias the inputs. accumulate adds to out instead of storing.
    // Allocates nothing, locks nothing.
    void process(const float* lt, const float* rt, float* const* out, int n, bool accumulate);

    Readout readout() const;

private:
    struct Biquad {
        float b0, b1, b2, a1, a2;
    };
    struct BiquadState {
        float x1, x2, y1, y2;
    };
    struct Coefficients {
        Biquad band[4];  // two high-pass sections, then two low-pass
        float fastAttack, fastRelease;
        float slowAttack, slowRelease;
        float gainSmoothing;
        float meanTrack, spreadAttack, spreadRelease;  // per control interval
        int delaySamples;
    };

    void design(double rate, float speed, float delayMs);
    void updateSteering(bool active, Layout layout);
    // Band filter and delay of one surround signal; the caller moves writeIndex_ on.
    void surroundPath(float* s, int n, BiquadState* band, float* line);
    void setTarget(const Matrix& m);

    // --- settings, any thread
    std::atomic<float> rate_{48000.0f};
    std::atomic<int> active_{1};
    std::atomic<int> layout_{0};
    std::atomic<float> delayMs_{kDefaultDelayMs};
    std::atomic<float> speed_{0.5f};
    std::atomic<float> outputGain_{1.0f};
    std::atomic<int> resetRequested_{0};

    // --- readout, written by the audio thread
    std::atomic<float> readEnv_[4];
    std::atomic<float> readX_{0.0f}, readY_{0.0f};
    std::atomic<float> readMeanSquare_[kOutputs];

    // --- audio thread
    double designedRate_ = 0.0;
    float designedSpeed_ = -1.0f;
    float designedDelay_ = -1.0f;
    Coefficients k_{};
    float fastEnv_[4] = {};      // |Lt|, |Rt|, |Lt + Rt|, |Lt - Rt|
    float adaptiveEnv_[4] = {};
    float adaptiveRelease_ = 0.0f;
    // Matrices as the weights of Lt and of Rt in the outputs L, R, C, S.
    float gainLt_[4] = {}, gainRt_[4] = {};      // in use
    float targetLt_[4] = {}, targetRt_[4] = {};  // what the gains move towards
    float gainSide_[2] = {}, targetSide_[2] = {};  // Matrix::side, Lt and Rt
    float steerX_ = 0.0f, steerY_ = 0.0f;
    float meanX_ = 0.0f, meanY_ = 0.0f;  // slow mean of the adaptive vector
    float spread_ = 0.0f;                // its swing across that mean
    int controlCountdown_ = 0;
    BiquadState band_[4] = {};
    BiquadState sideBand_[4] = {};
    bool sideRunning_ = false;  // the side signal's path has run since its last reset
    // A chunk's speaker signals between the passes: Lt, Rt, L, R, C, S, side, Rs.
    // Nothing here is over-aligned: 32-bit Windows allocators give 8-byte
    // alignment only, so every vector access is an unaligned one.
    static constexpr int kChunk = 64;
    float chunk_[8][kChunk] = {};
    float quad_[kChunk + 3][4] = {};  // pass 1's L, R, C, S per sample
    std::vector<float> delayLine_, sideLine_;
    std::uint32_t delayMask_ = 0;
    std::uint32_t writeIndex_ = 0;
};

}  // namespace decoder
