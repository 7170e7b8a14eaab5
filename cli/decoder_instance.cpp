/*
 * Runs the decoder module on interleaved Lt/Rt, keeps the channels a chosen layout needs, and
 * holds the tables that tie each layout to its name, channel count, speakers and file channel map.
 * The DecoderInstance constructor checks the module's shape, sets its parameters and resumes it,
 * so process can be called at once. process cuts its input into blocks; processBlock runs each
 * through the instance, interleaves the layout's leading outputs and can add to a running
 * SteeringShares. The tables follow the order of the module's outputs, so a change to a layout
 * must be made in each of them.
 */
#include "cli/decoder_instance.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/errors.h"
#include "cli/report.h"
#include "decoder/decoder.h"

namespace cli {
namespace {

// The module's parameters.
constexpr int kParamMode = 0, kParamLayout = 1, kParamDelay = 2;
// The delay parameter runs from 0 to 1, so milliseconds are divided by this: 15 ms is sent as 0.5.
constexpr double kMaxDelayMs = 30.0;

const char* const kSpeakers40[] = {"L", "R", "C", "S"};
const char* const kSpeakers51[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
const char* const kSpeakersStereo[] = {"Lt", "Rt"};
const char* const kSpeakersMono[] = {"M"};

}  // namespace

DecodeLayout decodeLayoutNamed(const std::string& name) {
    if (name == "4.0") return DecodeLayout::k40;
    if (name == "5.1") return DecodeLayout::k51;
    if (name == "stereo") return DecodeLayout::kStereo;
    if (name == "mono") return DecodeLayout::kMono;
    throw Error(kExitUsage, "--layout: '" + name + "' is not 4.0, 5.1, stereo or mono");
}

const char* layoutName(DecodeLayout layout) {
    switch (layout) {
        case DecodeLayout::k40: return "4.0";
        case DecodeLayout::k51: return "5.1";
        case DecodeLayout::kStereo: return "stereo";
        case DecodeLayout::kMono: return "mono";
    }
    return "?";
}

// This count is both the stride of the interleaved output and the number of module outputs kept,
// so it must equal the lengths of the speaker list and channel map of the same layout.
int layoutChannels(DecodeLayout layout) {
    switch (layout) {
        case DecodeLayout::k40: return 4;
        case DecodeLayout::k51: return 6;
        case DecodeLayout::kStereo: return 2;
        case DecodeLayout::kMono: return 1;
    }
    return 0;
}

const char* const* layoutSpeakers(DecodeLayout layout) {
    switch (layout) {
        case DecodeLayout::k40: return kSpeakers40;
        case DecodeLayout::k51: return kSpeakers51;
        case DecodeLayout::kStereo: return kSpeakersStereo;
        case DecodeLayout::kMono: return kSpeakersMono;
    }
    return nullptr;
}

// The S of 4.0 goes to the rear centre and comes last, matching the L R C S order of the samples.
std::vector<int> layoutChannelMap(DecodeLayout layout) {
    switch (layout) {
        case DecodeLayout::k40:
            return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_REAR_CENTER};
        case DecodeLayout::k51:
            return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                    SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
        case DecodeLayout::kStereo: return {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT};
        case DecodeLayout::kMono: return {SF_CHANNEL_MAP_CENTER};
    }
    return {};
}

// Each bit is one speaker and the file's channels follow ascending bits, so 4.0 is 1 + 2 + 4 +
// 0x100 = 0x107, with S last.
unsigned layoutMask(DecodeLayout layout) {
    switch (layout) {
        case DecodeLayout::k40: return 0x107;   // FL FR FC BC
        case DecodeLayout::k51: return 0x3F;    // FL FR FC LFE BL BR
        case DecodeLayout::kStereo: return 0x3;
        case DecodeLayout::kMono: return 0x4;
    }
    return 0;
}

// Both limits are inclusive, so a rate equal to either one prints nothing. The rate is reported,
// not refused.
void warnIfDecoderKeepsItsSet(const std::string& name, int rate) {
    if (rate >= decoder::kMinRate && rate <= decoder::kMaxAcceptedRate) return;
    std::fprintf(stderr, "vantrel: %s: %d Hz is outside %.0f to %.0f Hz; the decoder keeps its 44100 Hz filters and "
                         "time constants\n",
                 name.c_str(), rate, decoder::kMinRate, decoder::kMaxAcceptedRate);
}

std::string defaultDecoderPath() { return defaultModulePath("vantrel-decoder.so"); }

// speaker counts in the order L, C, R, S, which is not the channel order of a 4.0 file. Energies
// of 3, 1, 0, 0 give 0.75 for speaker 0; the test on total keeps silence from dividing zero by
// zero.
double SteeringShares::share(int speaker) const {
    const double total = energy[0] + energy[1] + energy[2] + energy[3];
    return total > 0 ? energy[speaker] / total : 0.0;
}

namespace {

// The shape check before an instance is made, so an encoder given as the
// decoder is named as such rather than run.
const Module& decoderModule(const Module& module) {
    vst::AEffect* e = module.create();
    // Copied before effClose, because the record belongs to the module and must not be read after
    // that call.
    const int inputs = e->numInputs, outputs = e->numOutputs;
    e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    if (inputs != 2 || outputs < 6)
        throw Error(kExitModule, module.path() + ": has " + counted(inputs, "input") + " and " +
                                     counted(outputs, "output") + "; the decoder takes Lt/Rt and gives 6 (is this the encoder?)");
    return module;
}

}  // namespace

// decoderModule runs while instance_ is being initialised, so a module of the wrong shape throws
// before the lasting instance exists. The raw indices are all checked before the first parameter
// is set.
DecoderInstance::DecoderInstance(const Module& module, const DecoderSettings& s, int rate)
    : instance_(decoderModule(module)), layout_(s.layout), block_(s.block) {
    for (const auto& p : s.params)
        if (p.first < 0 || p.first >= instance_.numParams())
            throw Error(kExitUsage, "--param: " + std::to_string(p.first) + " is not a parameter index (the decoder has " +
                                        std::to_string(instance_.numParams()) + ", 0 to " +
                                        std::to_string(instance_.numParams() - 1) + ")");
    instance_.configure(static_cast<float>(rate), block_);
    instance_.setParameter(kParamMode, s.active ? 1.0f : 0.0f);
    // The enum order is spread evenly over the parameter's 0 to 1 range: 4.0 is 0, 5.1 is 1/3,
    // stereo 2/3 and mono 1. Reordering or extending DecodeLayout changes what is sent here.
    instance_.setParameter(kParamLayout, static_cast<float>(static_cast<int>(s.layout)) / 3.0f);
    if (s.delayMs) instance_.setParameter(kParamDelay, static_cast<float>(*s.delayMs / kMaxDelayMs));
    // These come after the named settings, so a pair for index 0, 1 or 2 replaces the mode, layout
    // or delay just set.
    for (const auto& p : s.params) instance_.setParameter(p.first, p.second);
    instance_.resume();
    // Each buffer holds one full block, so processBlock can pass its pointers on without resizing.
    for (auto& b : in_) b.assign(static_cast<size_t>(block_), 0.0f);
    for (auto& b : out_) b.assign(static_cast<size_t>(block_), 0.0f);
}

DecoderInstance::~DecoderInstance() = default;

// ltRt must hold 2 * frames samples, and interleaved needs room for frames * channels(). With
// blocks of 512, 1100 frames run as 512, 512 and 76. Nothing is reset between blocks or calls, so
// a stream can be fed in pieces.
void DecoderInstance::process(const float* ltRt, long frames, float* interleaved, SteeringShares* shares) {
    const int n = channels();
    for (long b = 0; b < frames; b += block_) {
        const int m = static_cast<int>(std::min<long>(block_, frames - b));
        for (int i = 0; i < m; ++i) {
            in_[0][static_cast<size_t>(i)] = ltRt[2 * (b + i)];
            in_[1][static_cast<size_t>(i)] = ltRt[2 * (b + i) + 1];
        }
        processBlock(m, interleaved + static_cast<size_t>(b) * n, shares);
    }
}

// The instance is given six output buffers whatever the layout; only the first channels() of them
// are then interleaved.
void DecoderInstance::processBlock(int frames, float* interleaved, SteeringShares* shares) {
    float* in[2] = {in_[0].data(), in_[1].data()};
    float* out[6];
    for (int c = 0; c < 6; ++c) out[c] = out_[c].data();
    instance_.processAll(in, out, frames);
    const int n = channels();
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < frames; ++i) interleaved[i * n + c] = out[c][i];
    if (!shares) return;
    // L, C, R, S from the outputs: 4.0 is L R C S; 5.1's S is Ls and Rs.
    auto energy = [&](int c) {
        double e = 0;
        // A NaN or infinity is skipped, since one such sample would spoil the running sum for
        // good.
        for (int i = 0; i < frames; ++i)
            if (std::isfinite(out[c][i])) e += static_cast<double>(out[c][i]) * out[c][i];
        return e;
    };
    // Outputs 1 and 2 change places to get from file order to the order of the shares. In 5.1 the
    // LFE, output 3, is left out of the sum.
    if (layout_ == DecodeLayout::k40) {
        shares->energy[0] += energy(0), shares->energy[1] += energy(2), shares->energy[2] += energy(1);
        shares->energy[3] += energy(3);
    } else if (layout_ == DecodeLayout::k51) {
        shares->energy[0] += energy(0), shares->energy[1] += energy(2), shares->energy[2] += energy(1);
        shares->energy[3] += energy(4) + energy(5);
    }
}

}  // namespace cli
