#include "cli/chunk_reader.h"

#include <algorithm>

#include "cli/errors.h"
#include "cli/interrupt.h"

namespace cli {

ChunkReader::ChunkReader(InputFile& in, int frames, std::string interruptName)
    : in_(in), frames_(frames), interruptName_(std::move(interruptName)), total_(in.frames()) {}

int ChunkReader::next(float* buffer) {
    if (!more_ || (total_ >= 0 && done_ >= total_)) return 0;
    if (interrupted.load(std::memory_order_relaxed)) throw Error(kExitInterrupted, interruptName_ + ": interrupted");
    const int want = static_cast<int>(total_ < 0 ? frames_ : std::min<long long>(frames_, total_ - done_));
    const int n = static_cast<int>(in_.read(buffer, want));
    if (n < want && total_ >= 0)
        throw Error(kExitInput, in_.path() + ": ended early, at frame " + std::to_string(done_ + n));
    more_ = n == want;
    done_ += n;
    return n;
}

}  // namespace cli
