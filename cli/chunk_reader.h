// An input read chunk by chunk to its end, for the commands that take one
// file (decode, check).
#pragma once

#include <string>

#include "cli/audio_file.h"

namespace cli {

class ChunkReader {
public:
    // frames: the most next() reads at once. interruptName: what the
    // interrupted message names (the file being written, or the input).
    ChunkReader(InputFile& in, int frames, std::string interruptName);

    // The next chunk, interleaved, into buffer (frames × channels): how many
    // frames it holds, 0 once the input is done. A length the header does not
    // know reads to the end of the audio. Throws Error(kExitInterrupted) once
    // interrupted, Error(kExitInput) when the input ends before its length.
    int next(float* buffer);
    // Frames read so far.
    long long done() const { return done_; }

private:
    InputFile& in_;
    int frames_;
    std::string interruptName_;
    long long total_;
    long long done_ = 0;
    bool more_ = true;
};

}  // namespace cli
