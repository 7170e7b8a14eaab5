// A source that moves: rows of time and pad position (and optionally the
// surround limit and the six levels) read from CSV, and the automation they
// make, sent to an instance at each row's exact frame as a host would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class Instance;

enum class PathMotion { kHold, kLinear };

// Columns beyond time, x and y: the surround limit (per cent) and the
// levels L C R S Lt Rt (dB), as the options take them.
constexpr int kPathColumns = 9;  // x, y, limit, six levels
struct PathRow {
    double seconds = 0;      // when the path counts in time
    std::int64_t frame = 0;  // when it counts in frames
    double value[kPathColumns] = {};  // in the options' units: 0..1, per cent, dB
    int line = 0;  // in the file, for messages
};

struct PadPath {
    std::string source;  // the file it came from, for messages and the summary
    bool inFrames = false;
    bool has[kPathColumns] = {};  // the columns the header names
    std::vector<PathRow> rows;
    PathMotion motion = PathMotion::kLinear;
};

// Reads CSV text: a header that names the columns (time, or frame, then x
// and y; optional surround-limit, level-l, level-c, level-r, level-s,
// level-lt, level-rt; in any order), then a row per move. Times are seconds
// (12.5) or hh:mm:ss.fff (mm:ss.fff); frames whole numbers. Blank lines and
// lines starting with '#' are skipped. Throws Error(kExitUsage) naming the
// file, line and column of the first fault.
PadPath parsePadPath(const std::string& text, const std::string& source);
PadPath readPadPath(const std::string& path);  // throws Error(kExitInput) when unreadable

// The path's rows at one sample rate, driving an instance. Before a block,
// as a host's automation: hold sends a row's values at its frame (and the
// first row's at frame 0); linear sends the values interpolated at the
// start of every block.
class PathAutomation {
public:
    PathAutomation(const PadPath& path, int rate);
    // The first frame after `frame` at which a row takes effect, or -1:
    // blocks are split there.
    std::int64_t nextRowAfter(std::int64_t frame) const;
    // Sends the values for a block starting at frame.
    void apply(Instance& instance, std::int64_t frame) const;
    // The values at frame, as parameter values (index, value).
    std::vector<std::pair<int, float>> valuesAt(std::int64_t frame) const;
    size_t rows() const { return frames_.size(); }

private:
    const PadPath& path_;
    std::vector<std::int64_t> frames_;
};

// The length of the block that starts at frame: blocks keep the grid of
// whole blocks from frame 0, and one that holds a row's frame is split there.
inline int splitBlock(const PathAutomation* automation, std::int64_t frame, int block) {
    const std::int64_t gridEnd = (frame / block + 1) * block;
    if (!automation) return static_cast<int>(gridEnd - frame);
    const std::int64_t next = automation->nextRowAfter(frame);
    return static_cast<int>((next < 0 || next > gridEnd ? gridEnd : next) - frame);
}

}  // namespace cli
