// The decoder module hosted through its record: Lt/Rt in, six outputs, of
// which a layout keeps its speakers.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/host.h"

namespace cli {

// Output layouts in the order of the module's layout parameter.
enum class DecodeLayout { k40, k51, kStereo, kMono };

struct DecoderSettings {
    bool active = true;
    DecodeLayout layout = DecodeLayout::k40;
    std::optional<double> delayMs;               // unset: the module's default
    std::vector<std::pair<int, float>> params;   // raw, applied last
    int block = 512;
};

// "4.0", "5.1", "stereo", "mono"; throws Error(kExitUsage) for anything else.
DecodeLayout decodeLayoutNamed(const std::string& name);
const char* layoutName(DecodeLayout layout);
// Channels the file of a layout has, and their names in order.
int layoutChannels(DecodeLayout layout);
const char* const* layoutSpeakers(DecodeLayout layout);
// libsndfile's channel map for the layout.
std::vector<int> layoutChannelMap(DecodeLayout layout);
// The WAVE_FORMAT_EXTENSIBLE mask that map is written as.
unsigned layoutMask(DecodeLayout layout);

// Says on stderr when the decoder does not design its filters and time
// constants for rate: it then keeps the set it has (a fresh one, 44100 Hz's),
// as the encoder does. name: the input, for the message.
void warnIfDecoderKeepsItsSet(const std::string& name, int rate);

// Default module path: vantrel-decoder.so beside vantrel.
std::string defaultDecoderPath();

// Energy of the L, C, R and S outputs: where the decoder steered the signal.
struct SteeringShares {
    double energy[4] = {0, 0, 0, 0};
    double share(int speaker) const;  // 0..1 of the four's sum; 0 when all are silent
};

// One instance of the decoder module, set for a layout and running.
class DecoderInstance {
public:
    // Throws Error(kExitModule) unless the module has the decoder's 2 inputs and 6 outputs.
    DecoderInstance(const Module& module, const DecoderSettings& settings, int rate);
    ~DecoderInstance();
    DecoderInstance(const DecoderInstance&) = delete;
    DecoderInstance& operator=(const DecoderInstance&) = delete;

    int block() const { return block_; }
    int channels() const { return layoutChannels(layout_); }
    // Interleaved Lt/Rt in, block() frames at a time: the layout's channels
    // out, interleaved; the speakers' energy added to shares (4.0 and 5.1 only).
    void process(const float* ltRt, long frames, float* interleaved, SteeringShares* shares);

private:
    // in_ through the instance: up to block() frames.
    void processBlock(int frames, float* interleaved, SteeringShares* shares);

    Instance instance_;
    DecodeLayout layout_;
    int block_;
    std::vector<float> in_[2];
    std::vector<float> out_[6];
};

}  // namespace cli
