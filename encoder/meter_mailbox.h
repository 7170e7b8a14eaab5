// The meter feed of one effect: the six values the audio side delivers and the
// clip lights they latch. The effect owns it; whoever shows meters (the VST
// editor, the LV2 wrapper's output ports) reads it on its own thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "encoder/meter_sink.h"

namespace dsp {

// Channels in delivery order: L, C, R, S, Lt, Rt.
constexpr int kMeterChannels = 6;
// A delivered value at or above this lights the channel's clip light, which
// stays lit until cleared.
constexpr int kClipLevel = 96;

constexpr bool reachesClip(int value) { return value >= kClipLevel; }

class MeterMailbox final : public MeterSink {
public:
    // Audio thread: stores the six values whole, draws nothing, never blocks.
    void setMeterValues(int l, int c, int r, int s, int lt, int rt) override {
        const int values[kMeterChannels] = {l, c, r, s, lt, rt};
        for (int k = 0; k < kMeterChannels; ++k) value[k].store(values[k], std::memory_order_relaxed);
        delivered.store(delivered.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // The reader's side. One thread reads at a time: the editor's, or the
    // wrapper's that publishes the meters.
    // The value last delivered for a channel.
    int level(int channel) const { return value[channel].load(std::memory_order_relaxed); }
    // The value last delivered, latching the channel's clip light when it reaches the clip level.
    int observe(int channel) {
        const int v = level(channel);
        if (reachesClip(v)) clip[channel].store(1, std::memory_order_relaxed);
        return v;
    }
    bool clipLit(int channel) const { return clip[channel].load(std::memory_order_relaxed) != 0; }
    void clearClips() {
        for (auto& c : clip) c.store(0, std::memory_order_relaxed);
    }
    // Deliveries so far, wrapping.
    std::uint32_t deliveries() const { return delivered.load(std::memory_order_relaxed); }

private:
    std::atomic<int> value[kMeterChannels] = {};
    std::atomic<int> clip[kMeterChannels] = {};
    std::atomic<std::uint32_t> delivered{0};  // written by the audio thread only
};

}  // namespace dsp
