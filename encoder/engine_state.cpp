/*
 * Zeroes the filter memory, alone or with a pan glide restart.
 */
#include "encoder/engine_state.h"

#include <cstring>

namespace dsp {

void EngineState::suspend() {
    panDirty.store(1, std::memory_order_relaxed);
    // Must follow the store: its release increment publishes panDirty.
    notePanWrite();
    clearHistories();
}

void EngineState::clearHistories() {
    historyIndex = 0;
    std::memset(allpassState, 0, sizeof allpassState);
    std::memset(biquadState, 0, sizeof biquadState);
}

}  // namespace dsp
