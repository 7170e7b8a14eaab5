// Where the audio side delivers the six meter values: the effect's
// MeterMailbox (meter_mailbox.h), or a test's recorder.
#pragma once

namespace dsp {

class MeterSink {
public:
    // Called on the audio thread: must store and return, never block.
    virtual void setMeterValues(int l, int c, int r, int s, int lt, int rt) = 0;

protected:
    ~MeterSink() = default;
};

}  // namespace dsp
