// Level meters: linear 0..98 levels, held peaks falling by meterDecay at each
// delivery, six values handed to the meter sink every meterInterval + 1 samples.
#pragma once

#include "encoder/engine_state.h"
#include "encoder/meter_sink.h"

namespace dsp {

constexpr int kMeterFullScale = 98;
constexpr int kLevelSaturation = 2147483647;

// |trunc(x * 98)| of the exact product. Values too large for an int, the
// infinities and NaN (which only an overflow upstream produces) saturate.
inline int meterLevel(float x) {
    double p = static_cast<double>(x) * 98.0;
    if (p < 0) p = -p;
    return p < 2147483647.0 ? static_cast<int>(p) : kLevelSaturation;
}

// Step 2 of the meter tick for a level, or for the highest level of a run of
// samples: between deliveries a held peak only rises, so the outcome is the same.
inline void raiseHold(MeterState& m, int level) {
    if (level > m.hold) {
        m.hold = level < kMeterFullScale ? level : kMeterFullScale;
        m.fresh = 1;
        m.shown = m.hold;
    }
}

// Counts a sample towards the next delivery; true when one is due. Without a
// window the count stops at meterInterval + 1, so the first sample that finds
// a window delivers at once.
inline bool meterDue(EngineState& st, int interval, bool window) {
    if (st.meterCounter <= interval) ++st.meterCounter;
    if (st.meterCounter > interval && window) {
        st.meterCounter = 0;
        return true;
    }
    return false;
}

// Counts `samples` samples that cannot deliver (none is the last before a
// delivery that is due), stopping at meterInterval + 1 as meterDue does.
inline void countWithoutDelivery(EngineState& st, int interval, int samples) {
    if (st.meterCounter > interval) return;
    const int counted = st.meterCounter + samples;
    st.meterCounter = counted < interval + 1 ? counted : interval + 1;
}

// Samples until the next delivery, counting the sample that delivers.
inline int samplesToDelivery(const EngineState& st, int interval) {
    return st.meterCounter <= interval ? interval + 1 - st.meterCounter : 1;
}

// The held peaks at a delivery: what is sent, then the fall.
void deliverMeters(EngineState& st, MeterSink* meters);
// The bypass loop's delivery: zeros.
void deliverZeros(MeterSink* meters);

}  // namespace dsp
